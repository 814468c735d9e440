#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads the XML of a state blob in JUCE's binary framing ("VC2!", a 32-bit length, the text,
    a zero byte) exactly as juce::AudioProcessor::getXmlFromBinary does, but never hands the XML
    parser text it is known to mishandle.

    A project file is outside input: a damaged or hostile one must not crash or hang the host.
    JUCE's parser is lenient: it over-reads its buffer on invalid UTF-8 and on a character
    reference cut off at the end of the text, loops forever on a processing instruction followed
    by text inside an element, and recurses once per nesting level. So the text must first pass
    a strict, non-recursive well-formedness check; only then does JUCE parse it, which keeps every
    accepted text reading exactly as JUCE reads it. Nothing our own writer produces is refused.
*/
namespace StateReader
{
/** Returns the parsed root element, or nullptr when the blob must be ignored. */
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

/** True when the text is a well-formed XML document of the plain kind a state holds: an optional
    declaration, one root element, quoted attributes with distinct names (maximumAttributes),
    text and nested elements (no deeper than maximumNesting), close tags that match, and complete
    predefined or numeric character references. Comments, processing instructions, DTDs and CDATA
    sections, which our writer never produces, fail. */
bool isWellFormed (const char* text, size_t numBytes);

/** Deepest element nesting accepted; our own state is two levels deep. */
constexpr int maximumNesting = 64;
constexpr std::size_t maximumAttributes = 64;
} // namespace StateReader
