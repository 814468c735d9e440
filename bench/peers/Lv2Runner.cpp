// LV2 plug-ins through lilv (Debian's LV2 host library): the features hosts commonly offer, every
// port connected, controls at their defaults.

#include "Runner.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace
{
/** URIDs for the plug-ins and the options, shared by every instance. */
struct Urids
{
    // Ids count up from 1, because LV2 reserves 0 for "no id": the first new URI gets 1, the
    // second 2. Entries are never removed, so the size plus one is always unused, and a URI keeps
    // its id for the life of the table.
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        const auto id = (LV2_URID) ids.size() + 1;
        ids.emplace (uri, id);
        return id;
    }

    std::map<std::string, LV2_URID> ids;
    // The handle carries the table's address to a function that can capture nothing. A copied
    // Urids would still point at the original, so the table has to stay in place while a plug-in
    // may call it.
    LV2_URID_Map feature { this,
                           [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
};

struct World
{
    World()
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
    }
    ~World() { lilv_world_free (world); }
    LilvWorld* world;
};

World& world()
{
    // Built on the first call, so the installed plug-ins are scanned once, and only if an LV2
    // runner is asked for. It lives until the program exits and owns the LilvPlugin objects that
    // the runners point to.
    static World instance;
    return instance;
}

// The constructor instantiates the plug-in with its features, sorts the ports by kind, connects
// control and atom ports to storage held here, and activates the instance if nothing was objected
// to. Audio ports are connected in process, since the caller's buffers may differ from block to
// block. The instance keeps raw pointers into controls, atoms, options and urids, so those must
// neither move nor be resized while it exists. `why` doubles as the failure flag and must be empty
// on entry: text already in it would prevent activation and make makeLv2Runner return null.
class Lv2Runner final : public Runner
{
public:
    Lv2Runner (const LilvPlugin* p, std::string& why)
        : plugin (p)
    {
        auto* w = world().world;
        const auto intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
        // The options hold pointers to the values, not the values, which is why `one`, `maximum`
        // and `rate` are members and not locals. Together they announce blocks of 1 to 512 frames,
        // nominally 512, at 48000 Hz.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int), intType, &one };
        options[1] = { LV2_OPTIONS_INSTANCE, 0,       urids.map (LV2_BUF_SIZE__maxBlockLength),
                       sizeof (int),         intType, &maximum };
        options[2] = { LV2_OPTIONS_INSTANCE, 0,       urids.map (LV2_BUF_SIZE__nominalBlockLength),
                       sizeof (int),         intType, &maximum };
        options[3] = { LV2_OPTIONS_INSTANCE, 0,         urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                       sizeof (float),       floatType, &rate };
        // The entry with key 0 ends the array; the plug-in has no other way to know its length.
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        // The bounded and power-of-two features are promises about every later run, so process
        // must be called with block lengths that are powers of two and no larger than
        // largestBlock.
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, &powerOf2Feature, nullptr };

        instance = lilv_plugin_instantiate (plugin, benchRate, features);
        if (instance == nullptr)
        {
            why = "does not instantiate with the usual host features";
            return;
        }

        auto* audio = lilv_new_uri (w, LILV_URI_AUDIO_PORT);
        auto* control = lilv_new_uri (w, LILV_URI_CONTROL_PORT);
        auto* atom = lilv_new_uri (w, LV2_ATOM__AtomPort);
        auto* cv = lilv_new_uri (w, LILV_URI_CV_PORT);
        auto* input = lilv_new_uri (w, LILV_URI_INPUT_PORT);
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once, before the loop hands out element addresses; growing either vector later
        // would leave the plug-in with dangling pointers.
        controls.resize (numPorts);
        atoms.resize (numPorts);
        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const auto isInput = lilv_port_is_a (plugin, port, input);
            // CV ports carry a buffer per block just as audio ports do, so they are counted with
            // them. A CV output therefore adds to the output count and can fail the stereo test
            // below.
            if (lilv_port_is_a (plugin, port, audio) || lilv_port_is_a (plugin, port, cv))
            {
                auto& list = isInput ? audioIns : audioOuts;
                list.push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, control))
            {
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range (plugin, port, &def, &min, &max);
                // A port with no default starts at its minimum, and one with neither at 0: no
                // default and a minimum of -12 gives -12. Output controls get a slot too, since
                // the plug-in needs somewhere to write.
                controls[i] =
                    def != nullptr ? lilv_node_as_float (def) : (min != nullptr ? lilv_node_as_float (min) : 0.0f);
                for (auto* node : { def, min, max })
                    lilv_node_free (node);
                lilv_instance_connect_port (instance, i, &controls[i]);
                const auto* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                if (isInput && std::strcmp (symbol, "input") == 0)
                    automatedPort = (int) i;
            }
            else if (lilv_port_is_a (plugin, port, atom))
            {
                atoms[i].assign (4096, 0);
                atomPorts.emplace_back (i, isInput);
                lilv_instance_connect_port (instance, i, atoms[i].data());
            }
            else
            {
                // The loop carries on, but the text in `why` is enough to prevent activation and
                // have the runner rejected.
                why = "has a port of a kind this harness does not connect";
            }
        }
        for (auto* node : { audio, control, atom, cv, input })
            lilv_node_free (node);
        // Inputs beyond the second are accepted, because process feeds them silence; the outputs
        // must be exactly two, because it connects no others.
        if (audioIns.size() < 2 || audioOuts.size() != 2)
            why = "is not a stereo effect";
        silence.assign (largestBlock, 0.0f);
        if (why.empty())
            lilv_instance_activate (instance);
    }

    ~Lv2Runner() override
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool usable() const { return instance != nullptr && audioIns.size() >= 2 && audioOuts.size() == 2; }

    std::string name() const override { return lilv_node_as_string (lilv_plugin_get_name (plugin)); }

    void process (const float* const* in, float* const* out, int frames) override
    {
        // The first two inputs get the caller's channels and any further ones share the silent
        // buffer, which holds 512 frames, so `frames` must not exceed that.
        for (std::size_t c = 0; c < audioIns.size(); ++c)
            lilv_instance_connect_port (instance, audioIns[c], const_cast<float*> (c < 2 ? in[c] : silence.data()));
        for (std::size_t c = 0; c < 2; ++c)
            lilv_instance_connect_port (instance, audioOuts[c], out[c]);
        for (const auto& [port, isInput] : atomPorts)
        {
            // The headers are rewritten before every run because the plug-in overwrites its output
            // buffers. An input becomes an empty sequence, its size covering only the 8-byte body.
            // An output instead announces its room: 4096 bytes less the 8-byte atom header, so
            // 4088.
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[port].data());
            sequence->atom.type = urids.map (isInput ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
            sequence->atom.size =
                isInput ? sizeof (LV2_Atom_Sequence_Body) : (std::uint32_t) (atoms[port].size() - sizeof (LV2_Atom));
            sequence->body.unit = sequence->body.pad = 0;
        }
        // The port is already connected to this slot, so storing the value is all it takes. The
        // first automated block gets 6.1, the next 6.0, and so on in turn.
        if (automating)
            controls[(std::size_t) automatedPort] = (++blocks % 2) == 0 ? 6.0f : 6.1f;
        lilv_instance_run (instance, (std::uint32_t) frames);
    }

    // The step is ignored: a control port holds one value for a whole run, so the parameter can
    // change only once per block.
    bool automate (int) override
    {
        if (automatedPort < 0)
            return false;
        automating = true;
        return true;
    }

