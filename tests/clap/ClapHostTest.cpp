// The built Vornik.clap, driven by our C host (ClapTestHost.c) as a DAW drives it, and compared
// with the processor the other formats wrap.

#include "ClapTestHost.h"
#include "BufferArrangements.h"
#include "FactoryPresets.h"
#include "Material.h"
#include "ParameterTable.h"
#include "TestHelpers.h"

#if VORNIK_HAS_REALTIME_GUARD
#include "RealtimeGuard.h"
#endif

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <thread>
#include <vector>

namespace
{
/** An event list, ready to use. */
struct Events : TestEvents
{
    Events()
        : TestEvents()
    {
        test_events_init (this);
    }
    // An Events stays at the address it was initialised at. This also rules out moving, so a
    // vector of them must be made at its full size and never grow.
    Events (const Events&) = delete;
};

constexpr auto pluginId = "audio.vornik.fetcompressor";
// Also the starting value of results a call should write: NaN equals nothing, so a result left
// unwritten fails the comparison after it.
constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto inf = std::numeric_limits<double>::infinity();

// Holds the opened host and the instances made from it. Tests call the plug-in through its C
// function tables. The static helpers look up an extension each time they are used, and find
// parameters by name, so that tests need no ids. The host also counts what the plug-in asks of it,
// such as callbacks and rescans, over all instances of a test.
class Clap : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (test_host_open (&host, VORNIK_CLAP_PATH), 0) << dlerrorText(); }

    void TearDown() override
    {
        // What is still in the list is destroyed before the host is closed. destroy() takes an
        // instance off the list, so none is destroyed twice.
        for (auto* plugin : plugins)
            plugin->destroy (plugin);
        test_host_close (&host);
    }

    static std::string dlerrorText();

    /** A created and initialised plug-in, destroyed with the test. */
    const ClapPlugin* create()
    {
        const auto* plugin = test_host_create (&host, pluginId);
        if (plugin != nullptr)
            plugins.push_back (plugin);
        return plugin;
    }

    void destroy (const ClapPlugin* plugin)
    {
        // The plug-in must come from create() and still be alive, as erase needs an element that
        // was found. Plug-ins made straight from the factory are not in the list.
        plugins.erase (std::find (plugins.begin(), plugins.end(), plugin));
        plugin->destroy (plugin);
    }

    /** Created, initialised, active at `rate` and processing. */
    const ClapPlugin* createRunning (int channels = 2, double rate = 48000.0, std::uint32_t maxFrames = 512)
    {
        // The steps follow the format's order: channels, activate, start. Failures are recorded
        // with EXPECT because a fatal assertion cannot be used in a function that returns a value,
        // so callers check for null.
        const auto* plugin = create();
        if (plugin == nullptr)
            return nullptr;
        // A new instance is stereo, so only mono has to be picked. It must happen before activate,
        // as an active plug-in refuses to change its ports.
        if (channels == 1)
        {
            EXPECT_TRUE (portsConfig (plugin)->select (plugin, 1));
        }
        EXPECT_TRUE (plugin->activate (plugin, rate, 1, maxFrames));
        EXPECT_TRUE (plugin->start_processing (plugin));
        return plugin;
    }

    static const ClapPluginParams* params (const ClapPlugin* p)
    {
        return static_cast<const ClapPluginParams*> (test_host_extension (p, kClapExtParams));
    }

    static const ClapPluginState* state (const ClapPlugin* p)
    {
        return static_cast<const ClapPluginState*> (test_host_extension (p, kClapExtState));
    }

    static const ClapPluginAudioPortsConfig* portsConfig (const ClapPlugin* p)
    {
        return static_cast<const ClapPluginAudioPortsConfig*> (test_host_extension (p, kClapExtAudioPortsConfig));
    }

    /** The CLAP id of a parameter, found by its name in the plug-in's list. */
    static ClapId idOf (const ClapPlugin* p, const char* name)
    {
        // A linear search through the plug-in's own list. A missing name records a failure and
        // gives an id the plug-in refuses, so the test goes on without reaching some other
        // parameter.
        for (std::uint32_t i = 0; i < params (p)->count (p); ++i)
        {
            ClapParamInfo info {};
            if (params (p)->get_info (p, i, &info) && std::strcmp (info.name, name) == 0)
                return info.id;
        }
        ADD_FAILURE() << "no parameter named " << name;
        return CLAP_INVALID_ID;
    }

    static double valueOf (const ClapPlugin* p, const char* name)
    {
        double value = nan;
        EXPECT_TRUE (params (p)->get_value (p, idOf (p, name), &value));
        return value;
    }

    static std::map<std::string, double> allValues (const ClapPlugin* p)
    {
        // A parameter whose info or value cannot be read is left out, so comparing two of these
        // maps also notices a missing one. Values are compared exactly, as doubles.
        std::map<std::string, double> values;
        for (std::uint32_t i = 0; i < params (p)->count (p); ++i)
        {
            ClapParamInfo info {};
            double value = nan;
            if (params (p)->get_info (p, i, &info) && params (p)->get_value (p, info.id, &value))
                values[info.name] = value;
        }
        return values;
    }

    /** Sets values through params.flush, as a host does while the plug-in is inactive. */
    static void flushValues (const ClapPlugin* p, const std::map<std::string, double>& values)
    {
        // The events share time 0 and go in the order of the map's names. Whatever the plug-in
        // sends back is dropped. Tests also use this while the plug-in is active, where the values
        // take another route to the saved state.
        Events in, out;
        for (const auto& [name, value] : values)
            test_events_add_value (&in, 0, idOf (p, name.c_str()), value);
        params (p)->flush (p, &in.in, &out.out);
    }

    static std::vector<unsigned char> save (const ClapPlugin* p)
    {
        TestStream stream;
        test_stream_init (&stream);
        EXPECT_TRUE (state (p)->save (p, &stream.out));
        // The bytes are copied out before the stream that owns them is freed.
        std::vector<unsigned char> bytes (stream.data, stream.data + stream.size);
        test_stream_free (&stream);
        return bytes;
    }

    // `chunk` limits how many bytes the stream hands over per call, and 0 sets no limit. The
    // stream is freed whether or not the load succeeds.
    static bool load (const ClapPlugin* p, const std::vector<unsigned char>& bytes, std::size_t chunk = 0)
    {
        TestStream stream;
        test_stream_init (&stream);
        test_stream_set (&stream, bytes.data(), bytes.size());
        stream.chunk = chunk;
        const auto loaded = state (p)->load (p, &stream.in);
        test_stream_free (&stream);
        return loaded;
    }

    // Tests change offerTimers before they create an instance, and read the request counters as
    // differences where other calls may have raised them already.
    TestHost host {};
    std::vector<const ClapPlugin*> plugins;
};

std::string Clap::dlerrorText()
{
    // dlerror gives null when there is nothing to report, and a std::string must not be made from
    // null.
    const auto* error = dlerror();
    return error != nullptr ? error : "";
}

/** Audio for one block: `channels` channels of `frames` samples, with pointer arrays a host passes. */
struct Block
{
    // The samples start at zero. The pointers are taken once all the channels exist, so they stay
    // valid as long as no channel is resized.
    Block (int channels, int frames)
        : data ((std::size_t) channels, std::vector<float> ((std::size_t) frames))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    /** The block's share of a longer signal, from `offset` on. */
    void fill (const std::vector<std::vector<float>>& signal, int offset = 0)
    {
        // The signal needs at least as many channels as the block, and `offset` plus the block's
        // length samples in each. Copying goes into the existing storage, which keeps the pointers
        // valid.
        for (size_t c = 0; c < data.size(); ++c)
            std::copy_n (signal[c].begin() + offset, data[c].size(), data[c].begin());
    }

    std::vector<std::vector<float>> data;
    // These point into this block's own data. A copy of a Block would still point at the samples
    // of the first one.
    std::vector<float*> pointers;
};

/** The same block through the reference processor, its parameters set between the parts of the
    block the events divide it into: what a host that splits blocks itself hears. */
void referenceProcess (VornikAudioProcessor& reference, Block& block, int frames,
                       const std::vector<ClapEventParamValue>& events, const std::map<ClapId, const char*>& ids)
{
    // The first sample not yet processed. Events must come in order of time and lie within the
    // block. With events at 100, 100 and 300 in 512 frames, the parts are 0 to 99, 100 to 299 and
    // 300 to 511, and both changes at 100 come before the second part.
    int position = 0;
    auto runTo = [&] (int end) {
        // Skips empty parts: an event at 0, a second one at the same time, or an end already
        // reached.
        if (end <= position)
            return;
        std::vector<float*> range;
        for (auto* channel : block.pointers)
            range.push_back (channel + position);
        // The buffer refers to the block's samples without copying them, so the result is written
        // in place.
        juce::AudioBuffer<float> buffer (range.data(), (int) range.size(), end - position);
        test::process (reference, buffer);
        position = end;
    };

    for (const auto& event : events)
    {
        runTo ((int) event.header.time);
        test::setParam (reference, ids.at (event.param_id), (float) event.value);
    }
    // The rest after the last event, or the whole block when there are no events.
    runTo (frames);
}

