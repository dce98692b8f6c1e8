#include "app/browser/key_commands.h"

#include "app/browser/cell_record_file.h"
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

// Another page of the same listing: its records start afresh.
void ClearPage() {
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

void DropTypedAhead(std::string& last_key) {
    while (!last_key.empty()) last_key = PollKey();
}

void WaitKey(std::string& last_key) {
    DropTypedAhead(last_key);
    while (last_key.empty()) last_key = PollKey();
}

KeyCommand KeyLoop(std::string& last_key, const ShownPage& page) {
    for (;;) {
        const PixelBox& box = kInputBoxArea;
        FillBox(box.x1, box.y1, box.x2, box.y2, kBlue);
        PrintText(kPromptPlace.row, kPromptPlace.column, "Press ESC to quit.              ",
                  kFooterWhiteOnBlue);
        WaitKey(last_key);
        if (last_key == kPageDownKey) {
            if (!page.end_of_list) {
                ClearPage();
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
            ClearPage();
            return KeyCommand::PreviousPage;
        }
        if (last_key == kEscKey) EscEnding(0);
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
                ClearPage();
                return KeyCommand::NextPage;
            }
            CellRecordFile::Close();
            return KeyCommand::BaxListing;
        }
    }
}

}  // namespace icondeck
