// vornik-hostcheck: loads the built VST3 and LV2 plug-ins through JUCE's own hosting code, as a
// host would, and runs the checks a strict plug-in validator runs on an effect.
//
//   vornik-hostcheck [--vst3 Vornik.vst3] [--lv2 Vornik.lv2 --lv2-uri URI] [--instances N] [--editor]
//
// Prints a line per check and a closing "N passed, N failed" line; exits 1 on any failure, 2 on
// a usage error. The editor check (--editor) needs an X display, e.g. under xvfb-run.

#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "RealtimeGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <limits>
#include <iostream>
#include <random>
#include <thread>

namespace
{
struct Tally
{
    int passed = 0, failed = 0, skipped = 0;

    bool check (const juce::String& format, const juce::String& what, bool ok, const juce::String& detail = {})
    {
        std::cout << (ok ? "ok    " : "FAIL  ") << format << ": " << what;
        if (! ok && detail.isNotEmpty())
            std::cout << " (" << detail << ")";
        std::cout << "\n" << std::flush;
        (ok ? passed : failed)++;
        return ok;
    }

    void skip (const juce::String& format, const juce::String& what, const juce::String& why)
    {
        std::cout << "skip  " << format << ": " << what << " (" << why << ")\n";
        ++skipped;
    }
};

struct Expected
{
    juce::String id;
    juce::String name;
    juce::String defaultText; // as a host shows it: the value with as many decimals as its step has
    bool isChoice;
};

const std::vector<Expected> expectedParameters = [] {
    std::vector<Expected> list;
    for (const auto* id : Parameters::creationOrder)
    {
        if (juce::String (id) == Parameters::ratio.id)
        {
            list.push_back ({ id, Parameters::ratio.name,
                              Parameters::ratioChoices[(size_t) Parameters::ratio.defaultIndex].name, true });
            continue;
        }
        for (const auto* p : { &Parameters::input, &Parameters::attack, &Parameters::release, &Parameters::output })
            if (juce::String (id) == p->id)
            {
                int decimals = 0;
                for (auto step = p->step; decimals < 7 && std::abs (step - std::round (step)) > 1.0e-4f; step *= 10.0f)
                    ++decimals;
                list.push_back ({ id, p->name, juce::String (p->defaultValue, decimals), false });
            }
    }
    return list;
}();

/** The plug-in's own five parameters on a hosted instance, found by name (wrappers may add their
    own, such as a VST3 bypass). */
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioProcessor& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (const auto& e : expectedParameters)
        for (auto* p : instance.getParameters())
            if (p->getName (64) == e.name)
            {
                result.push_back (p);
                break;
            }
    return result;
}

std::vector<float> values (const std::vector<juce::AudioProcessorParameter*>& params)
{
    std::vector<float> v;
    for (auto* p : params)
        v.push_back (p->getValue());
    return v;
}

bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-6f)
            return false;
    return true;
}