//==============================================================================
// A C++ host declares the format's records under the format's own struct names, and the types of
// the functions it calls through are made of them: ours must be the same types, or clang's
// function-type check stops every call into the plug-in.
TEST (ClapAbi, recordsCarryTheFormatsOwnStructNames)
{
    // typeid sees through an alias to the struct it names, so the demangled name is the one the
    // struct was declared with. The demangler allocates its result with malloc, hence std::free.
    // If it fails, the raw name is returned and the comparison fails with it.
    const auto nameOf = [] (const std::type_info& type) {
        int status = 0;
        std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (type.name(), nullptr, nullptr, &status),
                                                      std::free);
        return status == 0 ? std::string (name.get()) : std::string (type.name());
    };
    // References are fine here because type_info objects live as long as the program.
    const std::pair<const std::type_info&, const char*> records[] {
        { typeid (ClapPluginEntry), "clap_plugin_entry" },
        { typeid (ClapPluginFactory), "clap_plugin_factory" },
        { typeid (ClapPluginDescriptor), "clap_plugin_descriptor" },
        { typeid (ClapHost), "clap_host" },
        { typeid (ClapPlugin), "clap_plugin" },
        { typeid (ClapProcess), "clap_process" },
        { typeid (ClapInputEvents), "clap_input_events" },
        { typeid (ClapOutputEvents), "clap_output_events" },
        { typeid (ClapEventHeader), "clap_event_header" },
        { typeid (ClapAudioPortInfo), "clap_audio_port_info" },
        { typeid (ClapAudioPortsConfig), "clap_audio_ports_config" },
        { typeid (ClapParamInfo), "clap_param_info" },
        { typeid (ClapInputStream), "clap_istream" },
        { typeid (ClapOutputStream), "clap_ostream" },
        { typeid (ClapWindow), "clap_window" },
        { typeid (ClapGuiResizeHints), "clap_gui_resize_hints" },
        { typeid (ClapHostParams), "clap_host_params" },
        { typeid (ClapHostGui), "clap_host_gui" },
        { typeid (ClapHostTimerSupport), "clap_host_timer_support" },
        { typeid (ClapHostLog), "clap_host_log" },
    };
    for (const auto& [type, expected] : records)
        EXPECT_EQ (nameOf (type), expected);

    // What the check compares: the type of a call, spelt as a host built on the format spells it.
    EXPECT_EQ (nameOf (typeid (decltype (ClapPlugin::process))), "int (*)(clap_plugin const*, clap_process const*)");
}

//==============================================================================
TEST_F (Clap, entryAndFactoryDescribeOnePlugInWithItsFeatures)
{
    EXPECT_EQ (host.entry->clap_version.major, 1u);
    EXPECT_EQ (host.entry->get_factory ("clap.preset-discovery-factory"), nullptr);
    EXPECT_EQ (host.entry->get_factory (nullptr), nullptr);

    ASSERT_EQ (host.factory->get_plugin_count (host.factory), 1u);
    // One past the end, as the factory counts a single plug-in.
    EXPECT_EQ (host.factory->get_plugin_descriptor (host.factory, 1), nullptr);
    const auto* d = host.factory->get_plugin_descriptor (host.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->id, pluginId);
    EXPECT_STREQ (d->name, "Vornik");
    EXPECT_STREQ (d->vendor, "Vornik");
    EXPECT_STREQ (d->version, "1.0.0");
    EXPECT_STREQ (d->description, "FET compressor / limiting amplifier");

    std::vector<std::string> features;
    // The list has no length and ends with a null pointer.
    for (auto* const* f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    for (const auto* expected : { "audio-effect", "compressor", "stereo", "mono" })
        EXPECT_NE (std::find (features.begin(), features.end(), expected), features.end()) << expected;
    for (const auto* unexpected : { "instrument", "note-effect", "synthesizer" })
        EXPECT_EQ (std::find (features.begin(), features.end(), unexpected), features.end()) << unexpected;

    // Asked for another plug-in, or by no host, the factory makes nothing.
    EXPECT_EQ (host.factory->create_plugin (host.factory, &host.host, "audio.vornik.other"), nullptr);
    EXPECT_EQ (host.factory->create_plugin (host.factory, &host.host, nullptr), nullptr);
    EXPECT_EQ (host.factory->create_plugin (host.factory, nullptr, pluginId), nullptr);
}

TEST_F (Clap, aPlugInIsOnlyMadeBetweenEntryInitAndDeinit)
{
    host.entry->deinit();
    EXPECT_EQ (host.factory->create_plugin (host.factory, &host.host, pluginId), nullptr);
    // Initialises the entry again, so that an instance can be made and TearDown() closes the host
    // in the state SetUp() left it in.
    ASSERT_TRUE (host.entry->init (VORNIK_CLAP_PATH));
    EXPECT_NE (create(), nullptr);
}

// Each row: a sequence of lifecycle calls and what each must answer. Calls the format forbids
// in that state are refused and change nothing; the last row ends in a working plug-in.
TEST_F (Clap, lifecycleCallsInAndOutOfOrder)
{
    enum Call
    {
        Init,
        Activate,
        Deactivate,
        Start,
        Stop,
        Process,
        Reset
    };
    struct Step
    {
        Call call;
        // Deactivate, Stop and Reset return nothing and so count as succeeded. For these the rows
        // test their effect on the steps that follow.
        bool succeeds;
    };
    // clang-format off
    const std::vector<std::vector<Step>> sequences {
        { { Init, false } },                                                               // init twice
        { { Start, false }, { Process, false }, { Deactivate, true }, { Activate, true } }, // before activate
        { { Activate, true }, { Activate, false }, { Process, false }, { Start, true }, { Process, true } },
        { { Activate, true }, { Start, true }, { Stop, true }, { Process, false }, { Start, true }, { Process, true } },
        { { Activate, true }, { Start, true }, { Reset, true }, { Process, true }, { Stop, true }, { Deactivate, true },
          { Activate, true }, { Start, true }, { Process, true } },
        { { Activate, true }, { Start, true }, { Deactivate, true }, { Process, false }, { Start, false } },
    };
    // clang-format on

    for (size_t row = 0; row < sequences.size(); ++row)
    {
        // Each row gets an instance of its own, so no row depends on the state another one ended
        // in.
        const auto* p = create(); // already initialised
        ASSERT_NE (p, nullptr);
        Block block (2, 64);
        Events in, out;

        for (size_t s = 0; s < sequences[row].size(); ++s)
        {
            const auto& step = sequences[row][s];
            // Stays true for the calls that return nothing.
            bool result = true;
            switch (step.call)
            {
                case Init: result = p->init (p); break;
                case Activate: result = p->activate (p, 44100.0, 1, 64); break;
                // Deactivating while processing ends the processing too: after it the sequences
                // expect Process to be refused, and Start as well until the next Activate.
                case Deactivate: p->deactivate (p); break;
                case Start: result = p->start_processing (p); break;
                case Stop: p->stop_processing (p); break;
                case Reset: p->reset (p); break;
                case Process:
                    // Only CONTINUE counts as success, so an error answer, as expected before
                    // Start, becomes false. The 64 frames are exactly what Activate allowed.
                    result = test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 64, &in, &out)
                             == CLAP_PROCESS_CONTINUE;
                    break;
            }
            EXPECT_EQ (result, step.succeeds) << "sequence " << row << ", step " << s;
        }
    }

    // Destroyed while still processing (a host that crashes out of its session): no crash.
    const auto* running = createRunning();
    ASSERT_NE (running, nullptr);
    // Taken off the fixture's list here, so TearDown() does not destroy it again.
    destroy (running);

    // Created but never initialised: only destroy is allowed, and works.
    const auto* raw = host.factory->create_plugin (host.factory, &host.host, pluginId);
    ASSERT_NE (raw, nullptr);
    double value = 0.0;
    EXPECT_FALSE (params (raw)->get_value (raw, 0, &value));
    EXPECT_FALSE (raw->activate (raw, 48000.0, 1, 64));
    // Made by the factory directly and so unknown to the fixture: it has to be destroyed here.
    raw->destroy (raw);
}

// Rates outside the 1 to 768 kHz the signal path is made for are refused, as are sizes no host
// can mean.
TEST_F (Clap, activateRefusesRatesAndSizesNoHostCanMean)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    const struct
    {
        // The bad rows cover zero, negative, NaN and infinite rates and those just outside the
        // limits: 999 and 768001 Hz. The sizes are none at all and 0x80000000, one more than a
        // signed 32-bit number can hold.
        double rate;
        std::uint32_t maxFrames;
        // clang-format off
    } bad[] { { 0.0, 512 }, { -48000.0, 512 }, { nan, 512 }, { inf, 512 }, { 999.0, 512 }, { 768001.0, 512 }, { 2.0e11, 512 },
              { 48000.0, 0 }, { 48000.0, 0x80000000u } };
    for (const auto& b : bad)
        EXPECT_FALSE (p->activate (p, b.rate, 1, b.maxFrames)) << b.rate << " Hz, " << b.maxFrames;
    // Both limits themselves are allowed. That these succeed after the refusals also shows that a
    // refused activate leaves the plug-in inactive.
    for (const auto rate : { 1000.0, 768000.0, 48000.0 })
    {
        EXPECT_TRUE (p->activate (p, rate, 1, 512)) << rate;
        // Needed before the next round, as an active plug-in refuses a second activate.
        p->deactivate (p);
    }
    // clang-format on
}

