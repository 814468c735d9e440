// Drives the Audio Unit stand-in as a host would: load the built module, find the factories by
// name, open instances and talk to them only through the looked-up methods.

#include "AudioUnitABI.h"
#include "VornikAudioUnit.h"
#include "PlistValue.h"
#include "ReferenceCompressor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <regex>

namespace
{
// Checks that the plug-in built as a loadable module behaves towards a host as its C interface
// promises, and that the plist reader and writer behind its saved state hold up. One module is
// loaded on first use and shared by the tests; each Unit opens its own instance in it and turns
// get, set and render calls into calls through the record. Expected audio and parameter values
// come from a second processor living in the test program itself. Channel formats, the sample rate
// and starting values go in before initialize, and rendering works only after it. The last tests
// call the plist code directly, without a module.
constexpr std::uint32_t inputId = 100358090, ratioId = 108285963, attackId = 740224584, releaseId = 1090594823,
                        outputId = 1141971201;
// The type, subtype and manufacturer that Unit hands to either factory. The class info test
// expects the same three codes back in the saved dictionary.
const VornikComponentDescription ownDescription { fourCharCode ("aufx"), fourCharCode ("Vfet"), fourCharCode ("Vrnk"),
                                                  0, 0 };

// Owns the library handle. A failed load leaves it null, which the first test asserts on, and the
// destructor then has nothing to close.
struct Module
{
    // RTLD_NOW resolves every function the module needs at load time, so a missing one fails here
    // and not in the middle of a later test. RTLD_LOCAL keeps the module's symbols out of the
    // lookup for other libraries, which matters because the test program contains the processor
    // class too.
    void* handle = dlopen (VORNIK_AU_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Module()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
    // Nothing checks T against the real symbol: the caller has to name the exact exported
    // signature. A name the module lacks gives null.
    template <typename T> T symbol (const char* name) const { return reinterpret_cast<T> (dlsym (handle, name)); }
};

Module& module()
{
    // A local static loads the module on the first call and closes it at program exit. The units
    // live inside single tests, so they are all gone before their code is unloaded.
    static Module m;
    return m;
}

// Holds one plug-in instance for the length of a scope: the constructor makes and opens the
// record, the destructor closes it. The helpers take it by reference or pointer, since a copy
// would close the same record a second time.
class Unit
{
public:
    explicit Unit (const char* factoryName = "VornikAUFactory", const VornikComponentDescription& d = ownDescription)
    {
        auto factory = module().symbol<VornikFactoryFunction> (factoryName);
        record = factory (&d);
        // The status is stored, not asserted, so that the test about opening can check it for each
        // factory by name.
        openStatus = record->Open (record, nullptr);
    }
    ~Unit() { record->Close (record); }

    // Looks the function up anew on each call and casts it without a check. Proc has to be the
    // type that belongs to the selector, or the call goes through a wrong signature.
    template <typename Proc> Proc method (std::int16_t selector) const
    {
        return reinterpret_cast<Proc> (record->Lookup (selector));
    }

    VornikOSStatus initialize() { return method<VornikInitializeProc> (kVornikSelectInitialize) (record); }

    // The size goes in as the room available and may be changed by the call, but the result is
    // dropped, so T has to be exactly the property's type. For properties that answer with a
    // pointer, T is that pointer. The value can also carry input, as valueFromString does.
    template <typename T>
    VornikOSStatus get (std::uint32_t property, std::uint32_t scope, std::uint32_t element, T& value)
    {
        std::uint32_t size = sizeof (T);
        return method<VornikGetPropertyProc> (kVornikSelectGetProperty) (record, property, scope, element, &value,
                                                                         &size);
    }
    // T also decides the size that is sent, so a literal needs the right width: a property of 32
    // bits takes std::uint32_t (1), not a plain 1.
    template <typename T>
    VornikOSStatus set (std::uint32_t property, std::uint32_t scope, std::uint32_t element, const T& value)
    {
        return method<VornikSetPropertyProc> (kVornikSelectSetProperty) (record, property, scope, element, &value,
                                                                         sizeof (T));
    }
    VornikOSStatus getParameter (std::uint32_t id, float& value, std::uint32_t scope = kVornikScopeGlobal)
    {
        return method<VornikGetParameterProc> (kVornikSelectGetParameter) (record, id, scope, 0, &value);
    }
    VornikOSStatus setParameter (std::uint32_t id, float value, std::uint32_t scope = kVornikScopeGlobal)
    {
        return method<VornikSetParameterProc> (kVornikSelectSetParameter) (record, id, scope, 0, value, 0);
    }
    float parameter (std::uint32_t id)
    {
        // The status is dropped here, so the value starts at -1, which lies outside the 0 to
        // maximum range of each parameter; a failed read then shows up in the caller's comparison.
        float v = -1.0f;
        getParameter (id, v);
        return v;
    }
    // Asks for the size in bytes first and then fetches that much, as a host does for a list of
    // unknown length. Five parameters give 20 bytes and so five ids.
    std::vector<std::uint32_t> parameterList()
    {
        std::uint32_t size = 0;
        method<VornikGetPropertyInfoProc> (kVornikSelectGetPropertyInfo) (record, kVornikPropertyParameterList,
                                                                          kVornikScopeGlobal, 0, &size, nullptr);
        std::vector<std::uint32_t> ids (size / sizeof (std::uint32_t));
        method<VornikGetPropertyProc> (kVornikSelectGetProperty) (record, kVornikPropertyParameterList,
                                                                  kVornikScopeGlobal, 0, ids.data(), &size);
        return ids;
    }
    // The caller owns the returned plist. It is freed by the module's own release function, so
    // that the memory goes back to the side that allocated it.
    std::unique_ptr<VornikPlistValue, void (*) (VornikPlistValue*)> classInfo()
    {
        VornikPlistValue* info = nullptr;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that has to return one.
        EXPECT_EQ (get (kVornikPropertyClassInfo, kVornikScopeGlobal, 0, info), kVornikNoErr);
        return { info, module().symbol<void (*) (VornikPlistValue*)> ("VornikPlistRelease") };
    }
    VornikOSStatus restore (const VornikPlistValue& info)
    {
        // The property's value is the address of the plist and not the plist itself, so set has to
        // receive a pointer variable and send the size of a pointer.
        const auto* pointer = &info;
        return set (kVornikPropertyClassInfo, kVornikScopeGlobal, 0, pointer);
    }
    // Host values in a fixed order, so that two instances, or one before and after a call, can be
    // compared with a single equality.
    std::vector<float> allParameters()
    {
        std::vector<float> v;
        for (const auto id : { inputId, ratioId, attackId, releaseId, outputId })
            v.push_back (parameter (id));
        return v;
    }

