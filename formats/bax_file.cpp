// The memory-image container of a screen block. The header records where the
// data lay in memory when it was saved; the reader ignores that and loads
// into the buffer it is handed. A save reaches the disk whole or not at all:
// the file services write it beside the old file and rename it into place.
#include "formats/bax_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "sys/file_services.h"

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

// The payload length a header declares; error 54 for a wrong signature.
std::uint32_t PayloadLength(std::span<const std::uint8_t, kBaxHeaderBytes> header,
                            const Where& where) {
    if (header[0] != kBaxSignature) throw RunTimeError(ErrorNumber::BadFileMode, where);
    return header[5] | static_cast<std::uint32_t>(header[6]) << 8;
}

}  // namespace

void SaveBaxFile(std::string_view name, std::span<const std::uint8_t> buffer, std::uint16_t length,
                 const Where& where) {
    // Never write more than the buffer holds.
    if (length > buffer.size()) throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    const auto header = BaxHeader(length);
    ImageFileGuard file(name, FileMode::Output, where);
    WriteImageFile(header.data(), header.size(), where);
    WriteImageFile(buffer.data(), length, where);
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

void LoadBaxImage(std::span<const std::uint8_t> file, std::span<std::uint8_t> buffer,
                  const Where& where) {
    if (file.size() < kBaxHeaderBytes) throw RunTimeError(ErrorNumber::BadFileMode, where);
    const std::uint32_t length = PayloadLength(file.first<kBaxHeaderBytes>(), where);
    if (length > buffer.size() || file.size() - kBaxHeaderBytes < length) {
        throw RunTimeError(ErrorNumber::BadFileMode, where);
    }
    std::copy_n(file.begin() + kBaxHeaderBytes, length, buffer.begin());
}

void LoadBaxFile(std::string_view name, std::span<std::uint8_t> buffer, const Where& where) {
    ImageFileGuard file(name, FileMode::Input, where);
    std::array<std::uint8_t, kBaxHeaderBytes> header{};
    if (ReadImageFile(header.data(), header.size(), where) < header.size()) {
        throw RunTimeError(ErrorNumber::BadFileMode, where);
    }
    const std::uint32_t length = PayloadLength(header, where);
    // A payload longer than the buffer is not an image this program can
    // hold: refused before a byte of it is read.
    if (length > buffer.size()) throw RunTimeError(ErrorNumber::BadFileMode, where);
    if (ReadImageFile(buffer.data(), length, where) < length)
        throw RunTimeError(ErrorNumber::BadFileMode, where);
}

}  // namespace icondeck
