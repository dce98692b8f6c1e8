#include "app/tools/tool_cell.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "formats/bax_cell.h"
#include "formats/bax_file.h"
#include "formats/cell_admission.h"
#include "formats/ico_cell.h"
#include "formats/ico_layout.h"
#include "formats/page_layout.h"
#include "gfx/primitives.h"

namespace icondeck::subcommand {

std::size_t LargestAdmitted() {
    return std::max(kIcoFileBytes, kBaxFileBytes);
}

bool IsBlockFile(const ShownFile& file) {
    return file.extension == "BAX";
}

namespace {

[[noreturn]] void RefuseLength(const std::string& length) {
    throw Refusal{"not a file the deck shows: " + length + " bytes (" +
                  std::to_string(kIcoFileBytes) + " or " + std::to_string(kBaxFileBytes) +
                  " expected)"};
}

}  // namespace

void AdmitLength(std::uintmax_t length) {
    if (length <= LargestAdmitted() && AdmittedLength(static_cast<std::int32_t>(length))) return;
    RefuseLength(std::to_string(length));
}

void AdmitInput(const InputBytes& input) {
    if (!input.too_large) return AdmitLength(input.bytes.size());
    // A stream too long has no length to tell.
    if (input.length == 0) RefuseLength("more than " + std::to_string(LargestAdmitted()));
    RefuseLength(std::to_string(input.length));
}

PaintedSize PaintToolCell(std::span<const std::uint8_t> file, bool block) {
    AdmitLength(file.size());
    if (!block) {
        // Both admitted lengths hold the whole bitmap.
        static_assert(kIcoBitmapOffset + kIcoBitmapBytes <= kBaxFileBytes);
        PaintIcoBitmap(kToolCellX, kToolCellY, file.subspan<kIcoBitmapOffset, kIcoBitmapBytes>());
        return {kIconSide, kIconSide};
    }
    // A block smaller than the cell leaves the grid's grey around it.
    FillBox(kToolCellX, kToolCellY, kToolCellX + kIconSide - 1, kToolCellY + kIconSide - 1,
            kGridColour);
    const BlockSize size = PaintBaxImage(kToolCellX, kToolCellY, file);
    return {size.width, size.height};
}

}  // namespace icondeck::subcommand
