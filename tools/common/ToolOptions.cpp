/*
 * Turns a tool's command line into options and files, sets the processor's parameters from them
 * and builds the help text about those parameters. parse only sorts arguments by the name lists it
 * is given; values stay text until applyParameters converts them through ratioIndex or number.
 * Help, error messages and conversion draw on the same Parameters tables, so a changed range or
 * ratio shows up in each of them. Input that cannot be used throws UsageError where it is found.
 */
#include "ToolOptions.h"

#include "FiniteParameters.h"
#include "NumberText.h"
#include "VersionText.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace ToolOptions
{
bool Parsed::has (const std::string& flag) const
{
    return std::find (flags.begin(), flags.end(), flag) != flags.end();
}

// Walks the arguments once, after the program's name. The order of the tests matters: "--" and
// "-h" must be recognised before the test that rejects single-dash arguments. A lone "-" and an
// empty argument count as positional. A flag given twice is listed twice, while a repeated value
// option keeps its last value.
Parsed parse (int argc, const char* const* argv, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flagOptions)
{
    const auto contains = [] (const std::vector<std::string>& list, const std::string& s) {
        return std::find (list.begin(), list.end(), s) != list.end();
    };

    Parsed parsed;
    auto optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (optionsEnded)
        {
            parsed.positional.push_back (arg);
        }
        else if (arg == "--")
        {
            optionsEnded = true; // what follows is a file, whatever its name
        }
        else if (arg == "-h" && contains (flagOptions, "help"))
        {
            parsed.flags.push_back ("help");
        }
        else if (arg.size() > 1 && arg[0] == '-' && arg.compare (0, 2, "--") != 0)
        {
            throw UsageError ("unknown option '" + arg + "' (a file whose name starts with '-' goes after '--')");
        }
        else if (arg.size() > 2 && arg.compare (0, 2, "--") == 0)
        {
            auto name = arg.substr (2);
            std::string inlineValue;
            // Split at the first '=', so --name=a=b gives the value "a=b", and --name= gives an
            // empty one.
            const auto equals = name.find ('=');
            const auto hasInlineValue = equals != std::string::npos;
            if (hasInlineValue)
            {
                inlineValue = name.substr (equals + 1);
                name = name.substr (0, equals);
            }

            // A flag with an inline value, such as --help=1, does not match here and ends as an
            // unknown option unless the name also takes a value.
            if (contains (flagOptions, name) && ! hasInlineValue)
            {
                parsed.flags.push_back (name);
            }
            else if (contains (valueOptions, name))
            {
                if (! hasInlineValue && i + 1 >= argc)
                    throw UsageError ("option --" + name + " needs a value");
                // The next argument is taken whatever it looks like, so "--input -6" passes -6 as
                // the value instead of failing as an unknown option.
                parsed.values[name] = hasInlineValue ? inlineValue : argv[++i];
            }
            else
            {
                throw UsageError ("unknown option '" + arg + "'");
            }
        }
        else
        {
            parsed.positional.push_back (arg);
        }
    }
    return parsed;
}

std::string versionText (const std::string& tool)
{
    // The leading :: is needed: inside this namespace the plain name finds the one-argument
    // function.
    return ::versionText (tool, VORNIK_VERSION);
}

const std::vector<std::string>& parameterIds()
{
    static const std::vector<std::string> ids (Parameters::creationOrder.begin(), Parameters::creationOrder.end());
    return ids;
}

// The last separator goes before the final name only: A, B and C with ", " and " or " give "A, B
// or C", and a single name gets none.
std::string ratioNames (const std::string& separator, const std::string& lastSeparator)
{
    std::string names;
    for (std::size_t i = 0; i < Parameters::ratioChoices.size(); ++i)
        names += (i == 0 ? "" : (i + 1 == Parameters::ratioChoices.size() ? lastSeparator : separator))
                 + Parameters::ratioChoices[i].name;
    return names;
}

namespace
{
// Stream formatting drops trailing zeros, which std::to_string would keep: 40.0f becomes "40".
std::string numberText (float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

/** The ratios a bare number names: the button labels that are numbers ("4", "8", ...). */
std::vector<std::string> numberedRatios()
{
    std::vector<std::string> labels;
    for (const auto& choice : Parameters::ratioChoices)
        if (NumberText::readDecimal (choice.buttonLabel).has_value())
            labels.push_back (choice.buttonLabel);
    return labels;
}

std::string joined (const std::vector<std::string>& items, const std::string& separator,
                    const std::string& lastSeparator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : (i + 1 == items.size() ? lastSeparator : separator)) + items[i];
    return text;
}
// Two spaces and a column of 18 put the descriptions at one indent; an empty option makes a
// continuation line.
std::string optionLine (const std::string& option, const std::string& description)
{
    std::ostringstream line;
    line << "  " << std::left << std::setw (18) << option << description << "\n";
    return line.str();
}
} // namespace