    VornikPlugInInterface* record = nullptr;
    VornikOSStatus openStatus = -1;
};

TEST (AudioUnitStandIn, bothFactoriesOpenInstancesWithEveryMethod)
{
    ASSERT_NE (module().handle, nullptr) << dlerror();
    for (const auto* name : { "VornikAUFactory", "JuceAUFactory" })
    {
        SCOPED_TRACE (name);
        ASSERT_NE (module().symbol<void*> (name), nullptr);
        Unit unit (name);
        EXPECT_EQ (unit.openStatus, kVornikNoErr);
        // The selectors a host may look up; each has to give a function. The number after the loop
        // belongs to no method and has to give null, which is how a host learns that a method is
        // absent.
        for (const std::int16_t selector : { 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 18 })
            EXPECT_NE (unit.record->Lookup (selector), nullptr) << selector;
        EXPECT_EQ (unit.record->Lookup (12345), nullptr);
    }
}

TEST (AudioUnitStandIn, parametersAreNumberedFromTheirIdentifiersInEveryInstance)
{
    // Each number is the base 31 string hash of the parameter's identifier with the top bit
    // cleared. "input" gives 100358090 as it is; "attack" gives 2887708232, and less 2147483648
    // that is 740224584. Renaming an identifier would change its number and so break a host's
    // saved automation.
    const std::vector<std::uint32_t> expected { inputId, ratioId, attackId, releaseId, outputId };
    // Both instances are open at once and come from different factories, so numbers handed out by
    // a running counter would differ between them.
    Unit a, b ("JuceAUFactory");
    EXPECT_EQ (a.parameterList(), expected);
    EXPECT_EQ (b.parameterList(), expected);

    float value = 0.0f;
    EXPECT_EQ (a.getParameter (12345, value), kVornikErrInvalidParameter);
    EXPECT_EQ (a.setParameter (12345, 0.5f), kVornikErrInvalidParameter);
    // The id is valid here and only the scope is wrong: parameters exist in the global scope
    // alone, and the error has to say which of the two was at fault.
    EXPECT_EQ (a.getParameter (inputId, value, kVornikScopeInput), kVornikErrInvalidScope);
}

TEST (AudioUnitStandIn, parameterInfoDescribesEachParameter)
{
    struct Expected
    {
        std::uint32_t id;
        const char* name;
        std::uint32_t unit;
        float max;
        float defaultValue;
        bool ramps;
    };
    Unit unit;
    // JUCE has to be initialised before a processor is made and stay so until it is gone. Locals
    // are destroyed in reverse order, so this line must stay above the reference processor.
    juce::ScopedJuceInitialiser_GUI init;
    VornikAudioProcessor reference;
    // The maximum is on the host's scale. Ratio has five choices, numbered 0 to 4, hence 4; the
    // others run from 0 to 1, so their defaults can be taken straight from the processor's
    // normalised ones.
    const Expected table[] {
        { inputId, "Input", kVornikUnitGeneric, 1.0f, 0.0f, true },
        { ratioId, "Ratio", kVornikUnitIndexed, 4.0f, 0.0f, false },
        { attackId, "Attack", kVornikUnitGeneric, 1.0f, test::param (reference, "attack").getDefaultValue(), true },
        { releaseId, "Release", kVornikUnitGeneric, 1.0f, test::param (reference, "release").getDefaultValue(), true },
        { outputId, "Output", kVornikUnitGeneric, 1.0f, 0.5f, true },
    };
    for (const auto& e : table)
    {
        SCOPED_TRACE (e.name);
        VornikParameterInfo info {};
        // For this property the element argument carries the parameter id. That is why the unknown
        // element 777 further down is answered with an invalid parameter error.
        ASSERT_EQ (unit.get (kVornikPropertyParameterInfo, kVornikScopeGlobal, e.id, info), kVornikNoErr);
        EXPECT_STREQ (info.name, e.name);
        ASSERT_NE (info.cfNameString, nullptr);
        EXPECT_STREQ (info.cfNameString, e.name);
        EXPECT_EQ (info.unit, e.unit);
        EXPECT_EQ (info.minValue, 0.0f);
        EXPECT_EQ (info.maxValue, e.max);
        EXPECT_FLOAT_EQ (info.defaultValue, e.defaultValue);
        // The flags are compared as a whole, so an extra one fails as well as a missing one. Only
        // Ratio lacks the ramp flag, since there is nothing to glide through between two choices.
        const auto expectedFlags = kVornikParameterFlagIsReadable | kVornikParameterFlagIsWritable
                                   | kVornikParameterFlagIsHighResolution | kVornikParameterFlagValuesHaveStrings
                                   | kVornikParameterFlagHasCFNameString | (e.ramps ? kVornikParameterFlagCanRamp : 0u);
        EXPECT_EQ (info.flags, expectedFlags);
    }
    VornikParameterInfo info {};
    EXPECT_EQ (unit.get (kVornikPropertyParameterInfo, kVornikScopeGlobal, 777, info), kVornikErrInvalidParameter);

    const VornikStringArray* strings = nullptr;
    ASSERT_EQ (unit.get (kVornikPropertyParameterValueStrings, kVornikScopeGlobal, ratioId, strings), kVornikNoErr);
    ASSERT_EQ (strings->count, 5u);
    const char* texts[] { "4:1", "8:1", "12:1", "20:1", "All" };
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_STREQ (strings->strings[i], texts[i]);
    // Input carries the flag for values with strings like the rest, yet has no list of them: the
    // list exists only for a parameter with named choices.
    EXPECT_EQ (unit.get (kVornikPropertyParameterValueStrings, kVornikScopeGlobal, inputId, strings),
               kVornikErrInvalidProperty);
}

TEST (AudioUnitStandIn, hostValuesAreScaledByEachParametersMaximum)
{
    Unit unit;
    // 3 out of a maximum of 4 is 0.75 on the processor's normalised scale, and times 4 it is 3
    // again. Binary floats hold both exactly, so the next line can compare for equality.
    EXPECT_EQ (unit.setParameter (ratioId, 3.0f), kVornikNoErr);
    EXPECT_EQ (unit.parameter (ratioId), 3.0f);
    EXPECT_EQ (unit.setParameter (inputId, 0.25f), kVornikNoErr);
    EXPECT_NEAR (unit.parameter (inputId), 0.25f, 1.0e-6f);
    EXPECT_EQ (unit.setParameter (outputId, 7.0f), kVornikNoErr); // beyond the maximum: clamped
    EXPECT_EQ (unit.parameter (outputId), 1.0f);
    // NaN compares false with both ends of a range, so clamping would let it through; it has to be
    // refused by itself. The value stays at the 1.0 left by the clamped write before it.
    EXPECT_EQ (unit.setParameter (outputId, std::numeric_limits<float>::quiet_NaN()), kVornikParamErr);
    EXPECT_EQ (unit.parameter (outputId), 1.0f);
}

TEST (AudioUnitStandIn, declaresAnEffectWithItsChannelsPresetsAndEditor)
{
    Unit unit;
    std::uint32_t size = 0;
    ASSERT_EQ (unit.method<VornikGetPropertyInfoProc> (kVornikSelectGetPropertyInfo) (
                   unit.record, kVornikPropertySupportedNumChannels, kVornikScopeGlobal, 0, &size, nullptr),
               kVornikNoErr);
    // Each entry is a pair of input and output counts. Two are expected, mono to mono and stereo
    // to stereo, and the test that refuses mono to stereo rests on there being no other.
    std::vector<VornikChannelInfo> configs (size / sizeof (VornikChannelInfo));
    ASSERT_EQ (unit.method<VornikGetPropertyProc> (kVornikSelectGetProperty) (
                   unit.record, kVornikPropertySupportedNumChannels, kVornikScopeGlobal, 0, configs.data(), &size),
               kVornikNoErr);
    ASSERT_EQ (configs.size(), 2u);
    EXPECT_EQ (configs[0].inChannels, 1);
    EXPECT_EQ (configs[0].outChannels, 1);
    EXPECT_EQ (configs[1].inChannels, 2);
    EXPECT_EQ (configs[1].outChannels, 2);

    double seconds = -1.0;
    EXPECT_EQ (unit.get (kVornikPropertyTailTime, kVornikScopeGlobal, 0, seconds), kVornikNoErr);
    EXPECT_EQ (seconds, 0.0);
    EXPECT_EQ (unit.get (kVornikPropertyLatency, kVornikScopeGlobal, 0, seconds), kVornikNoErr);
    EXPECT_EQ (seconds, 0.0);

    VornikViewFactoryInfo view {};
    ASSERT_EQ (unit.get (kVornikPropertyCocoaUI, kVornikScopeGlobal, 0, view), kVornikNoErr);
    // regex_match has to match the whole name, so anything after the hexadecimal suffix fails. The
    // digits are left open, as the test fixes only the form of the name.
    EXPECT_TRUE (std::regex_match (view.viewClassName, std::regex ("JUCE_AUCocoaViewClass_[0-9a-f]+")))
        << view.viewClassName;

    const VornikPresetArray* presets = nullptr;
    ASSERT_EQ (unit.get (kVornikPropertyFactoryPresets, kVornikScopeGlobal, 0, presets), kVornikNoErr);
    ASSERT_EQ (presets->count, 1u);
    EXPECT_EQ (presets->presets[0].presetNumber, 0);
    EXPECT_STREQ (presets->presets[0].presetName, "Untitled");

    // There is one factory preset, number 0, so number 1 is refused. Choosing number 0 with a null
    // name is accepted, and the name then reads back as an empty string and not as "Untitled".
    VornikPreset preset { 1, nullptr };
    EXPECT_EQ (unit.set (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset), kVornikErrInvalidProperty);
    preset = { 0, nullptr };
    EXPECT_EQ (unit.set (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset), kVornikNoErr);
    ASSERT_EQ (unit.get (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset), kVornikNoErr);
    EXPECT_EQ (preset.presetNumber, 0);
    EXPECT_STREQ (preset.presetName, "");

    // The host's bypass is a property, off to begin with and writable; there is no bypass parameter.
    std::uint32_t bypassed = 7;
    // The variable starts at 7, so a call that reports success without writing anything fails the
    // check for 0.
    EXPECT_EQ (unit.get (kVornikPropertyBypassEffect, kVornikScopeGlobal, 0, bypassed), kVornikNoErr);
    EXPECT_EQ (bypassed, 0u);
    std::uint32_t bypassSize = 0;
    std::uint8_t writable = 0;
    ASSERT_EQ (unit.method<VornikGetPropertyInfoProc> (kVornikSelectGetPropertyInfo) (
                   unit.record, kVornikPropertyBypassEffect, kVornikScopeGlobal, 0, &bypassSize, &writable),
               kVornikNoErr);
    EXPECT_EQ (bypassSize, sizeof (std::uint32_t));
    EXPECT_EQ (writable, 1);
    EXPECT_EQ (unit.set (kVornikPropertyBypassEffect, kVornikScopeGlobal, 0, std::uint32_t (1)), kVornikNoErr);
    EXPECT_EQ (unit.get (kVornikPropertyBypassEffect, kVornikScopeGlobal, 0, bypassed), kVornikNoErr);
    EXPECT_EQ (bypassed, 1u);
    EXPECT_EQ (unit.parameterList().size(), 5u) << "no bypass parameter";
}

TEST (AudioUnitStandIn, monoInStereoOutIsRefused)
{
    Unit unit;
    VornikStreamDescription format {};
    // The format is read first and only its channel count changed, so the other fields keep values
    // the unit gave out itself.
    ASSERT_EQ (unit.get (kVornikPropertyStreamFormat, kVornikScopeInput, 0, format), kVornikNoErr);
    format.channelsPerFrame = 1;
    // One side may be changed alone, because a host sets input and output in separate calls. The
    // mismatch of 1 in and 2 out is caught only by initialize; once the output is mono too, a
    // second initialize succeeds.
    ASSERT_EQ (unit.set (kVornikPropertyStreamFormat, kVornikScopeInput, 0, format), kVornikNoErr);
    EXPECT_EQ (unit.initialize(), kVornikErrFormatNotSupported);
    ASSERT_EQ (unit.set (kVornikPropertyStreamFormat, kVornikScopeOutput, 0, format), kVornikNoErr);
    EXPECT_EQ (unit.initialize(), kVornikNoErr);
    format.channelsPerFrame = 6;
    // Six channels fit neither supported pair whatever the other side has, so the set call itself
    // refuses them.
    EXPECT_EQ (unit.set (kVornikPropertyStreamFormat, kVornikScopeOutput, 0, format), kVornikErrFormatNotSupported);
}

/** Two channels of audio in the host's buffer list: non-interleaved, one buffer a channel. */
struct StereoBuffers
{
    StereoBuffers (std::vector<float> l, std::vector<float> r)
        : left (std::move (l)),
          right (std::move (r))
    {
        // The byte sizes and data pointers are taken after the vectors have been moved into the
        // members. From here on the vectors must not be resized or replaced, or the list would
        // point to freed memory. Both have to be equally long, since render takes its default
        // length from the left one.
        list->numberBuffers = 2;
        list->buffers[0] = { 1, (std::uint32_t) (left.size() * sizeof (float)), left.data() };
        list->buffers[1] = { 1, (std::uint32_t) (right.size() * sizeof (float)), right.data() };
    }

