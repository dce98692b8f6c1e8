/*
 * Loads a block from a named file or from bytes in memory into a buffer local to the call, then
 * puts it on the screen.
 */
#include "formats/bax_cell.h"

#include "formats/bax_file.h"
#include "formats/block_buffer.h"

namespace icondeck {

namespace {

BlockSize PutLoaded(std::int16_t x, std::int16_t y, const LoadBuffer& buffer) {
    PutBlock(x, y, buffer.Bytes());
    // Reached only when the put did not throw.
    return BlockSizeOf(buffer.Bytes());
}

}  // namespace

BlockSize PaintBaxCell(std::int16_t x, std::int16_t y, std::string_view name) {
    LoadBuffer buffer;
    LoadBaxFile(name, buffer.Bytes());
    return PutLoaded(x, y, buffer);
}

BlockSize PaintBaxImage(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> file) {
    LoadBuffer buffer;
    LoadBaxImage(file, buffer.Bytes());
    return PutLoaded(x, y, buffer);
}

}  // namespace icondeck
