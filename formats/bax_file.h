// The .BAX memory-image file: signature 0xFD, load segment, load offset,
// length word, then that many bytes of payload (a BlockImage and the rest of
// the capture buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/block_image.h"
#include "formats/ico_layout.h"
#include "sys/run_time_error.h"

namespace icondeck {

constexpr std::uint8_t kBaxSignature = 0xFD;
// Signature byte, load segment word, load offset word, length word.
constexpr std::size_t kBaxHeaderBytes = 1 + 2 + 2 + 2;
// Offset of the length word in the header.
constexpr std::size_t kBaxLengthOffset = 5;

// The block a conversion captures: the square an icon fills in its cell.
constexpr int kCellBlockSide = kIconSide;
constexpr std::size_t kCellBlockBytes = BlockImageSize(kCellBlockSide, kCellBlockSide);
// What a save writes after the header: the cell's block and then the
// untouched, zero rest of the capture buffer up to this length.
constexpr std::uint16_t kBaxPayloadBytes = 664;
constexpr std::size_t kBaxPaddingBytes = kBaxPayloadBytes - kCellBlockBytes;
constexpr std::size_t kBaxFileBytes = kBaxHeaderBytes + kBaxPayloadBytes;

static_assert(kCellBlockBytes == 516 && kBaxPaddingBytes == 148);
static_assert(kBaxFileBytes == 671);

// Writes BaxFileBytes(buffer, length) as the whole new file.
// Error 61 on a short write, and then an earlier file of the name stays as it
// was; error 5 for a length beyond the buffer. The file is closed on every
// path.
void SaveBaxFile(std::string_view name, std::span<const std::uint8_t> buffer, std::uint16_t length,
                 const Where& where = Where::current());
// The whole file SaveBaxFile writes, as bytes: the header and the first
// length bytes of buffer. Error 5 for a length beyond the buffer.
std::vector<std::uint8_t> BaxFileBytes(std::span<const std::uint8_t> buffer, std::uint16_t length,
                                       const Where& where = Where::current());
// Reads the payload into the start of buffer. Error 54 for a short header, a
// wrong signature, a short payload, or a length word larger than the buffer
// (refused before anything is read). The file is closed on every path.
void LoadBaxFile(std::string_view name, std::span<std::uint8_t> buffer,
                 const Where& where = Where::current());
// The same load from the file's bytes in memory, by the same rules: the
// payload of file goes into the start of buffer; the bytes after the
// payload are ignored.
void LoadBaxImage(std::span<const std::uint8_t> file, std::span<std::uint8_t> buffer,
                  const Where& where = Where::current());

}  // namespace icondeck
