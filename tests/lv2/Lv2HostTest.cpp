// The built Vornik.lv2 through lilv, an LV2 host library of its own (Debian's liblilv), as the
// hosts that drive a plug-in through its ports do: the ports a host reads, the sound for the
// values it sets, bad values, ports left unconnected, and the audio thread's manners.

#include "BufferArrangements.h"
#include "FactoryPresets.h"
#include "Material.h"
#include "ParameterTable.h"
#include "TestHelpers.h"
#include "VornikLv2Plugin.h"

#if VORNIK_HAS_REALTIME_GUARD
#include "RealtimeGuard.h"
#endif

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr auto stereoUri = VORNIK_LV2_URI;
constexpr auto monoUri = VORNIK_LV2_MONO_URI;
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

/** One lilv world with the built bundle and LV2's own schemas on its path. */
class World
{
public:
    World()
    {
        ::setenv ("LV2_PATH", VORNIK_LV2_DIR ":/usr/lib/lv2", 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
    }
    ~World() { lilv_world_free (world); }

    const LilvPlugin* plugin (const char* uri) const
    {
        auto* node = lilv_new_uri (world, uri);
        const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return found;
    }

    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }

    LilvWorld* world = nullptr;
};

const World& world()
{
    static const World instance;
    return instance;
}

struct Node
{
    explicit Node (LilvNode* n)
        : node (n)
    {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    LilvNode* node;
};

std::string text (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "";
}

/** A running instance of one of the two plug-ins, every port connected to buffers of its own. */
struct Instance
{
    Instance (const char* uri, int channelCount, double rate = 48000.0)
        : channels (channelCount),
          plugin (world().plugin (uri)),
          instance (plugin != nullptr ? lilv_plugin_instantiate (plugin, rate, nullptr) : nullptr)
    {
        if (instance == nullptr)
            return;
        controls.fill (0.0f);
        for (int i = 0; i < numControls(); ++i)
            controls[(size_t) i] = defaultOf (i);
        connectAll();
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    static int numControls() { return (int) Parameters::creationOrder.size(); }
    std::uint32_t controlPort (int parameter) const { return (std::uint32_t) (2 * channels + parameter); }
    std::uint32_t gainReductionPort() const { return (std::uint32_t) (2 * channels + numControls()); }
    std::uint32_t numPorts() const { return gainReductionPort() + 1; }

    float defaultOf (int parameter) const
    {
        float value = 0.0f;
        lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, controlPort (parameter)), nullptr, nullptr,
                             nullptr);
        LilvNode* def = nullptr;
        lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, controlPort (parameter)), &def, nullptr,
                             nullptr);
        value = lilv_node_as_float (def);
        lilv_node_free (def);
        return value;
    }

    /** The most the gain reduction port can read, as the description declares it. */
    float gainReductionMaximum() const
    {
        LilvNode* max = nullptr;
        lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, gainReductionPort()), nullptr, nullptr,
                             &max);
        const auto value = max != nullptr ? lilv_node_as_float (max) : -1.0f;
        lilv_node_free (max);
        return value;
    }

    void connectAll()
    {
        for (int c = 0; c < channels; ++c)
        {
            lilv_instance_connect_port (instance, (std::uint32_t) c, in[(size_t) c].data());
            lilv_instance_connect_port (instance, (std::uint32_t) (channels + c), out[(size_t) c].data());
        }
        for (int i = 0; i < numControls(); ++i)
            lilv_instance_connect_port (instance, controlPort (i), &controls[(size_t) i]);
        lilv_instance_connect_port (instance, gainReductionPort(), &gainReduction);
    }

    /** `frames` of `signal` from `offset` through the plug-in, into out. */
    void run (const std::vector<std::vector<float>>& signal, int offset, int frames)
    {
        for (int c = 0; c < channels; ++c)
        {
            in[(size_t) c].assign (signal[(size_t) c].begin() + offset, signal[(size_t) c].begin() + offset + frames);
            out[(size_t) c].assign ((size_t) frames, 0.0f);
        }
        connectAll(); // the vectors may have moved
        lilv_instance_run (instance, (std::uint32_t) frames);
    }

    int channels;
    const LilvPlugin* plugin;
    LilvInstance* instance;
    std::array<std::vector<float>, 2> in, out;
    std::array<float, 5> controls {};
    float gainReduction = -1.0f;
};

