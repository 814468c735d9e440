#pragma once

#include <optional>
#include <string_view>

/** Numbers read from text that comes from outside: a value typed into a host or the editor, a
    saved project, a command-line option.

    Only a plain decimal number is read, the same in every process locale (a host may run with a
    comma as its decimal separator): an optional sign, digits with an optional point (at least
    one digit), an optional exponent, and white space around it. Hexadecimal forms, "inf", "nan",
    a comma for the point and any text after the number give no value, so a typo can never turn
    into a number nobody meant.
*/
namespace NumberText
{
/** The number the whole text holds, or nothing. With `unit` given (such as "dB"), the unit may
    follow the number, with or without a space and in any letter case. A number too large for a
    double reads as infinite; callers that need a finite value check for it. */
std::optional<double> readDecimal (std::string_view text, std::string_view unit = {});
} // namespace NumberText
