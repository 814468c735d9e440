/*
 * Renders many inputs into one folder with worker threads that share an atomic counter of the next
 * input. Before they start, the calling thread marks inputs whose output name is already taken. A
 * worker then claims an index, builds its job and writes the result only into that index's slots,
 * so the result vectors need no lock. Meanwhile the calling thread draws the progress; it then
 * joins the workers, prints the lines in input order and returns the worst status.
 */
#include "Batch.h"

#include "FileRender.h"
#include "ToolOptions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace
{
// What one input came to: filled by the worker that claimed it, and read by the calling thread
// after the join.
struct Outcome
{
    // The values rise with severity, because run returns the largest of them.
    int status = 0; // 0 done, 1 file error, 2 refused
    std::string line;
};

std::string dbText (double db)
{
    // Silence has no finite level in decibels, so such values get one fixed spelling.
    if (! std::isfinite (db))
        return "-inf";
    std::ostringstream out;
    out << std::fixed << std::setprecision (1) << db;
    return out.str();
}

/** Whether the file system of `folder` takes names that differ only in case for one name (as
    macOS's and Windows' do by default): asked of the file system itself, with a probe file. */
bool ignoresCase (const juce::File& folder)
{
    // Asks for a name not yet in use, so the probe cannot touch a file that is already there.
    const auto probe = folder.getNonexistentChildFile (".vornik-case-probe", "", false);
    // Where no probe can be made, names are compared exactly as they are spelt.
    if (! probe.create())
        return false;
    // The probe was created in lower case, so its upper-case name exists only if the folder treats
    // both as one.
    const auto ignores = folder.getChildFile (probe.getFileName().toUpperCase()).exists();
    probe.deleteFile();
    return ignores;
}

/** The output for an input: its name in the folder, with another extension if one is given. */
juce::File outputFor (const juce::File& input, const Batch::Options& options)
{
    // Only the last extension is replaced: with "flac", take.1.wav becomes take.1.flac.
    const auto name = options.outputExtension.isEmpty() ? input.getFileName()
                                                         : input.getFileNameWithoutExtension() + "." + options.outputExtension;
    return options.outputFolder.getChildFile (name);
}
} // namespace

namespace Batch
{
int run (const std::vector<juce::File>& inputs, const Options& options, const ProcessorFactory& makeProcessor, int numThreads,
         std::vector<Report::File>& report)
{
    // These vectors get their full size here and must not be resized while the workers run, since
    // the workers hold references into them.
    std::vector<Outcome> outcomes (inputs.size());
    std::vector<Report::File> entries (inputs.size());
    std::vector<std::atomic<float>> progress (inputs.size());
    for (auto& p : progress)
        p = 0.0f;
    std::atomic<size_t> next { 0 }, finished { 0 };

    // Two inputs of one name would write one output: the first keeps it. Where the file system
    // ignores case, names that differ only in case are one name too.
    const auto oneNameForAnyCase = ignoresCase (options.outputFolder);
    std::map<juce::String, size_t> firstWithOutput;
    // Filled before the threads start and only read by them, so it needs no lock.
    std::vector<bool> duplicate (inputs.size(), false);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto output = outputFor (inputs[i], options).getFullPathName();
        // emplace leaves an existing entry alone and reports false. With a/kick.wav and b/kick.wav
        // as inputs 0 and 1, both map to kick.wav in the output folder: input 0 keeps the name and
        // input 1 is marked.
        if (! firstWithOutput.emplace (oneNameForAnyCase ? output.toLowerCase() : output, i).second)
            duplicate[i] = true;
    }