// Gives one bracketed group per parameter, in creation order: the ratio shows its choices joined
// by "|", the others their label.
std::string parameterSynopsis()
{
    std::string text;
    for (const auto* id : Parameters::creationOrder)
    {
        text += (text.empty() ? "[--" : " [--") + std::string (id) + " ";
        if (std::string (id) == Parameters::ratio.id)
            text += ratioNames ("|", "|");
        for (const auto* p : { &Parameters::input, &Parameters::attack, &Parameters::release, &Parameters::output })
            if (std::string (id) == p->id)
                text += p->label;
        text += "]";
    }
    return text;
}

std::string parameterUsage()
{
    std::string text;
    for (const auto* id : Parameters::creationOrder)
    {
        if (std::string (id) == Parameters::ratio.id)
        {
            text +=
                optionLine (std::string ("--") + id + " MODE",
                            ratioNames (", ", " or ") + " (default "
                                + Parameters::ratioChoices[(std::size_t) Parameters::ratio.defaultIndex].name + ");");
            text += optionLine ("", "a bare " + joined (numberedRatios(), ", ", " or ") + " names that ratio");
            continue;
        }
        // A parameter missing from this list gets no usage line, so a new one in creationOrder has
        // to be added here and in parameterSynopsis.
        for (const auto* p : { &Parameters::input, &Parameters::attack, &Parameters::release, &Parameters::output })
            if (std::string (id) == p->id)
                text += optionLine (std::string ("--") + id + " " + p->label,
                                    std::string (p->name) + ", " + numberText (p->start) + " to " + numberText (p->end)
                                        + " " + p->label + " (default " + numberText (p->defaultValue) + ")");
    }
    return text;
}

std::string ratioForms()
{
    return ratioNames (", ", " or ") + " (or " + joined (numberedRatios(), ", ", " or ") + " for those ratios)";
}

// Matches a choice's name or button label, ignoring case and surrounding spaces. The index
// returned is also the plain value that applyParameters sets for the ratio.
int ratioIndex (const std::string& text)
{
    const auto wanted = juce::String (text).trim();
    for (std::size_t i = 0; i < Parameters::ratioChoices.size(); ++i)
    {
        const auto& choice = Parameters::ratioChoices[i];
        if (wanted.equalsIgnoreCase (choice.name) || wanted.equalsIgnoreCase (choice.buttonLabel))
            return (int) i;
    }
    throw UsageError ("--ratio expects " + ratioForms() + ", got '" + text + "'");
}

double number (const std::string& option, const std::string& text)
{
    // Infinity and NaN are refused like text that is no number, so neither reaches a parameter.
    if (const auto value = NumberText::readDecimal (text); value.has_value() && std::isfinite (*value))
        return *value;
    throw UsageError ("--" + option + " expects a number, got '" + text + "'");
}

// Goes through the ids in creation order, not in command-line order; parameters without a value
// stay as they are. An unusable value throws at its turn, when those before it are already set.
// Returns a note for each value the parameter did not take as given.
std::vector<std::string> applyParameters (VornikAudioProcessor& processor,
                                          const std::map<std::string, std::string>& values)
{
    std::vector<std::string> notes;
    for (const auto& id : parameterIds())
    {
        const auto it = values.find (id);
        if (it == values.end())
            continue;

        auto* parameter = processor.parameters.getParameter (id);
        const auto& text = it->second;
        float requested = 0.0f;

        if (id == Parameters::ratio.id)
        {
            requested = (float) ratioIndex (text);
        }
        else
        {
            requested = (float) number (id, text);
        }

        // The host call takes a normalised value, so the request is converted first; the raw value
        // read back is in plain units again and can be compared with it.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (requested));
        const auto actual = processor.parameters.getRawParameterValue (id)->load();
        // The tolerance absorbs float rounding: 0.0001 up to a magnitude of 1, relative above it.
        // If 50 is requested and the range ends at 40, the difference of 10 exceeds 0.005 and a
        // note is made.
        if (std::abs (actual - requested) > 1.0e-4f * std::max (1.0f, std::abs (requested)))
        {
            std::ostringstream note;
            note << "--" << id << " " << text << " is set to " << parameter->getCurrentValueAsText() << " "
                 << parameter->getLabel() << " (clamped to the range and step of the parameter)";
            notes.push_back (note.str());
        }
    }
    return notes;
}

std::string describeParameters (VornikAudioProcessor& processor)
{
    std::ostringstream out;
    for (const auto& id : parameterIds())
    {
        auto* parameter = processor.parameters.getParameter (id);
        out << (id == parameterIds().front() ? "" : ", ") << parameter->getName (32) << " "
            << parameter->getCurrentValueAsText();
        // A parameter without a label would otherwise leave a stray space before the comma.
        if (parameter->getLabel().isNotEmpty())
            out << " " << parameter->getLabel();
    }
    return out.str();
}
} // namespace ToolOptions
