// The memory-image container of a screen block. The header records where the
// data lay in memory when it was saved; the reader ignores that and loads
// into the buffer it is handed. A save reaches the disk whole or not at all:
// the file services write it beside the old file and rename it into place.
#include "formats/bax_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "sys/dos_files/file_services.h"

namespace icondeck {

namespace {

// Closes the memory-image slot on every way out of a save or load; a save
// that did not get to its end is dropped.
class ImageFileGuard {
  public:
    ImageFileGuard(std::string_view name, FileMode mode, const Where& where) {
        OpenImageFile(name, mode, where);
    }
    ~ImageFileGuard() { CloseImageFile(); }
    ImageFileGuard(const ImageFileGuard&) = delete;
    ImageFileGuard& operator=(const ImageFileGuard&) = delete;
};

// The paragraph at which the capture buffer lies in the data segment of the
// emulated machine. The header records it for every save, whatever address
// the buffer has in this process, so one picture always gives the same bytes.
constexpr std::uint16_t kCaptureBufferSegment = 0x1000;

// The header of a save of length payload bytes.
std::array<std::uint8_t, kBaxHeaderBytes> BaxHeader(std::uint16_t length) {
    const std::uint16_t segment = kCaptureBufferSegment;
    return {kBaxSignature,
            static_cast<std::uint8_t>(segment),
            static_cast<std::uint8_t>(segment >> 8),
            0x00,
            0x00,
            static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(length >> 8)};
}

// The payload length of a header that arrived with arrived bytes, checked
// against the buffer that is to take it: error 54 for a short header, a
// wrong signature, or a payload longer than the buffer, which is not an
// image this program can hold and is refused before a byte of it is read.
std::uint32_t PayloadLength(std::span<const std::uint8_t, kBaxHeaderBytes> header,
                            std::size_t arrived, std::size_t buffer_bytes, const Where& where) {
    if (arrived < kBaxHeaderBytes || header[0] != kBaxSignature)
        throw RunTimeError(ErrorNumber::BadFileMode, where);
    const std::uint32_t length =
        header[kBaxLengthOffset] | static_cast<std::uint32_t>(header[kBaxLengthOffset + 1]) << 8;
    if (length > buffer_bytes) throw RunTimeError(ErrorNumber::BadFileMode, where);
    return length;
}

}  // namespace

void SaveBaxFile(std::string_view name, std::span<const std::uint8_t> buffer, std::uint16_t length,
                 const Where& where) {
    // The bytes every writer of a .BAX file writes, then one whole write.
    const std::vector<std::uint8_t> bytes = BaxFileBytes(buffer, length, where);
    ImageFileGuard file(name, FileMode::Output, where);
    WriteImageFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), where);
    FinishImageFile(where);
}

std::vector<std::uint8_t> BaxFileBytes(std::span<const std::uint8_t> buffer, std::uint16_t length,
                                       const Where& where) {
    if (length > buffer.size()) throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    const auto header = BaxHeader(length);
    std::vector<std::uint8_t> file(header.size() + length);
    std::copy(header.begin(), header.end(), file.begin());
    std::copy_n(buffer.begin(), length, file.begin() + header.size());
    return file;
}

void LoadBaxFile(std::string_view name, std::span<std::uint8_t> buffer, const Where& where) {
    ImageFileGuard file(name, FileMode::Input, where);
    std::array<std::uint8_t, kBaxHeaderBytes> header{};
    const std::size_t arrived = ReadImageFile(header.data(), header.size(), where);
    const std::uint32_t length = PayloadLength(header, arrived, buffer.size(), where);
    if (ReadImageFile(buffer.data(), length, where) < length)
        throw RunTimeError(ErrorNumber::BadFileMode, where);
}

void LoadBaxImage(std::span<const std::uint8_t> file, std::span<std::uint8_t> buffer,
                  const Where& where) {
    std::array<std::uint8_t, kBaxHeaderBytes> header{};
    const std::size_t arrived = std::min(file.size(), header.size());
    std::copy_n(file.begin(), arrived, header.begin());
    const std::uint32_t length = PayloadLength(header, arrived, buffer.size(), where);
    const std::span<const std::uint8_t> payload = file.subspan(arrived);
    // As a short read from the disk leaves the bytes that did arrive.
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), length), buffer.begin());
    if (payload.size() < length) throw RunTimeError(ErrorNumber::BadFileMode, where);
}

}  // namespace icondeck