    const auto worker = [&]
    {
        // Each thread has its own processor, since a render changes its settings and state. The
        // factory is called inside the threads, so it must bear calls from several at once.
        const auto processor = makeProcessor();
        // The atomic increment gives an index to one worker only, and a slow file holds up just
        // its own thread. An index past the end stops the loop.
        for (auto i = next++; i < inputs.size(); i = next++)
        {
            const auto& input = inputs[i];
            const FileRender::Job job { input, outputFor (input, options), options.blockSize, options.bits, options.force, {}, {},
                                        options.target };
            auto& outcome = outcomes[i];
            auto& entry = entries[i];
            // Filled in before the attempt, so that a failed file's report entry still names its
            // paths and options.
            entry = { job.input, job.output, 0, {}, {}, job.blockSize, job.bits, job.target, {} };
            try
            {
                // Thrown ahead of the render, so the output of the input that keeps the name is
                // left alone.
                if (duplicate[i])
                    throw ToolOptions::UsageError ("another input writes " + job.output.getFullPathName().toStdString()
                                                   + " too; rename one of them");
                // Gets the whole list of inputs, not just this one, so that no output can replace
                // a file another worker has yet to read.
                const auto result = FileRender::run (*processor, job, inputs,
                                                     [&progress, i] (double f) { progress[i] = (float) f; });
                const auto& stats = result.stats;
                // A miss counts as a failure only under strict, and the file has been written by
                // then all the same. Without strict the status stays 0 and the line just says what
                // held the target back.
                const auto missed = options.strict && result.target.has_value() && ! result.target->reached();
                std::ostringstream line;
                line << (missed ? "missed  " : "ok      ") << input.getFileName() << " -> " << job.output.getFullPathName()
                     << ": peak " << dbText (stats.outputPeakDb) << " dBFS, true peak " << dbText (stats.outputLoudness.truePeakDbtp)
                     << " dBTP, " << dbText (stats.outputLoudness.integratedLufs) << " LUFS, range "
                     << dbText (stats.outputLoudness.rangeLu) << " LU, max reduction " << dbText (stats.maxGainReductionDb) << " dB";
                if (result.target.has_value())
                    line << ", Output " << dbText (result.target->outputDb) << " dB"
                         << (result.target->reached() ? "" : " (target held back by " + result.target->limitedBy + ")");
                line << ", " << std::fixed << std::setprecision (2) << stats.seconds << " s";
                outcome = { missed ? 1 : 0, line.str() };
                entry.result = result;
                entry.settings = Report::settingsOf (*processor);
                entry.status = outcome.status;
                if (missed)
                    entry.message = "the target was missed and --strict was given";
            }
            catch (const ToolOptions::UsageError& e)
            {
                outcome = { 2, "refused " + input.getFileName().toStdString() + ": " + e.what() };
                entry.status = 2;
                entry.message = e.what();
            }
            catch (const ToolOptions::FileError& e)
            {
                outcome = { 1, "failed  " + input.getFileName().toStdString() + ": " + e.what() };
                entry.status = 1;
                entry.message = e.what();
            }
            // Failed files reach this point too. The count goes up last, after the slots are
            // filled, because the calling thread waits for it to equal the number of inputs.
            progress[i] = 1.0f;
            ++finished;
        }
    };

    std::vector<std::thread> threads;
    // At least one thread and no more than there are files: 8 threads for 3 inputs gives 3, and 0
    // gives 1.
    for (int t = 0; t < std::max (1, std::min (numThreads, (int) inputs.size())); ++t)
        threads.emplace_back (worker);

    // One progress line for the whole run, redrawn while the workers go.
    while (finished.load() < inputs.size())
    {
        if (options.showProgress)
        {
            double done = 0.0;
            for (const auto& p : progress)
                done += p.load();
            // Files weigh the same whatever their length. With one of four done and another half
            // way, done is 1.5, the fraction 0.375, and the bar shows 15 of 40 marks and 37%. With
            // no inputs the loop is not entered, so nothing is divided by zero.
            const auto fraction = done / (double) inputs.size();
            constexpr int width = 40;
            const auto filled = (int) (fraction * width);
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                      << std::setw (3) << (int) (fraction * 100.0) << "%  " << finished.load() << " of " << inputs.size()
                      << " files" << std::flush;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    for (auto& thread : threads)
        thread.join();
    if (options.showProgress)
        std::cerr << "\r" << std::string (70, ' ') << "\r" << std::flush;

    int status = 0;
    for (const auto& outcome : outcomes)
    {
        (outcome.status == 0 ? std::cout : std::cerr) << outcome.line << "\n";
        status = std::max (status, outcome.status);
    }
    // Appended in input order, failures included, after whatever the caller's report already
    // holds.
    report.insert (report.end(), entries.begin(), entries.end());
    const auto failures = std::count_if (outcomes.begin(), outcomes.end(), [] (const Outcome& o) { return o.status != 0; });
    std::cout << (inputs.size() - (size_t) failures) << " of " << inputs.size() << " files done\n";
    return status;
}
} // namespace Batch
