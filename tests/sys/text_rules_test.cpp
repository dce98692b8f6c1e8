/*
 * Checks the text and number helpers at their ordinary values and at their limits, where they
 * raise a RunTimeError: 5 for an unacceptable argument or length, 6 for a number out of range.
 * ErrorOf turns a raised error into its number, and a call that raises nothing into nullopt, so a
 * missing error fails the comparison too.
 */
#include "sys/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace icondeck {
namespace {

// The error number an action raises, or nullopt when it raises none.
template <typename Action>
std::optional<int> ErrorOf(Action action) {
    try {
        action();
    } catch (const RunTimeError& error) {
        return error.Number();
    }
    return std::nullopt;
}

TEST(TextRulesTest, PositionLeftPartAndTrim) {
    // Positions count from 1, which leaves 0 to mean "not found"; an empty search text also gives
    // 0.
    EXPECT_EQ(TextPosition("DUCK.ICO", "."), 5);
    EXPECT_EQ(TextPosition("A.B.C", "."), 2);
    EXPECT_EQ(TextPosition("ABC", "ABC"), 1);
    EXPECT_EQ(TextPosition("NODOT", "."), 0);
    EXPECT_EQ(TextPosition("ABC", ""), 0);
    EXPECT_EQ(TextPosition("", "A"), 0);

    EXPECT_EQ(LeftPart("DUCK.ICO", 4), "DUCK");
    EXPECT_EQ(LeftPart("DUCK", 0), "");
    // A count beyond the end yields the whole text, whereas a negative one is an error.
    EXPECT_EQ(LeftPart("DUCK", 99), "DUCK");
    EXPECT_EQ(ErrorOf([] { LeftPart("DUCK", -1); }), 5);

    EXPECT_EQ(RightTrim("DUCK    "), "DUCK");
    EXPECT_EQ(RightTrim("  A B  "), "  A B");
    EXPECT_EQ(RightTrim("TAB\t"), "TAB\t");  // only blanks are trimmed
    EXPECT_EQ(RightTrim("    "), "");
}

TEST(TextRulesTest, DecimalForm) {
    // A blank stands where the minus sign would be, so 7 takes two characters, just as -5 does.
    EXPECT_EQ(DecimalForm(7), " 7");
    EXPECT_EQ(DecimalForm(12), " 12");
    EXPECT_EQ(DecimalForm(0), " 0");
    EXPECT_EQ(DecimalForm(-5), "-5");
    EXPECT_EQ(DecimalForm(-32768), "-32768");
    EXPECT_EQ(DecimalForm(32767), " 32767");
}

TEST(TextRulesTest, ConcatenationStopsAtTheTextLimit) {
    EXPECT_EQ(Concat("DUCK", ".BAX"), "DUCK.BAX");
    // The limit is odd, so its half is rounded down and two halves plus one character make exactly
    // the limit. One character more must fail.
    const std::string half(kMaxTextLength / 2, 'x');
    EXPECT_EQ(Concat(half, half + "y").size(), kMaxTextLength);
    EXPECT_EQ(ErrorOf([&] { Concat(half + "y", half + "y"); }), 5);
}

struct NumericCase {
    const char* text;
    double value;
};

TEST(TextRulesTest, NumericValueTakesTheLeadingWholeNumber) {
    const NumericCase cases[] = {
        {"12", 12},
        {"  \t\n7", 7},
        {"+8", 8},
        {"-15", -15},
        {"7.4", 7},
        {"3.5", 3},
        {"1e2", 1},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"-000", 0},
        {"- 5", 0},  // no blank may follow the sign
        {"00000000000000000000042", 42},
        {"2147483647", 2147483647.0},
        {"-2147483648", -2147483648.0},
    };
    for (const auto& c : cases) {
        const double value = NumericValue(c.text);
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        // 0 and -0 compare equal, so the check above cannot tell them apart; "-" and "-000" are
        // the inputs that could give -0.
        EXPECT_FALSE(std::signbit(value) && value == 0) << '"' << c.text << "\" gives -0";
    }
}

TEST(TextRulesTest, NumericValueBeyondThirtyTwoBitsIsError6) {
    // "+4294967296x" is 2 to the power 32, which would wrap to 0 if it were cut to 32 bits before
    // the range check. The run of nines is too big even for 64 bits.
    for (const char* text :
         {"2147483648", "-2147483649", "99999999999999999999999999", "+4294967296x"}) {
        EXPECT_EQ(ErrorOf([&] { NumericValue(text); }), 6) << text;
    }
}

struct RoundCase {
    double value;
    std::int32_t expected;
};

TEST(TextRulesTest, RoundingGoesToNearestAndTiesToEven) {
    // The range applies to the rounded value: -32768.5 ties to the even -32768 and is accepted,
    // while 32767.5 ties to 32768 and is error 6 in the next test.
    const RoundCase cases[] = {
        {2.5, 2},   {3.5, 4},         {-2.5, -2},         {-3.5, -4},
        {0.5, 0},   {1.4999, 1},      {1.5001, 2},        {-0.4, 0},
        {12.0, 12}, {32767.0, 32767}, {-32768.0, -32768}, {-32768.5, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToInteger16(c.value), c.expected) << c.value;
    }
}

TEST(TextRulesTest, RoundingOutOfRangeIsError6) {
    // NaN compares false with every bound, so a check that only looks for values too small or too
    // large would let it through.
    for (double value : {32767.5, 32768.0, -32769.0, 1e10, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(ErrorOf([&] { RoundToInteger16(value); }), 6) << value;
    }
}

TEST(TextRulesTest, ErrorsCarryTheCallersSite) {
    // Passed explicitly, so that the expected text can be built from the very same place in the
    // source.
    const Where here = Where::current();
    try {
        LeftPart("A", -1, here);
        FAIL() << "no error raised";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.Site().Text(), CallSite::From(here).Text());
    }
}

}  // namespace
}  // namespace icondeck