/** The same audio through the processor, its parameters set as a host sets them: the first
    values before it starts, later ones between blocks. */
struct Reference
{
    explicit Reference (int channels, const std::map<std::string, float>& initialValues = {},
                        double sampleRate = 48000.0)
        : processor (test::makeProcessor (channels))
    {
        set (initialValues);
        processor->prepareToPlay (sampleRate, 512);
    }

    void set (const std::map<std::string, float>& values)
    {
        for (const auto& [id, value] : values)
            test::setParam (*processor, id.c_str(), value);
    }

    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& signal, int offset, int frames)
    {
        std::vector<std::vector<float>> block;
        std::vector<float*> pointers;
        for (const auto& channel : signal)
            block.emplace_back (channel.begin() + offset, channel.begin() + offset + frames);
        block.resize ((size_t) processor->getTotalNumOutputChannels());
        for (auto& channel : block)
            pointers.push_back (channel.data());
        juce::AudioBuffer<float> buffer (pointers.data(), (int) pointers.size(), frames);
        test::process (*processor, buffer);
        return block;
    }

    std::unique_ptr<VornikAudioProcessor> processor;
};

int indexOf (const char* id)
{
    for (int i = 0; i < (int) Parameters::creationOrder.size(); ++i)
        if (std::string (Parameters::creationOrder[(size_t) i]) == id)
            return i;
    return -1;
}
} // namespace

//==============================================================================
// What a host reads: both plug-ins, filed as compressors, with a control port per parameter
// carrying the parameter table's symbol, name, range, default and unit, the ratio as a labelled
// enumeration of integers, and the gain reduction as a control output in dB.
TEST (Lv2Ports, areTheParameterTableAsAHostReadsThem)
{
    const auto& w = world();
    for (const auto& [uri, channels] : std::vector<std::pair<const char*, int>> { { stereoUri, 2 }, { monoUri, 1 } })
    {
        SCOPED_TRACE (uri);
        const auto* plugin = w.plugin (uri);
        ASSERT_NE (plugin, nullptr) << "lilv does not find the plug-in";
        EXPECT_EQ (text (lilv_plugin_class_get_label (lilv_plugin_get_class (plugin))), "Compressor Plugin");
        ASSERT_EQ (lilv_plugin_get_num_ports (plugin), (std::uint32_t) (2 * channels + 6));

        const Node audio (w.uri (LILV_URI_AUDIO_PORT)), control (w.uri (LILV_URI_CONTROL_PORT)),
            input (w.uri (LILV_URI_INPUT_PORT)), output (w.uri (LILV_URI_OUTPUT_PORT)),
            unit (w.uri ("http://lv2plug.in/ns/extensions/units#unit")),
            integer (w.uri ("http://lv2plug.in/ns/lv2core#integer")),
            enumeration (w.uri ("http://lv2plug.in/ns/lv2core#enumeration")),
            required (w.uri ("http://lv2plug.in/ns/lv2core#requiredFeature"));

        auto* requirements = lilv_plugin_get_value (plugin, required.node);
        EXPECT_EQ (lilv_nodes_size (requirements), 0u) << "a host feature is required";
        lilv_nodes_free (requirements);

        for (int c = 0; c < 2 * channels; ++c)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, (std::uint32_t) c);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, audio.node));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, c < channels ? input.node : output.node));
        }

        const std::map<std::string, std::string> units { { "dB", "http://lv2plug.in/ns/extensions/units#db" },
                                                         { "ms", "http://lv2plug.in/ns/extensions/units#ms" } };
        for (int i = 0; i < 5; ++i)
        {
            const std::string id = Parameters::creationOrder[(size_t) i];
            SCOPED_TRACE (id);
            const auto* port = lilv_plugin_get_port_by_index (plugin, (std::uint32_t) (2 * channels + i));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, control.node) && lilv_port_is_a (plugin, port, input.node));
            EXPECT_EQ (text (lilv_port_get_symbol (plugin, port)), id);

            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, port, &def, &min, &max);
            const auto range =
                std::array<float, 3> { lilv_node_as_float (def), lilv_node_as_float (min), lilv_node_as_float (max) };
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);
            const Node name (lilv_port_get_name (plugin, port));
            auto* unitNodes = lilv_port_get_value (plugin, port, unit.node);
            const auto unitUri = lilv_nodes_size (unitNodes) == 1 ? text (lilv_nodes_get_first (unitNodes)) : "";
            lilv_nodes_free (unitNodes);

            if (id == Parameters::ratio.id)
            {
                EXPECT_EQ (text (name.node), Parameters::ratio.name);
                EXPECT_EQ (range, (std::array<float, 3> { (float) Parameters::ratio.defaultIndex, 0.0f, 4.0f }));
                EXPECT_TRUE (lilv_port_has_property (plugin, port, integer.node));
                EXPECT_TRUE (lilv_port_has_property (plugin, port, enumeration.node));
                auto* points = lilv_port_get_scale_points (plugin, port);
                std::map<int, std::string> labels;
                LILV_FOREACH (scale_points, it, points)
                {
                    const auto* point = lilv_scale_points_get (points, it);
                    labels[(int) lilv_node_as_float (lilv_scale_point_get_value (point))] =
                        text (lilv_scale_point_get_label (point));
                }
                lilv_scale_points_free (points);
                EXPECT_EQ (labels, (std::map<int, std::string> {
                                       { 0, "4:1" }, { 1, "8:1" }, { 2, "12:1" }, { 3, "20:1" }, { 4, "All" } }));
                continue;
            }
            for (const auto* p : { &Parameters::input, &Parameters::attack, &Parameters::release, &Parameters::output })
                if (id == p->id)
                {
                    EXPECT_EQ (text (name.node), p->name);
                    EXPECT_EQ (range, (std::array<float, 3> { p->defaultValue, p->start, p->end }));
                    EXPECT_EQ (unitUri, units.at (p->label));
                }
        }

        const auto* reduction = lilv_plugin_get_port_by_index (plugin, (std::uint32_t) (2 * channels + 5));
        EXPECT_TRUE (lilv_port_is_a (plugin, reduction, control.node)
                     && lilv_port_is_a (plugin, reduction, output.node));
        EXPECT_EQ (text (lilv_port_get_symbol (plugin, reduction)), "gain_reduction");
    }
}

