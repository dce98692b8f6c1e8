// Word buffers for screen blocks: created zero in every byte for each use and
// released when the owner goes out of scope, on every path. Failure to get
// the memory is run-time error 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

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

// The conversion dialog's buffer: 645 words.
constexpr std::size_t kCaptureBufferWords = 645;
// The BAX cell renderer's buffer: 333 words.
constexpr std::size_t kLoadBufferWords = 333;

struct CaptureBuffer : BlockBuffer {
    explicit CaptureBuffer(const Where& where = Where::current())
        : BlockBuffer(kCaptureBufferWords, where) {}
};
struct LoadBuffer : BlockBuffer {
    explicit LoadBuffer(const Where& where = Where::current())
        : BlockBuffer(kLoadBufferWords, where) {}
};

}  // namespace icondeck
