// The conversion dialog. The capture buffer lives for the whole dialog and
// goes with its scope, so every way out of the dialog, a refused number or a
// run-time error alike, releases it.
#include "app/browser/convert_dialog.h"

#include <string>

#include "app/browser/browser_state.h"
#include "app/browser/cell_image.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/text_attributes.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"
#include "sys/console.h"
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
constexpr BoxStep kInputBox[] = {
    {Primitive::Fill, 272, 440, 312, 468, kBlack},
    {Primitive::Line, 272, 468, 272, 440, kLightGrey},
    {Primitive::Line, 273, 467, 273, 441, kDarkGrey},
    {Primitive::Line, 274, 466, 274, 442, kDarkGrey},
    {Primitive::Line, 272, 440, 313, 440, kLightGrey},
    {Primitive::Line, 273, 441, 312, 441, kDarkGrey},
    {Primitive::Line, 274, 442, 311, 442, kDarkGrey},
    {Primitive::Line, 314, 440, 314, 468, kLightGrey},
    {Primitive::Line, 313, 441, 313, 467, kLightGrey},
    {Primitive::Line, 314, 468, 273, 468, kDarkGrey},
    {Primitive::Line, 313, 467, 274, 467, kLightGrey},
    {Primitive::Line, 311, 466, 275, 466, kLightGrey},
    {Primitive::Outline, 270, 438, 316, 469, kLightCyan},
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

}  // namespace

void ConvertDialog() {
    CaptureBuffer buffer;
    DrawInputBox();
    PrintText(29, 3, "         Enter an Icon Number :", kFooterWhiteOnBlue);
    const std::int32_t count = CellRecordFile::Count();
    const std::string t = InputLine(29, 37);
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
    if (ConsoleScrollCount() != Browser.PageScrolls) {
        RepaintCellImage(Browser.PageView, record.x, record.y, EntryName(Browser.PageView, n));
    }
    CaptureBlock(record.x, record.y, static_cast<std::int16_t>(record.x + 31),
                 static_cast<std::int16_t>(record.y + 31), buffer.Bytes());
    SaveBaxFile(Concat(n, ".BAX"), buffer.Bytes(), kBaxPayloadBytes);

    // The typed text lands on the number label's digits; the name repaints
    // in its own place. Blue marks the cell as converted.
    const int number_col = k <= 9 ? record.col - 3 : record.col - 4;
    PrintText(static_cast<std::int16_t>(record.row - 2), static_cast<std::int16_t>(number_col), t,
              kBaxLabelBlueOnGrey);
    const int name_col = record.col - static_cast<int>((n.size() + 1) / 2);
    PrintText(record.row, static_cast<std::int16_t>(name_col), n, kBaxLabelBlueOnGrey);
    PrintText(29, 12, "       .BAX File Made ", kMessageYellowOnBlue);
    Pause(1);
    PrintText(29, 12, std::string(22, ' '), kWipeBlueOnBlue);
}

}  // namespace icondeck
