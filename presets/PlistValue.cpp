/*
 * Writes a property-list value as XML and reads such XML back into a value. Writing walks the tree
 * recursively, one tab deeper per level. Reading first checks the size and the UTF-8 encoding,
 * then runs a recursive-descent reader whose methods share one cursor into the caller's text and
 * stop at the first failure, whose message is kept. Dictionary entries are held sorted by key,
 * which lookup, replacement, comparison and the order of the output all rely on.
 */
#include "PlistValue.h"
#include "Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
// A character's index is its six-bit value. The encoder indexes the string and the decoder
// searches it, so both directions depend on this order.
const char* const base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Quotes are left as they are, since the result is placed between tags and not inside an
// attribute.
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

// Packs three bytes into 24 bits and emits them as four characters, padding a short last group
// with '='. The single byte 0x4d gives the chunk 0x4d0000, whose first two six-bit groups are 19
// and 16, so it is written as "TQ==".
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
        // The line grows by four characters at a time, so it breaks at exactly 68, which is 51
        // bytes of data. The indent is not counted.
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
            // value, so 0.1 is written as 0.10000000000000001. The separate stream keeps that
            // precision setting away from the main output.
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
            // The entries come in key order, so equal dictionaries give the same text however they
            // were filled.
            for (const auto& [key, value] : v.getEntries())
            {
                out << indent << "\t<key>" << escape (key) << "</key>\n";
                writeValue (out, value, depth + 1);
            }
            out << indent << "</dict>\n";
            break;
    }
}

// Expects a code point already checked to be no higher than 0x10ffff and not a surrogate. The lead
// byte carries the top bits and each following byte six more: 0xe9 is split into 3 and 0x29 and
// becomes c3 a9.
void appendUtf8 (std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) out += (char) cp;
    else if (cp < 0x800) { out += (char) (0xc0 | (cp >> 6)); out += (char) (0x80 | (cp & 0x3f)); }
    else if (cp < 0x10000) { out += (char) (0xe0 | (cp >> 12)); out += (char) (0x80 | ((cp >> 6) & 0x3f)); out += (char) (0x80 | (cp & 0x3f)); }
    else { out += (char) (0xf0 | (cp >> 18)); out += (char) (0x80 | ((cp >> 12) & 0x3f)); out += (char) (0x80 | ((cp >> 6) & 0x3f)); out += (char) (0x80 | (cp & 0x3f)); }
}

/** A strict reader for the XML property-list subset: dict, array, key, string, integer, real,
    true, false and data, inside <plist>, with an optional declaration, DOCTYPE and comments. */
class Reader
{
public:
    // Keeps the pointer without copying, so the text must outlive the reader. It need not end in a
    // zero byte, because the methods check the cursor against the size.
    Reader (const char* t, std::size_t n) : text (t), size (n) {}

    std::optional<VornikPlistValue> document()
    {
        skipMisc();
        if (startsWith ("<?xml"))
        {
            const auto end = find ("?>");
            if (end == std::string::npos)
                return fail ("unterminated XML declaration");
            // The contents of the declaration, including an encoding it may name, are skipped
            // unread.
            pos = end + 2;
        }
        skipMisc();
        if (startsWith ("<!DOCTYPE"))
        {
            // A DOCTYPE naming the DTD is fine; an internal subset (entity definitions) is not.
            const auto end = std::find (text + pos, text + size, '>');
            // An internal subset opens with '[' ahead of its first '>', so looking between the
            // cursor and that '>' is enough to find it.
            if (end == text + size || std::find (text + pos, end, '[') != end)
                return fail ("unsupported DOCTYPE");
            pos = (std::size_t) (end - text) + 1;
        }
        skipMisc();

        std::string name;
        bool empty = false;
        // An empty <plist/> is refused too, as it holds no value. Attributes such as the version
        // are accepted whatever they say.
        if (! openTag (name, empty) || name != "plist" || empty)
            return fail ("the document is not a <plist>");

        // The outermost value counts as level 1 against the depth limit.
        auto value = parseValue (1);
        // The failing call has already recorded its message, so it is passed up without a new one.
        if (! value)
            return std::nullopt;

        skipMisc();
        if (! closeTag ("plist"))
            return fail ("expected </plist>");
        skipMisc();
        if (pos != size)
            return fail ("text after </plist>");
        return value;
    }

    std::string error;

private:
    // Keeps the first message, which is the one closest to the cause, while outer calls unwind.
    // The byte position is where the cursor stood when the failure was reported, often past the
    // start of the faulty element. Returning nullopt_t lets callers return the result directly as
    // an empty optional.
    std::nullopt_t fail (const std::string& why)
    {
        if (error.empty())
            error = why + " (at byte " + std::to_string (pos) + ")";
        return std::nullopt;
    }

