/*
 * Splits a document into tokens in one forward pass over the caller's buffer. The buffer is not
 * copied and names are views into it, so it must outlive the scanner and any name taken from it.
 * next() looks at the character at pos and picks a reader for a tag, a text run or a comment; each
 * reader leaves pos just past what it accepted. The stack of open names checks that tags match,
 * limits the depth and shows when the root has closed. Every failure goes through fail(), which
 * makes the error final.
 */
#include "XmlScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
bool isWhitespace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}
bool isHexDigit (char c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Names are kept to the ASCII characters on which every XML reader agrees.
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '_' || c == '-' || c == '.'
           || c == ':';
}

// Needs a character already accepted as a digit. Setting bit 0x20 turns a capital into its small
// letter: 'F' (0x46) becomes 'f' (0x66), which gives 15.
int digitValue (char c) noexcept
{
    if (isDigit (c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Code point 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. Surrogates and
// values beyond Unicode are not tested here; reference() refuses them first.
void appendUtf8 (std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
    {
        out += (char) cp;
    }
    else if (cp < 0x800)
    {
        out += (char) (0xc0 | (cp >> 6));
        out += (char) (0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        out += (char) (0xe0 | (cp >> 12));
        out += (char) (0x80 | ((cp >> 6) & 0x3f));
        out += (char) (0x80 | (cp & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (cp >> 18));
        out += (char) (0x80 | ((cp >> 12) & 0x3f));
        out += (char) (0x80 | ((cp >> 6) & 0x3f));
        out += (char) (0x80 | (cp & 0x3f));
    }
}
} // namespace

XmlScanner::XmlScanner (const char* text, std::size_t numBytes, Rules r)
    : data (text),
      size (text != nullptr ? numBytes : 0),
      rules (r)
{
    // A negative depth limit is raised to 0 before the cast, which would otherwise turn it into an
    // enormous size.
    open.reserve ((std::size_t) std::max (rules.maximumDepth, 0));
    attributes.reserve (rules.maximumAttributes);
}

// Keeps the first reason and its byte offset, counted from 0; later calls change neither.
XmlScanner::Token XmlScanner::fail (const char* reason)
{
    if (! failed)
        why = std::string (reason) + " (at byte " + std::to_string (pos) + ")";
    failed = true;
    return Token::error;
}

// The form of fail() for readers that return bool. Their callers can then return Token::error
// directly, as the reason is already stored.
bool XmlScanner::refuse (const char* reason)
{
    fail (reason);
    return false;
}

// Relies on pos never exceeding size; the length test comes first so that memcmp stays inside the
// buffer.
bool XmlScanner::startsWith (const char* literal) const noexcept
{
    const auto length = std::strlen (literal);
    return size - pos >= length && std::memcmp (data + pos, literal, length) == 0;
}

std::size_t XmlScanner::find (const char* literal) const noexcept
{
    const auto* end = data + size;
    const auto* found = std::search (data + pos, end, literal, literal + std::strlen (literal));
    return found == end ? std::string::npos : (std::size_t) (found - data);
}

void XmlScanner::skipWhitespace() noexcept
{
    while (pos < size && isWhitespace (data[pos]))
        ++pos;
}

// White space, and comments where the rules allow them; false at an unterminated comment.
bool XmlScanner::skipComments()
{
    for (;;)
    {
        skipWhitespace();
        // Where comments are not allowed, pos stays at the "<!--" and the caller refuses it as
        // unexpected markup.
        if (! rules.commentsAndDoctype || ! startsWith ("<!--"))
            return true;
        const auto end = find ("-->");
        if (end == std::string::npos)
            return false;
        pos = end + 3;
    }
}

// On success pos is at the '<' of the root element, where openTag() expects it.
bool XmlScanner::prolog()
{
    skipWhitespace();
    if (startsWith ("<?xml"))
    {
        const auto end = find ("?>");
        if (end == std::string::npos)
            return refuse ("unterminated XML declaration");
        pos = end + 2;
    }
    if (! skipComments())
        return refuse ("unterminated comment");
    if (rules.commentsAndDoctype && startsWith ("<!DOCTYPE"))
    {
        // A DOCTYPE naming its DTD is fine; an internal subset (entity definitions) is not.
        const auto* end = std::find (data + pos, data + size, '>');
        // The search stops at the first '>', which in an internal subset may belong to a
        // declaration inside it. The '[' comes before that one, so finding it is enough to refuse.
        if (end == data + size || std::find (data + pos, end, '[') != end)
            return refuse ("unsupported DOCTYPE");
        pos = (std::size_t) (end - data) + 1;
        if (! skipComments())
            return refuse ("unterminated comment");
    }
    // Asking for a name character after '<' also turns away a close tag, a processing instruction
    // or a comment the rules forbid.
    if (pos >= size || data[pos] != '<' || pos + 1 >= size || ! isNameChar (data[pos + 1]))
        return refuse ("no root element");
    return true;
}

// Returns an empty view when no name starts here; callers test for that.
std::string_view XmlScanner::readName() noexcept
{
    const auto start = pos;
    while (pos < size && isNameChar (data[pos]))
        ++pos;
    return { data + start, pos - start };
}

XmlScanner::Token XmlScanner::next()
{
    if (failed)
        return Token::error;
    if (finished)
        return Token::end;

    // The second half of <a/>: openTag() has already pushed the name and moved past the tag, so
    // the close token is given without reading any input.
    if (closePending)
    {
        closePending = false;
        currentName = open.back();
        open.pop_back();
        return Token::close;
    }

    if (! started)
    {
        started = true;
        if (! prolog())
            return Token::error;
        return openTag();
    }

    // An empty stack means the root has closed, because the first call, which opens it, has been
    // dealt with above.
    if (open.empty())
    {
        // The root has closed: only white space (and comments) may follow.
        if (! skipComments())
            return fail ("unterminated comment");
        if (pos != size)
            return fail ("text after the root element");
        finished = true;
        return Token::end;
    }

    if (pos >= size)
        return fail ("the document ends inside an element");
    if (data[pos] != '<')
        return textRun();
    if (startsWith ("</"))
        return closeTag();
    if (startsWith ("<!--") && rules.commentsAndDoctype)
    {
        if (! skipComments())
            return fail ("unterminated comment");
        // skipComments() has taken any comments that follow directly as well, so this call cannot
        // recurse again.
        return next();
    }
    // Markup such as CDATA also arrives here and fails in openTag(), as no name follows its '<'.
    return openTag();
}

XmlScanner::Token XmlScanner::openTag()
{
    ++pos; // '<'
    const auto name = readName();
    if (name.empty())
        return fail ("unsupported markup");
    // Tested before the push: with a limit of 1 the root passes at size 0 and its first child is
    // refused at size 1.
    if ((int) open.size() >= rules.maximumDepth)
        return fail ("nested too deeply");

    attributes.clear();
    for (;;)
    {
        // Remembered before the space is skipped, so that a="1"b="2" is refused at b, while a '>'
        // may follow a value directly.
        const auto hadSpace = pos < size && isWhitespace (data[pos]);
        skipWhitespace();
        if (pos >= size)
            return fail ("unterminated tag");

        if (data[pos] == '>' || (data[pos] == '/' && pos + 1 < size && data[pos + 1] == '>'))
        {
            closePending = data[pos] == '/';
            pos += closePending ? 2 : 1;
            open.push_back (name);
            currentName = name;
            return Token::open;
        }

        // name = "value", apart from the tag's name or the attribute before by white space.
        const auto attribute = readName();
        if (! hadSpace || attribute.empty())
            return fail ("malformed attribute");
        // A linear search is enough, as the list never grows beyond maximumAttributes.
        if (std::find (attributes.begin(), attributes.end(), attribute) != attributes.end())
            return fail ("an attribute given twice");
        if (attributes.size() == rules.maximumAttributes)
            return fail ("too many attributes");
        attributes.push_back (attribute);

        skipWhitespace();
        if (pos >= size || data[pos] != '=')
            return fail ("malformed attribute");
        ++pos;
        skipWhitespace();
        if (pos >= size || (data[pos] != '"' && data[pos] != '\''))
            return fail ("an attribute value without quotes");
        // The increment steps over the opening quote, so attributeValue() starts at the first
        // character of the value.
        if (! attributeValue (data[pos++]))
            return Token::error;
    }
}

// Checks the value without keeping it, hence the null passed to reference(). The other kind of
// quote may appear inside; only the opening kind ends the value.
bool XmlScanner::attributeValue (char quote)
{
    while (pos < size && data[pos] != quote)
    {
        if (data[pos] == '<')
            return refuse ("'<' in an attribute value");
        if (data[pos] == '&')
        {
            if (! reference (nullptr))
                return false;
        }
        else
        {
            ++pos;
        }
    }
    if (pos >= size)
        return refuse ("unterminated attribute value");
    ++pos;
    return true;
}

XmlScanner::Token XmlScanner::closeTag()
{
    pos += 2; // "</"
    const auto name = readName();
    skipWhitespace();
    if (name.empty() || pos >= size || data[pos] != '>')
        return fail ("malformed close tag");
    // back() is valid because next() comes here only while an element is open.
    if (name != open.back())
        return fail ("a close tag that does not match its element");
    ++pos;
    currentName = name;
    open.pop_back();
    return Token::close;
}

// Called with pos at something other than '<', so a text token is never empty. A run that reaches
// the end of the input is still returned; the following next() then reports the unclosed element.
// The text is replaced by the next run.
XmlScanner::Token XmlScanner::textRun()
{
    currentText.clear();
    while (pos < size && data[pos] != '<')
    {
        if (data[pos] == '&')
        {
            if (! reference (&currentText))
                return Token::error;
        }
        else
        {
            currentText += data[pos++];
        }
    }
    return Token::text;
}

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#123;" or "&#x1F;", naming a real character.
bool XmlScanner::reference (std::string* decoded)
{
    ++pos; // '&'
    if (pos < size && data[pos] == '#')
    {
        ++pos;
        const auto hex = pos < size && (data[pos] == 'x' || data[pos] == 'X');
        if (hex)
            ++pos;

        const auto firstDigit = pos;
        std::uint32_t codePoint = 0;
        while (pos < size && (hex ? isHexDigit (data[pos]) : isDigit (data[pos])))
        {
            // Kept to a real code point as it accumulates, so it cannot overflow.
            codePoint = codePoint * (hex ? 16u : 10u) + (std::uint32_t) digitValue (data[pos]);
            if (codePoint > 0x10ffff)
                return refuse ("a character reference beyond Unicode");
            ++pos;
        }
        // Refuses a reference without digits ("&#;"), one without its semicolon, the null
        // character and the surrogates.
        if (pos == firstDigit || pos >= size || data[pos] != ';' || codePoint == 0
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return refuse ("a malformed character reference");
        ++pos;
        if (decoded != nullptr)
            appendUtf8 (*decoded, codePoint);
        return true;
    }

    // Each name includes its semicolon, so "&amp" without one matches nothing and is refused as
    // unknown.
    static constexpr std::pair<const char*, char> predefined[] {
        { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
    };
    for (const auto& [entity, character] : predefined)
    {
        if (startsWith (entity))
        {
            pos += std::strlen (entity);
            if (decoded != nullptr)
                *decoded += character;
            return true;
        }
    }
    return refuse ("an unknown entity");
}
