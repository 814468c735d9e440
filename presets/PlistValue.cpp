/*
 * Holds a property-list value as a type tag with a field for its content, and converts it to and
 * from XML text. Writing recurses over the value and appends to one stream. Reading goes through
 * fromXml, which checks size and encoding, then a Reader that pulls tokens from a scanner and
 * builds nested values by recursion, each successful parse leaving the scanner just past the
 * element it consumed. The first failure stops the parse and its message reaches the caller.
 * Dictionary entries stay sorted by key, which the lookups rely on and which makes the written
 * order independent of insertion order.
 */
#include "PlistValue.h"
#include "Utf8.h"
#include "XmlScanner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
const char* const base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Quotes need no escape because the result goes only between tags, never into an attribute.
std::string escape (const std::string& s)
{
    std::string out;
    out.reserve (s.size());
    for (const auto c : s)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Each group of three bytes becomes four characters, with '=' for what a short last group lacks:
// 4d 61 makes the chunk 0x4d6100, whose six-bit parts 19, 22 and 4 give "TWE=".
std::string toBase64 (const std::vector<std::uint8_t>& data, const std::string& indent)
{
    std::string out;
    std::string line;
    for (std::size_t i = 0; i < data.size(); i += 3)
    {
        const auto n = std::min<std::size_t> (3, data.size() - i);
        const std::uint32_t chunk = ((std::uint32_t) data[i] << 16) | (n > 1 ? (std::uint32_t) data[i + 1] << 8 : 0u)
                                    | (n > 2 ? (std::uint32_t) data[i + 2] : 0u);
        line += base64Alphabet[(chunk >> 18) & 63];
        line += base64Alphabet[(chunk >> 12) & 63];
        line += n > 1 ? base64Alphabet[(chunk >> 6) & 63] : '=';
        line += n > 2 ? base64Alphabet[chunk & 63] : '=';
        // Lines grow by four, so a full one is exactly 68 characters, or 51 bytes of data.
        if (line.size() >= 68)
        {
            out += indent + line + "\n";
            line.clear();
        }
    }
    if (! line.empty())
        out += indent + line + "\n";
    return out;
}

void writeValue (std::ostringstream& out, const VornikPlistValue& v, int depth)
{
    const std::string indent ((std::size_t) depth, '\t');
    using T = VornikPlistValue::Type;
    switch (v.getType())
    {
        case T::integer: out << indent << "<integer>" << v.getInteger() << "</integer>\n"; break;
        case T::real:
        {
            // Seventeen significant digits are enough for a finite double to read back as the same
            // value, though 0.1 is then written as 0.10000000000000001.
            std::ostringstream number;
            number.precision (17);
            number << v.getReal();
            out << indent << "<real>" << number.str() << "</real>\n";
            break;
        }
        case T::boolean: out << indent << (v.getBoolean() ? "<true/>" : "<false/>") << "\n"; break;
        case T::string: out << indent << "<string>" << escape (v.getString()) << "</string>\n"; break;
        case T::data: out << indent << "<data>\n" << toBase64 (v.getData(), indent) << indent << "</data>\n"; break;
        case T::array:
            if (v.getItems().empty())
            {
                out << indent << "<array/>\n";
                break;
            }
            out << indent << "<array>\n";
            for (const auto& item : v.getItems())
                writeValue (out, item, depth + 1);
            out << indent << "</array>\n";
            break;
        case T::dictionary:
            if (v.getEntries().empty())
            {
                out << indent << "<dict/>\n";
                break;
            }
            out << indent << "<dict>\n";
            for (const auto& [key, value] : v.getEntries())
            {
                out << indent << "\t<key>" << escape (key) << "</key>\n";
                writeValue (out, value, depth + 1);
            }
            out << indent << "</dict>\n";
            break;
    }
}

/** A reader of the XML property-list subset over the strict scanner: dict, array, key, string,
    integer, real, true, false and data, inside <plist>, with an optional declaration, DOCTYPE and
    comments. Depth is bounded by the scanner before the recursion here can grow. */
class Reader
{
public:
    // The extra level allows for the plist element around the value.
    Reader (const char* text, std::size_t size)
        : scanner (text, size, { true, VornikPlistValue::maximumDepth + 1, 64 })
    {}

    std::optional<VornikPlistValue> document()
    {
        if (! expectOpen() || scanner.name() != "plist")
            return fail ("the document is not a <plist>");
        if (! expectOpen())
            return fail ("expected a value");
        auto value = parseValue();
        if (! value)
            return std::nullopt;
        // Exactly one value may stand inside plist: a second would give an open tag where this
        // close is required.
        if (significant() != Token::close)
            return fail ("expected </plist>");
        if (scanner.next() != Token::end)
            return fail ("text after </plist>");
        return value;
    }

    std::string error;

private:
    using Token = XmlScanner::Token;

    // The first message is kept, and one from the scanner outranks `why`, which only says what was
    // expected here. Returning nullopt lets callers report and leave in one statement.
    std::nullopt_t fail (const std::string& why)
    {
        if (error.empty())
            error = scanner.error().empty() ? why : scanner.error();
        return std::nullopt;
    }

    // The next token but white space between elements; other text there is an error.
    Token significant()
    {
        for (;;)
        {
            const auto token = scanner.next();
            if (token != Token::text)
                return token;
            if (scanner.text().find_first_not_of (" \t\r\n") != std::string::npos)
                return Token::error;
        }
    }

    bool expectOpen() { return significant() == Token::open; }

    // The text of the element just opened, up to its close.
    bool simpleContent (std::string& content)
    {
        // Text may come in several pieces, so they are joined; a child element ends the loop with
        // false. `content` is added to, so callers pass it empty.
        for (;;)
        {
            const auto token = scanner.next();
            if (token == Token::close)
                return true;
            if (token != Token::text)
                return false;
            content += scanner.text();
        }
    }

    // The value whose open tag was just read.
    std::optional<VornikPlistValue> parseValue()
    {
        // Copied because reading on moves the scanner past this tag, while the name is still
        // needed to choose the branch and for messages.
        const std::string name (scanner.name());
        if (name == "dict")
        {
            auto dict = VornikPlistValue::makeDictionary();
            for (;;)
            {
                const auto token = significant();
                if (token == Token::close)
                    return dict;
                std::string key;
                if (token != Token::open || scanner.name() != "key" || ! simpleContent (key))
                    return fail ("expected a <key>");
                if (! expectOpen())
                    return fail ("expected a value after <key>" + key + "</key>");
                auto value = parseValue();
                if (! value)
                    return std::nullopt;
                // A repeated key replaces the earlier value, so the last one wins.
                dict.set (key, std::move (*value));
            }
        }
        if (name == "array")
        {
            std::vector<VornikPlistValue> items;
            for (;;)
            {
                const auto token = significant();
                if (token == Token::close)
                    return VornikPlistValue::makeArray (std::move (items));
                if (token != Token::open)
                    return fail ("expected a value or </array>");
                auto value = parseValue();
                if (! value)
                    return std::nullopt;
                items.push_back (std::move (*value));
            }
        }
        if (name == "true" || name == "false")
        {
            // An empty element has to arrive as an open and then a close token; the close is
            // consumed here so that the parent does not take it for its own.
            if (significant() != Token::close)
                return fail ("expected </" + name + ">");
            return VornikPlistValue::makeBoolean (name == "true");
        }

        std::string content;
        if (! simpleContent (content))
            return fail ("malformed <" + name + ">");

        if (name == "string")
            return VornikPlistValue::makeString (std::move (content));
        if (name == "integer")
        {
            const auto trimmed = trim (content);
            // This test turns away forms such as "0x10" but lets misplaced signs through: for
            // "12-3" the conversion stops after 12 and the end check below rejects it.
            if (trimmed.empty() || trimmed.find_first_not_of ("+-0123456789") != std::string::npos)
                return fail ("malformed <integer>");
            // strtoll does not reset errno on success, so an old ERANGE would otherwise reject a
            // good number.
            errno = 0;
            char* end = nullptr;
            const auto value = std::strtoll (trimmed.c_str(), &end, 10);
            if (errno == ERANGE || end != trimmed.c_str() + trimmed.size())
                return fail ("<integer> out of range");
            return VornikPlistValue::makeInteger (value);
        }
        if (name == "real")
        {
            const auto trimmed = trim (content);
            char* end = nullptr;
            const auto value = std::strtod (trimmed.c_str(), &end);
            // From an empty string nothing is converted, so `end` would match the string's end and
            // pass as zero; hence the separate test.
            if (trimmed.empty() || end != trimmed.c_str() + trimmed.size())
                return fail ("malformed <real>");
            return VornikPlistValue::makeReal (value);
        }
        if (name == "data")
        {
            std::vector<std::uint8_t> data;
            if (! decodeBase64 (content, data))
                return fail ("malformed base64 in <data>");
            return VornikPlistValue::makeData (std::move (data));
        }
        return fail ("unsupported element <" + name + ">");
    }

    static std::string trim (const std::string& s)
    {
        const auto first = s.find_first_not_of (" \t\r\n");
        if (first == std::string::npos)
            return {};
        return s.substr (first, s.find_last_not_of (" \t\r\n") - first + 1);
    }

    // Gathers six bits per character and releases a byte as soon as eight are held. For "TWE=", T
    // and W hold 12 bits and give 4d, E brings the remaining 4 to 10 and gives 61, and the last 2
    // bits are dropped.
    static bool decodeBase64 (const std::string& s, std::vector<std::uint8_t>& out)
    {
        std::uint32_t buffer = 0;
        int bits = 0, padding = 0;
        for (const auto c : s)
        {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            if (c == '=')
            {
                ++padding;
                continue;
            }
            // Once padding has begun, only white space and more padding may follow.
            if (padding > 0)
                return false;
            // strchr also finds the alphabet's terminating null, so a null character needs its own
            // test.
            const auto* p = std::strchr (base64Alphabet, c);
            if (p == nullptr || c == '\0')
                return false;
            // Older bits fall off the top of the unsigned buffer without effect, since at most the
            // low 12 are still unread.
            buffer = (buffer << 6) | (std::uint32_t) (p - base64Alphabet);
            bits += 6;
            if (bits >= 8)
            {
                bits -= 8;
                out.push_back ((std::uint8_t) ((buffer >> bits) & 0xff));
            }
        }
        return padding <= 2;
    }

    XmlScanner scanner;
};
} // namespace

