/*
 * Turns the result of a finished render into text for the user: a summary of several lines, a
 * single line for a folder run, and the strict verdict. The functions keep no state and work only
 * from their arguments. Both text forms take their remarks from notes, which puts a label and a
 * colon before each one; forFile prints them whole and lineFor cuts the label off. The verdict is
 * built from shortfalls and must be made before lineFor is called, which takes it ready made.
 */
#include "Summary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace Summary
{
namespace
{
// Pads on the left to `width`, so -9.04 at one decimal and width 7 becomes three spaces and
// "-9.0"; a longer number is never cut. A value that is not finite prints as "-inf" at the same
// width, which keeps the loudness table's columns in line for a silent file.
std::string fixed (double value, int decimals, int width = 0)
{
    std::ostringstream out;
    if (std::isfinite (value))
        out << std::fixed << std::setprecision (decimals) << std::setw (width) << value;
    else
        out << std::setw (width) << "-inf";
    return out.str();
}

// The sign is chosen before rounding: 0.04 gives "+0.0", while exactly 0 gives "0.0".
std::string signedDb (double db)
{
    return (db > 0.0 ? "+" : "") + dbText (db);
}

// Samples over full scale are not enough: when the output can hold them they are kept, and notes
// reports them as overs instead.
bool clipped (const FileRender::Result& result)
{
    return result.clipsAtFullScale && result.stats.samplesOverFullScale > 0;
}

/** The output's kind, as the clipping note names it: "the 24-bit file", "the Ogg Vorbis file". */
std::string kindOf (const FileRender::Result& result, const FileRender::Job& job)
{
    if (result.bits == 32)
        return "the 32-bit float file";
    // With bits at 0 there is no depth to name, so the format found for the output file supplies
    // the name, or "lossy" if none is found.
    if (result.bits != 0)
        return "the " + std::to_string (result.bits) + "-bit file";
    const auto* format = SoundFiles::outputFormatFor (job.output);
    return std::string ("the ") + (format != nullptr ? format->name : "lossy") + " file";
}

// The sign of missedByLu picks the wording: 0.5 reads "short by 0.5 LU" and -0.5 reads "over by
// 0.5 LU". A miss that is not finite is tested first, because it has no amount to print.
std::string target (const FileRender::Target& t, const FileRender::TargetOutcome& outcome)
{
    std::ostringstream out;
    out << "target:    " << fixed (t.lufs, 1) << " LUFS ";
    if (outcome.reached())
        out << "reached with Output " << fixed (outcome.outputDb, 1) << " dB (true peak at most "
            << fixed (t.truePeakMaxDbtp, 1) << " dBTP)";
    else if (! std::isfinite (outcome.missedByLu))
        out << "missed with Output " << fixed (outcome.outputDb, 1) << " dB: held back by "
            << FileRender::wordsFor (outcome.limitedBy);
    else
        out << (outcome.missedByLu >= 0.0 ? "short by " : "over by ") << fixed (std::abs (outcome.missedByLu), 1)
            << " LU with Output " << fixed (outcome.outputDb, 1) << " dB: held back by "
            << FileRender::wordsFor (outcome.limitedBy);
    return out.str();
}
} // namespace

std::string dbText (double db)
{
    return fixed (db, 1);
}

std::vector<std::string> shortfalls (const FileRender::Result& result)
{
    std::vector<std::string> found;
    // Decoding adds one entry at most, and damage is tested first: a damaged input that also holds
    // unread streams is called damaged.
    if (const auto& d = result.decoding; ! d.complete())
        found.push_back (! d.damage.empty() || d.nonFiniteSamples > 0 ? "the input is damaged"
                         : ! d.chained.empty()                        ? "the input holds streams that were not read"
                                                                      : "the input ended early");
    if (clipped (result))
        found.push_back ("samples were clipped");
    if (result.target.has_value() && ! result.target->reached())
        found.push_back ("the target was missed");
    return found;
}

Verdict verdictOf (const FileRender::Result& result, bool strict)
{
    const auto found = shortfalls (result);
    if (! strict || found.empty())
        return {};
    std::string message;
    // Joins the entries as a sentence would: one stands alone, two become "a and b", three become
    // "a, b and c".
    for (size_t i = 0; i < found.size(); ++i)
        message += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
    return { 1, message + ", and --strict was given" };
}

std::vector<std::string> notes (const FileRender::Result& result, const FileRender::Job& job)
{
    std::vector<std::string> lines;
    if (! result.decoding.complete())
        lines.push_back ("decoding:  " + result.decoding.note());

    const auto& stats = result.stats;
    if (stats.samplesOverFullScale > 0)
    {
        std::ostringstream line;
        // The advised step is rounded up to a tenth: a peak of 1.23 dB over gives 12.3, then 13,
        // so 1.3 dB. The tiny subtraction stops rounding noise from pushing a peak of exactly 2.0
        // dB up to 2.1.
        if (result.clipsAtFullScale)
        {
            // On the Output's 0.1 dB steps, enough to bring the peak to full scale.
            const auto lowerBy = std::ceil (stats.unclippedPeakDb * 10.0 - 1.0e-9) / 10.0;
            // Whether this output's own format offers 32 bits decides the advice: --bits 32 alone
            // is enough, or the file type has to change too.
            const auto* format = SoundFiles::outputFormatFor (job.output);
            const auto floatHere =
                format != nullptr && std::find (format->bits.begin(), format->bits.end(), 32) != format->bits.end();
            line << "clipped:   " << stats.samplesOverFullScale << " samples, peak " << signedDb (stats.unclippedPeakDb)
                 << " dBFS before " << kindOf (result, job) << ": lower Output by " << fixed (lowerBy, 1)
                 << " dB, or write 32-bit float"
                 << (floatHere ? " with --bits 32" : " (a .wav or .aiff file with --bits 32)");
        }
        else
        {
            line << "overs:     " << stats.samplesOverFullScale << " samples beyond full scale (peak "
                 << signedDb (stats.unclippedPeakDb) << " dBFS), kept in " << kindOf (result, job)
                 << (result.bits == 32 ? "" : "; a player that converts it to integers clips them");
        }
        lines.push_back (line.str());
    }
    return lines;
}

std::string forFile (const FileRender::Result& result, const FileRender::Job& job, const std::string& settingsText)
{
    const auto& stats = result.stats;
    std::ostringstream out;
    out << "settings:  " << settingsText << "\n"
        << "input:     peak " << dbText (stats.inputPeakDb) << " dBFS, RMS " << dbText (stats.inputRmsDb) << " dBFS\n"
        << "output:    peak " << dbText (stats.outputPeakDb) << " dBFS, RMS " << dbText (stats.outputRmsDb)
        << " dBFS\n";
    out << "reduction: max " << dbText (stats.maxGainReductionDb) << " dB, mean " << dbText (stats.meanGainReductionDb)
        << " dB\n";

    out << "loudness:         integrated       range     true peak   sample peak\n";
    // The pairs hold pointers, so the loudness figures are not copied, and "input " carries a
    // space to be as wide as "output".
    for (const auto& [name, m] :
         { std::pair { "input ", &stats.inputLoudness }, std::pair { "output", &stats.outputLoudness } })
        out << "  " << name << "      " << fixed (m->integratedLufs, 1, 7) << " LUFS " << fixed (m->rangeLu, 1, 6)
            << " LU " << fixed (m->truePeakDbtp, 1, 7) << " dBTP " << fixed (m->samplePeakDbfs, 1, 7) << " dBFS\n";
    if (job.target.has_value() && result.target.has_value())
        out << target (*job.target, *result.target) << "\n";

    for (const auto& line : notes (result, job))
        out << line << "\n";
    // An input without frames gets no speed figure. Otherwise 180 s of audio rendered in 4.5 s
    // prints "40x realtime", and a wall time of zero prints 0 rather than dividing by it.
    if (stats.frames == 0)
        out << "speed:     nothing to process: the input holds no audio\n";
    else
        out << "speed:     " << fixed (result.wallSeconds > 0.0 ? stats.seconds / result.wallSeconds : 0.0, 0)
            << "x realtime (" << fixed (stats.seconds, 2) << " s of audio in " << fixed (result.wallSeconds, 2)
            << " s)\n";
    out << "wrote:     " << job.output.getFullPathName() << "\n";
    return out.str();
}

std::string lineFor (const FileRender::Result& result, const FileRender::Job& job, const Verdict& verdict)
{
    const auto& stats = result.stats;
    std::ostringstream line;
    // Both words are padded to eight characters, as are "failed" and "refused" in Workers.cpp, so
    // that file names line up down a folder run.
    line << (verdict.status != 0 ? "missed  " : "ok      ") << job.input.getFileName() << " -> "
         << job.output.getFullPathName() << ": peak " << dbText (stats.outputPeakDb) << " dBFS, true peak "
         << dbText (stats.outputLoudness.truePeakDbtp) << " dBTP, " << dbText (stats.outputLoudness.integratedLufs)
         << " LUFS, range " << dbText (stats.outputLoudness.rangeLu) << " LU, max reduction "
         << dbText (stats.maxGainReductionDb) << " dB";
    if (result.target.has_value())
        line << ", Output " << dbText (result.target->outputDb) << " dB"
             << (result.target->reached()
                     ? ""
                     : std::string (" (target held back by ") + FileRender::wordsFor (result.target->limitedBy) + ")");
    line << ", " << fixed (stats.seconds, 2) << " s";
    // Keeps what follows the first colon: "clipped:   666 samples" becomes "666 samples", and
    // later colons in the note stay.
    for (const auto& note : notes (result, job))
        line << "; " << juce::String (note).fromFirstOccurrenceOf (":", false, false).trim().toStdString();
    return line.str();
}
} // namespace Summary
