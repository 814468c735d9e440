// The Standalone's entry point: JUCE's application, after the two questions a program answers on
// its command line without starting: --help and --version. Without this JUCE opens the audio
// devices and the window whatever it is asked, and waits for a display that may not be there.

#include "VersionText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
const char* const usage =
    "Usage: vornik [-h|--help] [--version]\n"
    "Vornik, the FET-style compressor and limiting amplifier, as a program of its own: it opens its\n"
    "window and compresses what comes in from the sound card or JACK (choose them under Options >\n"
    "Audio/MIDI Settings). The settings are kept in ~/.config/Vornik.settings.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "The plug-ins (VST3, LV2, CLAP) run in a host; vornik-render runs Vornik over audio files.\n";
} // namespace

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::cout << usage;
            return 0;
        }
        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::cout << versionText ("vornik", JucePlugin_VersionString);
            return 0;
        }
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
