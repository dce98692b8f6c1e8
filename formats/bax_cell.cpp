#include "formats/bax_cell.h"

#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"

namespace icondeck {

void PaintBaxCell(std::int16_t x, std::int16_t y, std::string_view name) {
    // The file is opened again by name; the browse loop's handle on it is
    // left alone.
    LoadBuffer buffer;
    LoadBaxFile(name, buffer.Bytes());
    PutBlock(x, y, buffer.Bytes());
}

}  // namespace icondeck
