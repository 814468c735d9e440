/*
 * Implements the audio unit object that answers a host's property, parameter and render calls by
 * driving a JUCE processor. The constructor creates the processor and caches its parameters, their
 * texts and the supported channel counts, so that later queries can hand out pointers into storage
 * the unit owns. The host first sets sample rate, stream formats and maximum block size;
 * initialize passes them to the processor, and render refuses to run before that. While
 * initialized, those settings cannot be changed to new values until uninitialize. getProperty and
 * setProperty both start with getPropertyInfo, which holds the shared scope and element checks.
 */
#include "VornikAudioUnit.h"

#include "ClassInfo.h"
#include "Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Bounds the constructor's search in both directions, which makes 16 x 16 = 256 layouts to ask
// about.
constexpr int maximumChannelsProbed = 16;
constexpr std::size_t parameterNameLength = 1024;

// Kept in static storage because getProperty gives hosts the address of the array, which in turn
// points at this preset.
const VornikPreset factoryPreset { 0, "Untitled" };
const VornikPresetArray factoryPresets { 1, &factoryPreset };

// The view factory's class name carries a suffix made once per load, as JUCE's wrapper does, so
// two builds of the plug-in loaded into one host never clash.
const std::string& viewClassName()
{
    // A function-local static is built on first use and never changes afterwards, so the c_str()
    // pointer given to the host stays valid while the module is loaded.
    static const std::string name =
        "JUCE_AUCocoaViewClass_"
        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString();
    return name;
}

// Copies the raw bytes of `value`; when T is a pointer, the host receives the pointer and not what
// it points to. A buffer larger than needed is accepted and the size is corrected: a host offering
// 8 bytes for a uint32_t is told that 4 were written. On failure neither the buffer nor the size
// is touched.
template <typename T> VornikOSStatus copyOut (const T& value, void* outData, std::uint32_t* ioDataSize)
{
    if (outData == nullptr || ioDataSize == nullptr || *ioDataSize < sizeof (T))
        return kVornikParamErr;
    std::memcpy (outData, &value, sizeof (T));
    *ioDataSize = sizeof (T);
    return kVornikNoErr;
}

// Accepts input that is longer than T and ignores the rest. `value` keeps its initial content when
// this returns false. The memcpy means the host's pointer needs no particular alignment.
template <typename T> bool readIn (const void* inData, std::uint32_t inDataSize, T& value)
{
    if (inData == nullptr || inDataSize < sizeof (T))
        return false;
    std::memcpy (&value, inData, sizeof (T));
    return true;
}
} // namespace

//==============================================================================
VornikAudioUnit::VornikAudioUnit (const VornikComponentDescription& desc)
    : description (desc)
{
    // JUCE processors pick up their wrapper type during construction, so it must be set before
    // createPluginFilter and put back afterwards, or processors created later would be labelled as
    // Audio Units too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AudioUnit);
    // The cast is unchecked and relies on createPluginFilter returning a VornikAudioProcessor.
    processor.reset (static_cast<VornikAudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    for (const auto& p : ClassInfo::hostParameters (*processor))
    {
        Parameter parameter { p.number,
                              p.parameter,
                              p.maximum,
                              p.discrete,
                              p.parameter->getName ((int) parameterNameLength).toStdString(),
                              {},
                              {},
                              {} };
        // Only discrete parameters get a list of texts; for the others the list stays empty and
        // getPropertyInfo refuses the value-strings property.
        if (p.discrete)
            for (const auto& text : p.parameter->getAllValueStrings())
                parameter.valueTexts.push_back (text.toStdString());
        parameters.push_back (std::move (parameter));
    }
    // The texts no longer move: point at them.
    for (auto& p : parameters)
    {
        // Filled in the same order as `parameters`, since this vector is what the host receives as
        // the parameter list.
        parameterNumbers.push_back (p.number);
        for (const auto& text : p.valueTexts)
            p.valueTextPointers.push_back (text.c_str());
        // Taken only once the pointer list is complete, since a push_back could reallocate it. The
        // texts themselves had to settle first as well: a short std::string usually keeps its
        // characters inside the object, so moving it changes what c_str() returns. Adding to
        // `parameters` after this loop would break both.
        p.valueStrings = { (std::uint32_t) p.valueTextPointers.size(), p.valueTextPointers.data() };
    }

    // Every pair of channel counts the processor accepts, probed as the wrapper does.
    for (int in = 1; in <= maximumChannelsProbed; ++in)
        for (int out = 1; out <= maximumChannelsProbed; ++out)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
            // This only asks the processor and does not change its current layout. If it takes
            // mono in and stereo out, for example, the pair { 1, 2 } is added.
            if (processor->checkBusesLayoutSupported (layout))
                channelConfigurations.push_back ({ (std::int16_t) in, (std::int16_t) out });
        }
}

