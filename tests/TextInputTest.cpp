// The readers of outside text shared by the plug-in, the preset files and the tools.

#include "NumberText.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Checks two readers from tables of rows: byte strings go to Utf8::isValid, and texts paired with
// a unit go to NumberText::readDecimal. Each row carries its expected result, and a failure prints
// the row's input and lets the loop go on, so one run reports every bad row. The tests share no
// state.
TEST (Utf8, acceptsValidAndRefusesMalformedSequences)
{
    struct Case
    {
        // Built from a literal, so it ends at the first zero byte; a row with an embedded one
        // would need an explicit length.
        std::string bytes;
        bool valid;
    };
    // The f4 rows straddle the upper limit: f4 8f bf bf encodes U+10FFFF, f4 90 80 80 would be
    // 0x110000. c0 80 is an overlong zero, ed a0 80 the surrogate U+D800.
    const Case cases[] {
        { "plain ascii", true },
        { "caf\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xb8", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xff", false },
        { "\xc3", false },
        { "\xc3(", false },
        { "\xc0\x80", false },
        { "\xe0\x80\x80", false },
        { "\xed\xa0\x80", false },
        { "\xf4\x90\x80\x80", false },
        { "\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}

TEST (NumberText, readsPlainDecimalsAndNothingElse)
{
    struct Case
    {
        const char* text;
        const char* unit;
        bool readable;
        // Compared only in readable rows; the 0 elsewhere is filler.
        double value;
    };
    // clang-format off
    const Case cases[] {
        { "12.5", "", true, 12.5 },        { "  -3 ", "", true, -3.0 },      { "+.5", "", true, 0.5 },
        { "7.", "", true, 7.0 },           { "1e3", "", true, 1000.0 },      { "2.5E-2", "", true, 0.025 },
        { "4e0000000000002", "", true, 400.0 },                           { "-0", "", true, -0.0 },
        { "-3.5 dB", "dB", true, -3.5 },   { "-3.5dB", "dB", true, -3.5 },  { "0.2 MS", "ms", true, 0.2 },
        { "", "", false, 0 },              { "   ", "", false, 0 },         { ".", "", false, 0 },
        { "-", "", false, 0 },             { "1e", "", false, 0 },          { "1e+", "", false, 0 },
        { "nan", "", false, 0 },           { "inf", "", false, 0 },         { "-infinity", "", false, 0 },
        { "0x1p3", "", false, 0 },         { "0x10", "", false, 0 },        { "2,5", "", false, 0 },
        { "12 apples", "", false, 0 },     { "12 dB", "", false, 0 },       { "12 dB", "ms", false, 0 },
        { "1 2", "", false, 0 },           { "--1", "", false, 0 },         { "dB 12", "dB", false, 0 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const auto value = NumberText::readDecimal (c.text, c.unit);
        EXPECT_EQ (value.has_value(), c.readable) << "'" << c.text << "'";
        // Expectations don't stop the test, so this keeps an empty optional from being
        // dereferenced after a mismatch.
        if (value.has_value() && c.readable)
        {
            EXPECT_EQ (*value, c.value) << "'" << c.text << "'";
            // -0.0 == 0.0 holds, so only the sign bit tells whether "-0" kept its minus.
            EXPECT_EQ (std::signbit (*value), std::signbit (c.value)) << "'" << c.text << "'";
        }
    }

    // Beyond a double the number reads as infinite (callers that need a finite value check), and
    // a long exponent of a tiny one as zero.
    EXPECT_TRUE (std::isinf (*NumberText::readDecimal ("1e99999999999999999999")));
    EXPECT_EQ (*NumberText::readDecimal ("-7e-00099999999999"), 0.0);
}
} // namespace