// Sets the tag and the one field that goes with it, as the makers below do for their own types.
// The other fields keep their defaults, so getString() on an integer returns an empty string.
VornikPlistValue VornikPlistValue::makeInteger (std::int64_t v)
{
    VornikPlistValue r;
    r.type = Type::integer;
    r.integer = v;
    return r;
}
VornikPlistValue VornikPlistValue::makeReal (double v)
{
    VornikPlistValue r;
    r.type = Type::real;
    r.real = v;
    return r;
}
VornikPlistValue VornikPlistValue::makeBoolean (bool v)
{
    VornikPlistValue r;
    r.type = Type::boolean;
    // Shares the integer field, so getInteger() on a boolean gives 0 or 1.
    r.integer = v ? 1 : 0;
    return r;
}
VornikPlistValue VornikPlistValue::makeString (std::string v)
{
    VornikPlistValue r;
    r.type = Type::string;
    r.text = std::move (v);
    return r;
}
VornikPlistValue VornikPlistValue::makeData (std::vector<std::uint8_t> v)
{
    VornikPlistValue r;
    r.type = Type::data;
    r.bytes = std::move (v);
    return r;
}
VornikPlistValue VornikPlistValue::makeArray (std::vector<VornikPlistValue> v)
{
    VornikPlistValue r;
    r.type = Type::array;
    r.items = std::move (v);
    return r;
}
VornikPlistValue VornikPlistValue::makeDictionary()
{
    return {};
}

