// The key wait and the commands of a full page or of the end of a listing.
#pragma once

#include <string>
#include <string_view>

namespace icondeck {

// PAGE DOWN as PollKey reports it: character 0 and scan code 81.
inline constexpr std::string_view kPageDownKey{"\0Q", 2};
inline constexpr std::string_view kEscKey{"\x1b", 1};

// Key waits and commands until one returns control to the browse loop.
void KeyLoop(std::string& last_key);
// Discards keys typed ahead, then waits for the next key into last_key.
void WaitKey(std::string& last_key);
// The ESC command's end, also that of a closed window or a signal: every file
// closed, the screen cleared, the record file deleted, text mode, and the
// program ends with status. A record file that another process has removed
// already leaves nothing to delete, which is no error.
[[noreturn]] void EscEnding(int status);

}  // namespace icondeck
