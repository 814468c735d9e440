#include "Batch.h"

#include "ToolOptions.h"

#include <map>

namespace
{
/** Whether the file system of `folder` takes names that differ only in case for one name (as
    macOS's and Windows' do by default): asked of the file system itself, with a probe file. */
bool ignoresCase (const juce::File& folder)
{
    // Asks for a name not yet in use, so the probe cannot touch a file that is already there.
    const auto probe = folder.getNonexistentChildFile (".vornik-case-probe", "", false);
    // Where no probe can be made, names are compared exactly as they are spelt.
    if (! probe.create())
        return false;
    // The probe was created in lower case, so its upper-case name exists only if the folder treats
    // both as one.
    const auto ignores = folder.getChildFile (probe.getFileName().toUpperCase()).exists();
    probe.deleteFile();
    return ignores;
}

/** The output for an input: its name in the folder, with another extension if one is given. */
juce::File outputFor (const juce::File& input, const Batch::Options& options)
{
    const auto name = options.outputExtension.isEmpty()
                          ? input.getFileName()
                          : input.getFileNameWithoutExtension() + "." + options.outputExtension;
    return options.outputFolder.getChildFile (name);
}
} // namespace

namespace Batch
{
std::vector<Planned> plan (const std::vector<juce::File>& inputs, const Options& options)
{
    // Each file's key once: the checks below compare every output with every input.
    std::map<std::string, juce::File> inputKeys;
    for (const auto& input : inputs)
        if (! inputKeys.emplace (SoundFiles::fileKey (input), input).second)
            throw ToolOptions::UsageError (input.getFullPathName().toStdString()
                                           + " is given twice; give each input once");

    const auto oneNameForAnyCase = ignoresCase (options.outputFolder);
    std::map<juce::String, size_t> firstWithOutput;
    std::vector<Planned> planned;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Planned p;
        p.job = { inputs[i],     outputFor (inputs[i], options), options.blockSize, options.bits, options.force, {}, {},
                  options.target };
        const auto output = p.job.output.getFullPathName();
        try
        {
            if (const auto same = inputKeys.find (SoundFiles::fileKey (p.job.output)); same != inputKeys.end())
                throw ToolOptions::UsageError ("the output would overwrite the input "
                                               + same->second.getFullPathName().toStdString()
                                               + "; choose another output");
            if (! firstWithOutput.emplace (oneNameForAnyCase ? output.toLowerCase() : output, i).second)
                throw ToolOptions::UsageError ("another input writes " + output.toStdString()
                                               + " too; rename one of them");
            FileRender::checkOutput (p.job, { p.job.input });
        }
        catch (const ToolOptions::UsageError& e)
        {
            p.refusal = e.what();
        }
        planned.push_back (std::move (p));
    }
    return planned;
}
} // namespace Batch
