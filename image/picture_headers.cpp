#include "image/picture_headers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace icondeck::image {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kPngSizeAt = 16;  // after the signature, IHDR's length and type
constexpr std::size_t kPngHeaderBytes = 24;
constexpr std::array<std::uint8_t, 3> kGzipMagic = {0x1F, 0x8B, 0x08};

constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kCursorType = 2;
constexpr int kIconEntrySide256 = 256;  // a width or height byte of 0 means 256

constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;  // OS/2 1.x: 16-bit sides
constexpr std::uint32_t kInfoHeaderBytes = 40;  // and every later header
constexpr std::size_t kColoursUsedAt = 32;      // in an info header
constexpr std::size_t kColourEntryBytes = 4;

constexpr std::size_t kGifHeaderBytes = 13;  // signature, version, logical screen
constexpr std::uint8_t kGifExtension = 0x21;
constexpr std::uint8_t kGifImage = 0x2C;
constexpr std::uint8_t kGifTrailer = 0x3B;
constexpr std::size_t kGifImageDescriptorBytes = 10;
constexpr std::uint8_t kGifColourTableFlag = 0x80;

// How far into a text an SVG's root element is looked for.
constexpr std::size_t kSvgSniffBytes = 64 * 1024;

std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t Dword(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t BigDword(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}
// A signed 32-bit field's magnitude: a BMP's negative height means its rows
// run top first.
std::int64_t Magnitude(std::uint32_t field) {
    const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(field));
    return value < 0 ? -value : value;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool IsIconDirectory(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kIconDirBytes) return false;
    const std::uint16_t type = Word(bytes, 2);
    return Word(bytes, 0) == 0 && (type == kIconType || type == kCursorType) && Word(bytes, 4) > 0;
}

// An XML text whose root element is svg: after a byte-order mark and blanks
// it opens with markup, and "<svg" comes before the sniffed part ends.
bool IsSvgText(std::span<const std::uint8_t> bytes) {
    std::size_t at = StartsWith(bytes, std::string_view("\xEF\xBB\xBF")) ? 3 : 0;
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) {
        ++at;
    }
    if (at >= bytes.size() || bytes[at] != '<') return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + at,
                                std::min(bytes.size() - at, kSvgSniffBytes));
    return text.find("<svg") != std::string_view::npos;
}

// Skips a run of GIF data sub-blocks (a length byte, that many bytes, until
// a length of 0). False when the run is cut short.
bool SkipSubBlocks(std::span<const std::uint8_t> bytes, std::size_t& at) {
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        ++at;
        if (length == 0) return true;
        if (length > bytes.size() - at) return false;
        at += length;
    }
    return false;
}

std::size_t GifColourTableBytes(std::uint8_t flags) {
    return (flags & kGifColourTableFlag) ? std::size_t{3} << ((flags & 0x07) + 1) : 0;
}

// Where the first image of a GIF starts and ends, and its size.
struct GifImage {
    std::size_t start = 0;
    std::size_t end = 0;
    PictureSize size;
};

bool FindFirstGifImage(std::span<const std::uint8_t> bytes, GifImage& image, std::string& error) {
    if (bytes.size() < kGifHeaderBytes) {
        error = "GIF header cut short";
        return false;
    }
    std::size_t at = kGifHeaderBytes + GifColourTableBytes(bytes[10]);
    while (at < bytes.size()) {
        const std::uint8_t introducer = bytes[at];
        if (introducer == kGifExtension) {
            at += 2;  // introducer and label
            if (!SkipSubBlocks(bytes, at)) break;
        } else if (introducer == kGifImage) {
            if (bytes.size() - at < kGifImageDescriptorBytes) break;
            image.start = at;
            image.size = {Word(bytes, at + 5), Word(bytes, at + 7)};
            at += kGifImageDescriptorBytes + GifColourTableBytes(bytes[at + 9]);
            ++at;  // the LZW code size
            if (at > bytes.size() || !SkipSubBlocks(bytes, at)) break;
            image.end = at;
            return true;
        } else {
            break;  // the trailer, or a block no GIF has
        }
    }
    error = "GIF without a whole image";
    return false;
}

}  // namespace

PictureFormat FormatOf(std::span<const std::uint8_t> bytes) {
    if (StartsWith(bytes, kPngSignature)) return PictureFormat::Png;
    if (IsIconDirectory(bytes)) return PictureFormat::Ico;
    if (StartsWith(bytes, std::string_view("BM")) && bytes.size() >= kBmpFileHeaderBytes + 4) {
        return PictureFormat::Bmp;
    }
    if (StartsWith(bytes, std::string_view("GIF87a")) ||
        StartsWith(bytes, std::string_view("GIF89a"))) {
        return PictureFormat::Gif;
    }
    // A compressed SVG (.svgz); the renderer decompresses it and refuses
    // what is no SVG inside.
    if (IsCompressed(bytes) || IsSvgText(bytes)) return PictureFormat::Svg;
    return PictureFormat::Other;
}

bool SizeAdmitted(PictureSize size, std::string& error) {
    if (size.width <= 0 || size.height <= 0) {
        error = "picture of no size";
        return false;
    }
    if (size.width > kLargestSide || size.height > kLargestSide ||
        size.width * size.height > kLargestPixels) {
        error = "picture too large (" + std::to_string(size.width) + " x " +
                std::to_string(size.height) + ")";
        return false;
    }
    return true;
}

bool SvgDocumentAdmitted(std::span<const std::uint8_t> document, std::string& error) {
    if (document.size() > kLargestSvgBytes) {
        error = "SVG document too large";
        return false;
    }
    const auto tags = static_cast<std::size_t>(std::count(document.begin(), document.end(), '<'));
    if (tags > kMostSvgElements) {
        error = "SVG of too many elements";
        return false;
    }
    return true;
}

