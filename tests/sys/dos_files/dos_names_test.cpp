/*
 * Table-driven checks of the 8.3 name rules: which names are valid as they stand, how a long name
 * and a number make an alias, how names sort, and how wildcards match. The tables lean on each
 * other, since every expected alias must also pass the validity check.
 */
#include "sys/dos_files/dos_names.h"

#include <gtest/gtest.h>

namespace icondeck::dos_names {
namespace {

// The base takes one to eight characters and, once there is a dot, the extension one to three, so
// "DUCK." fails while "A" passes. Lower case, spaces and bytes above 127 are refused.
TEST(DosNames, ValidShortNames) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"DUCK.ICO", true},       {"A", true},          {"ABCDEFGH.ABC", true},
        {"ABCDEFGHI.ICO", false}, {"DUCK.ICON", false}, {"DUCK.", false},
        {".ICO", false},          {"A.B.C", false},     {"MY DUCK.ICO", false},
        {"duck.ico", false},      {"A+B.ICO", false},   {"A[1].ICO", false},
        {"CAF\xC9.ICO", false},   {"~$!#&.ICO", true},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidShortName(c.name), c.valid) << c.name;
}

// The number's digits take room from the base to keep it within eight: "verylongname" with 12
// keeps five letters, VERYL~12, but with a one-digit number six would fit. Spaces are dropped, and
// a base left empty becomes "_".
TEST(DosNames, Aliases) {
    const struct {
        const char* name;
        int number;
        const char* alias;
    } cases[] = {
        {"folder.ico.ico", 1, "FOLDER~1.ICO"},
        {"duck.ico", 2, "DUCK~2.ICO"},
        {"a very long name.icon", 3, "AVERYL~3.ICO"},
        {"x+y=z.ico", 1, "X_Y_Z~1.ICO"},
        {"readme", 1, "README~1"},
        {"verylongname.ico", 12, "VERYL~12.ICO"},
        {" .ico", 1, "_~1.ICO"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Alias(c.name, c.number), c.alias) << c.name;
        EXPECT_TRUE(IsValidShortName(c.alias)) << c.alias;
    }
}

TEST(DosNames, NameOrderIsByUpperCaseBytesThenByTheName) {
    // Each pair in the order the listing gives it, and never the other way.
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"b.ico", "C.ICO"},         // case does not decide ...
        {"A.ICO", "a.ico"},         // ... except between names that are one in upper case
        {"AB.ICO", "ab.ICO"},       //
        {"A.ICO", "AA.ICO"},        // '.' (0x2E) before 'A'
        {"A", "A.ICO"},             // a prefix first
        {"z.ico", "_.ICO"},         // 'z' counts as 'Z' (0x5A), before '_' (0x5F)
        {"z.ico", "\xC3\xA9.ico"},  // bytes above 127 last, not first
        {"I0009.ICO", "I0010.ICO"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(InNameOrder(c.first, c.second)) << c.first << " " << c.second;
        // The swapped call catches an order that answers true both ways, which would break a sort.
        EXPECT_FALSE(InNameOrder(c.second, c.first)) << c.second << " " << c.first;
    }
    // Equal names must compare false, as a strict ordering requires.
    EXPECT_FALSE(InNameOrder("A.ICO", "A.ICO"));
}

// Base and extension match separately: "*" has no extension and so misses DUCK.ICO, while "*.*"
// accepts README. A "?" at the end of a field may match nothing.
TEST(DosNames, PatternsMatchFieldByField) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.ICO", "DUCK.ICO", true},    {"*.ico", "FOLDER~1.ICO", true},
        {"*.ICO", "DUCK.BAX", false},   {"*.ICO", "ICO", false},
        {"*.*", "README", true},        {"*.*", "A.B", true},
        {"D?CK.ICO", "DUCK.ICO", true}, {"DUCK?.ICO", "DUCK.ICO", true},
        {"D*.ICO", "DOG.ICO", true},    {"D*.ICO", "CAT.ICO", false},
        {"TEMP.VLT", "TEMP.VLT", true}, {"*.ICO", "TEMP.VLT", false},
        {"*", "README", true},          {"*", "DUCK.ICO", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Matches(ParsePattern(c.pattern), c.name), c.match) << c.pattern << " " << c.name;
    }
}

}  // namespace
}  // namespace icondeck::dos_names
