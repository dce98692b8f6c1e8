#include "formats/block_buffer.h"

#include <new>

namespace icondeck {

BlockBuffer::BlockBuffer(std::size_t words, const Where& where) : size_bytes_(words * 2) {
    // Value-initialised: zero in every byte.
    data_.reset(new (std::nothrow) std::uint8_t[size_bytes_]());
    if (!data_) throw RunTimeError(7, where);
}

}  // namespace icondeck