    StereoBuffers (const StereoBuffers&) = delete; // the list points into this very object
    StereoBuffers& operator= (const StereoBuffers&) = delete;

    /** Renders in place, `frames` of them (all, by default). */
    VornikOSStatus render (Unit& unit, std::uint32_t frames = 0)
    {
        std::uint32_t flags = 0;
        VornikTimeStamp stamp {};
        // A frames value of 0 means the whole length, so a render of zero frames cannot be asked
        // for through this helper. The flags and the time stamp are zeroed afresh for each call.
        return unit.method<VornikRenderProc> (kVornikSelectRender) (
            unit.record, &flags, &stamp, 0, frames != 0 ? frames : (std::uint32_t) left.size(), list);
    }

    std::vector<float> left, right;
    // Raw storage for a list with two buffers: the list type plus one more VornikBuffer, so that
    // buffers[1] lies inside the object. The alignment is needed for the pointers held in the
    // buffers.
    alignas (8) unsigned char listBytes[sizeof (VornikBufferList) + sizeof (VornikBuffer)];
    VornikBufferList* list = reinterpret_cast<VornikBufferList*> (listBytes);
};

TEST (AudioUnitStandIn, rendersNonInterleavedFloatThroughTheProcessor)
{
    Unit unit;
    const double rate = 48000.0;
    // The rate is set before initialize and matches the one given to the comparison processor
    // below; a different rate would change the filter or envelope timing and with it the samples.
    ASSERT_EQ (unit.set (kVornikPropertySampleRate, kVornikScopeOutput, 0, rate), kVornikNoErr);
    ASSERT_EQ (unit.setParameter (inputId, 0.3f), kVornikNoErr);

    StereoBuffers audio (test::noise (512, 0.8f, 1), test::noise (512, 0.5f, 2));
    EXPECT_EQ (audio.render (unit), kVornikErrUninitialized);
    ASSERT_EQ (unit.initialize(), kVornikNoErr);
    // The buffers hold 512 frames, fewer than are asked for here, so the unit has to refuse on the
    // count alone, before it touches a sample.
    EXPECT_EQ (audio.render (unit, VornikAudioUnit::defaultMaximumFrames + 1), kVornikErrTooManyFramesToProcess);

    // The same block through a processor of our own.
    auto p = test::makeProcessor();
    test::param (*p, "input").setValueNotifyingHost (0.3f);
    // Same rate, same largest block and same input setting as the unit, so both processors start
    // from the same state. Input has a maximum of 1, so the host's 0.3 is the normalised 0.3 too.
    p->prepareToPlay (rate, (int) VornikAudioUnit::defaultMaximumFrames);
    juce::AudioBuffer<float> expected (2, 512);
    // Copied before the successful render, which works in place and overwrites its input.
    expected.copyFrom (0, 0, audio.left.data(), 512);
    expected.copyFrom (1, 0, audio.right.data(), 512);
    test::process (*p, expected);

    ASSERT_EQ (audio.render (unit), kVornikNoErr);
    for (int i = 0; i < 512; ++i)
    {
        // Exact equality is meant: the same processing on the same samples has to give the same
        // bits, so any conversion or extra gain on the way through the unit would show.
        ASSERT_EQ (audio.left[(size_t) i], expected.getSample (0, i)) << i;
        ASSERT_EQ (audio.right[(size_t) i], expected.getSample (1, i)) << i;
    }

    // Bypassed, the audio passes as it came.
    ASSERT_EQ (unit.set (kVornikPropertyBypassEffect, kVornikScopeGlobal, 0, std::uint32_t (1)), kVornikNoErr);
    const auto dryLeft = test::noise (512, 0.8f, 3), dryRight = test::noise (512, 0.5f, 4);
    // Copies into the existing vectors and does not assign new ones, because the buffer list still
    // points to their storage.
    std::copy (dryLeft.begin(), dryLeft.end(), audio.left.begin());
    std::copy (dryRight.begin(), dryRight.end(), audio.right.begin());
    ASSERT_EQ (audio.render (unit), kVornikNoErr);
    EXPECT_EQ (audio.left, dryLeft);
    EXPECT_EQ (audio.right, dryRight);
}

/** Renders a block of noise (or silence) through the unit in place and returns the left channel. */
std::vector<float> renderBlock (Unit& unit, unsigned seed, bool silence = false)
{
    // Both channels receive the same signal, and an amplitude of 0 turns the noise into silence.
    // The buffers are new for each call, while the unit carries its own state on from block to
    // block.
    const auto signal = test::noise (256, silence ? 0.0f : 1.0f, seed);
    StereoBuffers audio (signal, signal);
    EXPECT_EQ (audio.render (unit), kVornikNoErr);
    return audio.left;
}

VornikOSStatus valueFromString (Unit& unit, std::uint32_t id, const char* text, float& value)
{
    // The id travels inside the request and not as the element, and the answer comes back in the
    // same struct. The -1 put into outValue is what the caller sees if the unit writes no answer.
    VornikParameterValueFromString request { id, text, -1.0f };
    const auto status = unit.get (kVornikPropertyParameterValueFromString, kVornikScopeGlobal, 0, request);
    value = request.outValue;
    return status;
}

// A host's values and typed texts, bad ones among them: the parameter keeps its value or is
// clamped to an end, and once a good value follows, the unit sounds as one that never saw them.
TEST (AudioUnitStandIn, badValuesAndTextsFromTheHostLeaveNoTrace)
{
    struct Parameter
    {
        std::uint32_t id;
        float maximum;
        float start;
        float good;
    };
    // clang-format off
    const Parameter parameters[] {
        { inputId, 1.0f, 0.3f, 0.5f }, { ratioId, 4.0f, 2.0f, 4.0f }, { attackId, 1.0f, 0.6f, 0.2f },
        { releaseId, 1.0f, 0.7f, 0.1f }, { outputId, 1.0f, 0.6f, 0.4f },
    };
    // clang-format on
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (const auto& param : parameters)
    {
        SCOPED_TRACE (param.id);
        // The two instances go through the same steps, except that only the first is given the bad
        // values. Any difference in sound later on must then come from those.
        Unit withBad, without;
        for (auto* unit : { &withBad, &without })
        {
            ASSERT_EQ (unit->setParameter (param.id, param.start), kVornikNoErr);
            ASSERT_EQ (unit->initialize(), kVornikNoErr);
        }
        // Read back and not taken from the table, so that rounding on the way through the
        // parameter cannot upset the exact comparisons below.
        const auto start = withBad.parameter (param.id);

        for (const auto bad : { nan, inf, -inf })
        {
            // Infinities are refused like NaN and not clamped, unlike a finite value beyond the
            // range, which is accepted and limited to the end.
            EXPECT_EQ (withBad.setParameter (param.id, bad), kVornikParamErr);
            EXPECT_EQ (withBad.parameter (param.id), start);
        }
        for (const auto* text : { "nan", "inf", "-inf", "loud", "0x1p3", "12 apples", "" })
        {
            float value = -1.0f;
            // Text that cannot be read is no error: the unit answers with the current value. A
            // host that writes the answer back, as done here, therefore changes nothing.
            // Hexadecimal numbers and trailing words count as unreadable too.
            ASSERT_EQ (valueFromString (withBad, param.id, text, value), kVornikNoErr) << text;
            EXPECT_EQ (value, start) << "'" << text << "' answers the current value";
            EXPECT_EQ (withBad.setParameter (param.id, value), kVornikNoErr);
            EXPECT_EQ (withBad.parameter (param.id), start);
        }

        // A number beyond the range is clamped to its end; for the ratio, a number is no choice name.
        float value = -1.0f;
        ASSERT_EQ (valueFromString (withBad, param.id, "1e9", value), kVornikNoErr);
        EXPECT_EQ (value, param.id == ratioId ? start : param.maximum);

        // Both units have to render the same number of blocks with the same seeds. What a unit
        // keeps from one block to the next affects the following ones, so a block rendered by only
        // one of them would make the outputs differ by itself.
        renderBlock (withBad, 1, true);
        renderBlock (without, 1, true);
        ASSERT_EQ (withBad.setParameter (param.id, param.good), kVornikNoErr);
        ASSERT_EQ (without.setParameter (param.id, param.good), kVornikNoErr);
        // Ten blocks, compared sample for sample, so that a disturbance which shows only after a
        // while is caught as well as one in the first block.
        for (unsigned block = 2; block < 12; ++block)
            ASSERT_EQ (renderBlock (withBad, block), renderBlock (without, block)) << "block " << block;
    }
}

TEST (AudioUnitStandIn, textToValueAnswersTheParametersOwnReadingOrRefusesBadRequests)
{
    Unit unit;
    // The expected values are on the host's scale. "20:1" is the fourth choice, index 3, and "All"
    // is index 4. For Input, 20 lies in the middle of the range, with or without "dB". For Output,
    // -20 is the lower end and 99 is clamped to the upper one.
    struct Case
    {
        std::uint32_t id;
        const char* text;
        float expected;
    };
    // clang-format off
    const Case cases[] {
        { ratioId, "20:1", 3.0f }, { ratioId, "All", 4.0f }, { inputId, "20", 0.5f }, { inputId, "20 dB", 0.5f },
        { outputId, "-20", 0.0f }, { outputId, "99", 1.0f },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        float value = -1.0f;
        ASSERT_EQ (valueFromString (unit, c.id, c.text, value), kVornikNoErr) << c.text;
        EXPECT_NEAR (value, c.expected, 1.0e-6f) << c.text;
    }

    float value = 0.0f;
    EXPECT_EQ (valueFromString (unit, 12345, "1", value), kVornikErrInvalidParameter);
    EXPECT_EQ (valueFromString (unit, inputId, nullptr, value), kVornikParamErr);
    // The bytes FF and FE never occur in UTF-8, so this is refused as a bad request, unlike
    // well-formed text without a meaning, which is answered with the current value.
    EXPECT_EQ (valueFromString (unit, inputId, "\xff\xfe", value), kVornikParamErr);
    VornikParameterValueFromString request { inputId, "1", 0.0f };
    EXPECT_EQ (unit.get (kVornikPropertyParameterValueFromString, kVornikScopeInput, 0, request),
               kVornikErrInvalidScope);
    // Four bytes cannot hold the id, the text pointer and the answer. The size has to be checked
    // before the text pointer is read or the answer written.
    std::uint32_t tooSmall = 4;
    EXPECT_EQ (unit.method<VornikGetPropertyProc> (kVornikSelectGetProperty) (
                   unit.record, kVornikPropertyParameterValueFromString, kVornikScopeGlobal, 0, &request, &tooSmall),
               kVornikParamErr);
}

TEST (AudioUnitStandIn, classInfoRestoresIntoAFreshInstanceThroughThePluginState)
{
    Unit source;
    source.setParameter (inputId, 0.5f);
    source.setParameter (ratioId, 4.0f);
    source.setParameter (attackId, 0.8f);
    source.setParameter (releaseId, 0.1f);
    source.setParameter (outputId, 0.25f);
    // Taken while all five parameters hold chosen values, so the comparison with the fresh
    // instance covers every one of them.
    const auto info = source.classInfo();
    ASSERT_NE (info, nullptr);

    using T = VornikPlistValue::Type;
    // clang-format off
    const std::pair<const char*, T> keys[] { { "version", T::integer }, { "type", T::integer }, { "subtype", T::integer },
                                             { "manufacturer", T::integer }, { "data", T::data }, { "name", T::string },
                                             { "jucePluginState", T::data } };
    for (const auto& [key, type] : keys)
    {
        const auto* v = info->find (key);
        ASSERT_NE (v, nullptr) << key;
        EXPECT_EQ (v->getType(), type) << key;
    }
    // clang-format on
    EXPECT_EQ (info->find ("version")->getInteger(), 0);
    EXPECT_EQ (info->find ("type")->getInteger(), (std::int64_t) fourCharCode ("aufx"));
    EXPECT_EQ (info->find ("subtype")->getInteger(), (std::int64_t) fourCharCode ("Vfet"));
    EXPECT_EQ (info->find ("manufacturer")->getInteger(), (std::int64_t) fourCharCode ("Vrnk"));
    EXPECT_EQ (info->find ("name")->getString(), "Untitled");

    // Made through the other factory, so the test also shows that state saved by one can be
    // restored by the other.
    Unit fresh ("JuceAUFactory");
    ASSERT_EQ (fresh.restore (*info), kVornikNoErr);
    EXPECT_EQ (fresh.allParameters(), source.allParameters());
    // Saving the restored instance has to give an equal dictionary again, name and state data
    // included, so nothing is lost or added on the way.
    EXPECT_EQ (*fresh.classInfo(), *info);
}

TEST (AudioUnitStandIn, foreignOrMalformedClassInfoIsRefusedAndChangesNothing)
{
    Unit source;
    source.setParameter (inputId, 0.75f);
    // A copy of the dictionary itself, since the owning pointer releases the original at the end
    // of this statement.
    const auto good = *source.classInfo();

    struct Case
    {
        const char* name;
        // Changes one thing in a copy of the valid dictionary, so each refusal can be put down to
        // that one change.
        std::function<void (VornikPlistValue&)> damage;
    };
    const Case cases[] {
        { "not a dictionary", [] (VornikPlistValue& v) { v = VornikPlistValue::makeString ("hello"); } },
        { "has a part key", [] (VornikPlistValue& v) { v.set ("part", VornikPlistValue::makeInteger (1)); } },
        { "version 2", [] (VornikPlistValue& v) { v.set ("version", VornikPlistValue::makeInteger (2)); } },
        { "no version", [] (VornikPlistValue& v) { v.erase ("version"); } },
        { "other subtype",
          [] (VornikPlistValue& v) { v.set ("subtype", VornikPlistValue::makeInteger (fourCharCode ("Othr"))); } },
        { "other manufacturer",
          [] (VornikPlistValue& v) { v.set ("manufacturer", VornikPlistValue::makeInteger (fourCharCode ("Acme"))); } },
        { "subtype as a string",
          [] (VornikPlistValue& v) { v.set ("subtype", VornikPlistValue::makeString ("Vfet")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Unit target;
        // The target gets a value of its own, while the valid state carries Input at 0.75. A
        // restore that applied anything before refusing would change one of the compared
        // parameters.
        target.setParameter (outputId, 0.9f);
        const auto before = target.allParameters();
        auto damaged = good;
        c.damage (damaged);
        EXPECT_EQ (target.restore (damaged), kVornikErrInvalidPropertyValue);
        EXPECT_EQ (target.allParameters(), before);
        VornikPreset preset {};
        target.get (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset);
        EXPECT_STREQ (preset.presetName, "Untitled");
    }

    // Version 1 reads as 0; a missing name becomes "Untitled"; a damaged state blob changes no value.
    Unit target;
    auto v1 = good;
    v1.set ("version", VornikPlistValue::makeInteger (1));
    v1.set ("name", VornikPlistValue::makeString ("Mine"));
    EXPECT_EQ (target.restore (v1), kVornikNoErr);
    EXPECT_NEAR (target.parameter (inputId), 0.75f, 1.0e-6f);
    VornikPreset preset {};
    target.get (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset);
    EXPECT_STREQ (preset.presetName, "Mine");

    auto noName = good;
    noName.erase ("name");
    noName.set ("jucePluginState", VornikPlistValue::makeData ({ 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0x7f, '<' }));
    // The restore before this left Input at 0.75, the value in the valid state. Moving it to 0.1
    // makes sure that an unchanged value can be told from a restored one.
    target.setParameter (inputId, 0.1f);
    // The dictionary as a whole is valid, so the call succeeds although the state data in it
    // cannot be applied; the parameters simply stay as they are.
    EXPECT_EQ (target.restore (noName), kVornikNoErr);
    EXPECT_NEAR (target.parameter (inputId), 0.1f, 1.0e-6f);
    target.get (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset);
    EXPECT_STREQ (preset.presetName, "Untitled");
}

//==============================================================================
juce::String runPython (const juce::StringArray& args)
{
    juce::ChildProcess python;
    juce::StringArray command { "python3", VORNIK_PLIST_CHECK_SCRIPT };
    command.addArray (args);
    if (! python.start (command))
        return "could not start python3";
    // Reading comes before waiting: a child that fills the pipe would otherwise block on its
    // output while this side waits for it to end. The exit code is asked for only after the wait.
    auto out = python.readAllProcessOutput();
    python.waitForProcessToFinish (30000);
    // On failure the exit code goes in front of the output, so callers can recognise it by its
    // first word and still print what Python said.
    return python.getExitCode() == 0 ? out : "exit " + juce::String (python.getExitCode()) + ": " + out;
}

TEST (AudioUnitStandIn, aupresetFilesAgreeWithPythonsPlistlib)
{
    const auto dir = juce::File::createTempFile ("vornik-aupreset");
    // createTempFile only picks an unused name, so the directory has to be made before files can
    // go into it.
    dir.createDirectory();

    Unit source;
    source.setParameter (ratioId, 2.0f);
    const auto xml = source.classInfo()->toXml();
    const auto ours = dir.getChildFile ("ours.aupreset");
    ours.replaceWithText (xml);

    const auto listing = runPython ({ "read", ours.getFullPathName() });
    // Each line pairs a key with the type Python read for it, which shows that the values were
    // written as the right plist elements and not just as readable text.
    for (const auto* line : { "data bytes", "jucePluginState bytes", "manufacturer int", "name str", "subtype int",
                              "type int", "version int", "name-value Untitled" })
        EXPECT_TRUE (listing.contains (line)) << line << " not in:\n" << listing;
    EXPECT_TRUE (listing.contains ("subtype-value " + juce::String ((juce::int64) fourCharCode ("Vfet")))) << listing;

    // A file plistlib wrote, carrying our state blob, restores through our reader.
    juce::MemoryBlock state;
    {
        // The inner scope ends the processor and then JUCE's initialiser as soon as the state has
        // been copied out; only the memory block is needed afterwards.
        juce::ScopedJuceInitialiser_GUI init;
        VornikAudioProcessor p;
        test::setParam (p, "release", 777.0f);
        p.getStateInformation (state);
    }
    const auto theirs = dir.getChildFile ("theirs.aupreset");
    // The state is passed as hexadecimal text, since binary data cannot go through a command line.
    // A group size of 0 leaves out the spaces, so it stays one argument.
    const auto written = runPython (
        { "write", theirs.getFullPathName(), juce::String::toHexString (state.getData(), (int) state.getSize(), 0),
          juce::String ((juce::int64) fourCharCode ("Vfet")), juce::String ((juce::int64) fourCharCode ("Vrnk")) });
    ASSERT_FALSE (written.startsWith ("exit")) << written;
    const auto text = theirs.loadFileAsString().toStdString();
    std::string error;
    const auto parsed = VornikPlistValue::fromXml (text.data(), text.size(), &error);
    ASSERT_TRUE (parsed.has_value()) << error;

    Unit target;
    ASSERT_EQ (target.restore (*parsed), kVornikNoErr);
    juce::ScopedJuceInitialiser_GUI init;
    VornikAudioProcessor check;
    test::setParam (check, "release", 777.0f);
    // 777 is in the parameter's own units, while the unit answers on the host's scale. A second
    // processor does the conversion, and as Release has a maximum of 1, its normalised value is
    // directly comparable.
    EXPECT_NEAR (target.parameter (releaseId), test::param (check, "release").getValue(), 1.0e-6f);
    VornikPreset preset {};
    target.get (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0, preset);
    EXPECT_STREQ (preset.presetName, "Written by plistlib");
    dir.deleteRecursively();
}

TEST (PlistReader, refusesMalformedDocumentsWithAReason)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    // Each text is refused for a reason of its own. The long integer has more than the 19 digits a
    // signed 64-bit number can hold, &nbsp; is not among the five entities XML defines by itself,
    // and the byte FF is never part of UTF-8. Elements that are valid plist but not supported,
    // such as date, have to fail as well and not be skipped.
    const std::pair<const char*, std::string> cases[] {
        { "empty", "" },
        { "not xml", "hello" },
        { "no plist element", "<dict></dict>" },
        { "unclosed dict", header + "<dict><key>a</key><integer>1</integer>" },
        { "key without value", header + "<dict><key>a</key></dict></plist>" },
        { "value without key", header + "<dict><integer>1</integer></dict></plist>" },
        { "bad integer", header + "<integer>12x</integer></plist>" },
        { "integer overflow", header + "<integer>99999999999999999999999</integer></plist>" },
        { "bad base64", header + "<data>@@@@</data></plist>" },
        { "unknown element", header + "<date>2020-01-01T00:00:00Z</date></plist>" },
        { "unknown entity", header + "<string>&nbsp;</string></plist>" },
        { "invalid utf-8", header + "<string>\xff</string></plist>" },
        { "doctype with entities", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>" },
        { "too deep", header + deep },
        { "junk after", header + "<true/></plist>junk" },
        { "close tag of another element", header + "<dict></array></plist>" },
        { "text between entries", header + "<dict>x<key>a</key><true/></dict></plist>" },
        { "processing instruction", header + "<?x y?><true/></plist>" },
        { "cdata", header + "<string><![CDATA[a]]></string></plist>" },
    };
    for (const auto& [name, text] : cases)
    {
        // A new string for each case, so a reason left by the case before cannot pass for this
        // one.
        std::string error;
        EXPECT_FALSE (VornikPlistValue::fromXml (text.data(), text.size(), &error).has_value()) << name;
        EXPECT_FALSE (error.empty()) << name;
    }
}

// What Apple's and Python's writers put in a file besides the values: a DOCTYPE, comments, white
// space, and character references in text.
TEST (PlistReader, readsCommentsDoctypeAndReferencesAsAppleWritesThem)
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<!-- saved by hand -->\n<plist version=\"1.0\">\n<dict>\n"
        "\t<!-- the name -->\n\t<key>name</key>\n\t<string>R&amp;B &lt;loud&gt; &#x263A;&#65;</string>\n"
        "\t<key>n</key> <integer> 42 </integer>\n</dict>\n</plist>\n<!-- end -->\n";
    std::string error;
    const auto parsed = VornikPlistValue::fromXml (text.data(), text.size(), &error);
    ASSERT_TRUE (parsed.has_value()) << error;
    ASSERT_NE (parsed->find ("name"), nullptr);
    // The literal is split because a hexadecimal escape takes in all hex digits that follow it:
    // joined up, the A would become part of the escape. The three bytes are the UTF-8 form of
    // character 263A, and the A comes from the decimal reference 65.
    EXPECT_EQ (parsed->find ("name")->getString(), "R&B <loud> \xe2\x98\xba"
                                                   "A");
    ASSERT_NE (parsed->find ("n"), nullptr);
    // The spaces around the number are ignored here, whereas a letter after the digits makes an
    // integer invalid.
    EXPECT_EQ (parsed->find ("n")->getInteger(), 42);
}

TEST (PlistReader, roundTripsEveryKindOfValue)
{
    auto dict = VornikPlistValue::makeDictionary();
    // Too large for 32 bits and negative, so a narrower type or a lost sign on either side would
    // show.
    dict.set ("integer", VornikPlistValue::makeInteger (-1234567890123));
    // 0.1 has no exact binary form. The writer has to print enough digits for the reader to arrive
    // at the very same double, since the comparison at the end is for equality.
    dict.set ("real", VornikPlistValue::makeReal (0.1));
    dict.set ("true", VornikPlistValue::makeBoolean (true));
    // Contains the characters that have to be escaped in XML text, and a two-byte UTF-8 character
    // that has to pass through unchanged.
    dict.set ("string", VornikPlistValue::makeString ("a < b & c > \"d\" \xc3\xa9"));
    // Seven bytes are two groups of three and one left over, so the base64 text ends in padding;
    // the values near 255 would show a mix-up of signed and unsigned bytes.
    dict.set ("data", VornikPlistValue::makeData ({ 0, 1, 2, 253, 254, 255, 7 }));
    // Empty data, the empty string and the empty dictionary below have to come back as empty
    // values of their kind and not go missing.
    dict.set ("empty data", VornikPlistValue::makeData ({}));
    dict.set ("array",
              VornikPlistValue::makeArray ({ VornikPlistValue::makeInteger (1), VornikPlistValue::makeString ("") }));
    dict.set ("nested", VornikPlistValue::makeDictionary());
    const auto xml = dict.toXml();
    std::string error;
    const auto back = VornikPlistValue::fromXml (xml.data(), xml.size(), &error);
    ASSERT_TRUE (back.has_value()) << error << "\n" << xml;
    EXPECT_EQ (*back, dict) << xml;
}
} // namespace
