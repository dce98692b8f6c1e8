#include "app/program_main.h"

#include <new>

#include "app/cell_record_file.h"
#include "app/icon_browser.h"
#include "gfx/display_mode.h"
#include "sys/file_services.h"
#include "sys/program_exit.h"

namespace icondeck {

namespace {

// A closed window or a signal ends the program as ESC does. The record file
// goes only if it is there: the request may come at a moment when this run
// has none in the directory.
[[noreturn]] void QuitEnding(int status) {
    CloseFiles({});
    ClearScreen();
    if (FileExists(CellRecordFile::kName)) CellRecordFile::Delete();
    SetTextMode();
    EndProgram(status);
}

}  // namespace

int ProgramMain() {
    StartUp();
    try {
        try {
            IconBrowser();
        } catch (const QuitRequest& request) {
            QuitEnding(request.status);
        }
    } catch (const RunTimeError& error) {
        // Also a failure of the ending above, such as a record file that
        // cannot be deleted.
        ReportError(error);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the block buffers: the same report as
        // theirs, rather than an abort with no report.
        ReportError(RunTimeError(ErrorNumber::OutOfMemory));
    }
}

}  // namespace icondeck
