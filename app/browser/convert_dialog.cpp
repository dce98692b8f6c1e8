// The conversion dialog. The capture buffer lives for the whole dialog and
// goes with its scope, so every way out of the dialog, a refused number or a
// run-time error alike, releases it.
#include "app/browser/convert_dialog.h"

#include <string>

#include "app/browser/cell_image.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/screen_layout.h"
#include "app/browser/text_attributes.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/page_layout.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"
#include "platform/key_reports.h"
#include "platform/platform.h"
#include "sys/console.h"
#include "sys/keyboard.h"
#include "sys/line_input.h"
#include "sys/pause.h"
#include "sys/text_rules.h"

namespace icondeck {

namespace {

enum class Primitive { Fill, Line, Outline };

struct BoxStep {
    Primitive primitive;
    std::int16_t x1, y1, x2, y2;
    DrawColour colour;
};

// A black field, a bevel of light and dark grey three lines deep, a light
// cyan outline; later lines decide the pixels where two meet.
constexpr PixelBox kField = kInputField;
constexpr BoxStep kInputBox[] = {
    {Primitive::Fill, kField.x1, kField.y1, kField.x2, kField.y2, kBlack},
    {Primitive::Line, kField.x1, kField.y2, kField.x1, kField.y1, kLightGrey},
    {Primitive::Line, kField.x1 + 1, kField.y2 - 1, kField.x1 + 1, kField.y1 + 1, kDarkGrey},
    {Primitive::Line, kField.x1 + 2, kField.y2 - 2, kField.x1 + 2, kField.y1 + 2, kDarkGrey},
    {Primitive::Line, kField.x1, kField.y1, kField.x2 + 1, kField.y1, kLightGrey},
    {Primitive::Line, kField.x1 + 1, kField.y1 + 1, kField.x2, kField.y1 + 1, kDarkGrey},
    {Primitive::Line, kField.x1 + 2, kField.y1 + 2, kField.x2 - 1, kField.y1 + 2, kDarkGrey},
    {Primitive::Line, kField.x2 + 2, kField.y1, kField.x2 + 2, kField.y2, kLightGrey},
    {Primitive::Line, kField.x2 + 1, kField.y1 + 1, kField.x2 + 1, kField.y2 - 1, kLightGrey},
    {Primitive::Line, kField.x2 + 2, kField.y2, kField.x1 + 1, kField.y2, kDarkGrey},
    {Primitive::Line, kField.x2 + 1, kField.y2 - 1, kField.x1 + 2, kField.y2 - 1, kLightGrey},
    {Primitive::Line, kField.x2 - 1, kField.y2 - 2, kField.x1 + 3, kField.y2 - 2, kLightGrey},
    {Primitive::Outline, kInputBoxArea.x1, kInputBoxArea.y1, kInputBoxArea.x2, kInputBoxArea.y2,
     kLightCyan},
};

void DrawInputBox() {
    for (const BoxStep& s : kInputBox) {
        switch (s.primitive) {
            case Primitive::Fill:
                FillBox(s.x1, s.y1, s.x2, s.y2, s.colour);
                break;
            case Primitive::Line:
                DrawLine(s.x1, s.y1, s.x2, s.y2, s.colour);
                break;
            case Primitive::Outline:
                DrawBox(s.x1, s.y1, s.x2, s.y2, s.colour);
                break;
        }
    }
}

// The number of a cell and ENTER into the keyboard buffer, as if typed.
void TypeCellNumber(int number) {
    for (const char digit : DecimalForm(static_cast<std::int16_t>(number)).substr(1)) {
        platform::StoreKeyReport(
            {static_cast<std::uint8_t>(digit), platform::keys::DigitScan(digit)});
    }
    platform::StoreKeyReport(platform::keys::kEnter);
}

// The wait for the first key of the number, shown as the line input shows
// its own. A left click on one of the page's count cells types its number;
// a click anywhere else does nothing. Any key going down, a break or a
// request to end leaves the rest to the line input. Clicks from before the
// dialog are not taken for a choice.
void TypeClickedCell(std::int32_t count) {
    platform::Click click;
    while (platform::TakeClick(click)) {
    }
    const std::uint32_t key_downs = platform::KeyDownCount();
    ConsoleCursor = {kInputPlace.row, kInputPlace.column};
    const ShownCursorMark mark;
    for (;;) {
        ThrowIfQuitRequested();
        if (platform::KeyDownCount() != key_downs || platform::BreakPending()) return;
        if (platform::TakeClick(click)) {
            const int cell = CellNumberAt(click.x, click.y);
            if (cell >= 1 && cell <= count) {
                TypeCellNumber(cell);
                return;
            }
            continue;
        }
        platform::WaitForEvent(platform::kNoTimeout);
    }
}

}  // namespace

void ConvertDialog(const ShownPage& page) {
    CaptureBuffer buffer;
    DrawInputBox();
    PrintText(kPromptPlace.row, kPromptPlace.column,
              "         Enter an Icon Number :", kFooterWhiteOnBlue);
    const std::int32_t count = CellRecordFile::Count();
    TypeClickedCell(count);
    const std::string t = InputLine(kInputPlace.row, kInputPlace.column);
    if (t.empty()) return;
    const double v = NumericValue(t);
    if (v < 1) return;
    if (v > count) return;
    const std::int16_t k = RoundToInteger16(v);

    const CellRecord record = CellRecordFile::Read(k);
    const std::string n = record.BaseName();
    // A scroll of the console since the page was painted (a long line, a
    // "Redo from start") has moved the grid up: the cell is painted afresh
    // from its file at its place, so that the capture holds its own picture.
    if (ConsoleScrollCount() != page.scrolls) {
        RepaintCellImage(page.view, record.x, record.y, EntryName(page.view, n));
    }
    CaptureBlock(record.x, record.y, static_cast<std::int16_t>(record.x + 31),
                 static_cast<std::int16_t>(record.y + 31), buffer.Bytes());
    SaveBaxFile(Concat(n, ".BAX"), buffer.Bytes(), kBaxPayloadBytes);

    // The typed text lands on the number label's digits; the name repaints
    // in its own place. Blue marks the cell as converted.
    const int number_col = NumberFirstDigitColumn(record.col, k);
    PrintText(static_cast<std::int16_t>(record.row - 2), static_cast<std::int16_t>(number_col), t,
              kBaxLabelBlueOnGrey);
    const int name_col = NameLabelColumn(record.col, static_cast<int>(n.size()));
    PrintText(record.row, static_cast<std::int16_t>(name_col), n, kBaxLabelBlueOnGrey);
    const TextPlace& made = kMadeMessagePlace;
    PrintText(made.row, made.column, "       .BAX File Made ", kMessageYellowOnBlue);
    Pause(1);
    PrintText(made.row, made.column, std::string(22, ' '), kWipeBlueOnBlue);
}

}  // namespace icondeck
