// The program: start-up state, then the browser inside the one place that
// turns a run-time error or a request to end into the program's end.
#pragma once

#include "app/browser/icon_browser.h"

namespace icondeck {

// Never returns normally: the process ends through EndProgram, ReportError
// or the break end.
int ProgramMain(const BrowseStart& start = {});

}  // namespace icondeck
