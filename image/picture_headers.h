// What a picture file is and how large it says it is, read from its first
// bytes before any decoder sees it: the format by content (never by name),
// the size from the format's own header, the image of an .ico or .cur file
// nearest to a wanted side, and the first frame of a GIF. Pure functions of
// bytes, so the fuzzer and the tests reach them without a decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace icondeck::image {

// The formats that are decoded. Everything else, JPEG, TIFF, WebP, PCX, PNM
// and XPM among them, is Other and refused.
enum class PictureFormat { Png, Ico, Bmp, Gif, Svg, Other };

PictureFormat FormatOf(std::span<const std::uint8_t> bytes);

// The largest side of a raster picture and the most pixels it may hold: a
// picture whose header asks for more is refused before anything is decoded
// or allocated. The pixel bound keeps a decoded picture within 64 MB.
constexpr int kLargestSide = 8192;
constexpr std::int64_t kLargestPixels = std::int64_t{1} << 24;

struct PictureSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Whether a picture of that size is decoded: at least one pixel, at most the
// largest side and the most pixels. Otherwise false with the reason.
bool SizeAdmitted(PictureSize size, std::string& error);

// The size a PNG, BMP or GIF header declares (for a GIF, the larger of its
// screen and its first frame, either way; none if either has none). False when the header is cut
// short or malformed, with the reason in error.
bool PngHeaderSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error);
bool BmpHeaderSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error);
bool GifHeaderSize(std::span<const std::uint8_t> bytes, PictureSize& size, std::string& error);

// The size of an icon entry's own bitmap header (BITMAPINFOHEADER, whose
// height counts the colour rows and the mask rows) or of its PNG header.
bool IconEntrySize(std::span<const std::uint8_t> entry, PictureSize& size, std::string& error);

// The most an SVG document may hold, counted after a compressed one is
// expanded: bytes, and elements (every "<" counts, comments and closing
// tags included, so the count is an upper bound). The renderer's own limit
// lies much higher and lets a few kilobytes of .svgz take gigabytes.
constexpr std::size_t kLargestSvgBytes = std::size_t{16} << 20;
constexpr std::size_t kMostSvgElements = 100000;

// Whether an SVG document (expanded) is within those bounds, declares no
// entities, and embeds (data: URLs) only pictures of the formats decoded
// here within the same pixel bounds; otherwise false with the reason.
bool SvgDocumentAdmitted(std::span<const std::uint8_t> document, std::string& error);

// Whether the data: URL at the start of url (up to the quote or
// parenthesis that ends it) holds a PNG, BMP, GIF or icon whose header is
// admitted; otherwise false with the reason.
bool EmbeddedPictureAdmitted(std::string_view url, std::string& error);

// Whether bytes are compressed (gzip), as an .svgz is.
bool IsCompressed(std::span<const std::uint8_t> bytes);

// One image of an icon file: where its bytes lie in the file, and where its
// directory entry is.
struct IconChoice {
    std::size_t entry_at = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// Reads the directory of an .ico or .cur file and chooses the image nearest
// to wanted_side from above (the largest one when none is as large); among
// equal sides the deeper colour wins. Entries that do not lie wholly inside
// the file are passed over. False when none is left.
bool ChooseIconEntry(std::span<const std::uint8_t> bytes, int wanted_side, IconChoice& choice);

// A single-image icon file (type 1) around the chosen entry's bytes, as icon
// readers take it; a cursor's hot spot fields become an icon's planes and
// depth.
std::vector<std::uint8_t> SingleIconFile(std::span<const std::uint8_t> bytes, IconChoice choice);

// The GIF cut after its first image: header, colour table, the extensions
// before the first image, that image, the trailer. The decoder never sees
// the frames a picture would not show. False when no whole first image is
// found.
bool FirstGifFrame(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& first,
                   std::string& error);

}  // namespace icondeck::image