//==============================================================================
TEST_F (Clap, parameterListIsTheParameterTableWithStableIds)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (params (p)->count (p), Parameters::creationOrder.size());

    // Ids are saved in hosts' projects with their automation: these numbers must never change.
    // They are the ids JUCE's VST3 wrapper gives the same parameters: the identifier's 31-based
    // string hash, top bit cleared.
    const struct
    {
        const char* name;
        // For example "input": start with 105 for 'i', then multiply by 31 and add the next
        // character's code. That gives 3365, 104427, 3237354 and 100358090, which is 0x05fb57ca.
        // The top bit is clear already.
        ClapId id;
        double min, max, defaultValue;
        bool stepped;
    } expected[] {
        { "Input", 0x05fb57cau, 0.0, 40.0, 0.0, false },        { "Attack", 0x2c1eee48u, 0.02, 1.0, 0.2, false },
        { "Release", 0x41012807u, 10.0, 1200.0, 250.0, false }, { "Ratio", 0x0674500bu, 0.0, 4.0, 0.0, true },
        { "Output", 0x44111901u, -20.0, 20.0, 0.0, false },
    };

    for (std::uint32_t i = 0; i < std::size (expected); ++i)
    {
        ClapParamInfo info {};
        ASSERT_TRUE (params (p)->get_info (p, i, &info));
        // The rows are matched by index, so the order of the list is fixed by this test along with
        // the ids.
        const auto& e = expected[i];
        EXPECT_STREQ (info.name, e.name);
        EXPECT_EQ (info.id, e.id) << e.name << " has id 0x" << std::hex << info.id;
        // Limits, defaults and values are compared as floats, because numbers such as 0.02 have no
        // exact binary form and differ between float and double.
        EXPECT_FLOAT_EQ ((float) info.min_value, (float) e.min) << e.name;
        EXPECT_FLOAT_EQ ((float) info.max_value, (float) e.max) << e.name;
        EXPECT_FLOAT_EQ ((float) info.default_value, (float) e.defaultValue) << e.name;
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE) << e.name;
        // The ratio is the one stepped parameter, and it must be marked as an enumeration too. The
        // others must have neither flag.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped) << e.name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_ENUM) != 0, e.stepped) << e.name;
        EXPECT_FALSE (info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS)) << e.name;
        EXPECT_STREQ (info.module, "");

        double value = nan;
        ASSERT_TRUE (params (p)->get_value (p, info.id, &value));
        EXPECT_FLOAT_EQ ((float) value, (float) e.defaultValue) << e.name;
    }

    ClapParamInfo info {};
    // The five parameters have indices 0 to 4, so 5 is the first that must be refused.
    EXPECT_FALSE (params (p)->get_info (p, 5, &info));
    EXPECT_FALSE (params (p)->get_info (p, 0, nullptr));
    double value = 0.0;
    EXPECT_FALSE (params (p)->get_value (p, 12345, &value));
    EXPECT_FALSE (params (p)->get_value (p, CLAP_INVALID_ID, &value));
}

TEST_F (Clap, valuesToTextAreTheProcessorsTextsWithTheirUnits)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    const struct
    {
        const char* name;
        double value;
        // Values are brought into range before they become text: 1e300 reads "40.0 dB" and -5.0
        // reads "0.0 dB". Ratios between steps drop to the step below, so 2.6 is step 2, "12:1",
        // and 3.99 is step 3, "20:1".
        const char* text;
        // clang-format off
    } cases[] {
        { "Input", 12.5, "12.5 dB" },       { "Input", 1e300, "40.0 dB" },     { "Input", -5.0, "0.0 dB" },
        { "Attack", 0.2, "0.200 ms" },      { "Release", 250.0, "250 ms" },    { "Output", -3.25, "-3.2 dB" },
        { "Ratio", 0.0, "4:1" },            { "Ratio", 3.0, "20:1" },           { "Ratio", 4.0, "All" },
        { "Ratio", 2.6, "12:1" },           { "Ratio", 3.99, "20:1" },          { "Ratio", -1e300, "4:1" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // Filled beforehand, so a call that returns true without writing is noticed.
        char text[64] = "unchanged";
        ASSERT_TRUE (params (p)->value_to_text (p, idOf (p, c.name), c.value, text, sizeof (text)))
            << c.name << " " << c.value;
        EXPECT_STREQ (text, c.text) << c.name << " " << c.value;
    }

    // Cut short to the host's buffer, always terminated; nothing for no buffer or no number.
    char small[4] = "xxx";
    // Four bytes hold three characters and the terminator, so "12.5 dB" becomes "12." and the call
    // still succeeds.
    ASSERT_TRUE (params (p)->value_to_text (p, idOf (p, "Input"), 12.5, small, sizeof (small)));
    EXPECT_STREQ (small, "12.");
    char text[64] = "unchanged";
    EXPECT_FALSE (params (p)->value_to_text (p, idOf (p, "Input"), 1.0, text, 0));
    EXPECT_FALSE (params (p)->value_to_text (p, idOf (p, "Input"), 1.0, nullptr, 64));
    EXPECT_FALSE (params (p)->value_to_text (p, idOf (p, "Input"), nan, text, sizeof (text)));
    EXPECT_FALSE (params (p)->value_to_text (p, idOf (p, "Input"), inf, text, sizeof (text)));
    EXPECT_FALSE (params (p)->value_to_text (p, 12345, 1.0, text, sizeof (text)));
    // None of the refused calls above wrote to the buffer, not even a terminator.
    EXPECT_STREQ (text, "unchanged");
}

TEST_F (Clap, textToValueReadsWhatTheProcessorReadsAndRefusesTheRest)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    const struct
    {
        const char* name;
        const char* text;
        // Blanks around the text and the case of its letters do not matter, and the unit may be
        // left out. A number above the range is clamped, so "99" gives 40. Ratio texts give the
        // step's number: "8:1" is 1 and "20:1" is 3.
        double value;
        // clang-format off
    } readable[] {
        { "Input", "12.5 dB", 12.5 },  { "Input", "12.5", 12.5 },     { "Input", " 7dB ", 7.0 },  { "Input", "99", 40.0 },
        { "Output", "-3.2 dB", -3.2 }, { "Release", "250 ms", 250.0 }, { "Attack", "0.5", 0.5 }, { "Ratio", "20:1", 3.0 },
        { "Ratio", " all ", 4.0 },     { "Ratio", "8:1", 1.0 },
    };
    // clang-format on
    for (const auto& r : readable)
    {
        double value = nan;
        ASSERT_TRUE (params (p)->text_to_value (p, idOf (p, r.name), r.text, &value))
            << r.name << " '" << r.text << "'";
        // A small tolerance, because -3.2 is not exact in binary and its float and double forms
        // differ.
        EXPECT_NEAR (value, r.value, 1e-5) << r.name << " '" << r.text << "'";
    }

    const struct
    {
        const char* name;
        const char* text;
        // clang-format off
    } unreadable[] {
        { "Input", "" },        { "Input", "loud" }, { "Input", "nan" },  { "Input", "inf" }, { "Input", "1e999" },
        { "Input", "3,5" },     { "Input", "0x10" }, { "Input", "\xff\xfe" }, { "Ratio", "3:1" }, { "Ratio", "" },
        { "Release", "12 dB" },
    };
    // clang-format on
    for (const auto& u : unreadable)
    {
        // The number must still be there after a refusal: the result is written only when the text
        // could be read.
        double value = 42.0;
        EXPECT_FALSE (params (p)->text_to_value (p, idOf (p, u.name), u.text, &value))
            << u.name << " '" << u.text << "'";
        EXPECT_EQ (value, 42.0);
    }
    double value = 0.0;
    EXPECT_FALSE (params (p)->text_to_value (p, idOf (p, "Input"), nullptr, &value));
    EXPECT_FALSE (params (p)->text_to_value (p, 12345, "1", &value));
    EXPECT_FALSE (params (p)->text_to_value (p, idOf (p, "Input"), "1", nullptr));
}

