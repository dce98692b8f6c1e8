// The one failure of the system: a run-time error with its number, raised by
// a failing service and caught only at the outermost level, where it ends the
// program through the error report.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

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

  private:
    int number_;
    bool internal_ = false;
    CallSite site_;
    std::string text_;
};

}  // namespace icondeck
