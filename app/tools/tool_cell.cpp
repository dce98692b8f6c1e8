#include "app/tools/tool_cell.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/tools/failure_report.h"
#include "app/tools/input_bytes.h"
#include "app/tools/input_names.h"
#include "app/tools/tool_options.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/cell_admission.h"
#include "formats/ico_cell.h"
#include "formats/ico_layout.h"
#include "formats/page_layout.h"
#include "gfx/planar_screen.h"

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

std::string SizeInWords(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Why the .BAX view would show nothing of an admitted file, in words, or ""
// when it shows it. The checks follow the loader and the block put: the
// header's signature and payload length, then the block's size words as the
// load buffer holds them after the payload is copied in.
std::string BlockRefusal(std::span<const std::uint8_t> file) {
    if (file[0] != kBaxSignature) return "not a .BAX file: it does not start with 0xFD";
    const std::size_t length =
        file[kBaxLengthOffset] | static_cast<std::size_t>(file[kBaxLengthOffset + 1]) << 8;
    const std::size_t buffer_bytes = kLoadBufferWords * kWordBytes;
    const std::size_t held = file.size() - kBaxHeaderBytes;
    if (length > buffer_bytes || length > held) {
        return "not a whole .BAX file: its header gives " + std::to_string(length) +
               " bytes of block, the file holds " + std::to_string(held);
    }
    std::uint8_t words[kBlockHeaderBytes] = {};
    std::copy_n(file.begin() + kBaxHeaderBytes, std::min(length, kBlockHeaderBytes), words);
    const int width = words[0] | words[1] << 8;
    const int height = words[2] | words[3] << 8;
    if (width == 0 || height == 0) return "an empty block (" + SizeInWords(width, height) + ")";
    if (kToolCellX + width > PlanarScreen::kWidth || kToolCellY + height > PlanarScreen::kHeight) {
        return "a block of " + SizeInWords(width, height) + ", too large for the screen";
    }
    if (BlockImageSize(width, height) > buffer_bytes) {
        return "a block of " + SizeInWords(width, height) + " needs " +
               std::to_string(BlockImageSize(width, height)) +
               " bytes, more than a .BAX file holds";
    }
    return "";
}

}  // namespace

void AdmitLength(std::uintmax_t length) {
    // The range is checked before the cast, which could otherwise wrap: 4294967967 would become
    // 671 and be admitted.
    if (length <= LargestAdmitted() && AdmittedLength(static_cast<std::int32_t>(length))) return;
    RefuseLength(std::to_string(length));
}

void AdmitInput(const InputBytes& input) {
    if (!input.too_large) return AdmitLength(input.bytes.size());
    // A stream too long has no length to tell.
    if (input.length == 0) RefuseLength("more than " + std::to_string(LargestAdmitted()));
    RefuseLength(std::to_string(input.length));
}

CellPicture ToolCellPicture(std::span<const std::uint8_t> file, bool block) {
    CellPicture picture;
    if (!block) {
        AdmitLength(file.size());
        // Both admitted lengths hold the whole bitmap.
        static_assert(kIcoBitmapOffset + kIcoBitmapBytes <= kBaxFileBytes);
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
    AdmitLength(file.size());
    if (const std::string refusal = BlockRefusal(file); !refusal.empty()) throw Refusal{refusal};
    // The colours the put would paint, read from the loaded block's planes:
    // the block covers its whole rectangle, so nothing of the cell around it
    // shows, and the screen is left alone.
    LoadBuffer buffer;
    LoadBaxImage(file, buffer.Bytes());
    const BlockSize size = BlockSizeOf(buffer.Bytes());
    picture.width = size.width;
    picture.height = size.height;
    picture.indices = BlockColours(buffer.Bytes());
    return picture;
}

}  // namespace icondeck::subcommand