//==============================================================================
TEST_F (Clap, audioPortsAreOneMainPairStereoOrMonoAsTheHostPicks)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    const auto* ports = static_cast<const ClapPluginAudioPorts*> (test_host_extension (p, kClapExtAudioPorts));
    ASSERT_NE (ports, nullptr);

    // Run again after each change of configuration, to see that the input and the output changed
    // together. An assertion that fails in here leaves only this lambda.
    auto expectPorts = [&] (std::uint32_t channels, const char* type) {
        for (const auto isInput : { true, false })
        {
            ASSERT_EQ (ports->count (p, isInput), 1u);
            ClapAudioPortInfo info {};
            ASSERT_TRUE (ports->get (p, 0, isInput, &info));
            EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
            EXPECT_EQ (info.channel_count, channels);
            EXPECT_STREQ (info.port_type, type);
            EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
            // Samples are 32-bit only, so a host must not offer double buffers.
            EXPECT_FALSE (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS);
            EXPECT_FALSE (ports->get (p, 1, isInput, &info));
        }
        ClapAudioPortInfo in {}, out {};
        ports->get (p, 0, true, &in);
        ports->get (p, 0, false, &out);
        // Each port names the other as its pair, which tells the host that it may use one buffer
        // for both.
        EXPECT_EQ (in.in_place_pair, out.id);
        EXPECT_EQ (out.in_place_pair, in.id);
    };
    expectPorts (2, "stereo");

    const auto* configs = portsConfig (p);
    ASSERT_EQ (configs->count (p), 2u);
    ClapAudioPortsConfig stereo {}, mono {};
    ASSERT_TRUE (configs->get (p, 0, &stereo));
    ASSERT_TRUE (configs->get (p, 1, &mono));
    EXPECT_FALSE (configs->get (p, 2, &mono));
    EXPECT_STREQ (stereo.name, "Stereo");
    EXPECT_EQ (stereo.main_input_channel_count, 2u);
    EXPECT_EQ (stereo.main_output_channel_count, 2u);
    EXPECT_STREQ (mono.name, "Mono");
    EXPECT_EQ (mono.main_input_channel_count, 1u);
    EXPECT_STREQ (mono.main_output_port_type, "mono");
    EXPECT_TRUE (mono.has_main_input && mono.has_main_output);

    // An unknown configuration is refused. The mono one is then chosen by the id the plug-in
    // reported, not by its index.
    EXPECT_FALSE (configs->select (p, 7));
    ASSERT_TRUE (configs->select (p, mono.id));
    expectPorts (1, "mono");

    // Only while inactive.
    ASSERT_TRUE (p->activate (p, 48000.0, 1, 256));
    // The refusal must also leave the ports as they were, which the mono check after it confirms.
    EXPECT_FALSE (configs->select (p, stereo.id));
    expectPorts (1, "mono");
    p->deactivate (p);
    EXPECT_TRUE (configs->select (p, stereo.id));
    expectPorts (2, "stereo");
}

TEST_F (Clap, latencyAndTailAreZeroAndRenderModeIsAccepted)
{
    const auto* p = createRunning();
    ASSERT_NE (p, nullptr);
    const auto* latency = static_cast<const ClapPluginLatency*> (test_host_extension (p, kClapExtLatency));
    const auto* tail = static_cast<const ClapPluginTail*> (test_host_extension (p, kClapExtTail));
    const auto* render = static_cast<const ClapPluginRender*> (test_host_extension (p, kClapExtRender));
    ASSERT_TRUE (latency != nullptr && tail != nullptr && render != nullptr);
    // Zero latency means a host delays nothing to line the plug-in up with other tracks.
    EXPECT_EQ (latency->get (p), 0u);
    EXPECT_EQ (tail->get (p), 0u);
    EXPECT_FALSE (render->has_hard_realtime_requirement (p));
    EXPECT_TRUE (render->set (p, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (p, CLAP_RENDER_REALTIME));
    // Only the two modes the format defines are accepted.
    EXPECT_FALSE (render->set (p, 7));
    // An extension the plug-in lacks, and a null name, both give null and not some other table.
    EXPECT_EQ (test_host_extension (p, "clap.note-ports"), nullptr);
    EXPECT_EQ (test_host_extension (p, nullptr), nullptr);
}

//==============================================================================
// Blocks of many sizes with parameter events at random offsets (up to 150 in a block): the
// plug-in's output is the processor's, bit for bit, when the processor runs the parts between
// the events.
TEST_F (Clap, outputIsTheProcessorsBitForBitWithEventsAtTheirOffsets)
{
    for (const auto channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        const auto* p = createRunning (channels, 48000.0, 512);
        ASSERT_NE (p, nullptr);
        auto reference = test::makeProcessor (channels);
        reference->prepareToPlay (48000.0, 512);

        // Events carry CLAP ids while the reference takes the processor's own, so this translates.
        // It relies on the plug-in listing its parameters in creationOrder.
        std::map<ClapId, const char*> ids;
        std::vector<ClapParamInfo> infos (params (p)->count (p));
        for (std::uint32_t i = 0; i < infos.size(); ++i)
        {
            params (p)->get_info (p, i, &infos[i]);
            ids[infos[i].id] = Parameters::creationOrder[i];
        }

        const auto material = material::make (material::Kind::drums, channels, 48000);
        // A fixed seed, so a failure in block b comes back on the next run.
        std::mt19937 rng (7);
        const int sizes[] { 512, 1, 37, 256, 500, 128, 3 };
        int offset = 0;
        // 512 is the largest of the sizes, so whichever comes next still fits in the 48000
        // samples.
        for (int b = 0; offset + 512 <= 48000; ++b)
        {
            const auto frames = sizes[b % std::size (sizes)];
            Block clapBlock (channels, frames), referenceBlock (channels, frames);
            clapBlock.fill (material, offset);
            referenceBlock.fill (material, offset);

            std::vector<ClapEventParamValue> events;
            Events in, out;
            // Now and then more events than the processor takes in one piece.
            const auto numEvents = b % 5 == 4 ? 150 : (int) (rng() % 4);
            std::vector<std::uint32_t> times;
            for (int e = 0; e < numEvents; ++e)
                times.push_back ((std::uint32_t) (rng() % (std::uint32_t) frames));
            // An event list has to be in order of time, and referenceProcess() depends on that
            // too.
            std::sort (times.begin(), times.end());
            for (const auto time : times)
            {
                const auto& info = infos[rng() % infos.size()];
                auto value = info.min_value
                             + (info.max_value - info.min_value) * std::uniform_real_distribution<double> (0, 1) (rng);
                // Rounded to a whole step here because the reference is given the number directly.
                // How the plug-in treats values between steps has a test of its own.
                if (info.flags & CLAP_PARAM_IS_STEPPED)
                    value = std::round (value);
                test_events_add_value (&in, time, info.id, value);
                // Read back from the list, so the reference gets exactly the events the plug-in
                // got.
                events.push_back (reinterpret_cast<const ClapEventParamValue&> (*test_events_get (&in, in.count - 1)));
            }

            // Every other block in place, the rest into separate output buffers.
            Block separate (channels, frames);
            // In place, the input is overwritten with the result. Otherwise the result is in
            // `separate`, and the comparison below picks the same one.
            auto& outputs = b % 2 == 0 ? clapBlock.pointers : separate.pointers;
            ASSERT_EQ (test_host_process (p, clapBlock.pointers.data(), outputs.data(), (std::uint32_t) channels,
                                          (std::uint32_t) frames, &in, &out),
                       CLAP_PROCESS_CONTINUE);
            referenceProcess (*reference, referenceBlock, frames, events, ids);

            const auto& result = b % 2 == 0 ? clapBlock : separate;
            // Comparing bytes allows no tolerance at all, and even tells 0.0 from -0.0. State
            // carries over from block to block on both sides, so the first difference ends the
            // test.
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (std::memcmp (result.data[(size_t) c].data(), referenceBlock.data[(size_t) c].data(),
                                        (size_t) frames * sizeof (float)),
                           0)
                    << "block " << b << " (" << frames << " frames), channel " << c;
            offset += frames;
        }
    }
}

// Whatever buffers a host hands over (separate, in place, crossed, shared), the sound is the
// processor's own, events inside the block included.
TEST_F (Clap, outputIsTheProcessorsWhateverBuffersTheHostHandsOver)
{
    constexpr int frames = 1000;
    const auto material = material::make (material::Kind::drums, 2, frames);

    for (const auto& c : test::bufferArrangements)
    {
        SCOPED_TRACE (c.name);
        const auto* p = createRunning (2, 48000.0, frames);
        ASSERT_NE (p, nullptr);
        auto reference = test::makeProcessor (2);
        reference->prepareToPlay (48000.0, frames);

        Block buffers (4, frames), expected (2, frames);
        // The first two buffers hold the input. The other two start at 7, so output samples the
        // plug-in fails to write are noticed.
        buffers.fill (
            { material[0], material[1], std::vector<float> (frames, 7.0f), std::vector<float> (frames, 7.0f) });
        expected.fill (material);

        // Two changes inside the block, the input up and then the attack.
        Events in, out;
        test_events_add_value (&in, 300, idOf (p, "Input"), 24.0);
        test_events_add_value (&in, 700, idOf (p, "Attack"), 0.1);
        std::vector<ClapEventParamValue> events;
        for (std::uint32_t i = 0; i < in.count; ++i)
            events.push_back (reinterpret_cast<const ClapEventParamValue&> (*test_events_get (&in, i)));
        // Only the two parameters used here: referenceProcess() looks ids up with at(), which
        // throws for one that is missing.
        std::map<ClapId, const char*> ids { { idOf (p, "Input"), "input" }, { idOf (p, "Attack"), "attack" } };

        // The inputs are buffers 0 and 1 in each arrangement. The outputs may be the same two, the
        // same two crossed, others, or one buffer twice.
        std::array<float*, 2> inputs { buffers.pointers[0], buffers.pointers[1] };
        std::array<float*, 2> outputs { buffers.pointers[(size_t) c.outputs[0]],
                                        buffers.pointers[(size_t) c.outputs[1]] };
        ASSERT_EQ (test_host_process (p, inputs.data(), outputs.data(), 2, frames, &in, &out), CLAP_PROCESS_CONTINUE);
        referenceProcess (*reference, expected, frames, events, ids);

        // When both outputs are one buffer it can hold the sound of one channel only, so heldIn()
        // says which expected channel to compare with.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (
                std::memcmp (outputs[(size_t) ch], expected.pointers[(size_t) c.heldIn (ch)], frames * sizeof (float)),
                0)
                << "channel " << ch;
    }
}

