#include "image/picture_headers.h"

#include <algorithm>
#include <array>
#include <cctype>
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
constexpr std::uint8_t kGifGraphicControl = 0xF9;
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

// Where the first image of a GIF starts and ends, and its size; where its
// screen's header and colour table end, and the graphic control extension
// that applies to the image (its transparent colour), if there is one.
struct GifImage {
    std::size_t start = 0;
    std::size_t end = 0;
    PictureSize size;
    std::size_t screen_end = 0;
    std::size_t control_at = 0;
    std::size_t control_end = 0;
};

bool FindFirstGifImage(std::span<const std::uint8_t> bytes, GifImage& image, std::string& error) {
    if (bytes.size() < kGifHeaderBytes) {
        error = "GIF header cut short";
        return false;
    }
    std::size_t at = kGifHeaderBytes + GifColourTableBytes(bytes[10]);
    image.screen_end = std::min(at, bytes.size());
    while (at < bytes.size()) {
        const std::uint8_t introducer = bytes[at];
        if (introducer == kGifExtension) {
            const std::size_t extension_at = at;
            const bool control = at + 1 < bytes.size() && bytes[at + 1] == kGifGraphicControl;
            at += 2;  // introducer and label
            if (!SkipSubBlocks(bytes, at)) break;
            if (control) {
                image.control_at = extension_at;
                image.control_end = at;
            }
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

// The bytes of a data: URL's payload, base64 or percent-encoded, up to the
// quote, parenthesis or markup that ends it; blanks inside are passed over.
std::vector<std::uint8_t> DataUrlPayload(std::string_view url) {
    std::size_t end = url.find_first_of("\"'()<>");
    if (end == std::string_view::npos) end = url.size();
    url = url.substr(0, end);
    const std::size_t comma = url.find(',');
    std::vector<std::uint8_t> bytes;
    if (comma == std::string_view::npos) return bytes;
    const std::string_view head = url.substr(0, comma);
    const std::string_view body = url.substr(comma + 1);
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (head.size() >= 7 && head.substr(head.size() - 7) == ";base64") {
        static constexpr std::string_view kDigits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint32_t bits = 0;
        int held = 0;
        for (std::size_t i = 0; i < body.size(); ++i) {
            // Percent-encoded base64 digits, as some writers leave them.
            char c = body[i];
            if (c == '%' && i + 2 < body.size() && hex(body[i + 1]) >= 0 && hex(body[i + 2]) >= 0) {
                c = static_cast<char>(hex(body[i + 1]) * 16 + hex(body[i + 2]));
                i += 2;
            }
            const std::size_t digit = kDigits.find(c);
            if (digit == std::string_view::npos) continue;
            bits = bits << 6 | static_cast<std::uint32_t>(digit);
            held += 6;
            if (held >= 8) {
                held -= 8;
                bytes.push_back(static_cast<std::uint8_t>(bits >> held));
            }
        }
        return bytes;
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size() && hex(body[i + 1]) >= 0 &&
            hex(body[i + 2]) >= 0) {
            bytes.push_back(static_cast<std::uint8_t>(hex(body[i + 1]) * 16 + hex(body[i + 2])));
            i += 2;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(body[i]));
        }
    }
    return bytes;
}

}  // namespace

bool EmbeddedPictureAdmitted(std::string_view url, std::string& error) {
    const std::vector<std::uint8_t> bytes = DataUrlPayload(url);
    PictureSize size;
    bool sized = false;
    switch (FormatOf(bytes)) {
        case PictureFormat::Png:
            sized = PngHeaderSize(bytes, size, error);
            break;
        case PictureFormat::Bmp:
            sized = BmpHeaderSize(bytes, size, error);
            break;
        case PictureFormat::Gif:
            sized = GifHeaderSize(bytes, size, error);
            break;
        case PictureFormat::Ico: {
            IconChoice choice;
            sized =
                ChooseIconEntry(bytes, kLargestSide, choice) &&
                IconEntrySize(std::span(bytes).subspan(choice.offset, choice.size), size, error);
            break;
        }
        case PictureFormat::Svg:
        case PictureFormat::Other:
            error = "SVG with an embedded picture in a format icondeck does not import";
            return false;
    }
    if (!sized || !SizeAdmitted(size, error)) {
        error = "SVG with an embedded picture: " + error;
        return false;
    }
    return true;
}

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
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    // An entity can stand for any number of elements, each of them counted
    // once above: entity declarations are not taken at all.
    if (text.find("<!ENTITY") != std::string_view::npos) {
        error = "SVG with entity declarations, which icondeck does not expand";
        return false;
    }
    for (std::size_t at = text.find("data:"); at != std::string_view::npos;
         at = text.find("data:", at + 1)) {
        // A URL starts a value: "metadata:" in a text is none.
        const char before = at > 0 ? text[at - 1] : ' ';
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '-' || before == '_' ||
            before == ':' || before == '.') {
            continue;
        }
        if (!EmbeddedPictureAdmitted(text.substr(at), error)) return false;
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
    // Of the extensions before the image only the graphic control that
    // applies to it goes on: comments, application and text blocks change
    // nothing a picture shows, and a decoder fed thousands of them does
    // work that grows faster than the file.
    const auto from = [&](std::size_t at) {
        return bytes.begin() + static_cast<std::ptrdiff_t>(at);
    };
    first.assign(bytes.begin(), from(image.screen_end));
    if (image.control_end > image.control_at) {
        first.insert(first.end(), from(image.control_at), from(image.control_end));
    }
    first.insert(first.end(), from(image.start), from(image.end));
    first.push_back(kGifTrailer);
    return true;
}

}  // namespace icondeck::image
