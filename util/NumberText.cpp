/*
 * Reads a number in two stages: its grammar is matched by hand, then only the matched characters
 * go to the C library for conversion. readDecimal() trims the text, has decimalLength() measure
 * the number, allows nothing but the unit after it, and passes a copy to convertInCLocale(). The
 * character helpers compare ASCII codes directly, so neither stage depends on the process locale.
 */
#include "NumberText.h"

#include <clocale>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <locale.h>
#elif defined(__APPLE__)
#include <xlocale.h>
#else
#include <locale.h>
#endif

namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

bool equalIgnoringCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower (a[i]) != lower (b[i]))
            return false;
    return true;
}

/** Length of the decimal number at the start of s (sign, digits, point, exponent), or 0. */
size_t decimalLength (std::string_view s) noexcept
{
    size_t i = 0;
    const auto digitsFrom = [&s] (size_t from) {
        auto to = from;
        while (to < s.size() && isDigit (s[to]))
            ++to;
        return to - from;
    };

    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const auto whole = digitsFrom (i);
    i += whole;
    size_t fraction = 0;
    // Digits may be missing on one side of the point: "5." and ".5" both pass, while "." alone has
    // no digit in either count and gives 0 below.
    if (i < s.size() && s[i] == '.')
    {
        fraction = digitsFrom (i + 1);
        i += 1 + fraction;
    }
    if (whole + fraction == 0)
        return 0;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        auto e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        // An exponent counts only when it has digits. For "2e+" the length stays 1, and "e+" is
        // left over for readDecimal() to refuse.
        if (const auto exponent = digitsFrom (e); exponent > 0)
            i = e + exponent;
    }
    return i;
}

/** strtod in the "C" locale, whatever locale the process has set. The grammar is checked before,
    so this only converts (with correct rounding, and any length of exponent). */
double convertInCLocale (const std::string& number) noexcept
{
#if defined(_WIN32)
    static const auto cLocale = _create_locale (LC_NUMERIC, "C");
    return _strtod_l (number.c_str(), nullptr, cLocale);
#else
    // Created on the first call and kept for the life of the process; the language makes the
    // initialisation of a local static thread-safe.
    static const auto cLocale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) nullptr);
    return strtod_l (number.c_str(), nullptr, cLocale);
#endif
}
} // namespace

namespace NumberText
{
std::optional<double> readDecimal (std::string_view text, std::string_view unit)
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);

    const auto length = decimalLength (text);
    if (length == 0)
        return std::nullopt;

    auto rest = text.substr (length);
    while (! rest.empty() && isSpace (rest.front()))
        rest.remove_prefix (1);
    // With the unit "dB", "-6 db" has length 2, and the rest, trimmed to "db", matches. Without a
    // unit, anything left over is refused.
    if (! rest.empty() && ! (! unit.empty() && equalIgnoringCase (rest, unit)))
        return std::nullopt;

    // The copy supplies the terminating null that the C function needs and a string_view does not
    // promise.
    return convertInCLocale (std::string (text.substr (0, length)));
}
} // namespace NumberText