bool IsCompressed(std::span<const std::uint8_t> bytes) {
    return StartsWith(bytes, kGzipMagic);
}

bool PngHeaderSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error) {
    if (bytes.size() < kPngHeaderBytes || !StartsWith(bytes, kPngSignature) ||
        std::memcmp(&bytes[12], "IHDR", 4) != 0) {
        error = "PNG header cut short";
        return false;
    }
    size = {BigDword(bytes, kPngSizeAt), BigDword(bytes, kPngSizeAt + 4)};
    return true;
}

namespace {

// The sides of a device-independent bitmap header at the start of bytes.
bool DibSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error) {
    if (bytes.size() < 4) {
        error = "bitmap header cut short";
        return false;
    }
    const std::uint32_t header = Dword(bytes, 0);
    // A decoder reads the whole header before it looks at the sizes: one
    // that says it is longer than the file would have it take that much.
    if (header > bytes.size()) {
        error = "bitmap header longer than the file";
        return false;
    }
    if (header == kCoreHeaderBytes) {
        size = {Word(bytes, 4), Word(bytes, 6)};
        return true;
    }
    if (header >= kInfoHeaderBytes) {
        // The colour table lies in the file too: a count of colours that
        // would not fit would have a decoder allocate for it.
        if (Dword(bytes, kColoursUsedAt) > bytes.size() / kColourEntryBytes) {
            error = "bitmap colour table longer than the file";
            return false;
        }
        size = {Magnitude(Dword(bytes, 4)), Magnitude(Dword(bytes, 8))};
        return true;
    }
    error = "bitmap header cut short or of no known kind";
    return false;
}

}  // namespace

bool BmpHeaderSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error) {
    if (!StartsWith(bytes, std::string_view("BM")) || bytes.size() < kBmpFileHeaderBytes) {
        error = "BMP header cut short";
        return false;
    }
    // Where the pixels start: a decoder holds everything before them.
    if (Dword(bytes, 10) > bytes.size()) {
        error = "BMP pixels beyond the end of the file";
        return false;
    }
    return DibSize(bytes.subspan(kBmpFileHeaderBytes), size, error);
}

bool GifHeaderSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error) {
    if (bytes.size() < kGifHeaderBytes) {
        error = "GIF header cut short";
        return false;
    }
    size = {Word(bytes, 6), Word(bytes, 8)};
    // A first frame larger than the screen counts too; a GIF without a whole
    // frame is refused when the frame is cut out.
    GifImage image;
    std::string no_frame;
    if (FindFirstGifImage(bytes, image, no_frame)) {
        const bool empty =
            size.width == 0 || size.height == 0 || image.size.width == 0 || image.size.height == 0;
        size = {std::max(size.width, image.size.width), std::max(size.height, image.size.height)};
        // A screen or a frame of no size is a picture of none.
        if (empty) size = {};
    }
    return true;
}

bool IconEntrySize(std::span<const std::uint8_t> entry, PictureSize& size, std::string& error) {
    if (StartsWith(entry, kPngSignature)) return PngHeaderSize(entry, size, error);
    if (!DibSize(entry, size, error)) return false;
    // The height counts the colour rows and the mask rows below them.
    size.height /= 2;
    return true;
}

bool ChooseIconEntry(std::span<const std::uint8_t> bytes, int wanted_side, IconChoice& choice) {
    if (!IsIconDirectory(bytes)) return false;
    const std::size_t count = Word(bytes, 4);
    int best_side = 0;
    int best_depth = -1;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kIconDirBytes + i * kIconEntryBytes;
        if (at + kIconEntryBytes > bytes.size()) break;
        const int w = bytes[at] == 0 ? kIconEntrySide256 : bytes[at];
        const int h = bytes[at + 1] == 0 ? kIconEntrySide256 : bytes[at + 1];
        const int side = std::max(w, h);
        const int depth = Word(bytes, at + 6);
        const std::uint32_t size = Dword(bytes, at + 8);
        const std::uint32_t offset = Dword(bytes, at + 12);
        if (offset > bytes.size() || size > bytes.size() - offset || size == 0) continue;
        bool better = false;
        if (!found) {
            better = true;
        } else if (side == best_side) {
            better = depth > best_depth;
        } else if (best_side >= wanted_side) {
            better = side >= wanted_side && side < best_side;
        } else {
            better = side > best_side;
        }
        if (better) {
            found = true;
            best_side = side;
            best_depth = depth;
            choice = {at, offset, size};
        }
    }
    return found;
}

std::vector<std::uint8_t> SingleIconFile(std::span<const std::uint8_t> bytes, IconChoice choice) {
    std::vector<std::uint8_t> file(kIconDirBytes + kIconEntryBytes + choice.size, 0);
    file[2] = kIconType;
    file[4] = 1;
    std::memcpy(&file[kIconDirBytes], &bytes[choice.entry_at], kIconEntryBytes);
    // A cursor's planes and bit-count fields hold its hot spot.
    file[kIconDirBytes + 4] = 1;
    file[kIconDirBytes + 5] = 0;
    file[kIconDirBytes + 6] = 0;
    file[kIconDirBytes + 7] = 0;
    const std::uint32_t offset = kIconDirBytes + kIconEntryBytes;
    for (int k = 0; k < 4; ++k) {
        file[kIconDirBytes + 12 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    }
    std::memcpy(&file[offset], &bytes[choice.offset], choice.size);
    return file;
}

bool FirstGifFrame(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& first,
                   std::string& error) {
    GifImage image;
    if (!FindFirstGifImage(bytes, image, error)) return false;
    first.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(image.end));
    first.push_back(kGifTrailer);
    return true;
}

}  // namespace icondeck::image