VornikAudioUnit::~VornikAudioUnit()
{
    // Covers a host that closes the unit without uninitializing it, so that each prepareToPlay is
    // still matched by a releaseResources before the processor is destroyed.
    if (initialized)
        processor->releaseResources();
}

// Returns a pointer into `parameters`, which the methods here leave alone after construction, so
// it stays usable for the life of the unit. An unknown number gives null.
const VornikAudioUnit::Parameter* VornikAudioUnit::findParameter (std::uint32_t number) const noexcept
{
    for (const auto& p : parameters)
        if (p.number == number)
            return &p;
    return nullptr;
}

void VornikAudioUnit::notifyListeners (std::uint32_t property, std::uint32_t scope, std::uint32_t element)
{
    // Callbacks run on the calling thread, in the order they were registered, before the property
    // call returns. An entry registered twice is called twice.
    for (const auto& l : listeners)
        if (l.property == property)
            l.proc (l.userData, this, property, scope, element);
}

//==============================================================================
VornikOSStatus VornikAudioUnit::initialize()
{
    // Repeating the call succeeds without preparing the processor a second time.
    if (initialized)
        return kVornikNoErr;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet ((int) inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet ((int) outputChannels));
    // A refused layout leaves the unit uninitialized, so the host can still set other stream
    // formats and try again.
    if (! processor->setBusesLayout (layout))
        return kVornikErrFormatNotSupported;

    // prepareToPlay does not store these values itself, so they are set first; a processor that
    // asks for its sample rate or block size while preparing then sees the new ones.
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maximumFrames);
    processor->prepareToPlay (sampleRate, (int) maximumFrames);
    // Set last, because this flag is what lets render through and what freezes the rate, formats
    // and block size.
    initialized = true;
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::uninitialize()
{
    if (initialized)
        processor->releaseResources();
    // With the flag cleared, setProperty accepts a new rate, format or block size again, and the
    // next initialize prepares the processor with them. Calling this on a unit that is not
    // initialized succeeds and changes nothing.
    initialized = false;
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::reset (std::uint32_t, std::uint32_t)
{
    // Scope and element are ignored: the whole processor is reset, whether or not the unit is
    // initialized.
    processor->reset();
    return kVornikNoErr;
}

//==============================================================================
VornikOSStatus VornikAudioUnit::getPropertyInfo (std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                                                 std::uint32_t* outDataSize, std::uint8_t* outWritable)
{
    // The one place where a property's scope, element, size and writability are decided.
    // getProperty and setProperty call it first and depend on its checks, so a new property has to
    // be added here before either of them can reach it.
    std::uint32_t size = 0;
    bool writable = false;
    const auto global = scope == kVornikScopeGlobal;
    const auto io = scope == kVornikScopeInput || scope == kVornikScopeOutput;

    switch (property)
    {
        case kVornikPropertyClassInfo:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (VornikPlistValue*);
            writable = true;
            break;
        case kVornikPropertySampleRate:
            size = sizeof (double);
            writable = true;
            break;
        case kVornikPropertyParameterList:
            // Scopes other than global succeed with an empty list instead of an error. In the
            // global scope three parameters would give 3 x 4 = 12 bytes.
            size = global ? (std::uint32_t) (parameterNumbers.size() * sizeof (std::uint32_t)) : 0;
            break;
        case kVornikPropertyParameterInfo:
            if (! global)
                return kVornikErrInvalidScope;
            // For this property the element is a parameter number, not a bus index.
            if (findParameter (element) == nullptr)
                return kVornikErrInvalidParameter;
            size = sizeof (VornikParameterInfo);
            break;
        case kVornikPropertyStreamFormat:
            if (! io)
                return kVornikErrInvalidScope;
            // There is one bus on each side, so 0 is the only valid element.
            if (element != 0)
                return kVornikErrInvalidElement;
            size = sizeof (VornikStreamDescription);
            writable = true;
            break;
        case kVornikPropertyElementCount: size = sizeof (std::uint32_t); break;
        case kVornikPropertyLatency:
        case kVornikPropertyTailTime:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (double);
            break;
        case kVornikPropertySupportedNumChannels:
            if (! global)
                return kVornikErrInvalidScope;
            size = (std::uint32_t) (channelConfigurations.size() * sizeof (VornikChannelInfo));
            break;
        case kVornikPropertyMaximumFramesPerSlice:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (std::uint32_t);
            writable = true;
            break;
        case kVornikPropertyParameterValueStrings:
        {
            if (! global)
                return kVornikErrInvalidScope;
            const auto* p = findParameter (element);
            if (p == nullptr)
                return kVornikErrInvalidParameter;
            if (! p->discrete)
                return kVornikErrInvalidProperty;
            size = sizeof (const VornikStringArray*);
            break;
        }
        case kVornikPropertyBypassEffect:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (std::uint32_t);
            writable = true;
            break;
        case kVornikPropertyFactoryPresets:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (const VornikPresetArray*);
            break;
        case kVornikPropertyCocoaUI:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (VornikViewFactoryInfo);
            break;
        case kVornikPropertyPresentPreset:
            if (! global)
                return kVornikErrInvalidScope;
            size = sizeof (VornikPreset);
            writable = true;
            break;
        case kVornikPropertyParameterValueFromString:
            if (! global)
                return kVornikErrInvalidScope;
            // Left read-only although the host supplies text with it: the request travels in the
            // buffer given to getProperty, which writes the answer back into the same record.
            size = sizeof (VornikParameterValueFromString);
            break;
        default: return kVornikErrInvalidProperty;
    }

    // Both results are optional and are written only on success; getProperty itself passes null
    // for the writable flag.
    if (outDataSize != nullptr)
        *outDataSize = size;
    if (outWritable != nullptr)
        *outWritable = writable ? 1 : 0;
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::getProperty (std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                                             void* outData, std::uint32_t* ioDataSize)
{
    std::uint32_t size = 0;
    // After this check the cases below may rely on a valid scope and, where the element names a
    // parameter, on findParameter not returning null. `size` also gives the byte count for the
    // variable-length lists.
    if (const auto status = getPropertyInfo (property, scope, element, &size, nullptr); status != kVornikNoErr)
        return status;

    switch (property)
    {
        case kVornikPropertyClassInfo:
        {
            // Checked before the allocation: if copying out failed afterwards, no one would own
            // the new value.
            if (outData == nullptr || ioDataSize == nullptr || *ioDataSize < sizeof (VornikPlistValue*))
                return kVornikParamErr;
            auto* info = new VornikPlistValue (saveClassInfo()); // released by the caller (VornikPlistRelease)
            std::memcpy (outData, &info, sizeof (info));
            *ioDataSize = sizeof (info);
            return kVornikNoErr;
        }
        case kVornikPropertySampleRate: return copyOut (sampleRate, outData, ioDataSize);
        case kVornikPropertyParameterList:
            if (outData == nullptr || ioDataSize == nullptr || *ioDataSize < size)
                return kVornikParamErr;
            if (size > 0)
                std::memcpy (outData, parameterNumbers.data(), size);
            *ioDataSize = size;
            return kVornikNoErr;
        case kVornikPropertyParameterInfo:
        {
            const auto& p = *findParameter (element);
            VornikParameterInfo info {};
            const auto truncated = juce::String (p.name).substring (0, 51).toStdString();
            // The record starts zeroed and at most 51 bytes are copied, so the 52nd stays NUL
            // however long the name is. The full name goes out through cfNameString, which points
            // into the unit's own storage.
            std::strncpy (info.name, truncated.c_str(), sizeof (info.name) - 1);
            info.cfNameString = p.name.c_str();
            info.unit = p.discrete ? kVornikUnitIndexed : kVornikUnitGeneric;
            info.minValue = 0.0f;
            info.maxValue = p.maximum;
            // Host values are the normalised value times the maximum, and the default must use the
            // same scale: a default of 0.5 with a maximum of 4 is reported as 2.
            info.defaultValue = p.parameter->getDefaultValue() * p.maximum;
            info.flags = kVornikParameterFlagIsReadable | kVornikParameterFlagIsWritable
                         | kVornikParameterFlagIsHighResolution | kVornikParameterFlagValuesHaveStrings
                         | kVornikParameterFlagHasCFNameString | (p.discrete ? 0u : kVornikParameterFlagCanRamp);
            return copyOut (info, outData, ioDataSize);
        }
        case kVornikPropertyStreamFormat:
        {
            // The byte counts stay at 4 for stereo as well, because in a non-interleaved stream
            // each buffer carries a single channel.
            VornikStreamDescription format { sampleRate,
                                             kVornikFormatLinearPCM,
                                             kVornikFormatFlagsFloatNonInterleaved,
                                             4,
                                             1,
                                             4,
                                             scope == kVornikScopeInput ? inputChannels : outputChannels,
                                             32,
                                             0 };
            return copyOut (format, outData, ioDataSize);
        }
        case kVornikPropertyElementCount: return copyOut (std::uint32_t (1), outData, ioDataSize);
        case kVornikPropertyLatency:
            // Converts samples to seconds: 480 samples at 48000 Hz give 0.01. setProperty accepts
            // only rates above zero.
            return copyOut ((double) processor->getLatencySamples() / sampleRate, outData, ioDataSize);
        case kVornikPropertyTailTime: return copyOut (processor->getTailLengthSeconds(), outData, ioDataSize);
        case kVornikPropertySupportedNumChannels:
            if (outData == nullptr || ioDataSize == nullptr || *ioDataSize < size)
                return kVornikParamErr;
            std::memcpy (outData, channelConfigurations.data(), size);
            *ioDataSize = size;
            return kVornikNoErr;
        case kVornikPropertyMaximumFramesPerSlice: return copyOut (maximumFrames, outData, ioDataSize);
        case kVornikPropertyParameterValueStrings:
            return copyOut (&findParameter (element)->valueStrings, outData, ioDataSize);
        case kVornikPropertyBypassEffect: return copyOut (bypassed, outData, ioDataSize);
        case kVornikPropertyFactoryPresets: return copyOut (&factoryPresets, outData, ioDataSize);
        case kVornikPropertyCocoaUI:
        {
            if (! processor->hasEditor())
                return kVornikErrInvalidProperty;
            const VornikViewFactoryInfo view { "", viewClassName().c_str() };
            return copyOut (view, outData, ioDataSize);
        }
        case kVornikPropertyPresentPreset:
        {
            // The name points into `presetName`, so the host may use it only until the preset name
            // next changes or the unit is closed.
            const VornikPreset preset { processor->getCurrentProgram(), presetName.c_str() };
            return copyOut (preset, outData, ioDataSize);
        }
        case kVornikPropertyParameterValueFromString:
        {
            // The buffer is both input and output here, so its size has to be checked before the
            // request is read and not just when the answer is copied out.
            if (outData == nullptr || ioDataSize == nullptr || *ioDataSize < sizeof (VornikParameterValueFromString))
                return kVornikParamErr;
            VornikParameterValueFromString request {};
            std::memcpy (&request, outData, sizeof (request));
            // The parameter comes from the record, not from `element`, which this property
            // ignores. The reading is normalised and then scaled, so text read as 0.3 with a
            // maximum of 10 answers 3.
            const auto* p = findParameter (request.inParamID);
            if (p == nullptr)
                return kVornikErrInvalidParameter;
            if (request.inString == nullptr || ! Utf8::isValid (request.inString, std::strlen (request.inString)))
                return kVornikParamErr;
            // The parameter's own reading: text that is no value answers the current one.
            request.outValue = p->parameter->getValueForText (juce::String::fromUTF8 (request.inString)) * p->maximum;
            return copyOut (request, outData, ioDataSize);
        }
        default: return kVornikErrInvalidProperty;
    }
}

VornikOSStatus VornikAudioUnit::setProperty (std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                                             const void* inData, std::uint32_t inDataSize)
{
    std::uint32_t size = 0;
    std::uint8_t writable = 0;
    if (const auto status = getPropertyInfo (property, scope, element, &size, &writable); status != kVornikNoErr)
        return status;
    if (writable == 0)
        return kVornikErrPropertyNotWritable;

    switch (property)
    {
        case kVornikPropertyClassInfo:
        {
            // The data is a pointer to the value, so the pointer itself is what gets read. The
            // value still belongs to the host and is not freed here.
            const VornikPlistValue* info = nullptr;
            if (! readIn (inData, inDataSize, info) || info == nullptr)
                return kVornikErrInvalidPropertyValue;
            const auto status = restoreClassInfo (*info);
            if (status == kVornikNoErr)
                notifyListeners (kVornikPropertyPresentPreset, kVornikScopeGlobal, 0);
            return status;
        }
        case kVornikPropertySampleRate:
        {
            double rate = 0.0;
            // The finite test is needed beside the comparison because NaN <= 0.0 is false, so NaN
            // would otherwise be stored as the rate.
            if (! readIn (inData, inDataSize, rate) || ! std::isfinite (rate) || rate <= 0.0)
                return kVornikErrInvalidPropertyValue;
            // The processor was prepared for the current rate, so a different one must wait for
            // uninitialize. Setting the same rate again is accepted, and listeners are still told.
            if (initialized && rate != sampleRate)
                return kVornikErrInitialized;
            sampleRate = rate;
            notifyListeners (property, scope, element);
            return kVornikNoErr;
        }
        case kVornikPropertyStreamFormat:
        {
            VornikStreamDescription format {};
            if (! readIn (inData, inDataSize, format))
                return kVornikErrInvalidPropertyValue;
            // The mask test requires all three format bits but tolerates extra ones: flags of 41
            // or 41 + 64 pass, while 9, which lacks the non-interleaved bit, fails. The limit of
            // two channels matches the two-slot pointer array in render.
            if (format.formatID != kVornikFormatLinearPCM
                || (format.formatFlags & kVornikFormatFlagsFloatNonInterleaved) != kVornikFormatFlagsFloatNonInterleaved
                || format.bitsPerChannel != 32 || format.channelsPerFrame < 1 || format.channelsPerFrame > 2
                || ! std::isfinite (format.sampleRate) || format.sampleRate <= 0.0)
                return kVornikErrFormatNotSupported;
            auto& channels = scope == kVornikScopeInput ? inputChannels : outputChannels;
            if (initialized && (channels != format.channelsPerFrame || sampleRate != format.sampleRate))
                return kVornikErrInitialized;
            channels = format.channelsPerFrame;
            // Input and output share one rate, so setting the format on one side also changes the
            // rate reported for the other.
            sampleRate = format.sampleRate;
            notifyListeners (property, scope, element);
            return kVornikNoErr;
        }
        case kVornikPropertyMaximumFramesPerSlice:
        {
            std::uint32_t frames = 0;
            // Zero would make every non-empty render fail. The upper bound of 1,048,576 frames
            // also keeps the later conversions to int in range.
            if (! readIn (inData, inDataSize, frames) || frames == 0 || frames > (1u << 20))
                return kVornikErrInvalidPropertyValue;
            if (initialized && frames != maximumFrames)
                return kVornikErrInitialized;
            maximumFrames = frames;
            return kVornikNoErr;
        }
        case kVornikPropertyBypassEffect:
        {
            std::uint32_t value = 0;
            if (! readIn (inData, inDataSize, value))
                return kVornikErrInvalidPropertyValue;
            // Stored as 0 or 1, so a host that sets 5 reads back 1. It can change while
            // initialized, and render picks it up on its next call.
            bypassed = value != 0 ? 1 : 0;
            return kVornikNoErr;
        }
        case kVornikPropertyPresentPreset:
        {
            VornikPreset preset {};
            if (! readIn (inData, inDataSize, preset))
                return kVornikErrInvalidPropertyValue;
            // Negative numbers pass this test on purpose, since they mark user presets. With one
            // program, 0 selects it, 1 is refused and -1 only updates the name.
            if (preset.presetNumber >= processor->getNumPrograms())
                return kVornikErrInvalidProperty;
            if (preset.presetNumber >= 0)
            {
                processor->setCurrentProgram (preset.presetNumber);
                presetName = processor->getProgramName (preset.presetNumber).toStdString();
            }
            else if (preset.presetName != nullptr)
            {
                presetName = preset.presetName; // a user preset: only its name is ours to keep
            }
            notifyListeners (property, scope, element);
            return kVornikNoErr;
        }
        default: return kVornikErrPropertyNotWritable;
    }
}

//==============================================================================
VornikOSStatus VornikAudioUnit::getParameter (std::uint32_t number, std::uint32_t scope, std::uint32_t, float* outValue)
{
    if (scope != kVornikScopeGlobal)
        return kVornikErrInvalidScope;
    const auto* p = findParameter (number);
    if (p == nullptr)
        return kVornikErrInvalidParameter;
    if (outValue == nullptr)
        return kVornikParamErr;
    *outValue = p->parameter->getValue() * p->maximum;
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::setParameter (std::uint32_t number, std::uint32_t scope, std::uint32_t, float value)
{
    if (scope != kVornikScopeGlobal)
        return kVornikErrInvalidScope;
    const auto* p = findParameter (number);
    if (p == nullptr)
        return kVornikErrInvalidParameter;
    // A host value is outside input: NaN would reach the parameter unclamped.
    if (! std::isfinite (value))
        return kVornikParamErr;

    // Turns a host value into the 0 to 1 range: with a maximum of 4, 3 becomes 0.75 and 6 is
    // clamped to 1.
    const auto normalised = juce::jlimit (0.0f, 1.0f, value / p->maximum);
    // Skipping an unchanged value means that a host echoing back what it was just told does not
    // set off another round of change notifications.
    if (! juce::approximatelyEqual (normalised, p->parameter->getValue()))
        p->parameter->setValueNotifyingHost (normalised);
    return kVornikNoErr;
}

//==============================================================================
ComponentCodes VornikAudioUnit::codes() const noexcept
{
    return { description.componentType, description.componentSubType, description.componentManufacturer };
}

VornikPlistValue VornikAudioUnit::saveClassInfo()
{
    return ClassInfo::save (*processor, codes(), presetName);
}

VornikOSStatus VornikAudioUnit::restoreClassInfo (const VornikPlistValue& received)
{
    return ClassInfo::restore (*processor, codes(), received, presetName) ? kVornikNoErr
                                                                          : kVornikErrInvalidPropertyValue;
}

//==============================================================================
VornikOSStatus VornikAudioUnit::addPropertyListener (std::uint32_t property, VornikPropertyListenerProc proc,
                                                     void* userData)
{
    if (proc == nullptr)
        return kVornikParamErr;
    // Duplicates are kept as separate entries, and one matching removal takes out all of them.
    listeners.push_back ({ property, proc, userData });
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::removePropertyListener (std::uint32_t property, VornikPropertyListenerProc proc,
                                                        void* userData, bool matchUserData)
{
    listeners.erase (std::remove_if (listeners.begin(), listeners.end(),
                                     [&] (const Listener& l) {
                                         // User data counts only when `matchUserData` is set,
                                         // which lets the two removal selectors share this method.
                                         // Finding no match is still a success.
                                         return l.property == property && l.proc == proc
                                                && (! matchUserData || l.userData == userData);
                                     }),
                     listeners.end());
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::addRenderNotify (VornikRenderCallback proc, void* userData)
{
    if (proc == nullptr)
        return kVornikParamErr;
    renderNotifies.push_back ({ proc, userData });
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::removeRenderNotify (VornikRenderCallback proc, void* userData)
{
    renderNotifies.erase (
        std::remove_if (renderNotifies.begin(), renderNotifies.end(),
                        [&] (const RenderNotify& n) { return n.proc == proc && n.userData == userData; }),
        renderNotifies.end());
    return kVornikNoErr;
}

VornikOSStatus VornikAudioUnit::render (std::uint32_t* ioActionFlags, const VornikTimeStamp* timeStamp,
                                        std::uint32_t outputBus, std::uint32_t numberFrames, VornikBufferList* ioData)
{
    if (! initialized)
        return kVornikErrUninitialized;
    if (outputBus != 0)
        return kVornikErrInvalidElement;
    // The processor was prepared for at most `maximumFrames`. Shorter blocks are fine and may vary
    // from call to call.
    if (numberFrames > maximumFrames)
        return kVornikErrTooManyFramesToProcess;
    if (ioData == nullptr || ioData->numberBuffers != outputChannels)
        return kVornikParamErr;

    // The buffers hold the input on entry and receive the output in place.
    std::array<float*, 2> channels {};
    for (std::uint32_t ch = 0; ch < outputChannels; ++ch)
    {
        auto& b = ioData->buffers[ch];
        // Each buffer must hold exactly one channel and at least the requested frames: 512 frames
        // need 2048 bytes. All buffers are checked before a callback runs or a sample changes, so
        // a refused call leaves the audio as it was.
        if (b.data == nullptr || b.numberChannels != 1 || b.dataByteSize < numberFrames * sizeof (float))
            return kVornikParamErr;
        channels[ch] = static_cast<float*> (b.data);
    }

    std::uint32_t flags = ioActionFlags != nullptr ? *ioActionFlags : 0;
    for (const auto& n : renderNotifies)
    {
        // Each callback gets its own copy of the flags, so what it writes there reaches neither
        // the host nor the next callback. With incoming flags of 0 it sees 4 here and 8 after
        // processing.
        auto pre = flags | kVornikRenderPreRender;
        n.proc (n.userData, &pre, timeStamp, outputBus, numberFrames, ioData);
    }

    // This buffer only refers to the host's memory, so nothing is allocated or copied and the
    // processor writes its output straight into `ioData`.
    juce::AudioBuffer<float> buffer (channels.data(), (int) outputChannels, (int) numberFrames);
    if (bypassed != 0)
        processor->processBlockBypassed (buffer, midi);
    else
        processor->processBlock (buffer, midi);

    // These run after processing, so the callbacks find the finished output in `ioData`, where the
    // earlier loop showed them the input.
    for (const auto& n : renderNotifies)
    {
        auto post = flags | kVornikRenderPostRender;
        n.proc (n.userData, &post, timeStamp, outputBus, numberFrames, ioData);
    }
    return kVornikNoErr;
}
