#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** A property-list value: what Apple's host boundary carries as CoreFoundation objects (the
    class-info dictionary, names, value strings), with the XML property-list format that
    ".aupreset" files use.

    The reader is our own: strict, bounded in depth and size, and never hands outside text to a
    general-purpose XML parser. Anything it does not understand is an error, never a guess.
*/
class VornikPlistValue
{
public:
    enum class Type
    {
        integer,
        real,
        boolean,
        string,
        data,
        array,
        dictionary
    };

    VornikPlistValue() = default; // an empty dictionary

    static VornikPlistValue makeInteger (std::int64_t);
    static VornikPlistValue makeReal (double);
    static VornikPlistValue makeBoolean (bool);
    static VornikPlistValue makeString (std::string);
    static VornikPlistValue makeData (std::vector<std::uint8_t>);
    static VornikPlistValue makeArray (std::vector<VornikPlistValue> = {});
    static VornikPlistValue makeDictionary();

    Type getType() const noexcept { return type; }
    bool isDictionary() const noexcept { return type == Type::dictionary; }

    std::int64_t getInteger() const noexcept { return integer; }
    double getReal() const noexcept { return real; }
    bool getBoolean() const noexcept { return integer != 0; }
    const std::string& getString() const noexcept { return text; }
    const std::vector<std::uint8_t>& getData() const noexcept { return bytes; }
    const std::vector<VornikPlistValue>& getItems() const noexcept { return items; }

    /** Dictionary entries, sorted by key. */
    const std::vector<std::pair<std::string, VornikPlistValue>>& getEntries() const noexcept { return entries; }
    const VornikPlistValue* find (const std::string& key) const noexcept;
    void set (const std::string& key, VornikPlistValue value);
    bool erase (const std::string& key);

    /** The value as an XML property-list document. */
    std::string toXml() const;

    /** Parses an XML property-list document; nullopt with a reason in `error` if it is malformed,
        deeper than maximumDepth, larger than maximumBytes or uses anything not supported. */
    static std::optional<VornikPlistValue> fromXml (const char* text, std::size_t numBytes,
                                                    std::string* error = nullptr);

    static constexpr int maximumDepth = 32;
    static constexpr std::size_t maximumBytes = 16 * 1024 * 1024;

    bool operator== (const VornikPlistValue&) const;
    bool operator!= (const VornikPlistValue& other) const { return ! (*this == other); }

private:
    Type type = Type::dictionary;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<std::uint8_t> bytes;
    std::vector<VornikPlistValue> items;
    std::vector<std::pair<std::string, VornikPlistValue>> entries;
};
