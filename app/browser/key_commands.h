// The key wait and the commands of a full page or of the end of a listing.
#pragma once

#include <string>
#include <string_view>

#include "app/browser/listing.h"

namespace icondeck {

// PAGE DOWN and PAGE UP as PollKey reports them: character 0 and scan code
// 81 or 73. The mouse wheel gives the same reports.
inline constexpr std::string_view kPageDownKey{"\0Q", 2};
inline constexpr std::string_view kPageUpKey{"\0I", 2};
inline constexpr std::string_view kEscKey{"\x1b", 1};

// What the browse loop is to show after the key loop has returned.
enum class KeyCommand {
    NextPage,      // the next page of the listing
    PreviousPage,  // the page before, shown again
    Restart,       // a new listing in the same view
    BaxListing,    // a new listing of the .BAX files
};

// Key waits and commands on the page shown until one returns control to the
// browse loop; the record file and the grid are left as that command needs.
KeyCommand KeyLoop(std::string& last_key, const ShownPage& page);
// Discards keys typed ahead, then waits for the next key into last_key.
void WaitKey(std::string& last_key);
// WaitKey's first step: while last_key holds a key, the next key typed ahead
// replaces it, so that it ends empty. Before the first key wait of the run
// nothing is discarded.
void DropTypedAhead(std::string& last_key);
// The ESC command's end, also that of a closed window or a signal: every file
// closed, the screen cleared, the record file deleted, text mode, and the
// program ends with status. A record file that another process has removed
// already leaves nothing to delete, which is no error.
[[noreturn]] void EscEnding(int status);

}  // namespace icondeck
