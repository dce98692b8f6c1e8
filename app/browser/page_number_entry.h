// The page number typed after CTRL+G. It shows in the window's title, not on
// the screen, which stays as the page left it.
#pragma once

#include <string>

namespace icondeck {

// Reads digits until ENTER or ESC: each key typed shows in the title as
// title + " — go to page " + the digits so far; BACKSPACE takes the last
// digit back; any other key rings the bell. The title is put back at the
// end. The number typed, or 0 after ESC or an ENTER with no digit. The last
// key read is left in last_key.
int ReadPageNumber(std::string& last_key, const std::string& title);

}  // namespace icondeck
