// Keyboard helpers shared by the line input, the pause and the program ends.
#pragma once

#include <string>

#include "platform/platform.h"
#include "sys/keyboard.h"

namespace icondeck {

// The key code text of one firmware report.
std::string KeyCode(const platform::KeyReport& report);
// Takes and drops every report in the keyboard buffer.
void EmptyKeyboardBuffer();
// Forgets the count of empty polls (start-up).
void ResetKeyboard();

}  // namespace icondeck
