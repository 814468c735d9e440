/*
 * Builds the render report as a tree of JSON values and writes it to disk. entry() describes one
 * file, settingsOf() one processor's parameters, and build() wraps finished entries with an
 * overall status for write(). A value that doesn't exist becomes a void var, which JSON writes as
 * null, so readers find the same top-level keys for a failed file as for a rendered one.
 */
#include "Report.h"

#include "ReplacingFile.h"
#include "ToolOptions.h"

#include <cmath>
#include <string>

namespace Report
{
namespace
{
/** A measured value to the precision it carries (hundredths of a dB or LU, microseconds), or
    null where there is none (silence measures -inf). */
juce::var number (double value, int decimals = 2)
{
    // JSON has no way to write infinity or NaN, so these become null.
    if (! std::isfinite (value))
        return {};
    // With two decimals the scale is 100, and -14.236 becomes -14.24.
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

juce::var text (const std::string& s)
{
    // An empty string means there is nothing to say and is written as null, not as "".
    return s.empty() ? juce::var() : juce::var (juce::String::fromUTF8 (s.c_str()));
}

juce::var measurement (const Loudness::Measurement& m)
{
    // The object is reference counted, and the var made on return takes hold of it, so nothing
    // here deletes it. The other builders work the same way.
    auto* o = new juce::DynamicObject();
    o->setProperty ("integratedLufs", number (m.integratedLufs));
    o->setProperty ("loudnessRangeLu", number (m.rangeLu));
    o->setProperty ("truePeakDbtp", number (m.truePeakDbtp));
    o->setProperty ("samplePeakDbfs", number (m.samplePeakDbfs));
    return o;
}

juce::var targetOf (const File& f)
{
    // No target was asked for: the whole entry is null, not an object of nulls.
    if (! f.target.has_value())
        return {};
    auto* t = new juce::DynamicObject();
    t->setProperty ("lufs", number (f.target->lufs));
    t->setProperty ("truePeakMaxDbtp", number (f.target->truePeakMaxDbtp));
    // What came of the target is added only when a result carries it. Until then the object holds
    // just the two requested values, and the keys below are absent.
    if (f.result.has_value() && f.result->target.has_value())
    {
        const auto& outcome = *f.result->target;
        t->setProperty ("outputDb", number (outcome.outputDb)); // on the parameter's 0.1 dB steps
        t->setProperty ("reached", outcome.reached());
        t->setProperty ("missedByLu", number (outcome.missedByLu));
        // The keyword can be a null pointer, which has to be caught here and written as null.
        const auto* keyword = FileRender::keywordOf (outcome.limitedBy);
        t->setProperty ("limitedBy", keyword != nullptr ? juce::var (keyword) : juce::var());
    }
    return t;
}

juce::var decodingOf (const SoundFiles::Ending& ending)
{
    auto* d = new juce::DynamicObject();
    d->setProperty ("frames", ending.decodedFrames);
    // Null when the file declared no length, which keeps that case apart from a declared length of
    // 0.
    d->setProperty ("declaredFrames",
                    ending.declaredFrames.has_value() ? juce::var (*ending.declaredFrames) : juce::var());
    d->setProperty ("complete", ending.complete());
    d->setProperty ("note", text (ending.note()));
    return d;
}

juce::var fullScaleOf (const FileRender::Result& result)
{
    auto* c = new juce::DynamicObject();
    c->setProperty ("samplesOver", result.stats.samplesOverFullScale);
    // Overs are counted whether or not the output cuts them, so both conditions are needed. With
    // 12 samples over and clipsAtFullScale false, samplesOver is 12 and clipped is false.
    c->setProperty ("clipped", result.clipsAtFullScale && result.stats.samplesOverFullScale > 0);
    c->setProperty ("unclippedPeakDbfs", number (result.stats.unclippedPeakDb));
    return c;
}
} // namespace

juce::var entry (const File& f)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", f.input.getFullPathName());
    o->setProperty ("output", f.output.getFullPathName());
    o->setProperty ("status", f.status);
    o->setProperty ("message", text (f.message));
    o->setProperty ("settings", f.settings);
    o->setProperty ("blockSize", f.blockSize);
    // A bit count of 0 is written as null, the same as having no result.
    o->setProperty ("bits", f.result.has_value() && f.result->bits != 0 ? juce::var (f.result->bits) : juce::var());
    o->setProperty ("target", targetOf (f));

    // These start out void and are filled only from a result. They are set on the object either
    // way, so their keys are present even when the render failed.
    juce::var measurements, reduction, seconds, decoding, fullScale;
    if (f.result.has_value())
    {
        const auto& stats = f.result->stats;
        auto* m = new juce::DynamicObject();
        m->setProperty ("input", measurement (stats.inputLoudness));
        m->setProperty ("output", measurement (stats.outputLoudness));
        measurements = m;
        auto* r = new juce::DynamicObject();
        r->setProperty ("maxDb", number (stats.maxGainReductionDb));
        r->setProperty ("meanDb", number (stats.meanGainReductionDb));
        reduction = r;
        seconds = number (stats.seconds, 6);
        decoding = decodingOf (f.result->decoding);
        fullScale = fullScaleOf (*f.result);
    }
    o->setProperty ("measurements", measurements);
    o->setProperty ("gainReduction", reduction);
    o->setProperty ("seconds", seconds);
    o->setProperty ("decoding", decoding);
    o->setProperty ("fullScale", fullScale);
    return o;
}

juce::var settingsOf (VornikAudioProcessor& processor)
{
    auto* o = new juce::DynamicObject();
    for (const auto& id : ToolOptions::parameterIds())
    {
        // Each id must name a parameter this processor has, as the pointer is used straight away.
        auto* parameter = processor.parameters.getParameter (id);
        auto* p = new juce::DynamicObject();
        // To well past any parameter's step, without the float's noise (7.3999996 for 7.4).
        p->setProperty ("value", number (parameter->convertFrom0to1 (parameter->getValue()), 4));
        // The display text comes from the parameter itself, so it may be rounded differently from
        // the value above.
        p->setProperty ("text", parameter->getCurrentValueAsText());
        p->setProperty ("unit", parameter->getLabel());
        o->setProperty (juce::Identifier (id), p);
    }
    return o;
}

juce::var build (const std::vector<juce::var>& entries, int status)
{
    // Entries keep the order they were passed in. The status is the caller's; it is not worked out
    // from the entries.
    auto* o = new juce::DynamicObject();
    o->setProperty ("format", "vornik-render-report");
    o->setProperty ("version", version);
    juce::Array<juce::var> list;
    for (const auto& e : entries)
        list.add (e);
    o->setProperty ("status", status);
    o->setProperty ("files", list);
    return o;
}

void write (const juce::var& report, const juce::File& file)
{
    const auto json = juce::JSON::toString (report, false) + "\n";
    ReplacingFile out (file);
    // Written as UTF-8 without a byte order mark and with plain line feeds, so the layout is the
    // same on every platform. A failed write throws before commit(), which leaves an earlier
    // report in place.
    if (auto stream = out.takeStream(); ! stream->writeText (json, false, false, "\n"))
        throw ToolOptions::FileError ("cannot write the report " + file.getFullPathName().toStdString());
    out.commit();
}
} // namespace Report
