// Decoding pictures for import: which formats are decoded (by content), how
// every format's size is checked from its header before anything is decoded,
// the bounds on an SVG's work, and where the program finds its decoder
// module. The fixtures are made byte by byte here, each as small as the case
// it shows.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "image/image_codec.h"
#include "image/picture_headers.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutBig32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A BITMAPINFOHEADER of width x height at the given depth and compression.
Bytes InfoHeader(std::int32_t width, std::int32_t height, unsigned depth, unsigned compression) {
    Bytes b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put16(b, 1);
    Put16(b, depth);
    Put32(b, compression);
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    return b;
}

// A BMP file around a header, a palette and the pixel bytes.
Bytes BmpFile(const Bytes& info, const Bytes& palette, const Bytes& pixels) {
    Bytes b = {'B', 'M'};
    const std::uint32_t at = static_cast<std::uint32_t>(14 + info.size() + palette.size());
    Put32(b, at + static_cast<std::uint32_t>(pixels.size()));
    Put32(b, 0);
    Put32(b, at);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// 1.1 KB: an 8-bit run-length BMP of 32768 x 32768 whose runs end at once.
Bytes RleBmpBomb() {
    const Bytes palette(256 * 4, 0);
    Bytes runs = {0, 1};  // end of bitmap
    runs.resize(1100 - 14 - 40 - palette.size(), 0);
    return BmpFile(InfoHeader(32768, 32768, 8, 1), palette, runs);
}

// A GIF's header and two-colour table.
Bytes GifHead(unsigned width, unsigned height) {
    Bytes b = Of("GIF89a");
    Put16(b, width);
    Put16(b, height);
    b.insert(b.end(), {0x80, 0, 0});                // a table of two colours
    b.insert(b.end(), {200, 30, 40, 20, 30, 220});  // colour 0 red, 1 blue
    return b;
}

// One image of width x height; its data is one pixel of the index given
// (clear code, the index, end code, in 3-bit codes).
void GifImage(Bytes& b, unsigned width, unsigned height, unsigned index) {
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, width);
    Put16(b, height);
    b.push_back(0);
    const unsigned codes = 4 | index << 3 | 5 << 6;
    b.insert(b.end(),
             {2, 2, static_cast<std::uint8_t>(codes), static_cast<std::uint8_t>(codes >> 8), 0});
}

// 35 bytes: a GIF whose screen and image say 16384 x 16384.
Bytes GifBomb() {
    Bytes b = Of("GIF89a");
    Put16(b, 16384);
    Put16(b, 16384);
    b.insert(b.end(), {0, 0, 0});
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 16384);
    Put16(b, 16384);
    b.push_back(0);
    b.insert(b.end(), {2, 8, 0x4C, 1, 0, 0, 0, 0, 0, 0, 0, 0x3B});
    return b;
}

// 766 bytes: a standard icon file whose bitmap header says 30000 x 60000.
Bytes IcoBomb() {
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    b.insert(b.end(), {32, 32, 16, 0});
    Put16(b, 1);
    Put16(b, 4);
    Put32(b, 744);
    Put32(b, 22);
    const Bytes info = InfoHeader(30000, 60000, 4, 0);
    b.insert(b.end(), info.begin(), info.end());
    b.resize(766, 0);
    return b;
}

// A PNG signature and header of width x height, and no more.
Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    PutBig32(b, width);
    PutBig32(b, height);
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

Bytes Gzip(const Bytes& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Decoded {
    bool ok = false;
    image::RgbaImage image;
    std::string error;
};

Decoded Decode(const Bytes& bytes) {
    Decoded d;
    d.ok = image::DecodeImage(bytes, 32, d.image, d.error);
    return d;
}

std::vector<std::uint8_t> PixelAt(const image::RgbaImage& image, int x, int y) {
    const auto at = static_cast<std::size_t>((y * image.width + x) * 4);
    return {image.pixels.begin() + static_cast<std::ptrdiff_t>(at),
            image.pixels.begin() + static_cast<std::ptrdiff_t>(at + 4)};
}

// ---- formats ----

TEST(PictureDecoding, FormatsOtherThanTheImportedOnesAreRefusedByContent) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes pcx = {0x0A, 0x05, 0x01, 0x08};
    pcx.resize(128, 0);
    const Case cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1}},
        {"TIFF, little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
        {"TIFF, big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}},
        {"WebP", Of("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07"
                    "\0")},
        {"PCX", pcx},
        {"PGM, 22 bytes", Of("P5\n30000 30000\n255\n\0\0\0")},
        {"XPM", Of("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n")},
        {"text", Of("just words, no picture")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, "not a picture format icondeck imports");
    }
}

