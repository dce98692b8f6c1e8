#include "app/browser/key_commands.h"

#include "app/browser/cell_record_file.h"
#include "app/browser/command_options.h"
#include "app/browser/convert_dialog.h"
#include "app/browser/page_grid.h"
#include "app/browser/screen_layout.h"
#include "app/browser/text_attributes.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"
#include "platform/platform.h"
#include "sys/display_mode.h"
#include "sys/dos_files/file_services.h"
#include "sys/keyboard.h"
#include "sys/program_exit.h"

namespace icondeck {

namespace {

bool IsKey(const std::string& key, char upper) {
    return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
}

// The keys in a message window of their own, the list --help prints; the
// program goes on once it is closed.
void ShowKeysWindow() {
    platform::ShowMessageWindow("icondeck \xE2\x80\x94 keys", kWindowKeysText);
}

}  // namespace

void LeaveShownPage() {
    // Another page of the same listing: its records start afresh.
    CellRecordFile::Reset();
    ClearGrid();
}

void EscEnding(int status) {
    CloseFiles({});
    ClearScreen();
    // Only a record file of this run's own goes; one already gone is no
    // error. Before the first listing has made one, the directory is not
    // looked at: a request to end may have cut its first reading short.
    if (CellRecordFile::Made() && FileExists(CellRecordFile::kName)) CellRecordFile::Delete();
    SetTextMode();
    EndProgram(status);
}

void DropTypedAhead(std::string& last_key) {
    while (!last_key.empty()) last_key = PollKey();
}

void WaitKey(std::string& last_key) {
    DropTypedAhead(last_key);
    while (last_key.empty()) last_key = PollKey();
}

void DrawKeyPrompt() {
    const PixelBox& box = kInputBoxArea;
    FillBox(box.x1, box.y1, box.x2, box.y2, kBlue);
    PrintText(kPromptPlace.row, kPromptPlace.column, "Press ESC to quit.              ",
              kFooterWhiteOnBlue);
}

KeyCommand KeyLoop(std::string& last_key, const ShownPage& page) {
    // Painted again over itself, the prompt would ask for a frame that
    // shows nothing new.
    for (bool shown = page.prompt_shown;; shown = false) {
        if (!shown) DrawKeyPrompt();
        WaitKey(last_key);
        if (last_key == kPageDownKey) {
            if (!page.end_of_list) {
                LeaveShownPage();
                return KeyCommand::NextPage;
            }
            CellRecordFile::Close();
            CellRecordFile::Delete();
            ClearGrid();
            return KeyCommand::Restart;
        }
        if (last_key == kPageUpKey) {
            // The first page has none before it: the key only repaints the prompt.
            if (page.first) continue;
            LeaveShownPage();
            return KeyCommand::PreviousPage;
        }
        if (last_key == kHomeKey || last_key == kEndKey) {
            // On the page asked for already, the key only repaints the prompt.
            const bool home = last_key == kHomeKey;
            if (home ? page.first : page.end_of_list) continue;
            LeaveShownPage();
            return home ? KeyCommand::FirstPage : KeyCommand::LastPage;
        }
        if (last_key == kCtrlGKey) return KeyCommand::AskPage;
        if (last_key == kF1Key) {
            ShowKeysWindow();
            continue;
        }
        if (last_key == kEscKey || last_key == kCtrlQKey || IsKey(last_key, 'Q')) EscEnding(0);
        if (IsKey(last_key, 'B')) {
            // Where no .BAX can be written, the title says so and the key
            // only rings the bell: a save known to fail is not offered.
            if (CellRecordFile::SavesRefused()) {
                platform::Bell();
            } else {
                ConvertDialog(page);
            }
            continue;
        }
        if (IsKey(last_key, 'X')) {
            if (!page.end_of_list) {
                LeaveShownPage();
                return KeyCommand::NextPage;
            }
            CellRecordFile::Close();
            return KeyCommand::BaxListing;
        }
    }
}

}  // namespace icondeck
