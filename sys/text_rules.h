// The text and number rules the program applies to directory names and to
// what the user types. Texts are byte strings of at most 32767 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/run_time_error.h"

namespace icondeck {

constexpr std::size_t kMaxTextLength = 32767;

// 1-based position of the first occurrence of needle in text; 0 when none or
// when needle is empty.
int TextPosition(std::string_view text, std::string_view needle);
// First n characters; error 5 for a negative n.
std::string LeftPart(std::string_view text, int n, const Where& where = Where::current());
// Digits with a leading blank for 0 and positive values, "-" for negative ones.
std::string DecimalForm(std::int16_t value);
// A name from the disk or the command line as a line on a terminal shows
// it: each control character (below 32, and 127) as "?", so that none of
// them acts there. The one way every program of the project prints a name.
std::string Printable(std::string_view name);
// Without trailing blanks (character 32 only).
std::string RightTrim(std::string_view text);
// Error 5 when the result would exceed 32767 characters.
std::string Concat(std::string_view a, std::string_view b, const Where& where = Where::current());

// The whole number a text begins with; error 6 beyond the 32-bit range.
double NumericValue(std::string_view text, const Where& where = Where::current());
// Nearest integer, ties to even; error 6 outside the target range.
std::int16_t RoundToInteger16(double value, const Where& where = Where::current());

}  // namespace icondeck