private:
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    // Each runner has its own table, so an id means something only to the instance it was given
    // to. Member order matters below, as the features take the addresses of members declared above
    // them.
    Urids urids;
    int one = 1, maximum = largestBlock;
    float rate = (float) benchRate;
    LV2_Options_Option options[5] {};
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature powerOf2Feature { LV2_BUF_SIZE__powerOf2BlockLength, nullptr };
    std::vector<std::uint32_t> audioIns, audioOuts;
    std::vector<float> controls;
    std::vector<std::vector<std::uint8_t>> atoms;
    std::vector<std::pair<std::uint32_t, bool>> atomPorts;
    std::vector<float> silence; // for inputs beyond a stereo pair (side chains)
    int automatedPort = -1;
    bool automating = false;
    unsigned blocks = 0;
};
} // namespace

std::unique_ptr<Runner> makeLv2Runner (const std::string& uri, std::string& why)
{
    auto* node = lilv_new_uri (world().world, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world().world), node);
    lilv_node_free (node);
    if (plugin == nullptr)
    {
        why = "not installed";
        return {};
    }
    auto runner = std::make_unique<Lv2Runner> (plugin, why);
    // Both tests are needed: usable looks only at the instance and the audio port counts, while an
    // unsupported port shows only in `why`.
    if (! why.empty() || ! runner->usable())
    {
        if (why.empty())
            why = "cannot run";
        return {};
    }
    return runner;
}
