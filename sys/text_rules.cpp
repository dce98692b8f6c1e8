#include "sys/text_rules.h"

#include <cmath>
#include <limits>

namespace icondeck {

namespace {

constexpr ErrorNumber kBadArgument = ErrorNumber::IllegalFunctionCall;
constexpr ErrorNumber kOverflow = ErrorNumber::Overflow;

bool IsLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Nearest integer with ties to the even one, independent of the FPU's
// rounding mode; the range check is left to the caller.
double RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

template <typename Integer>
Integer RoundTo(double value, const Where& where) {
    if (std::isnan(value)) throw RunTimeError(kOverflow, where);
    const double rounded = RoundHalfEven(value);
    if (rounded < static_cast<double>(std::numeric_limits<Integer>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Integer>::max())) {
        throw RunTimeError(kOverflow, where);
    }
    return static_cast<Integer>(rounded);
}

}  // namespace

int TextPosition(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    const auto at = text.find(needle);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string LeftPart(std::string_view text, int n, const Where& where) {
    if (n < 0) throw RunTimeError(kBadArgument, where);
    return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string DecimalForm(std::int16_t value) {
    const std::string digits = std::to_string(value);
    return value < 0 ? digits : " " + digits;
}

std::string Printable(std::string_view name) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    std::string shown(name);
    for (char& c : shown) {
        const auto u = static_cast<unsigned char>(c);
        if (u < kFirstPrintable || u == kDelete) c = '?';
    }
    return shown;
}

std::string RightTrim(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Concat(std::string_view a, std::string_view b, const Where& where) {
    if (a.size() + b.size() > kMaxTextLength) throw RunTimeError(kBadArgument, where);
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

double NumericValue(std::string_view text, const Where& where) {
    std::size_t i = 0;
    while (i < text.size() && IsLeadingSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One past the largest magnitude (2147483648 is allowed only when
    // negative); accumulating stops as soon as it is passed, so a long run
    // of digits cannot lose precision before the range check.
    constexpr double kLimit = 2147483648.0;
    double magnitude = 0.0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10.0 + (text[i] - '0');
        if (magnitude > kLimit) throw RunTimeError(kOverflow, where);
    }
    if (!negative && magnitude == kLimit) throw RunTimeError(kOverflow, where);
    // A minus sign with no digits or zeros only gives plain 0, not -0.
    return negative && magnitude != 0.0 ? -magnitude : magnitude;
}

std::int16_t RoundToInteger16(double value, const Where& where) {
    return RoundTo<std::int16_t>(value, where);
}

}  // namespace icondeck
