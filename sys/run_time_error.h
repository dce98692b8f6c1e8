// The one failure of the system: a run-time error with its number, raised by
// a failing service and caught only at the outermost level, where it ends the
// program through the error report.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "sys/error_numbers.h"

namespace icondeck {

// Where a service was called from. Used as a defaulted last parameter,
// `const Where& where = Where::current()`, it holds the caller's file and line.
// (Our own type: clang 14 with libstdc++ 12 has no std::source_location.)
class Where {
  public:
    static constexpr Where current(const char* file = __builtin_FILE(),
                                   std::uint_least32_t line = __builtin_LINE()) noexcept {
        Where where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }

  private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
};

// A fixed SSSS:OOOO identification of a call site, the same on every run of
// one build: segment from the source file's name, offset from its line.
struct CallSite {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    static CallSite From(const Where& where);
    std::string Text() const;  // "SSSS:OOOO", upper-case hexadecimal
};

class RunTimeError : public std::exception {
  public:
    // number 1..255; where is the call site of the failing service.
    explicit RunTimeError(int number, const Where& where = Where::current());
    explicit RunTimeError(ErrorNumber number, const Where& where = Where::current())
        : RunTimeError(NumberOf(number), where) {}
    // A failure of the run-time support itself: reported as "Internal error".
    static RunTimeError Internal(const Where& where = Where::current());

    int Number() const { return number_; }
    bool IsInternal() const { return internal_; }
    const CallSite& Site() const { return site_; }
    const char* what() const noexcept override;

    // What a failing file service knew of the failure, for the line in words
    // that follows the report: the file's name as the caller gave it ("" when
    // no file is concerned) and the system's errno value (0 when the service
    // refused on its own rules).
    const std::string& File() const { return file_; }
    int SystemError() const { return system_error_; }
    // Sets the file unless one is set already: the innermost service knows
    // it best.
    RunTimeError& About(std::string_view file);
    RunTimeError& Because(int system_error);

  private:
    int number_;
    bool internal_ = false;
    CallSite site_;
    std::string text_;
    std::string file_;
    int system_error_ = 0;
};

// The failure in words: the system's reason when one is known, else the
// number's words, then the number: "No space left on device (error 61)",
// "File already open (error 55)", "Internal error".
std::string ErrorInWords(const RunTimeError& error);
// The number's own words and the number, whatever the system said:
// "Disk full (error 61)".
std::string NumberInWords(const RunTimeError& error);

}  // namespace icondeck
