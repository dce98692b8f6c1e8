#include "app/browser/cell_image.h"

#include <array>

#include "formats/bax_cell.h"
#include "formats/ico_cell.h"

namespace icondeck {

bool OpenEntryFile(std::string_view entry) {
    return OpenListedFile(entry, kEntryFileNumber);
}

void PaintIcoCell(std::int16_t x, std::int16_t y) {
    // The positioned read fills what lies beyond the end of the file with
    // zero, so any admitted length gives a whole bitmap.
    std::array<std::uint8_t, kIcoBitmapBytes> bitmap{};
    ReadBlock(kEntryFileNumber, kIcoBitmapPosition, bitmap.data(),
              static_cast<std::uint16_t>(bitmap.size()));
    PaintIcoBitmap(x, y, bitmap);
}

void PaintCellImage(BrowseMode view, std::int16_t x, std::int16_t y, std::string_view entry) {
    if (view == BrowseMode::Bax) {
        PaintBaxCell(x, y, entry);
    } else {
        PaintIcoCell(x, y);
    }
}

void RepaintCellImage(BrowseMode view, std::int16_t x, std::int16_t y, std::string_view entry) {
    if (view == BrowseMode::Bax) {
        PaintBaxCell(x, y, entry);
        return;
    }
    // An icon deleted since its page was painted keeps the picture it has.
    if (!OpenEntryFile(entry)) return;
    PaintIcoCell(x, y);
    CloseFiles({kEntryFileNumber});
}

std::string EntryName(BrowseMode view, std::string_view base_name) {
    std::string name(base_name);
    name += view == BrowseMode::Bax ? ".BAX" : ".ICO";
    return name;
}

}  // namespace icondeck
