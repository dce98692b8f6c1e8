#include "formats/block_buffer.h"

#include <limits>
#include <new>

namespace icondeck {

BlockBuffer::BlockBuffer(std::size_t words, const Where& where) : size_bytes_(words * kWordBytes) {
    // A size whose byte count does not fit cannot be had either.
    if (words > std::numeric_limits<std::size_t>::max() / kWordBytes)
        throw RunTimeError(ErrorNumber::OutOfMemory, where);
    // Value-initialised: zero in every byte.
    data_.reset(new (std::nothrow) std::uint8_t[size_bytes_]());
    if (!data_) throw RunTimeError(ErrorNumber::OutOfMemory, where);
}

}  // namespace icondeck
