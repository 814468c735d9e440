#pragma once

#include "PluginProcessor.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

/** Command-line handling shared by the tools. */
namespace ToolOptions
{
/** A mistake in the command line; tools print it with a pointer to their --help and exit with
    status 2. */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** A file that cannot be read or written; tools print it and exit with status 1. */
struct FileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Parsed
{
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // "--name value" options, keyed without dashes
    std::vector<std::string> flags;            // "--name" switches, keyed without dashes

    bool has (const std::string& flag) const;
};

/** Splits argv. `valueOptions` take a value, `flagOptions` do not; anything else starting with
    "-" is an error, as is a missing value. "-h" is "--help" where that is a flag; everything after
    "--" is positional. */
Parsed parse (int argc, const char* const* argv, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flagOptions);

/** What --version prints: the tool's name and version, its copyright and licence. */
std::string versionText (const std::string& tool);

/** The five parameter identifiers, which are also option names. */
const std::vector<std::string>& parameterIds();

/** The ratio's choice names, joined: ratioNames ("|", "|") gives "4:1|8:1|...". */
std::string ratioNames (const std::string& separator, const std::string& lastSeparator);

/** The parameter options in one line: "[--input dB] [--attack ms] ...". */
std::string parameterSynopsis();

/** The usage lines of the parameter options: name, range, unit and default of each. */
std::string parameterUsage();

/** The ratio modes a command line may name, for messages: "4:1, 8:1, ... or All (or 4, 8, ...)". */
std::string ratioForms();

/** The ratio choice a command line names: a choice's name ("8:1", "all") or its button's
    number ("8"); anything else, another number above all, throws UsageError. */
int ratioIndex (const std::string& text);

/** Sets each parameter named in `values` on the processor: a number in the parameter's own unit,
    or for "ratio" a mode as ratioIndex reads it. Values outside
    a parameter's range are clamped as the parameter does; each clamp or snap is described in a
    returned note. Malformed values throw UsageError. */
std::vector<std::string> applyParameters (VornikAudioProcessor&, const std::map<std::string, std::string>& values);

/** Reads a number, or throws UsageError naming the option. */
double number (const std::string& option, const std::string& text);

/** A one-line summary of the processor's parameter values, using their own texts and labels. */
std::string describeParameters (VornikAudioProcessor&);
} // namespace ToolOptions