//==============================================================================
// The sound a host gets for the values it sets is the processor's own, bit for bit, at block
// sizes from 1 to past the size the plug-in works in (which it then splits).
// lilv reads the bundle on its own: it lists every factory preset for each plug-in, with the
// table's label, and restoring one through its state API sets each control port to the table's
// value (as jalv and Ardour load a preset).
TEST (Lv2Presets, lilvListsEveryFactoryPresetAndRestoringOneSetsItsValues)
{
    struct UridMap
    {
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) {
                                  auto& known = static_cast<UridMap*> (handle)->ids;
                                  return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                              } };
    } map;
    struct Restored
    {
        LV2_URID floatType;
        std::map<std::string, float> values;
        std::vector<std::string> problems;
    };

    auto* lilv = world().world;
    const Node presetClass (world().uri (LV2_PRESETS__Preset));
    const Node label (world().uri (LILV_NS_RDFS "label"));
    for (const std::string pluginUri : { stereoUri, monoUri })
    {
        SCOPED_TRACE (pluginUri);
        const auto* plugin = world().plugin (pluginUri.c_str());
        ASSERT_NE (plugin, nullptr);
        auto* related = lilv_plugin_get_related (plugin, presetClass.node);
        EXPECT_EQ (lilv_nodes_size (related), Parameters::factoryPresets.size());

        for (const auto& preset : Parameters::factoryPresets)
        {
            SCOPED_TRACE (preset.name);
            const Node node (world().uri ((pluginUri + ":preset:" + preset.key).c_str()));
            ASSERT_TRUE (lilv_nodes_contains (related, node.node));
            lilv_world_load_resource (lilv, node.node);
            const Node name (lilv_world_get (lilv, node.node, label.node, nullptr));
            EXPECT_EQ (text (name.node), preset.name);

            auto* state = lilv_state_new_from_world (lilv, &map.feature, node.node);
            ASSERT_NE (state, nullptr);
            Restored restored { map.feature.map (map.feature.handle, LV2_ATOM__Float), {}, {} };
            lilv_state_restore (
                state, nullptr,
                [] (const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t type) {
                    auto& r = *static_cast<Restored*> (data);
                    if (type != r.floatType || size != sizeof (float))
                        r.problems.push_back (std::string (symbol) + " is not a float");
                    else
                        r.values[symbol] = *static_cast<const float*> (value);
                },
                &restored, 0, nullptr);
            lilv_state_free (state);

            EXPECT_TRUE (restored.problems.empty()) << restored.problems.front();
            const std::map<std::string, float> expected {
                { Parameters::input.id, preset.input },     { Parameters::attack.id, preset.attack },
                { Parameters::release.id, preset.release }, { Parameters::ratio.id, (float) preset.ratio },
                { Parameters::output.id, preset.output },
            };
            EXPECT_EQ (restored.values, expected);
        }
        lilv_nodes_free (related);
    }
}

