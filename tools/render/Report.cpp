/*
 * Turns the results of a run into a JSON tree and writes it out. settingsOf captures the
 * processor's parameters, fileReport makes one object per file, and build gathers those in order
 * under the run's status. A missing value becomes an empty var, which JSON shows as null, so a
 * file without a result still has the same top-level keys as one that has it.
 */
#include "Report.h"

#include "ReplacingFile.h"
#include "ToolOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Report
{
namespace
{
/** A number, or null where there is none (silence measures -inf). */
juce::var number (double value)
{
    // JSON has no notation for infinity or NaN, hence the empty var.
    return std::isfinite (value) ? juce::var (value) : juce::var();
}

/** A parameter's float as the decimal it reads as (0.2, not 0.200000002980232). */
juce::var number (float value)
{
    char text[32] {};
    // to_chars gives the shortest decimal that reads back as the same float, and parsing that as a
    // double keeps those digits. It writes no terminating null, so the string is built up to the
    // end pointer.
    const auto end = std::to_chars (text, text + sizeof (text) - 1, value).ptr;
    return std::strtod (std::string (text, end).c_str(), nullptr);
}

juce::var text (const std::string& s)
{
    return s.empty() ? juce::var() : juce::var (juce::String::fromUTF8 (s.c_str()));
}

juce::var measurement (const Loudness::Measurement& m)
{
    // A var shares ownership of a DynamicObject by reference count, so the objects made with new
    // here and below need no delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("integratedLufs", number (m.integratedLufs));
    o->setProperty ("loudnessRangeLu", number (m.rangeLu));
    o->setProperty ("truePeakDbtp", number (m.truePeakDbtp));
    o->setProperty ("samplePeakDbfs", number (m.samplePeakDbfs));
    return o;
}

juce::var fileReport (const File& f)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", f.input.getFullPathName());
    o->setProperty ("output", f.output.getFullPathName());
    o->setProperty ("status", f.status);
    o->setProperty ("message", text (f.message));
    o->setProperty ("settings", f.settings);
    o->setProperty ("blockSize", f.blockSize);
    o->setProperty ("bits", f.result.has_value() ? juce::var (f.result->bits) : juce::var());

    // This has three forms: null when no target was set, the two requested values when there is no
    // outcome, and those values plus the outcome when the render brought one.
    juce::var target;
    if (f.target.has_value())
    {
        auto* t = new juce::DynamicObject();
        t->setProperty ("lufs", f.target->lufs);
        t->setProperty ("truePeakMaxDbtp", f.target->truePeakMaxDbtp);
        if (f.result.has_value() && f.result->target.has_value())
        {
            const auto& outcome = *f.result->target;
            // The cast selects the float overload, so the value is written with its short decimal.
            t->setProperty ("outputDb", number ((float) outcome.outputDb));
            t->setProperty ("reached", outcome.reached());
            t->setProperty ("missedByLu", number (outcome.missedByLu));
            t->setProperty ("limitedBy", text (outcome.limitedBy));
        }
        target = t;
    }
    o->setProperty ("target", target);

    // These three are filled together or stay null together.
    juce::var measurements, reduction, seconds;
    if (f.result.has_value())
    {
        const auto& stats = f.result->stats;
        auto* m = new juce::DynamicObject();
        m->setProperty ("input", measurement (stats.inputLoudness));
        m->setProperty ("output", measurement (stats.outputLoudness));
        measurements = m;
        auto* r = new juce::DynamicObject();
        r->setProperty ("maxDb", stats.maxGainReductionDb);
        r->setProperty ("meanDb", stats.meanGainReductionDb);
        reduction = r;
        seconds = stats.seconds;
    }
    o->setProperty ("measurements", measurements);
    o->setProperty ("gainReduction", reduction);
    o->setProperty ("seconds", seconds);
    return o;
}
} // namespace

juce::var settingsOf (VornikAudioProcessor& processor)
{
    auto* o = new juce::DynamicObject();
    for (const auto& id : ToolOptions::parameterIds())
    {
        auto* parameter = processor.parameters.getParameter (id);
        auto* p = new juce::DynamicObject();
        // getValue is normalised to 0..1, and convertFrom0to1 brings it back to the parameter's
        // own range.
        p->setProperty ("value", number (parameter->convertFrom0to1 (parameter->getValue())));
        p->setProperty ("text", parameter->getCurrentValueAsText());
        p->setProperty ("unit", parameter->getLabel());
        o->setProperty (juce::Identifier (id), p);
    }
    return o;
}

juce::var build (const std::vector<File>& files, int status)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("format", "vornik-render-report");
    o->setProperty ("version", version);
    juce::Array<juce::var> list;
    for (const auto& f : files)
        list.add (fileReport (f));
    // The run's status is the one passed in; it is not worked out from the files' own statuses.
    o->setProperty ("status", status);
    o->setProperty ("files", list);
    return o;
}

void write (const juce::var& report, const juce::File& file)
{
    // The false asks for JSON spread over several lines.
    const auto json = juce::JSON::toString (report, false) + "\n";
    ReplacingFile out (file);
    // The last argument gives "\n" line endings on every platform. The stream's scope ends with
    // this if statement, ahead of the commit.
    if (auto stream = out.takeStream(); ! stream->writeText (json, false, false, "\n"))
        throw ToolOptions::FileError ("cannot write the report " + file.getFullPathName().toStdString());
    out.commit();
}
} // namespace Report
