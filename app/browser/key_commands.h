// The key wait and the commands of a full page or of the end of a listing.
#pragma once

#include <string>
#include <string_view>

#include "app/browser/listing.h"
#include "platform/key_reports.h"

namespace icondeck {

// PAGE DOWN, PAGE UP and ESC as PollKey reports them: character 0 and the
// scan code for an extended key. The mouse wheel gives the same reports.
inline constexpr char kPageDownText[] = {0, static_cast<char>(platform::keys::kPageDownScan)};
inline constexpr char kPageUpText[] = {0, static_cast<char>(platform::keys::kPageUpScan)};
inline constexpr char kEscText[] = {static_cast<char>(platform::keys::kEsc.character)};
inline constexpr std::string_view kPageDownKey{kPageDownText, 2};
inline constexpr std::string_view kPageUpKey{kPageUpText, 2};
inline constexpr std::string_view kEscKey{kEscText, 1};
// The keys the page commands of other viewers use: HOME, END and F1
// (extended), CTRL+G and CTRL+Q.
inline constexpr char kHomeText[] = {0, static_cast<char>(platform::keys::kHomeScan)};
inline constexpr char kEndText[] = {0, static_cast<char>(platform::keys::kEndScan)};
inline constexpr char kF1Text[] = {0, static_cast<char>(platform::keys::kF1Scan)};
inline constexpr char kCtrlGText[] = {static_cast<char>(platform::keys::CtrlLetter('G').character)};
inline constexpr char kCtrlQText[] = {static_cast<char>(platform::keys::CtrlLetter('Q').character)};
inline constexpr std::string_view kHomeKey{kHomeText, 2};
inline constexpr std::string_view kEndKey{kEndText, 2};
inline constexpr std::string_view kF1Key{kF1Text, 2};
inline constexpr std::string_view kCtrlGKey{kCtrlGText, 1};
inline constexpr std::string_view kCtrlQKey{kCtrlQText, 1};

// What the browse loop is to show after the key loop has returned.
enum class KeyCommand {
    NextPage,      // the next page of the listing
    PreviousPage,  // the page before, shown again
    Restart,       // a new listing in the same view
    BaxListing,    // a new listing of the .BAX files
    FirstPage,     // the listing's first page
    LastPage,      // the listing's last page
    AskPage,       // a page number is to be asked for; nothing is left yet
};

// The key wait's prompt in the footer, the conversion dialog's box cleared
// away: what every pass of KeyLoop paints before it waits.
void DrawKeyPrompt();
// Key waits and commands on the page shown until one returns control to the
// browse loop; the record file and the grid are left as that command needs.
// Each pass paints the prompt first, but the first when page.prompt_shown.
KeyCommand KeyLoop(std::string& last_key, const ShownPage& page);
// Leaves the page shown for another of the same listing: the record file
// emptied and the grid cleared.
void LeaveShownPage();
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
