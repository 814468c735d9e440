// vornik-presetgen: writes the factory presets as the preset files hosts read beside the plug-in,
// from the preset table and the processor itself (each file holds the state it saves):
//   OUT_DIR/VST3/<name>.vstpreset   for a VST3 host's preset folder
//   OUT_DIR/AU/<name>.aupreset      for a Mac host's preset folder, and vornik-render --preset
// Run at build time.
//
//   vornik-presetgen OUT_DIR

#include "ClassInfo.h"
#include "FactoryPresetState.h"
#include "PluginProcessor.h"
#include "VstPresetFile.h"

#include <iostream>

namespace
{
bool writeFile (const juce::File& file, const void* data, size_t size)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData (data, size);
}

// The component's class id as JUCE's VST3 wrapper makes it from the plug-in's codes.
std::string vst3ClassId()
{
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (
        JucePlugin_ManufacturerCode, JucePlugin_PluginCode, juce::VST3ClientExtensions::InterfaceType::component);
    std::array<std::uint8_t, 16> bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (std::uint8_t) id[i];
    return VstPresetFile::classIdText (bytes);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vornik-presetgen OUT_DIR\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto classId = vst3ClassId();

    for (const auto& preset : Parameters::factoryPresets)
    {
        VornikAudioProcessor processor;
        const auto loaded = FactoryPresetState::stateOf (preset);
        if (! processor.restoreState (loaded.getData(), (int) loaded.getSize()))
        {
            std::cerr << "vornik-presetgen: " << preset.name << " does not load\n";
            return 1;
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto* bytes = static_cast<const std::uint8_t*> (state.getData());
        const auto vstpreset = VstPresetFile::write (classId, { bytes, bytes + state.getSize() });
        const auto aupreset = ClassInfo::save (processor, vornikComponentCodes(), preset.name).toXml();

        const juce::String name (preset.name);
        if (! writeFile (folder.getChildFile ("VST3/" + name + ".vstpreset"), vstpreset.data(), vstpreset.size())
            || ! writeFile (folder.getChildFile ("AU/" + name + ".aupreset"), aupreset.data(), aupreset.size()))
        {
            std::cerr << "vornik-presetgen: cannot write " << preset.name << " into " << folder.getFullPathName()
                      << "\n";
            return 1;
        }
    }
    return 0;
}