// An event acts on the sample it names: before it the output is as if there were none.
TEST_F (Clap, anEventChangesTheOutputFromItsOwnSampleOn)
{
    const auto* withEvent = createRunning();
    const auto* without = createRunning();
    ASSERT_TRUE (withEvent != nullptr && without != nullptr);
    const auto material = material::make (material::Kind::loud, 2, 2048);

    // The changed ratio makes an audible difference only where the signal is compressed, hence the
    // loud material below.
    Events none, ratioAt300, out;
    test_events_add_value (&ratioAt300, 300, idOf (withEvent, "Ratio"), 4.0);

    Block a (2, 512), b (2, 512);
    a.fill (material);
    b.fill (material);

    ASSERT_EQ (test_host_process (withEvent, a.pointers.data(), a.pointers.data(), 2, 512, &ratioAt300, &out),
               CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (test_host_process (without, b.pointers.data(), b.pointers.data(), 2, 512, &none, &out),
               CLAP_PROCESS_CONTINUE);

    for (int c = 0; c < 2; ++c)
    {
        // Samples 0 to 299 must be identical and sample 300 already different. An event applied
        // one sample early or late fails one of the two checks.
        EXPECT_EQ (std::memcmp (a.data[(size_t) c].data(), b.data[(size_t) c].data(), 300 * sizeof (float)), 0);
        EXPECT_NE (a.data[(size_t) c][300], b.data[(size_t) c][300]);
    }
    EXPECT_DOUBLE_EQ (valueOf (withEvent, "Ratio"), 4.0);
}

// A host value is the plug-in's at once (get_value, the next samples); the tree, the editor and
// a saved state have it after the main-thread callback the plug-in asks for, or at a save. The
// host never hears its own change back.
TEST_F (Clap, hostValuesReachTheWholePlugInAndAreNotEchoed)
{
    const auto* p = createRunning();
    ASSERT_NE (p, nullptr);

    Events in, out;
    test_events_add_value (&in, 10, idOf (p, "Input"), 20.0);
    test_events_add_value (&in, 20, idOf (p, "Ratio"), 2.0);
    Block block (2, 64);
    ASSERT_EQ (test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 64, &in, &out),
               CLAP_PROCESS_CONTINUE);

    EXPECT_DOUBLE_EQ (valueOf (p, "Input"), 20.0);
    EXPECT_DOUBLE_EQ (valueOf (p, "Ratio"), 2.0);
    // Two changes in one block ask for one callback between them.
    EXPECT_EQ (host.callbackRequests, 1);

    // A second change before the callback asks for no second one.
    Events more;
    test_events_add_value (&more, 0, idOf (p, "Output"), -6.0);
    test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 64, &more, &out);
    EXPECT_EQ (host.callbackRequests, 1);

    // Runs the callback the plug-in asked for, which passes the values on to the parameter tree.
    // If that were taken for a change by the user, it would be sent to the host in the next
    // process call, which is why an empty block follows.
    p->on_main_thread (p);
    Events empty;
    test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 64, &empty, &out);
    EXPECT_EQ (out.count, 0u) << "host changes came back to the host";

    auto reference = test::makeProcessor();
    const auto bytes = save (p);
    // Loading the saved bytes into a plain processor shows what the saved state holds,
    // independently of what get_value answers. Output is the change made in the second block.
    reference->setStateInformation (bytes.data(), (int) bytes.size());
    EXPECT_FLOAT_EQ (test::rawParam (*reference, "input"), 20.0f);
    EXPECT_FLOAT_EQ (test::rawParam (*reference, "ratio"), 2.0f);
    EXPECT_FLOAT_EQ (test::rawParam (*reference, "output"), -6.0f);
}

TEST_F (Clap, flushSetsValuesWhileInactiveAndWhileActive)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    // Inactive, so the flush is a main-thread call and can update everything directly.
    flushValues (p, { { "Release", 600.0 }, { "Attack", 0.8 } });
    EXPECT_DOUBLE_EQ (valueOf (p, "Release"), 600.0);
    EXPECT_FLOAT_EQ ((float) valueOf (p, "Attack"), 0.8f);
    EXPECT_EQ (host.callbackRequests, 0); // the main thread itself: nothing left for later

    ASSERT_TRUE (p->activate (p, 48000.0, 1, 256));
    // While active, the same call is treated as coming from the audio thread: the value counts at
    // once, but a callback is needed to bring it to the tree.
    flushValues (p, { { "Release", 100.0 } });
    EXPECT_DOUBLE_EQ (valueOf (p, "Release"), 100.0);
    EXPECT_EQ (host.callbackRequests, 1);
    p->on_main_thread (p);

    auto reference = test::makeProcessor();
    const auto bytes = save (p);
    reference->setStateInformation (bytes.data(), (int) bytes.size());
    EXPECT_FLOAT_EQ (test::rawParam (*reference, "release"), 100.0f);
    EXPECT_FLOAT_EQ (test::rawParam (*reference, "attack"), 0.8f);
}

// process() flushes denormals for its whole call and gives the host its own mode back, with and
// without events splitting the block.
TEST_F (Clap, processLeavesTheHostsFloatingPointModeAsItFoundIt)
{
    const auto* p = createRunning (2, 48000.0, 256);
    ASSERT_NE (p, nullptr);
    const auto material = material::make (material::Kind::drums, 2, 256);
    // The event at 100 splits the block into 0 to 99 and 100 to 255. Both ways through process()
    // must give the mode back.
    for (const auto withEvents : { false, true })
    {
        SCOPED_TRACE (withEvents ? "with events" : "without events");
        test::expectTheFloatingPointModeKept ([&] {
            Block block (2, 256);
            block.fill (material, 0);
            Events in, out;
            if (withEvents)
                test_events_add_value (&in, 100, idOf (p, "Input"), 12.0);
            EXPECT_EQ (test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 256, &in, &out),
                       CLAP_PROCESS_CONTINUE);
        });
    }
}

//==============================================================================
// Buffers a host gets wrong: an error, and the host's buffers as they were.
TEST_F (Clap, processRefusesBadBuffersAndTouchesNothing)
{
    const auto* p = createRunning (2, 48000.0, 256);
    ASSERT_NE (p, nullptr);

    // Larger than the 256 frames activated, so the case with 257 frames has real samples behind it
    // and is refused for its size alone.
    Block block (2, 300);
    float* nullChannels[] { nullptr, nullptr };
    float* oneNull[] { block.pointers[0], nullptr };

    struct Case
    {
        const char* what;
        std::uint32_t frames;
        std::uint32_t channelCount;
        float** inputs;
        float** outputs;
        std::uint32_t inputPorts, outputPorts;
    };
    // Each row breaks one rule and keeps the others. The row with three channels still passes an
    // array of two pointers, so the count has to be checked before the pointers are read.
    const Case cases[] {
        { "a block larger than activated", 257, 2, block.pointers.data(), block.pointers.data(), 1, 1 },
        { "one channel of two", 64, 1, block.pointers.data(), block.pointers.data(), 1, 1 },
        { "three channels of two", 64, 3, block.pointers.data(), block.pointers.data(), 1, 1 },
        { "no channel array", 64, 2, nullptr, block.pointers.data(), 1, 1 },
        { "null channels", 64, 2, block.pointers.data(), nullChannels, 1, 1 },
        { "one null channel", 64, 2, oneNull, block.pointers.data(), 1, 1 },
        { "no input port", 64, 2, block.pointers.data(), block.pointers.data(), 0, 1 },
        { "two output ports", 64, 2, block.pointers.data(), block.pointers.data(), 1, 2 },
    };

    for (const auto& c : cases)
    {
        for (auto& channel : block.data)
            std::fill (channel.begin(), channel.end(), 0.5f);

        // Built by hand because test_host_process() takes no port counts. There are two output
        // buffers so that the row with two ports describes memory that exists.
        ClapAudioBuffer input {}, outputs[2] {};
        input.data32 = c.inputs;
        input.channel_count = c.channelCount;
        outputs[0].data32 = outputs[1].data32 = c.outputs;
        outputs[0].channel_count = outputs[1].channel_count = c.channelCount;
        Events in, out;
        // A block that is refused must not apply its events either: Input has to stay at its
        // default of 0.
        test_events_add_value (&in, 0, idOf (p, "Input"), 30.0);
        ClapProcess context {};
        context.frames_count = c.frames;
        context.audio_inputs = &input;
        context.audio_outputs = outputs;
        context.audio_inputs_count = c.inputPorts;
        context.audio_outputs_count = c.outputPorts;
        context.in_events = &in.in;
        context.out_events = &out.out;

        EXPECT_EQ (p->process (p, &context), CLAP_PROCESS_ERROR) << c.what;
        for (const auto& channel : block.data)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return x == 0.5f; })) << c.what;
        EXPECT_DOUBLE_EQ (valueOf (p, "Input"), 0.0) << c.what;
    }
    // With no process record at all there is nothing to read, and the answer is the same error.
    EXPECT_EQ (p->process (p, nullptr), CLAP_PROCESS_ERROR);

    // Still working.
    Events in, out;
    // Exactly the activated size, which is still allowed.
    EXPECT_EQ (test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 256, &in, &out),
               CLAP_PROCESS_CONTINUE);
}

