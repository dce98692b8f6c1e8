/*
 * Puts a tool's messages on stderr, one line for each failed or noted file, and turns the
 * exception being handled into the words for such a line.
 */
#include "app/tools/failure_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "app/tools/exit_status.h"
#include "app/tools/progress_line.h"
#include "sys/run_time_error.h"
#include "sys/text_rules.h"

namespace icondeck::subcommand {

namespace {

// "icondeck: FILE: text" on stderr, in the progress line's place.
void ReportLine(ProgressLine& progress, std::string_view file, std::string_view text) {
    progress.Clear();
    // Names come from the command line and the disk: none of their control
    // characters may act on the terminal.
    const std::string line =
        Printable(std::string("icondeck: ").append(file).append(": ").append(text));
    // The newline is added after Printable has run, being a control character itself.
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void ReportFailure(ProgressLine& progress, std::string_view file, std::string_view reason) {
    ReportLine(progress, file, reason);
}

void ReportNote(ProgressLine& progress, std::string_view file, std::string_view note) {
    ReportLine(progress, file, note);
}

std::string CurrentFailureReason() {
    try {
        // Raises the handled exception again so that the handlers below can sort it by type; with
        // none being handled, this would end the program through std::terminate.
        throw;
    } catch (const Refusal& refusal) {
        return refusal.reason;
    } catch (const RunTimeError& error) {
        return ErrorInWords(error);
    } catch (const std::bad_alloc&) {
        // Has to come before std::exception, its base class, whose handler would otherwise take it
        // and return what() instead.
        return std::strerror(ENOMEM);
    } catch (const std::exception& e) {
        return e.what();
    }
}

int UsageError(std::string_view command, std::string_view complaint) {
    const std::string shown = Printable(complaint);
    // A string_view need not end in a null, so %.*s gets the length, as an int, before the data.
    std::fprintf(stderr, "icondeck %.*s: %s\nTry 'icondeck %.*s --help'.\n",
                 static_cast<int>(command.size()), command.data(), shown.c_str(),
                 static_cast<int>(command.size()), command.data());
    return kUsageError;
}

}  // namespace icondeck::subcommand