/** The names of the programs a VST3 lists, as a validator or a host's preset menu asks for them:
    through the component's unit information. (JUCE's hosting only reads them when a program
    change parameter exists, which a plug-in with one program has not.) */
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance)
{
    using namespace Steinberg;
    juce::StringArray names;
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        FUnknown* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    auto* component = visitor.component;
    Vst::IUnitInfo* units = nullptr;
    if (component == nullptr || component->queryInterface (Vst::IUnitInfo::iid, (void**) &units) != kResultOk
        || units == nullptr)
        return names;

    for (int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != kResultOk)
            continue;
        for (int32 program = 0; program < info.programCount; ++program)
        {
            Vst::String128 name {};
            if (units->getProgramName (info.id, program, name) == kResultOk)
                names.add (juce::String (
                    juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

class Checker
{
public:
    Checker (juce::AudioPluginFormat& f, const juce::String& path, const juce::String& identifier, Tally& t,
             int instanceCount, bool editorToo)
        : format (f),
          formatName (f.getName()),
          tally (t),
          instances (instanceCount),
          withEditor (editorToo)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        for (auto* d : found)
            if (identifier.isEmpty() || d->fileOrIdentifier == identifier)
                description = *d;
        tally.check (formatName, "scan finds the plug-in", description.name.isNotEmpty(), path);
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate = 44100.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        if (instance == nullptr)
            tally.check (formatName, "instantiate", false, error);
        return instance;
    }

    void run()
    {
        if (description.name.isEmpty())
            return;
        auto instance = create();
        if (! tally.check (formatName, "instantiate", instance != nullptr))
            return;

        identity (*instance);
        layouts (*instance);
        parameters (*instance);
        badValues();
        state();
        automationIsNotHandedBack();
        processing();
        realtime();
        editor();
        lifecycle();
    }

private:
    void identity (juce::AudioPluginInstance& p)
    {
        tally.check (formatName, "name is Vornik", p.getName() == "Vornik", p.getName());
        tally.check (formatName, "no MIDI in or out", ! p.acceptsMidi() && ! p.producesMidi());
        tally.check (formatName, "tail 0 s", p.getTailLengthSeconds() == 0.0, juce::String (p.getTailLengthSeconds()));
        tally.check (formatName, "latency 0", p.getLatencySamples() == 0);
        tally.check (formatName, "has an editor", p.hasEditor());
        if (formatName == "VST3")
        {
            const auto programs = vst3ProgramNames (p);
            tally.check (formatName, "one program, listed as \"Untitled\"",
                         programs == juce::StringArray { "Untitled" }, programs.joinIntoString ("|"));
        }
    }

    void layouts (juce::AudioPluginInstance& p)
    {
        using Set = juce::AudioChannelSet;
        tally.check (formatName, "stereo in, stereo out accepted",
                     p.setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
        // LV2 ports are fixed at build time, so only the VST3 negotiates mono.
        if (formatName == "VST3")
            tally.check (formatName, "mono in, mono out accepted",
                         p.setBusesLayout (layoutOf (Set::mono(), Set::mono())));
        const std::pair<const char*, juce::AudioProcessor::BusesLayout> refused[] {
            { "mono in, stereo out refused", layoutOf (Set::mono(), Set::stereo()) },
            { "stereo in, mono out refused", layoutOf (Set::stereo(), Set::mono()) },
            { "disabled input refused", layoutOf (Set::disabled(), Set::stereo()) },
            { "disabled output refused", layoutOf (Set::stereo(), Set::disabled()) },
            { "5.1 refused", layoutOf (Set::create5point1(), Set::create5point1()) },
        };
        for (const auto& [what, layout] : refused)
            tally.check (formatName, what, ! p.setBusesLayout (layout));
        p.setBusesLayout (layoutOf (Set::stereo(), Set::stereo()));
    }

    void parameters (juce::AudioPluginInstance& p)
    {
        const auto params = ownParameters (p);
        if (! tally.check (formatName, "the five parameters by name", params.size() == 5,
                           juce::String ((int) params.size())))
            return;

        tally.check (formatName, "at most one wrapper parameter besides ours", p.getParameters().size() <= 6,
                     juce::String (p.getParameters().size()));

        for (size_t i = 0; i < params.size(); ++i)
        {
            auto* q = params[i];
            const auto& e = expectedParameters[i];
            if (formatName == "LV2" && ! e.isChoice)
            {
                // JUCE's LV2 host shows a control port's value as a plain number; the ratio's
                // labelled scale points by their labels.
                const auto text = q->getText (q->getDefaultValue(), 64);
                const auto expected = e.defaultText.getFloatValue();
                const auto ok = std::abs (text.getFloatValue() - expected) < 1.0e-4f;
                tally.check (formatName, e.name + " default is " + juce::String (expected), ok, text);
            }
            else
            {
                tally.check (formatName, e.name + " default shows " + e.defaultText,
                             q->getText (q->getDefaultValue(), 64) == e.defaultText,
                             q->getText (q->getDefaultValue(), 64));
            }
            q->setValueNotifyingHost (0.75f);
            const auto readBack = q->getValue();
            const auto snapped = std::abs (readBack - 0.75f) < 0.13f; // choices and steps snap
            tally.check (formatName, e.name + " set and read back", snapped, juce::String (readBack));
            q->setValueNotifyingHost (q->getDefaultValue());
        }
        // Every choice by its name, at its normalised position.
        for (size_t i = 0; i < expectedParameters.size(); ++i)
            if (expectedParameters[i].isChoice)
            {
                juce::String texts, expected;
                const auto last = (float) (Parameters::ratioChoices.size() - 1);
                for (size_t c = 0; c < Parameters::ratioChoices.size(); ++c)
                {
                    texts << params[i]->getText ((float) c / last, 16) << " ";
                    expected << Parameters::ratioChoices[c].name << " ";
                }
                tally.check (formatName, "ratio texts", texts == expected, texts);
            }
    }

    /** Bad values by every route this host offers: typed text read by the plug-in's own
        text-to-value, and NaN and infinities set directly. The plug-in must keep each parameter as
        it was (its saved state equals that of an instance that never saw them), and once a good
        value follows, its output must equal that of an instance that only ever got the good one. */
    void badValues()
    {
        bool kept = true, noTrace = true;
        juce::String where;
        for (size_t index = 0; index < std::size (expectedParameters); ++index)
        {
            auto withBad = create (48000.0, 256), without = create (48000.0, 256);
            if (withBad == nullptr || without == nullptr)
                return;
            std::vector<juce::AudioProcessorParameter*> params[2];
            for (auto [i, p] : { std::pair { 0, withBad.get() }, std::pair { 1, without.get() } })
            {
                p->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
                p->setPlayConfigDetails (2, 2, 48000.0, 256);
                p->prepareToPlay (48000.0, 256);
                params[i] = ownParameters (*p);
                if (params[i].size() != std::size (expectedParameters))
                    return;
            }

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            const auto runBlock = [&] (juce::AudioPluginInstance& p, unsigned seed) {
                std::mt19937 rng (seed);
                std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < 256; ++s)
                        buffer.setSample (ch, s, unit (rng));
                p.processBlock (buffer, midi);
                return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
            };

            // Typed text: the VST3's own text-to-value reads it. An LV2 host reads text itself and
            // sends the plug-in the number it made of it, so there only values are the plug-in's.
            auto* bad = params[0][index];
            for (const auto* text : { "nan", "inf", "-inf", "loud", "0x1p3" })
            {
                if (formatName == "LV2")
                    break;
                bad->beginChangeGesture();
                bad->setValueNotifyingHost (bad->getValueForText (text));
                bad->endChangeGesture();
            }
            // JUCE's LV2 host maps a normalised value into the port's range itself, clamping an
            // infinity to an end before the plug-in sees it, so only NaN reaches an LV2 as sent.
            std::vector<float> direct { std::numeric_limits<float>::quiet_NaN() };
            if (formatName != "LV2")
                direct.insert (direct.end(),
                               { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() });
            for (const auto value : direct)
                bad->setValueNotifyingHost (value);

            // The host hands changes over with the next block. The VST3 saves its parameters: the
            // bad values must not be among them. An LV2 host saves its own port values (NaN and
            // all): there the plug-in keeps its value by sounding as it did.
            const auto heardWithBad = runBlock (*withBad, 1);
            const auto heardWithout = runBlock (*without, 1);
            juce::MemoryBlock stateWithBad, stateWithout;
            withBad->getStateInformation (stateWithBad);
            without->getStateInformation (stateWithout);
            if (formatName == "LV2" ? heardWithBad != heardWithout : stateWithBad != stateWithout)
            {
                kept = false;
                where << expectedParameters[index].name << " ";
            }

            for (auto& list : params)
                list[index]->setValueNotifyingHost (0.3f);
            for (unsigned block = 2; block < 40 && noTrace; ++block)
                if (runBlock (*withBad, block) != runBlock (*without, block))
                {
                    noTrace = false;
                    where << expectedParameters[index].name << " (output) ";
                }
        }
        tally.check (formatName,
                     "typed nan, inf and garbage, and values that are not finite, leave every parameter as it was",
                     kept, where);
        tally.check (formatName,
                     "after bad values and a good one the output equals an instance given only the good one", noTrace,
                     where);
    }

    // Automation reaches the plug-in with the audio. The plug-in tells its own listeners (its
    // editor, its saved state) later, on its message thread; it must not hand the values back to
    // the host as if the user had moved its controls, then or ever.
    void automationIsNotHandedBack()
    {
        auto p = create (44100.0, 64);
        if (p == nullptr)
            return;
        const auto params = ownParameters (*p);
        p->prepareToPlay (44100.0, 64);
        // A host hears of the values a plug-in starts with on its message thread: not automation.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        struct Counter final : juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged (int, float) override { ++calls; }
            void parameterGestureChanged (int, bool) override { ++calls; }
            std::atomic<int> calls { 0 };
        } toldBack;
        for (auto* q : params)
            q->addListener (&toldBack);

        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (int i = 0; i < 40; ++i)
        {
            params[(size_t) i % params.size()]->setValue (unit (rng)); // a host's automation: no listeners
            block.clear();
            p->processBlock (block, midi);
            if (i % 10 == 9)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        for (auto* q : params)
            q->removeListener (&toldBack);
        tally.check (formatName, "automation is not handed back to the host", toldBack.calls == 0,
                     juce::String (toldBack.calls.load()) + " calls");
    }

    void state()
    {
        auto a = create(), b = create();
        if (a == nullptr || b == nullptr)
            return;
        auto pa = ownParameters (*a), pb = ownParameters (*b);
        if (pa.size() != 5 || pb.size() != 5)
            return;

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* q : pa)
            q->setValueNotifyingHost (unit (rng));

        // A host hands automation to the plug-in with the next block; run one before saving.
        a->prepareToPlay (44100.0, 64);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        a->processBlock (block, midi);

        juce::MemoryBlock blob;
        a->getStateInformation (blob);
        b->setStateInformation (blob.getData(), (int) blob.getSize());
        b->prepareToPlay (44100.0, 64);
        b->processBlock (block, midi);
        juce::MemoryBlock again;
        b->getStateInformation (again);
        juce::String restored;
        for (size_t i = 0; i < pa.size(); ++i)
            restored << pa[i]->getValue() << "/" << pb[i]->getValue() << " ";
        // The host's own copy of a value it set is not snapped to the parameter's step, so compare
        // within a step, and compare what the plug-in saves again byte for byte.
        bool close = true;
        for (size_t i = 0; i < pa.size(); ++i)
            close = close && std::abs (pa[i]->getValue() - pb[i]->getValue()) <= 0.13f;
        tally.check (formatName, "state restores into a fresh instance", close && again == blob, restored);
        if (formatName == "LV2")
        {
            // JUCE's LV2 host parses its own state text with lilv and crashes on garbage; a real
            // LV2 host never hands the plug-in such text, so this check is for the VST3 alone.
            tally.skip (formatName, "garbage and truncated state change nothing",
                        "JUCE's LV2 host cannot parse garbage");
            return;
        }
        const auto before = values (pb);
        juce::MemoryBlock garbage (4096);
        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = (char) unit (rng) * 255;
        b->setStateInformation (garbage.getData(), (int) garbage.getSize());
        bool unchanged = sameValues (values (pb), before);
        for (size_t n = 0; n < blob.getSize(); n += std::max<size_t> (1, blob.getSize() / 37))
        {
            b->setStateInformation (blob.getData(), (int) n);
            unchanged = unchanged && sameValues (values (pb), before);
        }
        tally.check (formatName, "garbage and truncated state change nothing", unchanged);
    }

    // The hosted plug-in against a processor of our own with the same settings, and under
    // automation from a second thread.
    void processing()
    {
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        const int blocks[] { 1, 17, 64, 512, 1024, 4096 };
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (const auto rate : rates)
        {
            bool equal = true, finite = true;
            juce::String where;
            for (const auto block : blocks)
            {
                auto hosted = create (rate, block);
                if (hosted == nullptr)
                    return;
                hosted->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
                VornikAudioProcessor own;
                hosted->setPlayConfigDetails (2, 2, rate, block);
                hosted->prepareToPlay (rate, block);
                own.prepareToPlay (rate, block);

                // New settings after prepare reach both at their next block (the gains ramp alike).
                auto hostedParams = ownParameters (*hosted);
                for (size_t i = 0; i < hostedParams.size(); ++i)
                {
                    // A value on the parameter's own grid, so both sides land on the very same one.
                    auto* ownParam = dynamic_cast<juce::RangedAudioParameter*> (own.getParameters()[(int) i]);
                    const auto& range = ownParam->getNormalisableRange();
                    const auto value = range.snapToLegalValue (range.convertFrom0to1 (unit (rng)));
                    ownParam->setValueNotifyingHost (ownParam->convertTo0to1 (value));
                    // The VST3 carries the plug-in's own normalised values; JUCE's LV2 host maps
                    // each port's range linearly.
                    hostedParams[i]->setValueNotifyingHost (formatName == "LV2"
                                                                ? (value - range.start) / (range.end - range.start)
                                                                : ownParam->convertTo0to1 (value));
                }
                // An LV2 has no step between activation and its first run: the control values
                // of that run are where it starts, settled, as a processor prepared at them.
                if (formatName == "LV2")
                    own.prepareToPlay (rate, block);

                juce::AudioBuffer<float> a (2, block), b (2, block);
                juce::MidiBuffer midi;
                const auto total = std::max (block * 4, 8192);
                for (int done = 0; done < total; done += block)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            a.setSample (ch, i, (unit (rng) * 2.0f - 1.0f) * (ch == 0 ? 1.0f : 0.5f));
                    b.makeCopyOf (a, true);
                    hosted->processBlock (a, midi);
                    own.processBlock (b, midi);
                    for (int ch = 0; ch < 2 && equal; ++ch)
                        for (int i = 0; i < block; ++i)
                            if (a.getSample (ch, i) != b.getSample (ch, i))
                            {
                                equal = false;
                                where << "block " << block << " sample " << (done + i) << ": " << a.getSample (ch, i)
                                      << " vs " << b.getSample (ch, i);
                                break;
                            }
                }
                hosted->releaseResources();
            }
            tally.check (formatName,
                         "output equals the processor's own at " + juce::String (rate / 1000.0, 1)
                             + " kHz, blocks 1 to 4096",
                         equal, where);

            // Automation from another thread while processing, and a block larger than prepared.
            auto hosted = create (rate, 512);
            if (hosted == nullptr)
                return;
            hosted->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
            hosted->setPlayConfigDetails (2, 2, rate, 512);
            hosted->prepareToPlay (rate, 512);
            auto params = ownParameters (*hosted);
            std::atomic<bool> running { true };
            std::thread automation ([&] {
                std::mt19937 r (3);
                std::uniform_real_distribution<float> u (0.0f, 1.0f);
                while (running)
                    for (auto* q : params)
                        q->setValueNotifyingHost (u (r));
            });
            juce::MidiBuffer midi;
            constexpr int largerBlock = 1024;
            for (int i = 0; i < 400; ++i)
            {
                const auto size = i == 200 ? largerBlock : 1 + (int) (unit (rng) * 511.0f);
                juce::AudioBuffer<float> buffer (2, size);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < size; ++s)
                        buffer.setSample (ch, s, unit (rng) * 2.0f - 1.0f);
                hosted->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    finite = finite && std::isfinite (buffer.getMagnitude (ch, 0, size));
            }
            running = false;
            automation.join();
            hosted->releaseResources();
            tally.check (formatName,
                         "finite output under automation from another thread at " + juce::String (rate / 1000.0, 1)
                             + " kHz, with a block larger than prepared",
                         finite);
        }
    }

    void realtime()
    {
        auto hosted = create (48000.0, 512);
        if (hosted == nullptr)
            return;
        hosted->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        hosted->setPlayConfigDetails (2, 2, 48000.0, 512);
        hosted->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto params = ownParameters (*hosted);
        RealtimeGuard::Counts total;
        for (int i = 0; i < 2000; ++i)
        {
            if (i % 10 == 0)
                params[(size_t) (i / 10) % params.size()]->setValueNotifyingHost ((float) (i % 7) / 7.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 512; ++s)
                    buffer.setSample (ch, s, (float) ((s * 31 + i) % 97) / 48.5f - 1.0f);
            RealtimeGuard::Scope scope;
            hosted->processBlock (buffer, midi);
            total += scope.counts();
        }
        hosted->releaseResources();
        tally.check (formatName, "no allocation or free while processing (2000 blocks with automation)",
                     total.allocations == 0 && total.frees == 0,
                     juce::String ((int) total.allocations) + " allocations, " + juce::String ((int) total.frees)
                         + " frees");
        // JUCE's hosting and wrapper code take the processor's callback lock, uncontended, around
        // every block; Vornik's own processBlock takes none (the unit tests prove it in-process).
        std::cout << "info  " << formatName << ": " << juce::String ((double) total.locks / 2000.0, 2)
                  << " uncontended mutex locks per block in JUCE's host and wrapper\n";
    }

    void editor()
    {
        if (! withEditor || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            tally.skip (formatName, "editor opened and closed twenty times", "needs --editor and an X display");
            return;
        }
        auto hosted = create (48000.0, 256);
        if (hosted == nullptr)
            return;
        hosted->setPlayConfigDetails (2, 2, 48000.0, 256);
        hosted->prepareToPlay (48000.0, 256);

        std::atomic<bool> running { true };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running)
            {
                buffer.clear();
                buffer.setSample (0, 0, 1.0f);
                hosted->processBlock (buffer, midi);
            }
        });

        bool ok = true;
        for (int i = 0; i < 20 && ok; ++i)
        {
            juce::DocumentWindow window ("Vornik", juce::Colours::black, 0, true);
            auto* editorWindow = hosted->createEditorIfNeeded();
            ok = editorWindow != nullptr && editorWindow->getWidth() == 720 && editorWindow->getHeight() == 380;
            if (ok)
            {
                window.setContentOwned (editorWindow, true);
                window.setVisible (true);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
                window.clearContentComponent();
            }
        }
        running = false;
        audio.join();
        hosted->releaseResources();
        tally.check (formatName, "editor 720 x 380 opened and closed twenty times while processing", ok);
    }

    void lifecycle()
    {
        bool ok = true;
        for (int i = 0; i < instances && ok; ++i)
        {
            auto p = create (44100.0, 64);
            ok = p != nullptr;
            if (ok)
            {
                p->prepareToPlay (44100.0, 64);
                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                p->processBlock (buffer, midi);
                p->releaseResources();
            }
        }
        tally.check (formatName, juce::String (instances) + " instances created, run and destroyed", ok);
    }

    juce::AudioPluginFormat& format;
    juce::String formatName;
    Tally& tally;
    int instances;
    bool withEditor;
    juce::PluginDescription description;
};