// The content decides, whatever the name: a BMP's channels come through
// in order (a swapped pair would show), rows bottom first as stored.
TEST(PictureDecoding, ABmpIsDecodedWithItsColoursInPlace) {
    // 2 x 2, 24 bits: bottom row blue, white; top row red, green.
    const Bytes pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    const Decoded d = Decode(BmpFile(InfoHeader(2, 2, 24, 0), {}, pixels));
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.image.width, 2);
    ASSERT_EQ(d.image.height, 2);
    EXPECT_EQ(PixelAt(d.image, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(d.image, 1, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(d.image, 0, 1), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(d.image, 1, 1), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// A cursor's entry holds its hot spot where an icon's holds planes and
// depth; its bitmap decodes all the same.
TEST(PictureDecoding, ACursorIsDecodedLikeAnIcon) {
    const int side = 4;
    Bytes entry = InfoHeader(side, 2 * side, 32, 0);
    for (int i = 0; i < side * side; ++i) entry.insert(entry.end(), {40, 160, 220, 255});
    entry.insert(entry.end(), static_cast<std::size_t>(4 * side), 0);  // mask rows of 4 bytes
    Bytes cursor;
    Put16(cursor, 0);
    Put16(cursor, 2);
    Put16(cursor, 1);
    cursor.insert(cursor.end(), {side, side, 0, 0});
    Put16(cursor, 3);  // hot spot x
    Put16(cursor, 1);  // hot spot y
    Put32(cursor, static_cast<std::uint32_t>(entry.size()));
    Put32(cursor, 22);
    cursor.insert(cursor.end(), entry.begin(), entry.end());
    const Decoded d = Decode(cursor);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.image.width, side);
    ASSERT_EQ(d.image.height, side);
    EXPECT_EQ(PixelAt(d.image, 3, 1), (std::vector<std::uint8_t>{220, 160, 40, 255}));
}

// An animation gives its first frame; the decoder never sees the others.
TEST(PictureDecoding, AGifGivesItsFirstFrame) {
    Bytes gif = GifHead(1, 1);
    GifImage(gif, 1, 1, 0);
    const std::size_t first_end = gif.size();
    GifImage(gif, 1, 1, 1);
    gif.push_back(0x3B);
    const Decoded d = Decode(gif);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.image.width, 1);
    EXPECT_EQ(PixelAt(d.image, 0, 0), (std::vector<std::uint8_t>{200, 30, 40, 255}));

    Bytes first;
    std::string error;
    ASSERT_TRUE(image::FirstGifFrame(gif, first, error)) << error;
    Bytes expected(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(first_end));
    expected.push_back(0x3B);
    EXPECT_EQ(first, expected);
    // Cut inside its first image, a GIF has no frame to give.
    const Bytes cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(first_end - 2));
    EXPECT_FALSE(image::FirstGifFrame(cut, first, error));
    EXPECT_FALSE(Decode(cut).ok);
}

// Of the extensions before the first image only the graphic control that
// applies to it goes to the decoder: thousands of comments cost nothing.
TEST(PictureDecoding, AGifsFirstFrameKeepsOnlyItsGraphicControl) {
    Bytes gif = GifHead(1, 1);
    const std::size_t screen_end = gif.size();
    const Bytes comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
    const Bytes control = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};  // colour 0 transparent
    for (int i = 0; i < 3000; ++i) gif.insert(gif.end(), comment.begin(), comment.end());
    gif.insert(gif.end(), control.begin(), control.end());
    gif.insert(gif.end(), comment.begin(), comment.end());
    const std::size_t image_at = gif.size();
    GifImage(gif, 1, 1, 0);
    gif.push_back(0x3B);
    Bytes first;
    std::string error;
    ASSERT_TRUE(image::FirstGifFrame(gif, first, error)) << error;
    Bytes expected(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(screen_end));
    expected.insert(expected.end(), control.begin(), control.end());
    expected.insert(expected.end(), gif.begin() + static_cast<std::ptrdiff_t>(image_at), gif.end());
    EXPECT_EQ(first, expected);
    // The transparent colour still applies.
    const Decoded d = Decode(gif);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(PixelAt(d.image, 0, 0)[3], 0);
}

