#include "ParameterState.h"

#include "FiniteParameters.h"
#include "NumberText.h"

#include <cmath>

namespace
{
// JUCE's number reader (which reads the tree's values) sums an exponent's digits into an int,
// which overflows past nine of them, and writes the exponent of the digits before the point that
// it drops as three digits, which breaks past a thousand of them. A text with more than six
// exponent digits or 300 digits before its point gets our reading instead.
bool juceMisreads (const juce::String& text)
{
    int integerDigits = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty() && *p != '.' && *p != 'e' && *p != 'E')
        integerDigits += juce::CharacterFunctions::isDigit (p.getAndAdvance()) ? 1 : 0;
    if (integerDigits > 300)
        return true;

    while (! p.isEmpty() && *p != 'e' && *p != 'E')
        ++p;
    if (p.isEmpty())
        return false;
    ++p;
    if (*p == '+' || *p == '-')
        ++p;
    while (*p == '0')
        ++p;
    int exponentDigits = 0;
    while (juce::CharacterFunctions::isDigit (p.getAndAdvance()))
        ++exponentDigits;
    return exponentDigits > 6;
}

/** A parameter's "value" text from a project. Only a plain decimal number is a value, read the
    same in every locale; anything else (NaN, infinity, hexadecimal, garbage) counts as absent, so
    the parameter goes to its default. */
void sanitiseValueText (juce::XmlElement& child)
{
    const auto text = child.getStringAttribute (ParameterState::valueAttribute);
    const auto number = NumberText::readDecimal (text.toStdString());
    if (! number.has_value() || ! std::isfinite (*number))
        child.removeAttribute (ParameterState::valueAttribute);
    else if (juceMisreads (text))
        child.setAttribute (ParameterState::valueAttribute, *number);
}

} // namespace

namespace ParameterState
{
void restore (juce::AudioProcessorValueTreeState& parameters, juce::XmlElement root)
{
    for (auto* child : root.getChildIterator())
        if (parameters.getParameter (child->getStringAttribute (idAttribute)) != nullptr
            && child->hasAttribute (valueAttribute))
            sanitiseValueText (*child);

    auto newState = juce::ValueTree::fromXml (root);

    // A parameter the text does not name keeps its current value. Left to itself the tree would
    // append an empty child for it and reset it to its default, so append its present value here,
    // in identifier order, and hold the parameter so that installing the tree cannot overwrite a
    // value that automation sets in the meantime.
    juce::StringArray named;
    for (const auto& child : newState)
        named.add (child[idAttribute].toString());

    juce::StringArray unnamed;
    for (auto* parameter : parameters.processor.getParameters())
        if (const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            withId != nullptr && ! named.contains (withId->paramID, false))
            unnamed.add (withId->paramID);
    unnamed.sort (false);

    std::vector<std::unique_ptr<FiniteParameter::RestoreHold>> holds;
    for (const auto& id : unnamed)
    {
        if (auto* parameter = dynamic_cast<FiniteParameter*> (parameters.getParameter (id)))
            holds.push_back (std::make_unique<FiniteParameter::RestoreHold> (*parameter));

        juce::ValueTree child (childType);
        child.setProperty (idAttribute, id, nullptr);
        child.setProperty (valueAttribute, (double) parameters.getRawParameterValue (id)->load(), nullptr);
        newState.appendChild (child, nullptr);
    }

    parameters.replaceState (newState);
}
} // namespace ParameterState
