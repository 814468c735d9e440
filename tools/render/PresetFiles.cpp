#include "PresetFiles.h"

#include "ClassInfo.h"
#include "ReplacingFile.h"
#include "StateReader.h"
#include "ToolOptions.h"

#include <limits>

namespace PresetFiles
{
using ToolOptions::FileError;

void load (VornikAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        throw FileError ("cannot read the preset " + file.getFullPathName().toStdString());

    std::string error;
    const auto info = VornikPlistValue::fromXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), &error);
    if (! info)
        throw FileError (file.getFileName().toStdString() + " is not a property-list preset: " + error);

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

void save (VornikAudioProcessor& processor, const juce::File& file)
{
    const auto xml =
        ClassInfo::save (processor, vornikComponentCodes(), file.getFileNameWithoutExtension().toStdString()).toXml();
    ReplacingFile preset (file);
    if (auto stream = preset.takeStream(); ! stream->write (xml.data(), xml.size()))
        throw FileError ("cannot write the preset " + file.getFullPathName().toStdString());
    preset.commit();
}
} // namespace PresetFiles