TEST (Lv2Run, outputIsTheProcessorsForATableOfSettings)
{
    const struct
    {
        const char* uri;
        int channels;
        std::map<std::string, float> values;
        // clang-format off
    } cases[] {
        { stereoUri, 2, {} },
        { stereoUri, 2, { { "input", 18.0f }, { "attack", 0.05f }, { "release", 90.0f }, { "ratio", 4.0f }, { "output", -3.5f } } },
        { stereoUri, 2, { { "input", 30.0f }, { "ratio", 2.0f }, { "release", 1200.0f } } },
        { monoUri, 1, { { "input", 12.0f }, { "ratio", 1.0f }, { "output", 6.0f } } },
        { monoUri, 1, { { "input", 40.0f }, { "attack", 1.0f }, { "ratio", 3.0f } } },
    };
    // clang-format on
    const int blockSizes[] { 1, 64, 500, 5000, 9000 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.uri) + " with " + std::to_string (c.values.size()) + " values");
        Instance lv2 (c.uri, c.channels);
        ASSERT_NE (lv2.instance, nullptr);
        for (const auto& [id, value] : c.values)
            lv2.controls[(size_t) indexOf (id.c_str())] = value;
        Reference reference (c.channels, c.values);

        int total = 0;
        for (const auto n : blockSizes)
            total += n;
        const auto signal = material::make (material::Kind::drums, c.channels, total);
        int offset = 0;
        for (const auto n : blockSizes)
        {
            lv2.run (signal, offset, n);
            const auto expected = reference.run (signal, offset, n);
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (lv2.out[(size_t) ch], expected[(size_t) ch]) << "channel " << ch << ", block of " << n;
            EXPECT_EQ (lv2.gainReduction,
                       std::min (reference.processor->publishedGainReduction.load(), lv2.gainReductionMaximum()))
                << "block of " << n;
            offset += n;
        }
    }
}

// Hosts connect separate input and output buffers or the same ones (in place), and LV2 lets
// them connect an output to the other channel's input or both outputs to one buffer: the sound
// is the processor's own whichever they do.
TEST (Lv2Run, outputIsTheProcessorsWhateverBuffersTheHostConnects)
{
    // Several times the stage's size, so a block whose buffers cross goes through in pieces.
    const int frames = HostBuffers::stageFrames * 3 + 100;

    const auto signal = material::make (material::Kind::drums, 2, frames);
    for (const auto& c : test::bufferArrangements)
    {
        SCOPED_TRACE (c.name);
        Instance lv2 (stereoUri, 2);
        ASSERT_NE (lv2.instance, nullptr);
        lv2.controls[(size_t) indexOf ("input")] = 24.0f;
        Reference reference (2, { { "input", 24.0f } });

        std::array<std::vector<float>, 4> buffers { signal[0], signal[1], std::vector<float> ((size_t) frames, 7.0f),
                                                    std::vector<float> ((size_t) frames, 7.0f) };
        for (int ch = 0; ch < 2; ++ch)
        {
            lilv_instance_connect_port (lv2.instance, (std::uint32_t) ch, buffers[(size_t) ch].data());
            lilv_instance_connect_port (lv2.instance, (std::uint32_t) (2 + ch),
                                        buffers[(size_t) c.outputs[(size_t) ch]].data());
        }
        lilv_instance_run (lv2.instance, (std::uint32_t) frames);

        const auto expected = reference.run (signal, 0, frames);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (buffers[(size_t) c.outputs[(size_t) ch]] == expected[(size_t) c.heldIn (ch)])
                << "channel " << ch;
    }

    // And with the right output unconnected, the left one on the right input.
    Instance lv2 (stereoUri, 2);
    ASSERT_NE (lv2.instance, nullptr);
    Reference reference (2);
    auto left = signal[0], right = signal[1];
    lilv_instance_connect_port (lv2.instance, 0, left.data());
    lilv_instance_connect_port (lv2.instance, 1, right.data());
    lilv_instance_connect_port (lv2.instance, 2, right.data());
    lilv_instance_connect_port (lv2.instance, 3, nullptr);
    lilv_instance_run (lv2.instance, (std::uint32_t) frames);
    EXPECT_TRUE (right == reference.run (signal, 0, frames)[0]) << "left output on the right input, right unconnected";
}