// Events that are not a value for one of ours, or carry no number: ignored, and the output is
// what it is without them.
TEST_F (Clap, eventsThatAreNotOurValuesAreIgnored)
{
    const auto* p = createRunning();
    const auto* clean = createRunning();
    ASSERT_TRUE (p != nullptr && clean != nullptr);
    const auto input = idOf (p, "Input");

    Events bad, none, out;
    // Each event here has one reason to be ignored: first an unknown id, then the invalid id, then
    // three values that are no finite number. Their times go up by one, as the list must be in
    // order.
    test_events_add_value (&bad, 0, 12345, 10.0);
    test_events_add_value (&bad, 1, CLAP_INVALID_ID, 10.0);
    test_events_add_value (&bad, 2, input, nan);
    test_events_add_value (&bad, 3, input, inf);
    test_events_add_value (&bad, 4, input, -inf);

    ClapEventParamValue shortEvent {};
    // The header gives 40 bytes, fewer than the value record has, so its last field, the value,
    // lies outside what the event claims to hold.
    shortEvent.header = { 40, 5, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    shortEvent.param_id = input;
    shortEvent.value = 10.0;
    test_events_add_raw (&bad, &shortEvent, sizeof (shortEvent));

    auto otherSpace = shortEvent;
    // Complete and well formed, but in event space 77, where the type's number has another
    // meaning.
    otherSpace.header = { sizeof (otherSpace), 6, 77, CLAP_EVENT_PARAM_VALUE, 0 };
    test_events_add_raw (&bad, &otherSpace, sizeof (otherSpace));

    auto modulation = otherSpace;
    // Modulation is a separate kind of event and must not be taken for a new value.
    modulation.header = { sizeof (modulation), 7, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
    test_events_add_raw (&bad, &modulation, sizeof (modulation));

    ClapEventHeader note { 40, 8, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
    // A plain byte buffer of the size the header gives, because only the header's fields matter
    // here.
    unsigned char noteBytes[40] {};
    std::memcpy (noteBytes, &note, sizeof (note));
    test_events_add_raw (&bad, noteBytes, sizeof (noteBytes));

    // Past the block's end: applied at the end, after every sample.
    test_events_add_value (&bad, 5000, idOf (p, "Output"), -12.0);

    const auto material = material::make (material::Kind::loud, 2, 256);
    Block a (2, 256), b (2, 256);
    a.fill (material);
    b.fill (material);

    ASSERT_EQ (test_host_process (p, a.pointers.data(), a.pointers.data(), 2, 256, &bad, &out), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (test_host_process (clean, b.pointers.data(), b.pointers.data(), 2, 256, &none, &out),
               CLAP_PROCESS_CONTINUE);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (a.data[(size_t) c].data(), b.data[(size_t) c].data(), 256 * sizeof (float)), 0);

    auto values = allValues (p);
    // Input was the target of most of the ignored events and must still have its default. The
    // change of Output must arrive although its time is past the block, while the audio compared
    // above shows none of it.
    EXPECT_DOUBLE_EQ (values["Input"], 0.0);
    EXPECT_DOUBLE_EQ (values["Output"], -12.0);
    EXPECT_EQ (host.callbackRequests, 1); // for the output change only
}

TEST_F (Clap, valuesOutsideTheRangeAreClampedToIt)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    // 1e300 is too large even for a float. Ratio 9 becomes the last step, 4.
    flushValues (p, { { "Input", 1e300 }, { "Release", -1e300 }, { "Ratio", 9.0 }, { "Attack", 0.5004 } });
    EXPECT_DOUBLE_EQ (valueOf (p, "Input"), 40.0);
    EXPECT_DOUBLE_EQ (valueOf (p, "Release"), 10.0);
    EXPECT_DOUBLE_EQ (valueOf (p, "Ratio"), 4.0);
    EXPECT_FLOAT_EQ ((float) valueOf (p, "Attack"), 0.5f); // on the parameter's step
}

// A stepped value between steps is the step below, as the format converts it (by truncation):
// the value, its text and the sound all say so.
TEST_F (Clap, aSteppedValueBetweenStepsIsTheStepBelow)
{
    const auto* p = createRunning();
    ASSERT_NE (p, nullptr);
    const auto material = material::make (material::Kind::drums, 2, 256);
    for (const auto& [sent, step] :
         std::vector<std::pair<double, double>> { { 2.6, 2.0 }, { 0.99, 0.0 }, { 3.5, 3.0 } })
    {
        // This first block only delivers the values, and its audio is not compared. The comparison
        // uses the second block, with both sides starting afresh.
        Events in, out;
        test_events_add_value (&in, 0, idOf (p, "Input"), 20.0); // well into compression, where the modes differ
        test_events_add_value (&in, 0, idOf (p, "Ratio"), sent);
        Block block (2, 256), expected (2, 256);
        block.fill (material);
        expected.fill (material);
        ASSERT_EQ (test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 256, &in, &out),
                   CLAP_PROCESS_CONTINUE);
        EXPECT_DOUBLE_EQ (valueOf (p, "Ratio"), step) << sent;

        auto reference = test::makeProcessor();
        test::setParam (*reference, "input", 20.0f);
        test::setParam (*reference, "ratio", (float) step);
        // The reference has its values before it is prepared, so it starts out with them and has
        // no change to follow.
        reference->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (expected.pointers.data(), 2, 256);
        // Clears what the first block left in the signal path but keeps the parameters, so the
        // plug-in starts from silence as the new reference does.
        p->reset (p);
        block.fill (material);
        Events none;
        test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 256, &none, &out);
        test::process (*reference, buffer);
        EXPECT_EQ (block.data, expected.data) << sent;
    }
}

//==============================================================================
TEST_F (Clap, stateIsTheProcessorsOwnBytesAndRoundTripsExactly)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    // clang-format off
    const std::map<std::string, double> values { { "Input", 17.5 }, { "Attack", 0.05 }, { "Release", 900.0 },
                                                 { "Ratio", 4.0 }, { "Output", -7.5 } };
    flushValues (p, values);
    const auto saved = save (p);
    ASSERT_FALSE (saved.empty());

    // The very bytes the processor writes for the same values: the state moves between formats.
    auto reference = test::makeProcessor();
    // The values are keyed by the names shown to the host, so each is matched with the processor's
    // parameter of the same name.
    for (const auto& [name, value] : values)
        for (const auto* id : Parameters::creationOrder)
            if (test::param (*reference, id).getName (64) == juce::String (name))
                test::setParam (*reference, id, (float) value);
    juce::MemoryBlock referenceState;
    reference->getStateInformation (referenceState);
    EXPECT_EQ (saved, std::vector<unsigned char> ((const unsigned char*) referenceState.getData(),
                                                  (const unsigned char*) referenceState.getData() + referenceState.getSize()));

    // Loaded elsewhere, a byte at a time or all at once, and saved again: the same bytes.
    for (const std::size_t chunk : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 7 } })
    {
        // A new instance with default values each time, so what it reports afterwards can only
        // come from the load.
        const auto* other = create();
        ASSERT_NE (other, nullptr);
        // The host counts rescans over all instances, so only the difference belongs to this load.
        const auto rescansBefore = host.rescans;
        ASSERT_TRUE (load (other, saved, chunk)) << "chunk " << chunk;
        EXPECT_EQ (allValues (other), allValues (p));
        EXPECT_EQ (save (other), saved);
        EXPECT_EQ (host.rescans, rescansBefore + 1);
        EXPECT_TRUE (host.lastRescanFlags & CLAP_PARAM_RESCAN_VALUES);
    }
    // clang-format on

    // A stream that takes a few bytes per call still gets all of them; one that fails, a refusal.
    TestStream slow;
    test_stream_init (&slow);
    slow.chunk = 5;
    ASSERT_TRUE (state (p)->save (p, &slow.out));
    EXPECT_EQ (std::vector<unsigned char> (slow.data, slow.data + slow.size), saved);
    test_stream_free (&slow);

    TestStream failing;
    test_stream_init (&failing);
    // Small pieces, so the failure comes after part of the state has been accepted. The save must
    // report it and not count the part as done.
    failing.chunk = 4;
    failing.failAfter = 10;
    EXPECT_FALSE (state (p)->save (p, &failing.out));
    test_stream_free (&failing);
}

