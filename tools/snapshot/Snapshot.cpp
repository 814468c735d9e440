// vornik-snapshot: renders Vornik's editor headless, at given parameter values and a given gain
// reduction on the meter, into a PNG.
//
//   vornik-snapshot OUT.png [--input dB] [--attack ms] [--release ms] [--ratio MODE] [--output dB]
//                   [--gain-reduction dB] [--scale N] [--force]

#include "PluginEditor.h"
#include "ReplacingFile.h"
#include "ToolOptions.h"

#include <iostream>

namespace
{
// Joined up at start-up, before main() runs, because parameterUsage() supplies the middle part;
// --help sends it to standard output, a usage error to standard error.
const std::string usage =
    "Usage: vornik-snapshot OUT.png [options]\n"
    "Draws Vornik's editor, as a host shows it, into OUT.png: the knobs and ratio buttons at the\n"
    "parameter values given, the meter's needle at the gain reduction given. No display is needed.\n"
    "\n"
    "Exit status:\n"
    "  0 written, 1 the picture could not be written, 2 a usage error.\n"
    "\n"
    "Options:\n"
    + ToolOptions::parameterUsage()
    + "  --gain-reduction dB  the reduction the meter shows (default 0)\n"
      "  --scale N         pixels per point, 1 to 4 (default 1: 720 x 380)\n"
      "  --force           overwrite OUT.png if it exists\n"
      "  --help            this text\n"
      "  --version         the version\n"
      "\n"
      "Examples:\n"
      "  vornik-snapshot editor.png --input 18 --ratio All --gain-reduction 12 --scale 2\n";

// Searches only the editor's direct children. The cast gives null both when no child has the ID
// and when that child is of another type, so the result must be tested before use.
GainReductionMeter* findMeter (juce::Component& editor)
{
    return dynamic_cast<GainReductionMeter*> (editor.findChildWithID (VornikAudioProcessorEditor::meterID));
}

// The output name, the reduction and the scale are checked before JUCE starts, so a mistake in
// them ends the run with nothing drawn or written. Errors leave as exceptions, which main() turns
// into exit statuses.
int run (int argc, const char* const* argv)
{
    auto valueOptions = ToolOptions::parameterIds();
    // Options named here take a value, as the parameter ids do; the second list given to parse()
    // holds the plain flags.
    valueOptions.insert (valueOptions.end(), { "gain-reduction", "scale" });
    const auto args = ToolOptions::parse (argc, argv, valueOptions, { "force", "help", "version" });

    // Help and version are answered before the arguments are counted, so both work without an
    // output file.
    if (args.has ("help"))
    {
        std::cout << usage;
        return 0;
    }
    if (args.has ("version"))
    {
        std::cout << ToolOptions::versionText ("vornik-snapshot");
        return 0;
    }
    if (args.positional.size() != 1)
        throw ToolOptions::UsageError ("expected exactly one output file");

    // A relative name is resolved against the current directory; getChildFile() takes an absolute
    // path as it is.
    const auto outFile =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (args.positional[0].c_str()));
    if (! outFile.hasFileExtension ("png"))
        throw ToolOptions::UsageError ("the output file must end in .png");
    if (outFile.exists() && ! args.has ("force"))
        throw ToolOptions::UsageError ("'" + args.positional[0] + "' exists; pass --force to overwrite it");

    float gainReduction = 0.0f;
    if (auto it = args.values.find ("gain-reduction"); it != args.values.end())
    {
        gainReduction = (float) ToolOptions::number ("gain-reduction", it->second);
        if (gainReduction < 0.0f)
            throw ToolOptions::UsageError ("--gain-reduction is a reduction in dB and cannot be negative");
    }
    // Scale multiplies the pixels, not the layout: at 2, an editor of 720 x 380 points becomes a
    // picture of 1440 x 760.
    float scale = 1.0f;
    if (auto it = args.values.find ("scale"); it != args.values.end())
    {
        scale = (float) ToolOptions::number ("scale", it->second);
        if (scale < 1.0f || scale > 4.0f)
            throw ToolOptions::UsageError ("--scale must be between 1 and 4");
    }

    // Must come before the processor and the editor and outlive both. Locals are destroyed in
    // reverse order, so the editor goes first, then the processor it refers to, then JUCE.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VornikAudioProcessor processor;
    for (const auto& note : ToolOptions::applyParameters (processor, args.values))
        std::cerr << "vornik-snapshot: " << note << "\n";

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // Let the meter's own ballistics settle on the requested reduction.
    processor.publishedGainReduction = gainReduction;
    // No message loop runs here to fire the meter's timer, so its callback is called by hand,
    // after the reduction has been published for it to read. Without a meter the picture is still
    // drawn.
    if (auto* meter = findMeter (*editor))
        for (int tick = 0; tick < 200; ++tick)
            meter->timerCallback();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);

    // Whole or not at all: a full disk never leaves a short picture in place of an older one.
    ReplacingFile png (outFile);
    // The stream lives only as long as this if statement, so it is gone before commit() is called.
    // A failed write throws past commit().
    if (auto stream = png.takeStream(); ! juce::PNGImageFormat().writeImageToStream (image, *stream))
        throw ToolOptions::FileError ("cannot write " + outFile.getFullPathName().toStdString());
    png.commit();

    // The parameter values are described from the processor, not from the arguments, so the line
    // also covers those left at their defaults.
    std::cout << "wrote " << outFile.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
              << "): " << ToolOptions::describeParameters (processor) << ", gain reduction " << gainReduction
              << " dB\n";
    return 0;
}
} // namespace

// A usage error prints its reason and the whole usage text and gives 2; a file error prints its
// reason alone and gives 1.
int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const ToolOptions::UsageError& e)
    {
        std::cerr << "vornik-snapshot: " << e.what() << "\n" << usage;
        return 2;
    }
    catch (const ToolOptions::FileError& e)
    {
        std::cerr << "vornik-snapshot: " << e.what() << "\n";
        return 1;
    }
}
