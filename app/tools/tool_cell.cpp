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
#include "gfx/planar_screen.h"
#include "gfx/primitives.h"

namespace icondeck::subcommand {

std::size_t LargestAdmitted() {
    return std::max(kIcoFileBytes, kBaxFileBytes);
}

bool IsBlockFile(const ShownFile& file) {
    return file.extension == "BAX";
}

CellInput ReadCellInput(const std::string& path, InputNames& names) {
    CellInput cell;
    cell.input = ReadInput(path, LargestAdmitted());
    cell.block = cell.input.bytes.size() == kBaxFileBytes;
    if (path != kStandardStream) {
        const ShownFile file = names.Resolve(path);
        cell.block = IsBlockFile(file);
        cell.output.directory = file.directory;
        cell.output.base = file.base;
    }
    return cell;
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

CellPicture ToolCellPicture(std::span<const std::uint8_t> file, bool block) {
    CellPicture picture;
    if (!block) {
        AdmitLength(file.size());
        const IcoBitmap bitmap = file.subspan<kIcoBitmapOffset, kIcoBitmapBytes>();
        picture.width = kIconSide;
        picture.height = kIconSide;
        picture.indices.resize(kIconPixels);
        std::uint8_t* out = picture.indices.data();
        for (int row = 0; row < kIconSide; ++row) {
            const std::uint8_t* pairs = IcoRowBytes(bitmap, row);
            for (std::size_t j = 0; j < kIcoBitmapRowBytes; ++j) {
                *out++ = IcoLeftColour(pairs[j]);
                *out++ = IcoRightColour(pairs[j]);
            }
        }
        return picture;
    }
    const PaintedSize size = PaintToolCell(file, true);
    const PlanarScreen& screen = Screen();
    picture.width = size.width;
    picture.height = size.height;
    picture.indices.resize(static_cast<std::size_t>(size.width) *
                           static_cast<std::size_t>(size.height));
    std::size_t at = 0;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            picture.indices[at++] =
                static_cast<std::uint8_t>(screen.PixelColour(kToolCellX + x, kToolCellY + y));
        }
    }
    return picture;
}

}  // namespace icondeck::subcommand
