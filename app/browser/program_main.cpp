#include "app/browser/program_main.h"

#include <new>

#include "app/browser/icon_browser.h"
#include "app/browser/key_commands.h"
#include "sys/keyboard.h"
#include "sys/program_exit.h"

namespace icondeck {

int ProgramMain(const BrowseStart& start) {
    StartUp();
    try {
        try {
            IconBrowser(start);
        } catch (const QuitRequest& request) {
            // A closed window or a signal ends the program as ESC does.
            EscEnding(request.status);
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