// An SVG's document may declare no entities (one can stand for any number
// of elements) and embed only pictures of the imported formats, within the
// same bounds; other text that merely contains "data:" is no embedding.
TEST(PictureDecoding, AnSvgEmbedsOnlyImportedPicturesAndDeclaresNoEntities) {
    const auto base64 = [](const Bytes& bytes) {
        static const char kDigits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            const std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                    (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                    (i + 2 < bytes.size() ? bytes[i + 2] : 0);
            for (std::size_t k = 0; k < 4; ++k) {
                out += k <= bytes.size() - i ? kDigits[(n >> (18 - 6 * k)) & 63] : '=';
            }
        }
        return out;
    };
    const auto svg = [](const std::string& inside) {
        return Of("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>" + inside +
                  "</svg>");
    };
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0x75, 0x30, 0x75, 0x30, 3};
    struct Case {
        const char* what;
        Bytes document;
        std::string error;  // "" admitted
    };
    const Case cases[] = {
        {"a PNG", svg("<image href='data:image/png;base64," + base64(PngHeader(8, 8)) + "'/>"), ""},
        {"a PNG too large",
         svg("<image href=\"data:image/png;base64," + base64(PngHeader(30000, 30000)) + "\"/>"),
         "SVG with an embedded picture: picture too large (30000 x 30000)"},
        {"a JPEG", svg("<image href='data:image/jpeg;base64," + base64(jpeg) + "'/>"),
         "SVG with an embedded picture in a format icondeck does not import"},
        {"a JPEG said to be a PNG",
         svg("<image href='data:image/png;base64," + base64(jpeg) + "'/>"),
         "SVG with an embedded picture in a format icondeck does not import"},
        {"an SVG in CSS", svg("<rect style='fill:url(data:image/svg+xml,%3Csvg%3E%3C/svg%3E)'/>"),
         "SVG with an embedded picture in a format icondeck does not import"},
        {"an entity",
         Of("<!DOCTYPE svg [<!ENTITY a '<g/><g/>'>]><svg xmlns='http://www.w3.org/2000/svg' "
            "width='8' height='8'>&a;</svg>"),
         "SVG with entity declarations, which icondeck does not expand"},
        {"text of metadata:", svg("<desc>metadata: none</desc>"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(image::SvgDocumentAdmitted(c.document, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

// ---- sizes from headers ----

TEST(PictureDecoding, SizesAreAdmittedUpToTheLargestSideAndPixelCount) {
    struct Case {
        std::int64_t width, height;
        bool admitted;
    };
    const Case cases[] = {
        {1, 1, true},        {8192, 2048, true},        {4096, 4096, true}, {0, 10, false},
        {10, 0, false},      {8193, 1, false},          {1, 8193, false},   {4097, 4096, false},
        {8192, 8192, false}, {1 << 30, 1 << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::string error;
        EXPECT_EQ(image::SizeAdmitted({c.width, c.height}, error), c.admitted) << error;
    }
}

// Each of these is a few bytes that would ask a decoder for gigabytes: the
// size in its header refuses it before any decoder runs.
TEST(PictureDecoding, PicturesWhoseHeadersAskTooMuchAreRefusedUndecoded) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    Bytes ico_png_entry;
    Put16(ico_png_entry, 0);
    Put16(ico_png_entry, 1);
    Put16(ico_png_entry, 1);
    ico_png_entry.insert(ico_png_entry.end(), {0, 0, 0, 0, 1, 0, 32, 0});
    Put32(ico_png_entry, 33);
    Put32(ico_png_entry, 22);
    const Bytes wide_png = PngHeader(100000, 1);
    Bytes gif_empty_frame = GifHead(4, 4);
    GifImage(gif_empty_frame, 0, 4, 0);
    gif_empty_frame.push_back(0x3B);
    ico_png_entry.insert(ico_png_entry.end(), wide_png.begin(), wide_png.end());
    const Case cases[] = {
        {"35-byte GIF", GifBomb(), "picture too large (16384 x 16384)"},
        {"1.1 KB RLE BMP", RleBmpBomb(), "picture too large (32768 x 32768)"},
        {"766-byte ICO", IcoBomb(), "picture too large (30000 x 30000)"},
        {"PNG of 8192 x 8192", PngHeader(8192, 8192), "picture too large (8192 x 8192)"},
        {"PNG entry of an ICO", ico_png_entry, "picture too large (100000 x 1)"},
        {"top-down BMP", BmpFile(InfoHeader(9000, -2, 24, 0), {}, {}),
         "picture too large (9000 x 2)"},
        {"BMP of no width", BmpFile(InfoHeader(0, 5, 24, 0), {}, {}), "picture of no size"},
        {"GIF frame of no width", gif_empty_frame, "picture of no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
    }
    EXPECT_EQ(GifBomb().size(), 35u);
    EXPECT_EQ(RleBmpBomb().size(), 1100u);
}

// ---- SVG ----

TEST(PictureDecoding, AnSvgIsDrawnAtTheOutputSizeWithinItsBounds) {
    struct Case {
        const char* what;
        Bytes bytes;
        int width, height;
    };
    std::string path = "M0 0";
    for (int i = 0; i < 10000; ++i) {
        path += " L" + std::to_string(i % 100) + " " + std::to_string((i * 7) % 100);
    }
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'";
    const Case cases[] = {
        {"tall", Of(svg + " width='1' height='8000'><rect width='1' height='8000'/></svg>"), 1,
         128},
        {"wide by its view box",
         Of(svg + " viewBox='0 0 200 100'><rect width='9' height='9'/></svg>"), 128, 64},
        {"10,000-segment path",
         Of(svg + " viewBox='0 0 100 100'><path stroke='#000' d='" + path + "'/></svg>"), 128, 128},
        {"compressed",
         Gzip(Of(svg + " width='16' height='16'><rect width='16' height='16'/></svg>")), 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.image.width, c.width);
        EXPECT_EQ(d.image.height, c.height);
    }
    // The compressed square covers its picture in black.
    const Decoded square = Decode(cases[3].bytes);
    EXPECT_EQ(PixelAt(square.image, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(square.image, 127, 127), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(PictureDecoding, AnSvgOfNoSizeOrTooMuchWorkIsRefused) {
    std::string many = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>";
    for (int i = 0; i < 100001; ++i) many += "<g/>";
    many += "</svg>";
    const Bytes compressed = Gzip(Of(many));
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"no size",
         Of("<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>"),
         "SVG of no size"},
        {"many elements, compressed", compressed, "SVG of too many elements"},
        {"compressed, cut short", Bytes(compressed.begin(), compressed.begin() + 40),
         "damaged SVGZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
    }
    // Markup that is no SVG is reported by the renderer, in one line.
    for (const char* markup : {"<svg xmlns='http://www.w3.org/2000/svg'><rect",
                               "\xEF\xBB\xBF<svg width='4' height='4'>\xFF\xFE</svg>"}) {
        SCOPED_TRACE(markup);
        const Decoded broken = Decode(Of(markup));
        EXPECT_FALSE(broken.ok);
        EXPECT_NE(broken.error.find("not a picture librsvg can draw: "), std::string::npos)
            << broken.error;
        EXPECT_EQ(broken.error.find('\n'), std::string::npos) << broken.error;
        EXPECT_NE(broken.error.back(), ' ');
    }
}

// ---- writing palette PNGs ----

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// What libpng's own row writer makes of the picture with the settings the
// tools write with: 4 bits a pixel for up to 16 colours (else 8), deflate
// level 1 and a window of 2^15 bytes, each row unfiltered or by the "up"
// filter, whichever libpng finds better (for rows of at most 1,024 bytes in
// all: level 0, stored, a window of 2^11, rows unfiltered), memory level 5,
// run-length matches only.
Bytes LibpngsOwnPng(int width, int height, const Bytes& indices, const std::vector<Rgb>& palette) {
    std::vector<png_color> colours;
    for (const Rgb& c : palette) colours.push_back({c.red, c.green, c.blue});
    std::vector<png_const_bytep> rows;
    for (int y = 0; y < height; ++y) rows.push_back(&indices[static_cast<std::size_t>(y * width)]);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the reference picture";
        return {};
    }
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    const int bit_depth = palette.size() <= 16 ? 4 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_set_compression_mem_level(png, 5);
    const std::size_t row_bytes = bit_depth == 4 ? (static_cast<std::size_t>(width) + 1) / 2
                                                 : static_cast<std::size_t>(width);
    const bool stored = (row_bytes + 1) * static_cast<std::size_t>(height) <= 1024;
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   stored ? PNG_FILTER_NONE : PNG_FILTER_NONE | PNG_FILTER_UP);
    png_set_compression_level(png, stored ? 0 : 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_window_bits(png, stored ? 11 : 15);
    png_write_info(png, info);
    if (bit_depth < 8) png_set_packing(png);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The writer keeps one deflate stream for all the pictures of a run; each
// picture still comes out exactly as libpng alone writes it, whatever came
// before it: a single pixel, pictures small enough for the zlib header to
// state a smaller window, an icon's cell, rows that repeat the ones above,
// and screens whose compressed rows fill several IDAT chunks.
TEST(PictureDecoding, PalettePngsAreTheBytesLibpngWritesItselfPictureAfterPicture) {
    struct Case {
        const char* what;
        int width, height, colours;
        unsigned pattern;  // 0: bands of colour; otherwise a noise seed
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 16, 0},
        {"15 x 16, all its data in 256 bytes", 15, 16, 16, 0},
        {"16 x 16 of noise, 272 bytes of data", 16, 16, 16, 7},
        {"an icon's cell", 32, 32, 16, 0},
        {"62 x 32, the most data stored: 1,024 bytes", 62, 32, 16, 0},
        {"64 x 32, 1,056 bytes, compressed", 64, 32, 16, 0},
        {"a cell 4 times enlarged", 128, 128, 16, 0},
        {"a screen of noise", 640, 480, 16, 11},
        {"one pixel after the screen", 1, 1, 2, 0},
        {"a wide row of 256 colours", 4096, 3, 256, 5},
        {"a screen of bands", 640, 480, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rgb> palette;
        for (int i = 0; i < c.colours; ++i) {
            palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                               static_cast<std::uint8_t>(255 - i)});
        }
        Bytes indices(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        std::uint32_t noise = c.pattern;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const std::size_t x = i % static_cast<std::size_t>(c.width);
            const std::size_t y = i / static_cast<std::size_t>(c.width);
            indices[i] = static_cast<std::uint8_t>((c.pattern == 0 ? x / 5 + y / 3 : noise >> 24) %
                                                   static_cast<unsigned>(c.colours));
        }
        Bytes written;
        std::string error;
        ASSERT_TRUE(image::EncodePalettePng(c.width, c.height, indices, palette, written, error))
            << error;
        EXPECT_EQ(written, LibpngsOwnPng(c.width, c.height, indices, palette));
    }
}

// An enlarged picture packed straight from its small one is the same file as
// the enlarged indices written whole: odd sides at both bit depths, on either
// side of the stored rows' limit, and the thumbnail's and export's largest
// enlargements. A scale that leaves no picture, or overflows a side, is
// refused.
TEST(PictureDecoding, EnlargedPalettePngsAreTheBytesOfTheEnlargedIndices) {
    struct Case {
        const char* what;
        int width, height, scale, colours;
    };
    const Case cases[] = {
        {"not enlarged", 7, 5, 1, 16},
        {"an odd row, nibbles across pixels", 3, 2, 3, 16},
        {"odd rows of 256 colours", 5, 3, 3, 256},
        {"31 x 16 doubled, 1,024 bytes stored", 31, 16, 2, 16},
        {"32 x 16 doubled, 1,056 bytes compressed", 32, 16, 2, 16},
        {"a cell's thumbnail", 32, 32, 4, 16},
        {"a cell 16 times enlarged", 32, 32, 16, 16},
        {"a block 5 times enlarged", 41, 23, 5, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rgb> palette;
        for (int i = 0; i < c.colours; ++i) {
            palette.push_back({static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i * 7),
                               static_cast<std::uint8_t>(255 - i)});
        }
        const auto width = static_cast<std::size_t>(c.width);
        const auto scale = static_cast<std::size_t>(c.scale);
        Bytes indices(width * static_cast<std::size_t>(c.height));
        std::uint32_t noise = 3;
        for (std::uint8_t& index : indices) {
            noise = noise * 1664525u + 1013904223u;
            index = static_cast<std::uint8_t>((noise >> 24) % static_cast<unsigned>(c.colours));
        }
        Bytes enlarged;
        for (std::size_t y = 0; y < indices.size() / width * scale; ++y) {
            for (std::size_t x = 0; x < width * scale; ++x) {
                enlarged.push_back(indices[y / scale * width + x / scale]);
            }
        }
        Bytes written;
        std::string error;
        ASSERT_TRUE(image::EncodeEnlargedPalettePng(c.width, c.height, c.scale, indices, palette,
                                                    written, error))
            << error;
        EXPECT_EQ(written, LibpngsOwnPng(c.width * c.scale, c.height * c.scale, enlarged, palette));
    }
    const std::vector<Rgb> two = {{0, 0, 0}, {255, 255, 255}};
    for (const int scale : {0, -1, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(scale);
        Bytes written;
        std::string error;
        EXPECT_FALSE(
            image::EncodeEnlargedPalettePng(2, 1, scale, Bytes{1, 0}, two, written, error));
        EXPECT_EQ(error, "no picture to write");
    }
}

// ---- the decoder module ----

struct ImportRun {
    int status = -1;
    std::string err;
};

// Runs PROGRAM import -o OUT PICTURE... with stderr caught in a file.
ImportRun RunImport(const fs::path& program, const fs::path& out,
                    const std::vector<std::string>& pictures) {
    const fs::path err_file = out / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* err = std::freopen(err_file.c_str(), "w", stderr);
        if (err == nullptr) _exit(127);
        std::vector<std::string> args = {program.string(), "import", "-o", out.string()};
        args.insert(args.end(), pictures.begin(), pictures.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ImportRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err_file);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// The program finds its decoders from its own path alone: installed, in
// LIBDIR/icondeck beside its binary directory; without them it still
// imports PNG and says clearly why the others fail.
TEST(PictureDecoding, TheProgramFindsItsDecoderModuleFromItsOwnPath) {
    TempDir dir;
    dir.Write("pixel.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
              "<rect width='4' height='4' fill='#00f'/></svg>");
    fs::copy_file(fs::path(ICONDECK_SOURCE_DIR) / "docs/screenshot.png", dir.Path() / "shot.png");
    const fs::path installed = dir.Path() / "usr";
    fs::create_directories(installed / "bin");
    fs::copy_file(ICONDECK_BINARY, installed / "bin/icondeck");
    fs::create_directory(dir.Path() / "out");

    const ImportRun without =
        RunImport(installed / "bin/icondeck", dir.Path() / "out", {"pixel.svg", "shot.png"});
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("pixel.svg: cannot load the picture decoders ("), std::string::npos)
        << without.err;
    EXPECT_EQ(without.err.find("shot.png"), std::string::npos) << without.err;
    EXPECT_TRUE(dir.Exists("out/SHOT.ICO"));
    EXPECT_FALSE(dir.Exists("out/PIXEL.ICO"));

    const fs::path module_dir = installed / "bin" / ICONDECK_MODULE_FROM_BINARIES;
    fs::create_directories(module_dir);
    fs::copy_file(ICONDECK_CODEC_MODULE, module_dir / "icondeck-codecs.so");
    const ImportRun with = RunImport(installed / "bin/icondeck", dir.Path() / "out", {"pixel.svg"});
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_TRUE(dir.Exists("out/PIXEL.ICO"));
}

}  // namespace
}  // namespace icondeck::testing
