/*
 * Resolves a preset given as text, applies it to a processor, and writes a processor's settings
 * back out as a property list. choose() only decides between a factory preset and a file, without
 * reading the file; load() then does the work and reports what is wrong with it. Saving and
 * loading a file use the same component codes, which is how a preset for another plug-in is told
 * apart.
 */
#include "PresetFiles.h"

#include "ClassInfo.h"
#include "FactoryPresetState.h"
#include "ReplacingFile.h"
#include "StateReader.h"
#include "ToolOptions.h"

#include <limits>
#include <sstream>

namespace PresetFiles
{
using ToolOptions::FileError;
using ToolOptions::UsageError;

namespace
{
void loadFile (VornikAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        throw FileError ("cannot read the preset " + file.getFullPathName().toStdString());

    std::string error;
    // Parsing and the checks on the state come before ClassInfo::restore(), so a file they reject
    // leaves the processor as it was.
    const auto info = VornikPlistValue::fromXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), &error);
    if (! info)
        throw FileError (file.getFileName().toStdString() + " is not a property-list preset: " + error);

    // The entry must be binary data that StateReader can read as XML. Its size is capped at the
    // largest int because readXml() takes an int length.
    const auto* state = info->find ("jucePluginState");
    if (state == nullptr || state->getType() != VornikPlistValue::Type::data
        || StateReader::readXml (
               state->getData().data(),
               (int) std::min<size_t> (state->getData().size(), (size_t) std::numeric_limits<int>::max()))
               == nullptr)
        throw FileError (file.getFileName().toStdString() + " holds no readable Vornik settings");

    std::string presetName;
    if (! ClassInfo::restore (processor, vornikComponentCodes(), *info, presetName))
        throw FileError (file.getFileName().toStdString() + " is a preset for another plug-in, not Vornik");
}

std::string factoryNames()
{
    // Gives the names quoted and separated by commas, for the error message in choose().
    std::string names;
    for (const auto& preset : Parameters::factoryPresets)
        names += (names.empty() ? "\"" : ", \"") + std::string (preset.name) + "\"";
    return names;
}
} // namespace

Choice choose (const std::string& text)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (text.c_str()));
    // The file test comes first, so an existing file in the working directory wins over a factory
    // preset of the same name. Text with a slash or the .aupreset extension counts as a file even
    // if none exists; the error then comes from load() as a FileError, not from here as a
    // UsageError.
    if (file.existsAsFile() || text.find ('/') != std::string::npos || file.hasFileExtension ("aupreset"))
        return { nullptr, file };
    if (const auto* preset = Parameters::findFactoryPreset (text))
        return { preset, {} };
    throw UsageError ("no factory preset is named '" + text + "' (the presets: " + factoryNames()
                      + "; or give an .aupreset file)");
}

void load (VornikAudioProcessor& processor, const Choice& choice)
{
    // A choice with neither a factory preset nor a file does nothing, and the processor keeps its
    // current settings.
    if (choice.factory != nullptr)
    {
        const auto state = FactoryPresetState::stateOf (*choice.factory);
        if (! processor.restoreState (state.getData(), (int) state.getSize()))
            throw FileError (std::string ("the factory preset ") + choice.factory->name + " did not load");
    }
    else if (choice.file != juce::File())
    {
        loadFile (processor, choice.file);
    }
}

std::string factoryListing()
{
    std::ostringstream out;
    for (const auto& preset : Parameters::factoryPresets)
    {
        // A new processor for each preset, so that the settings described can't include anything
        // left by the one before.
        VornikAudioProcessor processor;
        load (processor, { &preset, {} });
        out << preset.name << " (" << preset.category << "): " << preset.purpose << "\n    "
            << ToolOptions::describeParameters (processor) << "\n";
    }
    return out.str();
}

void save (VornikAudioProcessor& processor, const juce::File& file)
{
    // The preset's name is the file name without its extension, so saving to Warm.aupreset names
    // it Warm. The text is complete before the output file is touched.
    const auto xml =
        ClassInfo::save (processor, vornikComponentCodes(), file.getFileNameWithoutExtension().toStdString()).toXml();
    ReplacingFile preset (file);
    if (auto stream = preset.takeStream(); ! stream->write (xml.data(), xml.size()))
        throw FileError ("cannot write the preset " + file.getFullPathName().toStdString());
    preset.commit();
}
} // namespace PresetFiles
