// Display mode switches. The graphics mode is the planar screen shown in the
// platform's window; the text mode is the terminal the program started from.
#pragma once

#include "sys/run_time_error.h"

namespace icondeck {

// The 640 x 480, 16-colour mode: every pixel 0, registers at rest, font of
// height 16, window open. Failure to show it is run-time error 5.
void SetGraphicsMode(const Where& where = Where::current());
// Back to the start-up text screen: the window closes.
void SetTextMode();
// Blanks the display: in the graphics mode every pixel becomes 0.
void ClearScreen();
bool InGraphicsMode();

}  // namespace icondeck
