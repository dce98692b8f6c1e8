// The browse loop and the page grid. Cells fill across, then down; a file of
// any length other than the two admitted ones takes no cell, so the next
// admitted file takes its place.
#include "app/browser/browse_loop.h"

#include "app/browser/cell_image.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/footer.h"
#include "app/browser/key_commands.h"
#include "app/browser/page_grid.h"
#include "app/browser/text_attributes.h"
#include "formats/bax_file.h"
#include "formats/cell_admission.h"
#include "formats/ico_cell.h"
#include "formats/ico_file.h"
#include "formats/page_layout.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"
#include "platform/platform.h"
#include "sys/console.h"
#include "sys/file_services.h"
#include "sys/keyboard.h"
#include "sys/pause.h"
#include "sys/text_rules.h"

namespace icondeck {

namespace {

struct ModeLook {
    const char* pattern;
    TextAttr name_attr;
    TextAttr number_attr;
};

const ModeLook& Look(icondeck::BrowseMode mode) {
    static constexpr ModeLook kIco{"*.ICO", kIcoNameBlackOnGrey, kIcoNumberDarkGreyOnGrey};
    static constexpr ModeLook kBax{"*.BAX", kBaxLabelBlueOnGrey, kBaxLabelBlueOnGrey};
    return mode == BrowseMode::Bax ? kBax : kIco;
}

// Between the steps of a listing (and between the batches of a large
// directory's read): a slow disk still shows the page growing, and a
// request to end the program takes effect at once.
void StopIfAskedToEnd() {
    platform::RefreshDuringWork();
    ThrowIfQuitRequested();
}

}  // namespace

void StartListing() {
    Browser.SearchPattern = Look(Browser.BrowseMode).pattern;
    Browser.CurrentEntry = FindFirst(Browser.SearchPattern, StopIfAskedToEnd);
    CellRecordFile::Create();
    DrawFooter();
}

void PaintCellLabel(icondeck::BrowseMode mode) {
    const int p = TextPosition(Browser.CurrentEntry, ".");
    Browser.BaseName = LeftPart(Browser.CurrentEntry, p - 1);
    ++Browser.CellNumber;
    const std::string number = DecimalForm(Browser.CellNumber);
    const ModeLook& look = Look(mode);
    PrintText(Browser.LabelRow, static_cast<std::int16_t>(Browser.LabelCol - p / 2),
              Browser.BaseName, look.name_attr);
    const int number_col = Browser.CellNumber <= 9 ? Browser.LabelCol - 4 : Browser.LabelCol - 5;
    PrintText(static_cast<std::int16_t>(Browser.LabelRow - 2),
              static_cast<std::int16_t>(number_col), number, look.number_attr);
}

PageEnd PaintPage() {
    BrowserState& b = Browser;
    b.CellX = kRowStartCellX;
    b.CellY = kFirstCellY;
    b.LabelCol = kRowStartLabelCol;
    b.LabelRow = kFirstLabelRow;
    ClearGrid();
    b.CellNumber = 0;
    b.PageView = b.BrowseMode;
    b.PageScrolls = ConsoleScrollCount();
    while (b.CellNumber < kCellsPerPage) {
        if (b.CurrentEntry.empty()) return PageEnd::Exhausted;
        // An entry that vanished since the search has no admissible length.
        const bool found = OpenEntryFile(b.CurrentEntry);
        const bool admitted = found && AdmittedLength(FileLength(kEntryFileNumber));
        if (admitted) {
            b.CellX = static_cast<std::int16_t>(b.CellX + kCellStepX);
            b.LabelCol = static_cast<std::int16_t>(b.LabelCol + kLabelStepCol);
            PaintCellLabel(b.BrowseMode);
            PaintCellImage(b.BrowseMode, b.CellX, b.CellY, b.CurrentEntry);
            b.RecordBuffer.x = b.CellX;
            b.RecordBuffer.y = b.CellY;
            b.RecordBuffer.col = b.LabelCol;
            b.RecordBuffer.row = b.LabelRow;
            b.RecordBuffer.SetName(b.BaseName);
            CellRecordFile::Append(b.RecordBuffer);
        }
        CloseFiles({kEntryFileNumber});
        b.CurrentEntry = FindNext(StopIfAskedToEnd);
        // Also after every entry: a directory of many entries that take no
        // cell ends at once when asked to.
        StopIfAskedToEnd();
        if (admitted && b.CellNumber % kCellsPerRow == 0) {
            b.CellX = kRowStartCellX;
            b.LabelCol = kRowStartLabelCol;
            b.CellY = static_cast<std::int16_t>(b.CellY + kCellStepY);
            b.LabelRow = static_cast<std::int16_t>(b.LabelRow + kLabelStepRow);
        }
    }
    return PageEnd::Full;
}

void EndListing() {
    Browser.EndOfList = true;
    if (Browser.BrowseMode == BrowseMode::Bax) {
        PrintText(28, 59, " BSAVEd files in this", kMessageYellowOnBlue);
    } else {
        PrintText(28, 60, "  All ICOns in this ", kMessageYellowOnBlue);
    }
    PrintText(29, 59, " directory displayed.", kMessageYellowOnBlue);
    Pause(2);
    if (Browser.BrowseMode == BrowseMode::Bax) Browser.BrowseMode = BrowseMode::Ico;
    DrawFooter();
    KeyLoop(Browser.LastKey);
}

}  // namespace icondeck