/** On a bare X server (Xvfb) no window manager has created the atoms that JUCE only looks up
    (WM_PROTOCOLS among them), and its windows then fail with BadAtom. Create them, as a window
    manager would, and keep this connection open: Xvfb forgets its atoms when its last client
    leaves. */
void createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const auto* name : { "KWM_WIN_DECORATION",
                              "WM_CHANGE_STATE",
                              "WM_DELETE_WINDOW",
                              "WM_PROTOCOLS",
                              "WM_STATE",
                              "WM_TAKE_FOCUS",
                              "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                              "_MOTIF_WM_HINTS",
                              "_NET_FRAME_EXTENTS",
                              "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_MOVERESIZE",
                              "_NET_WM_PING",
                              "_NET_WM_STATE",
                              "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WORKAREA",
                              "_WIN_HINTS" })
        XInternAtom (display, name, False);
    XSync (display, False);
}

constexpr const char* usage =
    "usage: vornik-hostcheck [--vst3 PATH.vst3] [--lv2 PATH.lv2 --lv2-uri URI] [--instances N] [--editor]\n";
} // namespace

int main (int argc, char** argv)
{
    juce::String vst3, lv2, lv2Uri;
    int instances = 100;
    bool editor = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto next = [&] {
            if (i + 1 >= argc)
            {
                std::cerr << "vornik-hostcheck: " << arg << " needs a value\n" << usage;
                std::exit (2);
            }
            return juce::String (argv[++i]);
        };
        if (arg == "--vst3")
            vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (next()).getFullPathName();
        else if (arg == "--lv2")
            lv2 = juce::File::getCurrentWorkingDirectory().getChildFile (next()).getFullPathName();
        else if (arg == "--lv2-uri")
            lv2Uri = next();
        else if (arg == "--instances")
            instances = next().getIntValue();
        else if (arg == "--editor")
            editor = true;
        else
        {
            std::cerr << "vornik-hostcheck: unknown option '" << arg << "'\n" << usage;
            return 2;
        }
    }
    if ((vst3.isEmpty() && lv2.isEmpty()) || (lv2.isNotEmpty() && lv2Uri.isEmpty()) || instances < 1)
    {
        std::cerr << usage;
        return 2;
    }

    if (editor)
        createWindowManagerAtoms();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Tally tally;

    if (vst3.isNotEmpty())
    {
        juce::VST3PluginFormat format;
        Checker (format, vst3, {}, tally, instances, editor).run();
    }
    if (lv2.isNotEmpty())
    {
        // JUCE's LV2 host loads every bundle on LV2_PATH; point it at ours alone.
        setenv ("LV2_PATH", juce::File (lv2).getParentDirectory().getFullPathName().toRawUTF8(), 1);
        juce::LV2PluginFormat format;
        Checker (format, lv2, lv2Uri, tally, instances, editor).run();
    }

    std::cout << tally.passed << " passed, " << tally.failed << " failed";
    if (tally.skipped > 0)
        std::cout << ", " << tally.skipped << " skipped";
    std::cout << "\n";
    return tally.failed == 0 ? 0 : 1;
}
