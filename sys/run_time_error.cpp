/*
 * Turns the place and number of a failure into a throwable error and its wording. Construction
 * packs the source location into two 16-bit halves and builds the what() text at once. About and
 * Because add details later without changing that text; the errno value decides which wording
 * ErrorInWords picks.
 */
#include "sys/run_time_error.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace icondeck {

namespace {

// CRC-16/CCITT of the file's base name: stable across build folders.
std::uint16_t NameHash(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // An empty name skips the loop and yields FFFF.
    std::uint16_t crc = 0xFFFF;
    for (unsigned char c : path) {
        crc ^= static_cast<std::uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

}  // namespace

CallSite CallSite::From(const Where& where) {
    return CallSite{NameHash(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

std::string CallSite::Text() const {
    // Four digits, a colon, four digits and the terminating zero fill all ten bytes.
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

RunTimeError::RunTimeError(int number, const Where& where)
    : number_(number), site_(CallSite::From(where)) {
    text_ = "run-time error " + std::to_string(number_) + " at " + site_.Text();
}

RunTimeError RunTimeError::Internal(const Where& where) {
    RunTimeError error(0, where);
    error.internal_ = true;
    // Replaces the text the constructor built for number 0.
    error.text_ = "internal error at " + error.site_.Text();
    return error;
}

const char* RunTimeError::what() const noexcept {
    return text_.c_str();
}

RunTimeError& RunTimeError::About(std::string_view file) {
    if (file_.empty()) file_ = file;
    return *this;
}

// Unlike About, a later call overwrites the earlier value.
RunTimeError& RunTimeError::Because(int system_error) {
    system_error_ = system_error;
    return *this;
}

std::string NumberInWords(const RunTimeError& error) {
    if (error.IsInternal()) return "Internal error";
    return std::string(ErrorWords(error.Number())) + " (error " + std::to_string(error.Number()) +
           ")";
}

std::string ErrorInWords(const RunTimeError& error) {
    if (error.IsInternal() || error.SystemError() == 0) return NumberInWords(error);
    // Copied at once, since a later strerror call may reuse its buffer.
    return std::string(std::strerror(error.SystemError())) + " (error " +
           std::to_string(error.Number()) + ")";
}

}  // namespace icondeck
