#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** A strict, non-recursive scanner of plain XML documents, the kind our state and preset files
    hold, for text from outside (a project, a preset file): it hands out the document's elements
    and text one token at a time, and stops with a reason at anything else.

    Accepted: an optional declaration, then (where the rules allow) comments and a DOCTYPE without
    an internal subset, one root element, elements with ASCII names and distinct quoted
    attributes, text, and the predefined and numeric character references that name a real
    character. Refused: processing instructions, CDATA sections, entity definitions, a close tag
    that does not match, nesting deeper than the rules allow, anything after the root but white
    space (and comments). The text must already be valid UTF-8.
*/
class XmlScanner
{
public:
    struct Rules
    {
        bool commentsAndDoctype = false;
        int maximumDepth = 64;
        std::size_t maximumAttributes = 64;
    };

    enum class Token
    {
        open,  // an element starts: name(); <a/> gives open, then close
        close, // the element open now ends: name()
        text,  // characters between markup: text(), references decoded
        end,   // the root element has closed and nothing but white space follows
        error  // error() says why; every later call answers error too
    };

    XmlScanner (const char* text, std::size_t size, Rules);

    Token next();

    std::string_view name() const noexcept { return currentName; }
    const std::string& text() const noexcept { return currentText; }
    const std::string& error() const noexcept { return why; }

    /** Elements open now, the one just opened included. */
    int depth() const noexcept { return (int) open.size(); }

private:
    Token fail (const char* reason);
    bool refuse (const char* reason);
    bool startsWith (const char* literal) const noexcept;
    std::size_t find (const char* literal) const noexcept;
    void skipWhitespace() noexcept;
    bool skipComments();
    bool prolog();
    std::string_view readName() noexcept;
    Token openTag();
    Token closeTag();
    Token textRun();
    bool attributeValue (char quote);
    bool reference (std::string* decoded);

    const char* const data;
    const std::size_t size;
    const Rules rules;
    std::size_t pos = 0;

    bool started = false, failed = false, finished = false, closePending = false;
    std::vector<std::string_view> open;       // the names of the elements open now, outermost first
    std::vector<std::string_view> attributes; // of the tag being read
    std::string_view currentName;
    std::string currentText;
    std::string why;
};
