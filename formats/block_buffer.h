// Word buffers for screen blocks: created zero in every byte for each use and
// released when the owner goes out of scope, on every path. Failure to get
// the memory is run-time error 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/bax_file.h"
#include "sys/run_time_error.h"

namespace icondeck {

class BlockBuffer {
  public:
    BlockBuffer(std::size_t words, const Where& where = Where::current());
    std::span<std::uint8_t> Bytes() { return {data_.get(), size_bytes_}; }
    std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_bytes_}; }
    std::size_t SizeBytes() const { return size_bytes_; }

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_bytes_;
};

constexpr std::size_t kWordBytes = 2;

// The conversion dialog's buffer: the cell's block and a quarter as much
// again, counted in words (645), so that the payload a save writes from its
// start, the block and its zero padding, lies wholly inside it.
constexpr std::size_t kCaptureBufferWords = kCellBlockBytes + kCellBlockBytes / 4;
static_assert(kCaptureBufferWords == 645);
static_assert(kCaptureBufferWords * kWordBytes >= kBaxPayloadBytes);
// The BAX cell renderer's buffer: words numbered 0 to the payload's length
// in words (333), one more than the payload of a file the system wrote.
constexpr std::size_t kLoadBufferWords = kBaxPayloadBytes / kWordBytes + 1;
static_assert(kLoadBufferWords == 333);
static_assert(kLoadBufferWords * kWordBytes >= kBaxPayloadBytes);

struct CaptureBuffer : BlockBuffer {
    explicit CaptureBuffer(const Where& where = Where::current())
        : BlockBuffer(kCaptureBufferWords, where) {}
};
struct LoadBuffer : BlockBuffer {
    explicit LoadBuffer(const Where& where = Where::current())
        : BlockBuffer(kLoadBufferWords, where) {}
};

}  // namespace icondeck