// States that are not ours: refused, nothing changed, no rescan asked for.
// A host's preset browser: the preset-discovery factory lists every factory preset inside the
// plug-in, each for this plug-in with its purpose, and the preset-load extension loads one by the
// key given, setting the parameters to the table's values and telling the host to read them.
TEST_F (Clap, thePresetDiscoveryFactoryListsTheFactoryPresetsAndEachLoads)
{
    TestPresetIndex index;
    ASSERT_EQ (test_host_index_presets (&host, &index), 0);
    EXPECT_EQ (index.providers, 1u);
    EXPECT_EQ (index.locations, 1);
    EXPECT_EQ (index.locationKind, (std::uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    // Presets inside the plug-in have no path, and the location is null, which is also what
    // from_location must be given for them.
    EXPECT_TRUE (index.locationIsNull);
    EXPECT_EQ (index.locationFlags, (std::uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    ASSERT_EQ (index.presets, (int) Parameters::factoryPresets.size());

    const auto* p = create();
    ASSERT_NE (p, nullptr);
    const auto* load = static_cast<const ClapPluginPresetLoad*> (test_host_extension (p, kClapExtPresetLoad));
    ASSERT_NE (load, nullptr);
    // Both names of the extension, the present one and the one kept for compatibility, lead to the
    // same table.
    EXPECT_EQ (test_host_extension (p, kClapExtPresetLoadCompat), load);

    for (int i = 0; i < index.presets; ++i)
    {
        const auto& listed = index.preset[i];
        const auto& preset = Parameters::factoryPresets[(size_t) i];
        SCOPED_TRACE (preset.name);
        EXPECT_STREQ (listed.name, preset.name);
        EXPECT_STREQ (listed.loadKey, preset.key);
        EXPECT_STREQ (listed.description, preset.purpose);
        EXPECT_STREQ (listed.pluginAbi, "clap");
        EXPECT_STREQ (listed.pluginId, pluginId);
        EXPECT_EQ (listed.flags, (std::uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_GE (listed.features, 1);

        // Taken anew for each preset, as each successful load asks for exactly one rescan.
        const auto rescans = host.rescans;
        ASSERT_TRUE (load->from_location (p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, listed.loadKey));
        EXPECT_EQ (host.rescans, rescans + 1);
        EXPECT_FLOAT_EQ ((float) valueOf (p, "Input"), preset.input);
        EXPECT_FLOAT_EQ ((float) valueOf (p, "Attack"), preset.attack);
        EXPECT_FLOAT_EQ ((float) valueOf (p, "Release"), preset.release);
        // Steps are small whole numbers and compare exactly. The other values go through a float.
        EXPECT_EQ (valueOf (p, "Ratio"), (double) preset.ratio);
        EXPECT_FLOAT_EQ ((float) valueOf (p, "Output"), preset.output);
    }

    // What names no preset of ours loads nothing and changes nothing.
    const auto before = allValues (p);
    EXPECT_FALSE (load->from_location (p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-preset"));
    EXPECT_FALSE (load->from_location (p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
    EXPECT_FALSE (load->from_location (p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x.vstpreset", "default"));
    // A location given along with the plug-in kind is a contradiction, and is refused just as a
    // preset in a file is.
    EXPECT_FALSE (load->from_location (p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "somewhere", "default"));
    EXPECT_EQ (allValues (p), before);
}

TEST_F (Clap, badStatesAreRefusedAndChangeNothing)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    // Values other than the defaults, so a failed load that reset the parameters would be noticed
    // too.
    flushValues (p, { { "Input", 9.0 }, { "Ratio", 1.0 } });
    const auto good = save (p);
    const auto before = allValues (p);

    std::vector<unsigned char> random (300);
    std::mt19937 rng (3);
    for (auto& byte : random)
        byte = (unsigned char) rng();
    const std::string otherXml = "<?xml version=\"1.0\"?><OTHER input=\"40\"/>";

    const std::vector<std::pair<const char*, std::vector<unsigned char>>> bad {
        { "empty", {} },
        { "truncated", { good.begin(), good.begin() + (long) good.size() / 2 } },
        { "one byte", { good.begin(), good.begin() + 1 } },
        { "random bytes", random },
        { "another program's XML", { otherXml.begin(), otherXml.end() } },
        { "oversized", std::vector<unsigned char> ((1 << 20) + 1, 'x') },
    };
    // Read once before the loop: the count must be the same after all the refused loads, the
    // failing stream included.
    const auto rescansBefore = host.rescans;
    for (const auto& [what, bytes] : bad)
    {
        EXPECT_FALSE (load (p, bytes)) << what;
        EXPECT_EQ (allValues (p), before) << what;
    }

    TestStream failing;
    test_stream_init (&failing);
    test_stream_set (&failing, good.data(), good.size());
    failing.chunk = 16;
    // The bytes are those of a good state, but the stream breaks off with an error. What was read
    // before it must not be applied.
    failing.failAfter = 32;
    EXPECT_FALSE (state (p)->load (p, &failing.in));
    test_stream_free (&failing);

    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (host.rescans, rescansBefore);
    // The refused loads must leave no trace in the saved state either, not just in the values
    // reported.
    EXPECT_EQ (save (p), good);
}

// A state the processor wrote in another format (the VST3 writes getStateInformation's bytes,
// and hosts may append their own after them) restores the same values.
TEST_F (Clap, aStateTheProcessorWroteForAnotherFormatRestores)
{
    auto reference = test::makeProcessor();
    test::setParam (*reference, "input", 22.0f);
    test::setParam (*reference, "release", 75.0f);
    test::setParam (*reference, "ratio", 3.0f);
    juce::MemoryBlock written;
    reference->getStateInformation (written);
    std::vector<unsigned char> bytes ((const unsigned char*) written.getData(),
                                      (const unsigned char*) written.getData() + written.getSize());
    const std::string trailer = "JUCEPrivateData";
    auto withTrailer = bytes;
    // The state must be read by its own length, so that bytes after it are ignored.
    withTrailer.insert (withTrailer.end(), trailer.begin(), trailer.end());

    for (const auto* state : { &bytes, &withTrailer })
    {
        const auto* p = create();
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (load (p, *state));
        EXPECT_DOUBLE_EQ (valueOf (p, "Input"), 22.0);
        EXPECT_DOUBLE_EQ (valueOf (p, "Release"), 75.0);
        EXPECT_DOUBLE_EQ (valueOf (p, "Ratio"), 3.0);
        // Never set on the reference, so the state holds its default.
        EXPECT_DOUBLE_EQ (valueOf (p, "Output"), 0.0);
    }
}

// A load replaces values the audio thread set before it, there and in the signal path: a loaded
// value that differs from what the plug-in had before the event, and one that is the same (an
// offline host reusing an instance loads between renders with automation in them).
TEST_F (Clap, aLoadWinsOverEarlierHostEvents)
{
    // An instance starts with Input at 0. Loading 3 replaces both that and the event's 30. Loading
    // 0 is the harder case: a load that only looked for differences from the value before the
    // event would find nothing to do and leave 30 in force.
    for (const auto loadedInput : { 3.0, 0.0 })
    {
        const auto* p = createRunning();
        const auto* loaded = create();
        ASSERT_TRUE (p != nullptr && loaded != nullptr);
        flushValues (loaded, { { "Input", loadedInput } });
        const auto state = save (loaded);

        Events in, out;
        test_events_add_value (&in, 0, idOf (p, "Input"), 30.0);
        Block block (2, 32);
        // The value 30 now waits for the main-thread callback, which has deliberately not run
        // before the load below.
        test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 32, &in, &out);
        ASSERT_TRUE (load (p, state));
        // The callback asked for before the load comes after it, and must not bring the 30 back.
        p->on_main_thread (p);
        EXPECT_DOUBLE_EQ (valueOf (p, "Input"), loadedInput);
        EXPECT_EQ (save (p), state) << "loaded Input " << loadedInput;

        // The signal path has the loaded value too: the same audio as an instance given only it.
        const auto material = material::make (material::Kind::drums, 2, 256);
        Block heard (2, 256), expected (2, 256);
        heard.fill (material);
        expected.fill (material);
        // Clears what the block at Input 30 left in the signal path, so both instances start from
        // silence.
        p->reset (p);
        Events none, ignored;
        test_host_process (p, heard.pointers.data(), heard.pointers.data(), 2, 256, &none, &ignored);
        // Made inactive so that its state could be prepared by flushes. It is activated only now,
        // at the same rate and size as the first.
        ASSERT_TRUE (loaded->activate (loaded, 48000.0, 1, 512) && loaded->start_processing (loaded));
        test_host_process (loaded, expected.pointers.data(), expected.pointers.data(), 2, 256, &none, &ignored);
        EXPECT_EQ (heard.data, expected.data) << "loaded Input " << loadedInput;
    }
}

//==============================================================================
TEST_F (Clap, aHundredInstancesEachProcessWithTheirOwnSettings)
{
    constexpr int count = 100;
    std::vector<const ClapPlugin*> instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back (create());
        ASSERT_NE (instances.back(), nullptr) << i;
        // Whole decibels over the full range: instance 40 has 40 dB and instance 41 starts again
        // at 0.
        flushValues (instances.back(), { { "Input", (double) (i % 41) } });
        ASSERT_TRUE (instances.back()->activate (instances.back(), 48000.0, 1, 256));
        ASSERT_TRUE (instances.back()->start_processing (instances.back()));
    }

    const auto material = material::make (material::Kind::drums, 2, 256);
    // Begins once all the instances exist and have their settings. If they shared any of them, the
    // settings of a later one would be heard in an earlier one.
    for (int i = 0; i < count; ++i)
    {
        Block block (2, 256), expected (2, 256);
        block.fill (material);
        expected.fill (material);
        Events in, out;
        ASSERT_EQ (
            test_host_process (instances[(size_t) i], block.pointers.data(), block.pointers.data(), 2, 256, &in, &out),
            CLAP_PROCESS_CONTINUE);

        auto reference = test::makeProcessor();
        test::setParam (*reference, "input", (float) (i % 41));
        reference->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (expected.pointers.data(), 2, 256);
        test::process (*reference, buffer);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (block.data[(size_t) c], expected.data[(size_t) c]) << "instance " << i;
    }

    for (auto* instance : instances)
    {
        instance->stop_processing (instance);
        instance->deactivate (instance);
        // Through the fixture's destroy(), which also takes the instance off the list TearDown()
        // walks.
        destroy (instance);
    }
}

// The audio thread processes with host events in every block while the main thread does what a
// host's main thread does meanwhile: callbacks, saves, loads, value and text queries. Nothing
// breaks (ThreadSanitizer runs this too), and afterwards the plug-in agrees with itself.
TEST_F (Clap, concurrentAudioAndMainThreadCallsStayConsistent)
{
    const auto* p = createRunning (2, 48000.0, 256);
    ASSERT_NE (p, nullptr);
    std::vector<ClapParamInfo> infos (params (p)->count (p));
    for (std::uint32_t i = 0; i < infos.size(); ++i)
        params (p)->get_info (p, i, &infos[i]);
    // Taken before the audio thread starts, so it holds the defaults. Loading it later competes
    // with the values coming from events.
    const auto saved = save (p);

    std::atomic<bool> running { true };
    // The audio thread reports through this flag and the main thread checks it after the join,
    // which keeps the test's assertions on one thread.
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        std::mt19937 rng (5);
        Block block (2, 256);
        const auto material = material::make (material::Kind::drums, 2, 256);
        while (running)
        {
            Events in, out;
            for (std::uint32_t e = 0; e < 4; ++e)
            {
                // The random part divides 0 to 99 by 99, so both ends of the range occur. Stepped
                // parameters get values between steps as well.
                const auto& info = infos[rng() % infos.size()];
                test_events_add_value (&in, e * 60, info.id,
                                       info.min_value + (info.max_value - info.min_value) * (rng() % 100) / 99.0);
            }
            block.fill (material);
            test_host_process (p, block.pointers.data(), block.pointers.data(), 2, 256, &in, &out);
            for (const auto& channel : block.data)
                if (! std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }))
                    finite = false;
        }
    });

    // EXPECT and not ASSERT until the join: returning early would destroy a thread that is still
    // running, which ends the program.
    for (int round = 0; round < 200; ++round)
    {
        p->on_main_thread (p);
        const auto state = save (p);
        EXPECT_FALSE (state.empty());
        // Every fourth round loads, 50 times in all. The rounds between save and query without
        // one.
        if (round % 4 == 0)
        {
            EXPECT_TRUE (load (p, saved));
        }
        char text[64];
        for (const auto& info : infos)
        {
            double value = nan;
            EXPECT_TRUE (params (p)->get_value (p, info.id, &value));
            // The audio thread may change the value at any moment, so no exact number can be
            // expected, only one within the range.
            EXPECT_TRUE (value >= info.min_value && value <= info.max_value) << info.name << " " << value;
            EXPECT_TRUE (params (p)->value_to_text (p, info.id, value, text, sizeof (text)));
        }
    }
    running = false;
    // After this nothing else calls the plug-in, so the checks below see values that no longer
    // change.
    audio.join();
    EXPECT_TRUE (finite);

    // Settled: a save holds the values the plug-in reports, and restores them elsewhere.
    p->on_main_thread (p);
    const auto* other = create();
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (load (other, save (p)));
    EXPECT_EQ (allValues (other), allValues (p));
}

// Instances come and go while the parameter trees of others (and their own, to the last moment)
// write their values on JUCE's message thread from a timer: a host that creates, runs and
// destroys instances on its main thread, with no editor open, with and without host timers.
// ThreadSanitizer runs this too: a tree destroyed while its timer callback runs is a race.
TEST_F (Clap, instancesComeAndGoSafelyWhileTheTreesTimersRunConcurrently)
{
    std::mt19937 rng (3);
    const auto material = material::make (material::Kind::drums, 2, 256);
    std::vector<const ClapPlugin*> alive;
    // Retires the oldest instance while younger ones keep running, with the format's steps in
    // order: stop, deactivate, destroy. There must be at least one alive.
    const auto retire = [&] {
        auto* p = alive.front();
        alive.erase (alive.begin());
        p->stop_processing (p);
        p->deactivate (p);
        destroy (p);
    };

    for (int round = 0; round < 48; ++round)
    {
        // Even rounds offer timers and odd ones do not, so instances of both kinds are alive side
        // by side.
        host.offerTimers = round % 2 == 0; // the timer interface is looked up at init
        const auto* p = createRunning (2, 48000.0, 256);
        ASSERT_NE (p, nullptr);
        alive.push_back (p);

        for (int block = 0; block < 4; ++block)
        {
            Events in, out;
            test_events_add_value (&in, 0, idOf (p, "Input"), (double) (rng() % 40));
            test_events_add_value (&in, 100, idOf (p, "Release"), 10.0 + (double) (rng() % 1000));
            Block audio (2, 256);
            audio.fill (material);
            ASSERT_EQ (test_host_process (p, audio.pointers.data(), audio.pointers.data(), 2, 256, &in, &out),
                       CLAP_PROCESS_CONTINUE);
            p->on_main_thread (p); // the trees now have values for their timers to write
        }
        // Waits of 0 to 59 ms put the next destruction at a different point of the trees' timers
        // each time, which a fixed wait would not.
        std::this_thread::sleep_for (std::chrono::milliseconds (rng() % 60));
        // The seventh instance causes the oldest to go, so six stay alive from then on. The loop
        // at the end retires those.
        if (alive.size() > 6)
            retire();
    }
    while (! alive.empty())
        retire();
}

#if VORNIK_HAS_REALTIME_GUARD
// The audio-thread calls of a busy session (events in every block, flushes while active, a
// reset) allocate nothing and take no lock, the module's own JUCE included.
TEST_F (Clap, audioThreadCallsNeverAllocateOrLock)
{
    const auto* p = createRunning (2, 48000.0, 1024);
    ASSERT_NE (p, nullptr);
    std::vector<ClapParamInfo> infos (params (p)->count (p));
    for (std::uint32_t i = 0; i < infos.size(); ++i)
        params (p)->get_info (p, i, &infos[i]);

    const auto material = material::make (material::Kind::drums, 2, 1024);
    // The buffers, events and output lists are made before anything is counted, so the test's own
    // allocations stay out of the result.
    Block block (2, 1024), separate (2, 1024);
    // Events cannot be copied or moved, so both vectors get their full size at once.
    std::vector<Events> eventLists (64), outLists (64);
    std::mt19937 rng (11);
    for (size_t b = 0; b < eventLists.size(); ++b)
    {
        for (std::uint32_t e = 0; e < 8; ++e)
        {
            const auto& info = infos[rng() % infos.size()];
            test_events_add_value (&eventLists[b], e * 100, info.id,
                                   info.min_value + (info.max_value - info.min_value) * (rng() % 100) / 99.0);
        }
    }

    // The guard sees the module's own allocations: a parameter's text is made in a JUCE string.
    {
        char text[64];
        RealtimeGuard::Scope scope;
        params (p)->value_to_text (p, infos[0].id, 12.5, text, sizeof (text));
        // Without this check, a guard that saw nothing inside the module would let the real test
        // pass for no reason.
        ASSERT_GT (scope.counts().allocations, 0u);
    }

    RealtimeGuard::Counts counts;
    for (size_t b = 0; b < eventLists.size(); ++b)
    {
        block.fill (material);
        {
            // Counts from here to the end of the braces. Filling the block above and the
            // main-thread callback below stay outside.
            RealtimeGuard::Scope scope;
            // The sizes run unevenly from 1 up to at most 1024: block 0 has 1 frame, block 10 has
            // 971 and block 11 has 44. In short blocks many of the events, at 0 to 700, lie past
            // the end.
            test_host_process (p, block.pointers.data(), (b % 2 == 0 ? block : separate).pointers.data(), 2,
                               (std::uint32_t) (1 + (b * 97) % 1024), &eventLists[b], &outLists[b]);
            // A flush while active is an audio-thread call too. It uses the next block's events,
            // and the last block wraps round to the first list.
            params (p)->flush (p, &eventLists[(b + 1) % eventLists.size()].in, &outLists[b].out);
            if (b % 16 == 0)
                p->reset (p);
            // Read before the scope ends and added up over all the blocks.
            counts += scope.counts();
        }
        // Only every eighth block, so changes also pile up over several blocks before they are
        // picked up.
        if (b % 8 == 0)
            p->on_main_thread (p);
    }
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks
                                 << " locks";
}
#endif
} // namespace
