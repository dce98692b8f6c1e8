// Paints a .BAX file into a grid cell: load into a fresh buffer, put, release.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/block_image.h"

namespace icondeck {

// Loads the named file (opened again by name, whatever the caller holds
// open) and puts its block with the top-left pixel at (x, y). Returns the
// size of the block put, which the put has checked against the screen and
// the buffer. Errors as LoadBaxFile and PutBlock give them.
BlockSize PaintBaxCell(std::int16_t x, std::int16_t y, std::string_view name);
// The same from the file's bytes in memory, for the callers that have them
// (a tool, a fuzzer, a test): no disk is touched.
BlockSize PaintBaxImage(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> file);

}  // namespace icondeck