// A binary search, which works only while the entries are sorted. The pointer leads into the
// entries, so a later set() or erase() on this dictionary can leave it dangling.
const VornikPlistValue* VornikPlistValue::find (const std::string& key) const noexcept
{
    const auto it = std::lower_bound (entries.begin(), entries.end(), key,
                                      [] (const auto& e, const std::string& k) { return e.first < k; });
    return it != entries.end() && it->first == key ? &it->second : nullptr;
}

// Replacing on a match and otherwise inserting at the found position keeps the keys unique and
// sorted.
void VornikPlistValue::set (const std::string& key, VornikPlistValue value)
{
    const auto it = std::lower_bound (entries.begin(), entries.end(), key,
                                      [] (const auto& e, const std::string& k) { return e.first < k; });
    if (it != entries.end() && it->first == key)
        it->second = std::move (value);
    else
        entries.insert (it, { key, std::move (value) });
}

bool VornikPlistValue::erase (const std::string& key)
{
    const auto it = std::lower_bound (entries.begin(), entries.end(), key,
                                      [] (const auto& e, const std::string& k) { return e.first < k; });
    if (it == entries.end() || it->first != key)
        return false;
    entries.erase (it);
    return true;
}

// Values of different types are never equal, even integer 1 and real 1.0. Dictionaries compare
// entry by entry, which works whatever order they were filled in because both are sorted.
bool VornikPlistValue::operator== (const VornikPlistValue& o) const
{
    if (type != o.type)
        return false;
    switch (type)
    {
        case Type::integer:
        case Type::boolean: return integer == o.integer;
        // NaN differs from itself under ==, so without the second test a value holding one would
        // not equal its own copy.
        case Type::real: return real == o.real || (std::isnan (real) && std::isnan (o.real));
        case Type::string: return text == o.text;
        case Type::data: return bytes == o.bytes;
        case Type::array: return items == o.items;
        case Type::dictionary: return entries == o.entries;
    }
    return false;
}

std::string VornikPlistValue::toXml() const
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n";
    writeValue (out, *this, 0);
    out << "</plist>\n";
    return out.str();
}

std::optional<VornikPlistValue> VornikPlistValue::fromXml (const char* text, std::size_t numBytes, std::string* error)
{
    // Returns nullopt so that each check can report and leave in one statement; `error` may be
    // null, and is left untouched on success.
    const auto setError = [error] (const std::string& why) {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };

    if (text == nullptr || numBytes == 0)
        return setError ("empty document");
    if (numBytes > maximumBytes)
        return setError ("document larger than " + std::to_string (maximumBytes) + " bytes");
    if (! Utf8::isValid (text, numBytes))
        return setError ("the document is not valid UTF-8");

    Reader reader (text, numBytes);
    auto value = reader.document();
    if (! value)
        return setError (reader.error);
    return value;
}
