// A VST3 plug-in in the smallest host that runs it, on the format's own interfaces: the audio
// effect class of the module's factory, stereo in and out, parameter changes through the
// process call's change list when automating, and the component's state as a host saves it.

#include "Runner.h"

#define INIT_CLASS_IID // this file defines the interface ids it uses
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#undef INIT_CLASS_IID

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace
{
/** One parameter, one value at the start of the block: what a host sends for automation. */
class OneChange final : public Vst::IParameterChanges, public Vst::IParamValueQueue
{
public:
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;
    bool present = false;

    // No other interface is offered, and the out pointer is cleared so that the caller is not left
    // with a stale one.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The runner owns this object as a plain member, so the count is a constant and a release by
    // the plug-in never deletes it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return present ? 1 : 0; }
    // The object is its own value queue: asking the list for entry 0 returns the same object
    // through its other interface.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return present && index == 0 ? this : nullptr;
    }
    // This list only carries changes into the plug-in, so attempts to add a parameter, or a point
    // below, are turned down.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

/** A stream a host writes a saved state into, or reads one to load from. */
class StateStream final : public IBStream
{
public:
    std::vector<char> bytes;
    std::size_t position = 0;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // A read past the end is cut short and still succeeds, so the caller must look at
    // numBytesRead: with 100 bytes, position 90 and a request for 32, it gets 10, and then 0. The
    // subtraction cannot wrap, because position never exceeds the size.
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        const auto n = std::min ((std::size_t) numBytes, bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        bytes.insert (bytes.end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + numBytes);
        position = bytes.size();
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    // Targets before the start or past the end are refused and leave the position as it was, which
    // keeps the bound that read relies on. The end itself is allowed.
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end: with 100 bytes, an offset of -10
        // then gives position 90.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kResultFalse;
        position = (std::size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = (int64) position;
        return kResultOk;
    }
};

/** The id JUCE's VST3 wrapper gives a parameter: the 32-bit hash of its identifier, top bit clear. */
Vst::ParamID juceParameterId (const char* identifier)
{
    // Unsigned arithmetic, so long identifiers wrap around without undefined behaviour. For "ab"
    // the steps are 97, then 31 * 97 + 98 = 3105.
    std::uint32_t hash = 0;
    for (const auto* c = identifier; *c != 0; ++c)
        hash = 31 * hash + (std::uint32_t) (unsigned char) *c;
    return hash & 0x7fffffffu;
}

// The constructor goes from module to factory to component to audio processor, then sets up stereo
// buses and starts processing; `ready` is set only at the very end. An early return leaves the
// later members null or false, which is how the destructor knows what there is to undo, and
// makeVst3Runner discards such a runner. In use, process passes the caller's buffers and, when
// automating, the single change object, while the state methods talk to the component through a
// temporary in-memory stream.
class Vst3Runner final : public Runner
{
public:
    Vst3Runner (const std::string& bundle, std::string& why)
    {
        // The library is named after the bundle without its ".vst3" ending. For "/a/Foo.vst3" the
        // last slash is at 2 and the length is 11, so 11 - 2 - 6 = 3 characters are taken, "Foo",
        // giving "/a/Foo.vst3/Contents/x86_64-linux/Foo.so".
        const auto binary =
            bundle + "/Contents/x86_64-linux/"
            + bundle.substr (bundle.find_last_of ('/') + 1, bundle.size() - bundle.find_last_of ('/') - 6) + ".so";
        module = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto moduleEntry =
            module != nullptr ? reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry")) : nullptr;
        const auto getFactory =
            module != nullptr ? reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory")) : nullptr;
        if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (module))
        {
            why = "the module does not load";
            return;
        }
        // Set only once ModuleEntry has succeeded, so that the destructor calls ModuleExit only to
        // match it.
        entered = true;
        factory = getFactory();
        // Takes the first audio effect class that can actually be instantiated; one that cannot is
        // passed over. With no factory or no such class, component stays null and the next check
        // reports it.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
                && factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component) == kResultOk)
            {
                // Kept because info is gone after the loop and classId needs the id later.
                std::memcpy (cid, info.cid, sizeof (cid));
                break;
            }
        }
        // The null test has to come first, as the other two calls go through component. The
        // processor is a second interface of the plug-in with its own reference, hence its
        // separate release in the destructor.
        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk)
        {
            why = "the plug-in does not start";
            return;
        }
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        // The answer is not checked, so a plug-in that declines the arrangement still goes on to
        // the steps below.
        processor->setBusArrangements (&stereo, 1, &stereo, 1);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        // The format wants this order: buses and setup while the component is inactive, then
        // setActive, and setProcessing last. The setup fixes 32-bit samples, 48000 Hz and at most
        // 512 frames, which process must keep to.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, largestBlock, benchRate };
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        {
            why = "the plug-in does not start processing";
            return;
        }
        processor->setProcessing (true);
        // The id is computed from the identifier and not looked up in the plug-in, so it relies on
        // the wrapper's way of numbering parameters.
        change.id = juceParameterId ("input");
        ready = true;
    }

    // Teardown runs backwards: stop and release the processor, terminate and release the
    // component, then the factory, then the module's own exit, and only then unload the library
    // that holds all their code.
    ~Vst3Runner() override
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                moduleExit();
        if (module != nullptr)
            dlclose (module);
    }

    bool usable() const { return ready; }

    std::string name() const override { return "Vornik (VST3)"; }

    void process (const float* const* in, float* const* out, int frames) override
    {
        Vst::AudioBusBuffers input, output;
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = const_cast<float**> (in);
        output.channelBuffers32 = const_cast<float**> (out);
        // ProcessData starts with its pointers null, so without automation the plug-in receives no
        // change list at all.
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        // The counter makes every automated block differ from the one before: 6.1 / 40 = 0.1525
        // first, then 6.0 / 40 = 0.15.
        if (change.present)
        {
            // Input 6 or 6.1 dB of its 0 to 40 dB range, as the normalised value a host sends.
            change.value = (++changes % 2) == 0 ? 6.0 / 40.0 : 6.1 / 40.0;
            data.inputParameterChanges = &change;
        }
        processor->process (data);
    }

    // The step is ignored, since the change object carries a single point at offset 0 and the
    // parameter so moves once per block.
    bool automate (int) override
    {
        change.present = true;
        return true;
    }

    std::vector<char> savedState() override
    {
        // Any result other than kResultOk yields an empty vector, even if some bytes had already
        // been written. Only the component's state is asked for.
        StateStream stream;
        return component->getState (&stream) == kResultOk ? stream.bytes : std::vector<char> {};
    }

    bool loadState (const std::vector<char>& state) override
    {
        // A new stream starts at position 0, so the plug-in reads the copied bytes from the
        // beginning.
        StateStream stream;
        stream.bytes = state;
        return component->setState (&stream) == kResultOk;
    }

    std::string classId() const override
    {
        // The 16-byte id is written as 32 hexadecimal digits, and the extra element holds the
        // terminator.
        char8 text[33] {};
        FUID::fromTUID (cid).toString (text);
        return text;
    }

private:
    TUID cid {};
    void* module = nullptr;
    bool entered = false, ready = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    OneChange change;
    unsigned changes = 0;
};
} // namespace

std::unique_ptr<Runner> makeVst3Runner (const std::string& path, std::string& why)
{
    auto runner = std::make_unique<Vst3Runner> (path, why);
    // An unusable runner is destroyed here, after its constructor has put the reason in `why`.
    return runner->usable() ? std::move (runner) : nullptr;
}
