/*
 * Puts a host's Audio Unit calls on a C++ object that answers with status codes and owns the
 * processor behind them. Parameters cross as numbers in a host range, through a table that pairs
 * each number with its JUCE parameter and the texts of its values. Sample rate, frame limit and
 * channel counts are kept beside the processor, as are the lists of property listeners and render
 * callbacks.
 */
#pragma once

#include "AudioUnitABI.h"
#include "PlistValue.h"
#include "PluginProcessor.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

/** One opened instance of the Audio Unit stand-in: owns a VornikAudioProcessor and answers the
    host's selectors as JUCE's Audio Unit wrapper does on macOS. */
class VornikAudioUnit final
{
public:
    explicit VornikAudioUnit (const VornikComponentDescription& description);
    ~VornikAudioUnit();

    VornikOSStatus initialize();
    VornikOSStatus uninitialize();
    VornikOSStatus getPropertyInfo (std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                                    std::uint32_t* outDataSize, std::uint8_t* outWritable);
    VornikOSStatus getProperty (std::uint32_t property, std::uint32_t scope, std::uint32_t element, void* outData,
                                std::uint32_t* ioDataSize);
    VornikOSStatus setProperty (std::uint32_t property, std::uint32_t scope, std::uint32_t element, const void* inData,
                                std::uint32_t inDataSize);
    VornikOSStatus getParameter (std::uint32_t parameter, std::uint32_t scope, std::uint32_t element, float* outValue);
    VornikOSStatus setParameter (std::uint32_t parameter, std::uint32_t scope, std::uint32_t element, float value);
    VornikOSStatus reset (std::uint32_t scope, std::uint32_t element);
    VornikOSStatus addPropertyListener (std::uint32_t property, VornikPropertyListenerProc, void* userData);
    // macOS has two removal calls, one that names the user data and one that doesn't.
    // matchUserData tells them apart, since one function may be registered several times with
    // different user data.
    VornikOSStatus removePropertyListener (std::uint32_t property, VornikPropertyListenerProc, void* userData,
                                           bool matchUserData);
    VornikOSStatus render (std::uint32_t* ioActionFlags, const VornikTimeStamp*, std::uint32_t outputBus,
                           std::uint32_t numberFrames, VornikBufferList* ioData);
    VornikOSStatus addRenderNotify (VornikRenderCallback, void* userData);
    VornikOSStatus removeRenderNotify (VornikRenderCallback, void* userData);

    /** The class-info dictionary (the host's saved state), and restoring from one. */
    VornikPlistValue saveClassInfo();
    VornikOSStatus restoreClassInfo (const VornikPlistValue&);

    static constexpr std::uint32_t defaultMaximumFrames = 1156;

private:
    ComponentCodes codes() const noexcept;

    struct Parameter
    {
        std::uint32_t number;
        // Not owned: JUCE parameters belong to their processor, so this is good only while that
        // processor lives.
        juce::RangedAudioParameter* parameter;
        // With a maximum of 4, a normalised 0.75 is 3 to the host.
        float maximum; // host values are the normalised value times this
        bool discrete;
        std::string name;
        std::vector<std::string> valueTexts; // a discrete parameter's value strings, in index order
        // These own no characters. Pointers into valueTexts survive a move of the Parameter,
        // because a moved vector keeps its elements in place, but in a copy they would still point
        // at the source's strings.
        std::vector<const char*> valueTextPointers;
        VornikStringArray valueStrings;
    };

    const Parameter* findParameter (std::uint32_t number) const noexcept;
    void notifyListeners (std::uint32_t property, std::uint32_t scope, std::uint32_t element);

    // Declared before the processor, so JUCE is up before the processor is built and shuts down
    // only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VornikComponentDescription description;
    std::unique_ptr<VornikAudioProcessor> processor;
    std::vector<Parameter> parameters; // in the host's order
    std::vector<std::uint32_t> parameterNumbers;
    std::vector<VornikChannelInfo> channelConfigurations;

    double sampleRate = 44100.0;
    std::uint32_t maximumFrames = defaultMaximumFrames;
    std::uint32_t inputChannels = 2, outputChannels = 2;
    bool initialized = false;
    // A 32-bit integer, not a bool, because that is the width of the Audio Unit bypass property.
    std::uint32_t bypassed = 0;
    std::string presetName = "Untitled";

    struct Listener
    {
        std::uint32_t property;
        VornikPropertyListenerProc proc;
        void* userData;
    };
    std::vector<Listener> listeners;

    struct RenderNotify
    {
        VornikRenderCallback proc;
        void* userData;
    };
    std::vector<RenderNotify> renderNotifies;

    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (VornikAudioUnit)
};
