#include "app/browser/key_commands.h"

#include "app/browser/browser_state.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/convert_dialog.h"
#include "app/browser/page_grid.h"
#include "app/browser/text_attributes.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"
#include "sys/display_mode.h"
#include "sys/file_services.h"
#include "sys/keyboard.h"
#include "sys/program_exit.h"

namespace icondeck {

namespace {

bool IsKey(const std::string& key, char upper) {
    return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
}

// PAGE DOWN, or X on a full page: the next page of the same listing.
void NextPage() {
    CellRecordFile::Reset();
    ClearGrid();
}

}  // namespace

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

void WaitKey(std::string& last_key) {
    while (!last_key.empty()) last_key = PollKey();
    while (last_key.empty()) last_key = PollKey();
}

void KeyLoop(std::string& last_key) {
    for (;;) {
        FillBox(270, 438, 316, 469, kBlue);
        PrintText(29, 3, "Press ESC to quit.              ", kFooterWhiteOnBlue);
        WaitKey(last_key);
        if (last_key == kPageDownKey) {
            if (!Browser.EndOfList) {
                NextPage();
                return;
            }
            CellRecordFile::Close();
            CellRecordFile::Delete();
            Browser.EndOfList = false;
            ClearGrid();
            return;
        }
        if (last_key == kEscKey) EscEnding(0);
        if (IsKey(last_key, 'B')) {
            ConvertDialog();
            continue;
        }
        if (IsKey(last_key, 'X')) {
            if (!Browser.EndOfList) {
                NextPage();
                return;
            }
            Browser.BrowseMode = BrowseMode::Bax;
            Browser.EndOfList = false;
            CellRecordFile::Close();
            return;
        }
    }
}

}  // namespace icondeck