// A value that is no number is dropped (the last good one stays), one out of range is clamped:
// the sound is that of the values a host could have meant.
TEST (Lv2Run, badControlValuesAreHandledAsEveryOtherPathHandlesThem)
{
    const struct
    {
        const char* what;
        const char* id;
        float sent, heard;
        // clang-format off
    } cases[] {
        { "NaN keeps the last value", "input", notANumber, 12.0f },   { "infinity keeps the last value", "output", inf, 2.0f },
        { "-infinity keeps the last value", "release", -inf, 300.0f },
        { "above the range is its maximum", "input", 1.0e9f, 40.0f },
        { "below the range is its minimum", "attack", -5.0f, 0.02f },
        { "a ratio past the last is the last", "ratio", 99.0f, 4.0f },
        { "a ratio between steps is the nearest", "ratio", 2.6f, 3.0f },
    };
    // clang-format on
    const std::map<std::string, float> good {
        { "input", 12.0f }, { "output", 2.0f }, { "release", 300.0f }, { "attack", 0.5f }, { "ratio", 1.0f }
    };
    const auto signal = material::make (material::Kind::drums, 2, 2048);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance lv2 (stereoUri, 2);
        Reference reference (2, good);
        for (const auto& [id, value] : good)
            lv2.controls[(size_t) indexOf (id.c_str())] = value;
        lv2.run (signal, 0, 1024);
        reference.run (signal, 0, 1024);

        lv2.controls[(size_t) indexOf (c.id)] = c.sent;
        reference.set ({ { c.id, c.heard } });
        lv2.run (signal, 1024, 1024);
        const auto expected = reference.run (signal, 1024, 1024);
        EXPECT_EQ (lv2.out[0], expected[0]);
        EXPECT_EQ (lv2.out[1], expected[1]);
    }
}

// Hosts leave ports unconnected (PipeWire's filter-chain connects audio and controls only) and
// connect them again later: no combination may crash; an unconnected input is silence, an
// unconnected control keeps its value, an unconnected output is simply not written.
TEST (Lv2Run, anyPortsLeftUnconnectedNeitherCrashNorChangeTheRest)
{
    for (const auto& [uri, channels] : std::vector<std::pair<const char*, int>> { { stereoUri, 2 }, { monoUri, 1 } })
    {
        Instance lv2 (uri, channels);
        ASSERT_NE (lv2.instance, nullptr);
        const auto numPorts = lv2.numPorts();
        const auto signal = material::make (material::Kind::loud, channels, 64);
        for (std::uint32_t mask = 0; mask < (1u << numPorts); ++mask)
        {
            lv2.run (signal, 0, 64); // connects every port, then:
            for (std::uint32_t port = 0; port < numPorts; ++port)
                if ((mask & (1u << port)) == 0)
                    lilv_instance_connect_port (lv2.instance, port, nullptr);
            for (auto& channel : lv2.out)
                std::fill (channel.begin(), channel.end(), 7.0f);
            lilv_instance_run (lv2.instance, 64);

            for (int c = 0; c < channels; ++c)
            {
                const auto inConnected = (mask & (1u << c)) != 0, outConnected = (mask & (1u << (channels + c))) != 0;
                const auto& out = lv2.out[(size_t) c];
                if (! outConnected)
                {
                    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 7.0f; }))
                        << "mask " << mask;
                }
                else if (! inConnected)
                {
                    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; }))
                        << "mask " << mask;
                }
            }
        }
        lv2.run (signal, 0, 64); // and everything connected again still runs
        EXPECT_TRUE (std::isfinite (lv2.out[0][63]));
    }
}