    bool startsWith (const char* literal) const
    {
        const auto n = std::strlen (literal);
        // Testing the remaining length first keeps memcmp inside the text. The subtraction relies
        // on the cursor not passing the size, as it would otherwise wrap round.
        return size - pos >= n && std::memcmp (text + pos, literal, n) == 0;
    }

    std::size_t find (const char* literal) const
    {
        // The search starts at the cursor, but the result counts from the start of the text, so it
        // can be assigned to the cursor after adding the literal's length.
        const auto* end = text + size;
        const auto* found = std::search (text + pos, end, literal, literal + std::strlen (literal));
        return found == end ? std::string::npos : (std::size_t) (found - text);
    }

    void skipWhitespace()
    {
        while (pos < size && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }

    // White space and comments.
    void skipMisc()
    {
        // Loops because white space and comments may alternate in any number.
        for (;;)
        {
            skipWhitespace();
            if (! startsWith ("<!--"))
                return;
            const auto end = find ("-->");
            if (end == std::string::npos)
            {
                pos = size;
                return;
            }
            pos = end + 3;
        }
    }

    // Reads "<name attr='...'>" or "<name/>"; attributes are read and ignored.
    bool openTag (std::string& name, bool& empty)
    {
        // On failure the cursor stays where reading stopped and is not put back, so callers treat
        // false as the end of the parse and do not try another form.
        if (pos >= size || text[pos] != '<')
            return false;
        ++pos;
        const auto start = pos;
        // The cast matters because isalnum is undefined for negative values, which bytes of
        // multi-byte characters can be where char is signed.
        while (pos < size && (std::isalnum ((unsigned char) text[pos]) || text[pos] == '_' || text[pos] == '-'))
            ++pos;
        name.assign (text + start, pos - start);
        if (name.empty())
            return false;

        for (;;)
        {
            skipWhitespace();
            if (pos >= size)
                return false;
            // A self-closed tag has no end tag, so callers that see empty set must not look for
            // one.
            if (text[pos] == '/')
            {
                if (pos + 1 >= size || text[pos + 1] != '>')
                    return false;
                pos += 2;
                empty = true;
                return true;
            }
            if (text[pos] == '>')
            {
                ++pos;
                empty = false;
                return true;
            }
            // attribute: name="value"
            const auto attrStart = pos;
            while (pos < size && (std::isalnum ((unsigned char) text[pos]) || text[pos] == '_' || text[pos] == '-' || text[pos] == ':'))
                ++pos;
            // Something other than an attribute name stands here, such as a stray '='. Refusing it
            // also guarantees that each turn of the loop moves forward.
            if (pos == attrStart)
                return false;
            skipWhitespace();
            if (pos >= size || text[pos] != '=')
                return false;
            ++pos;
            skipWhitespace();
            if (pos >= size || (text[pos] != '"' && text[pos] != '\''))
                return false;
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside. A '<' may not, as in XML itself.
            const auto quote = text[pos++];
            while (pos < size && text[pos] != quote)
            {
                if (text[pos] == '<')
                    return false;
                ++pos;
            }
            if (pos >= size)
                return false;
            ++pos;
        }
    }

    bool closeTag (const std::string& name)
    {
        const auto tag = "</" + name;
        if (! startsWith (tag.c_str()))
            return false;
        // The prefix alone would also match a longer name. For "dict", the text "</dictionary>"
        // gets this far and fails below because 'i' is not '>'.
        pos += tag.size();
        skipWhitespace();
        if (pos >= size || text[pos] != '>')
            return false;
        ++pos;
        return true;
    }

    // Character data up to the next '<', with entities decoded.
    bool characterData (std::string& out)
    {
        while (pos < size && text[pos] != '<')
        {
            if (text[pos] != '&')
            {
                out += text[pos++];
                continue;
            }
            // The semicolon must lie within 12 bytes counted from the '&', which leaves up to 10
            // characters for the entity. This stops a lone '&' from starting a search through the
            // rest of the document.
            const auto semicolon = std::find (text + pos, text + std::min (size, pos + 12), ';');
            if (semicolon == text + std::min (size, pos + 12))
                return false;
            const std::string entity (text + pos + 1, semicolon);
            pos = (std::size_t) (semicolon - text) + 1;
            if (entity == "amp") out += '&';
            else if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (entity.size() > 1 && entity[0] == '#')
            {
                const auto hex = entity[1] == 'x' || entity[1] == 'X';
                const auto digits = entity.substr (hex ? 2 : 1);
                // Eight digits fit 32 bits in either base, so strtoul cannot overflow. Checking
                // the characters first also keeps out the signs and spaces that strtoul would
                // accept.
                if (digits.empty() || digits.size() > 8 || digits.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                    return false;
                const auto cp = std::strtoul (digits.c_str(), nullptr, hex ? 16 : 10);
                // Zero, surrogates and values past the end of Unicode have no place in the decoded
                // text. "&#xe9;" passes with the digits "e9" and the code point 233.
                if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                    return false;
                appendUtf8 (out, (std::uint32_t) cp);
            }
            else
                return false;
        }
        // Running out of text before a '<' is a failure, since an end tag must still follow.
        return pos < size;
    }

    // An empty element leaves the content as it was, so <string/> reads as an empty string.
    // Character data stops at the first '<', so a child element or a comment inside the content
    // makes the end tag check fail.
    bool simpleContent (const std::string& name, bool empty, std::string& content)
    {
        if (empty)
            return true;
        return characterData (content) && closeTag (name);
    }

    std::optional<VornikPlistValue> parseValue (int depth)
    {
        // Checked before anything is read, so the recursion through dictionaries and arrays, and
        // with it the stack use, is bounded.
        if (depth > VornikPlistValue::maximumDepth)
            return fail ("nested too deeply");

        skipMisc();
        std::string name;
        bool empty = false;
        if (! openTag (name, empty))
            return fail ("expected a value");

        if (name == "dict")
        {
            auto dict = VornikPlistValue::makeDictionary();
            if (empty)
                return dict;
            for (;;)
            {
                skipMisc();
                if (startsWith ("</"))
                    return closeTag ("dict") ? std::optional (std::move (dict)) : fail ("expected </dict>");
                // Keys and values must alternate. A key with no value fails in the recursive call,
                // which meets "</dict>" where a value should open.
                std::string keyName, key;
                bool keyEmpty = false;
                if (! openTag (keyName, keyEmpty) || keyName != "key" || ! simpleContent ("key", keyEmpty, key))
                    return fail ("expected a <key>");
                auto value = parseValue (depth + 1);
                if (! value)
                    return std::nullopt;
                // A repeated key replaces the earlier value instead of failing.
                dict.set (key, std::move (*value));
            }
        }
        if (name == "array")
        {
            std::vector<VornikPlistValue> items;
            if (empty)
                return VornikPlistValue::makeArray();
            for (;;)
            {
                skipMisc();
                if (startsWith ("</"))
                    return closeTag ("array") ? std::optional (VornikPlistValue::makeArray (std::move (items))) : fail ("expected </array>");
                auto value = parseValue (depth + 1);
                if (! value)
                    return std::nullopt;
                items.push_back (std::move (*value));
            }
        }
        if (name == "true" || name == "false")
        {
            // The long form <true></true> is accepted as well, but with nothing between the tags,
            // not even white space.
            if (! empty && ! closeTag (name))
                return fail ("expected </" + name + ">");
            return VornikPlistValue::makeBoolean (name == "true");
        }

        std::string content;
        // The remaining element names are told apart after their content is read, so an unknown
        // element with children is reported as malformed and one with plain text as unsupported.
        if (! simpleContent (name, empty, content))
            return fail ("malformed <" + name + ">");

        // Strings keep their surrounding white space, whereas the numbers below are trimmed.
        if (name == "string")
            return VornikPlistValue::makeString (std::move (content));
        if (name == "integer")
        {
            const auto trimmed = trim (content);
            // Rules out inner spaces, letters and decimal points before the conversion. Signs in
            // odd places still get through to the end check below: for "1-2" strtoll stops at the
            // '-', and the value is refused.
            if (trimmed.empty() || trimmed.find_first_not_of ("+-0123456789") != std::string::npos)
                return fail ("malformed <integer>");
            // strtoll sets errno on overflow but does not clear it on success, so a leftover
            // ERANGE would otherwise refuse a good number.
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
            // The empty case needs its own test: with no characters the end pointer equals the
            // expected end, and the text would pass as 0. Trailing characters, as in "1.5x", fail
            // the second test.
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
        // A string of nothing but white space has no first character to cut from, so it is handled
        // apart and gives an empty result.
        const auto first = s.find_first_not_of (" \t\r\n");
        if (first == std::string::npos)
            return {};
        return s.substr (first, s.find_last_not_of (" \t\r\n") - first + 1);
    }

    // Collects six bits per character and emits a byte whenever eight are waiting. For "TQ==" the
    // values 19 and 16 make 1232 in 12 bits; shifting right by 4 gives 0x4d, and the four bits
    // left over are dropped. White space is skipped, which lets the wrapped, indented lines of the
    // writer be read. Bytes already appended stay in the output on failure.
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
            // Once padding has begun, nothing but more padding or white space may follow.
            if (padding > 0)
                return false;
            // strchr also finds the terminator of the alphabet, so a zero byte in the text would
            // count as a match at index 64 without the second test.
            const auto* p = std::strchr (base64Alphabet, c);
            if (p == nullptr || c == '\0')
                return false;
            // At most 12 bits are pending after this line. Older bits that shift out of the top
            // have already been emitted, so the buffer needs no clearing.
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

    const char* text;
    std::size_t size;
    // The cursor shared by the reading methods. It stays between zero and the size, and it moves
    // forward only.
    std::size_t pos = 0;
};
} // namespace

VornikPlistValue VornikPlistValue::makeInteger (std::int64_t v) { VornikPlistValue r; r.type = Type::integer; r.integer = v; return r; }
VornikPlistValue VornikPlistValue::makeReal (double v) { VornikPlistValue r; r.type = Type::real; r.real = v; return r; }
// A boolean shares the integer field, so the type alone tells true from the number 1.
VornikPlistValue VornikPlistValue::makeBoolean (bool v) { VornikPlistValue r; r.type = Type::boolean; r.integer = v ? 1 : 0; return r; }
VornikPlistValue VornikPlistValue::makeString (std::string v) { VornikPlistValue r; r.type = Type::string; r.text = std::move (v); return r; }
VornikPlistValue VornikPlistValue::makeData (std::vector<std::uint8_t> v) { VornikPlistValue r; r.type = Type::data; r.bytes = std::move (v); return r; }
VornikPlistValue VornikPlistValue::makeArray (std::vector<VornikPlistValue> v) { VornikPlistValue r; r.type = Type::array; r.items = std::move (v); return r; }
// Relies on a default-constructed value being an empty dictionary.
VornikPlistValue VornikPlistValue::makeDictionary() { return {}; }

// The binary search needs the entries sorted by key. The pointer leads into the entry list, so
// adding or erasing a key can leave it dangling; null means the key is absent.
const VornikPlistValue* VornikPlistValue::find (const std::string& key) const noexcept
{
    const auto it = std::lower_bound (entries.begin(), entries.end(), key, [] (const auto& e, const std::string& k) { return e.first < k; });
    return it != entries.end() && it->first == key ? &it->second : nullptr;
}

// Inserting at the lower bound keeps the entries sorted and each key unique: "name" goes between
// "data" and "version". The lookups depend on this, so entries must not simply be appended.
void VornikPlistValue::set (const std::string& key, VornikPlistValue value)
{
    const auto it = std::lower_bound (entries.begin(), entries.end(), key, [] (const auto& e, const std::string& k) { return e.first < k; });
    if (it != entries.end() && it->first == key)
        it->second = std::move (value);
    else
        entries.insert (it, { key, std::move (value) });
}

// Removing an entry leaves the order of the rest intact. An absent key changes nothing and gives
// false.
bool VornikPlistValue::erase (const std::string& key)
{
    const auto it = std::lower_bound (entries.begin(), entries.end(), key, [] (const auto& e, const std::string& k) { return e.first < k; });
    if (it == entries.end() || it->first != key)
        return false;
    entries.erase (it);
    return true;
}

// Compares just the field that belongs to the type, so the integer 1, the real 1.0 and true all
// differ. The order in which dictionary keys were added has no effect, since both lists are
// sorted.
bool VornikPlistValue::operator== (const VornikPlistValue& o) const
{
    if (type != o.type)
        return false;
    switch (type)
    {
        case Type::integer:
        case Type::boolean: return integer == o.integer;
        // NaN is unequal to itself under ==, so without the extra test a value holding one would
        // not even equal its own copy.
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
    // The root value starts at depth 0, level with the <plist> tag, not indented below it.
    writeValue (out, *this, 0);
    out << "</plist>\n";
    return out.str();
}

std::optional<VornikPlistValue> VornikPlistValue::fromXml (const char* text, std::size_t numBytes, std::string* error)
{
    // The error pointer may be null when the caller wants no message, and it is left alone on
    // success. Returning nullopt lets each check report and leave in one statement.
    const auto setError = [error] (const std::string& why)
    {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };

    if (text == nullptr || numBytes == 0)
        return setError ("empty document");
    // The size is checked before the encoding, so the scan and the parse both work on a bounded
    // amount of text.
    if (numBytes > maximumBytes)
        return setError ("document larger than " + std::to_string (maximumBytes) + " bytes");
    // The reader copies character data byte by byte without looking at its encoding, so this check
    // is what keeps malformed sequences out of the strings and keys it produces.
    if (! Utf8::isValid (text, numBytes))
        return setError ("the document is not valid UTF-8");

    // The reader borrows the text for the length of this call. The value it returns holds its own
    // copies, so the caller may release the text afterwards.
    Reader reader (text, numBytes);
    auto value = reader.document();
    if (! value)
        return setError (reader.error);
    return value;
}