// The gain reduction port carries what the editor's meter shows: the block's largest reduction,
// up to the maximum the description declares (where the meter's scale ends), never beyond.
TEST (Lv2Run, theGainReductionPortIsWhatTheProcessorPublishesWithinItsDeclaredRange)
{
    for (const auto input : { 24.0f, 40.0f })
    {
        Instance lv2 (stereoUri, 2);
        const auto maximum = lv2.gainReductionMaximum();
        ASSERT_GT (maximum, 0.0f);
        Reference reference (2, { { "input", input }, { "ratio", 4.0f } });
        lv2.controls[(size_t) indexOf ("input")] = input;
        lv2.controls[(size_t) indexOf ("ratio")] = 4.0f;
        const auto signal = material::make (material::Kind::drums, 2, 48000);
        float largest = 0.0f, published = 0.0f;
        for (int offset = 0; offset < 48000; offset += 480)
        {
            lv2.run (signal, offset, 480);
            reference.run (signal, offset, 480);
            ASSERT_EQ (lv2.gainReduction, std::min (reference.processor->publishedGainReduction.load(), maximum))
                << offset;
            largest = std::max (largest, lv2.gainReduction);
            published = std::max (published, reference.processor->publishedGainReduction.load());
        }
        EXPECT_GT (largest, 6.0f) << "the drums are compressed";
        if (input == 40.0f)
        {
            EXPECT_GT (published, maximum) << "this case reaches beyond the meter's scale";
        }
    }
}

// The signal path is made for 1 to 768 kHz: at another rate (or none) the plug-in does not
// instantiate, and says so in its description.
TEST (Lv2Run, ratesOutsideWhatTheSignalPathSupportsAreRefused)
{
    const struct
    {
        double rate;
        bool accepted;
        // clang-format off
    } cases[] { { 1000.0, true }, { 44100.0, true }, { 768000.0, true }, { 999.0, false }, { 768001.0, false },
                { 2.0e11, false }, { 0.0, false }, { -48000.0, false }, { std::nan (""), false }, { INFINITY, false } };
    for (const auto& c : cases)
    {
        Instance lv2 (stereoUri, 2, c.rate);
        EXPECT_EQ (lv2.instance != nullptr, c.accepted) << c.rate;
    }
    // clang-format on
}

// run() flushes denormals for its whole call and gives the host its own mode back.
TEST (Lv2Run, runLeavesTheHostsFloatingPointModeAsItFoundIt)
{
    Instance lv2 (stereoUri, 2);
    lv2.controls[(size_t) indexOf ("input")] = 24.0f;
    const auto signal = material::make (material::Kind::drums, 2, 4800);
    int offset = 0;
    test::expectTheFloatingPointModeKept ([&] {
        lv2.run (signal, offset, 480);
        offset += 480;
    });
}

#if VORNIK_HAS_REALTIME_GUARD
// run() takes no lock and allocates nothing, with control values changing in every block.
TEST (Lv2Run, runNeverAllocatesOrLocks)
{
    Instance lv2 (stereoUri, 2);
    const auto signal = material::make (material::Kind::drums, 2, 1024);
    lv2.run (signal, 0, 1024);

    RealtimeGuard::Counts counts;
    for (int block = 0; block < 400; ++block)
    {
        lv2.controls[(size_t) (block % 5)] = (float) (block % 7);
        lv2.controls[0] = block % 3 == 0 ? notANumber : (float) (block % 41);
        const auto frames = (std::uint32_t) (1 + (block * 131) % 9000);
        RealtimeGuard::Scope scope;
        lilv_instance_run (lv2.instance, std::min<std::uint32_t> (frames, 1024));
        counts += scope.counts();
    }
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks
                                 << " locks";
}
#endif
