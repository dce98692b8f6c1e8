// Picture files: PNG through libpng here, the other formats through the
// picture module. Of a multi-image .ico or .cur only the directory is read
// here, to pick the image; of a GIF only the first frame goes on.
#include "image/image_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/decoder_module.h"
#include "image/picture_headers.h"

namespace icondeck::image {

namespace {

// The deflate settings of the PNGs written: the pictures are small and
// mostly long runs of one colour. Matches of runs alone (zlib's run-length
// strategy) find those runs without a hash search and compress them better
// than its quickest full search. A run's match reaches back one byte only,
// so any window finds the same runs; the largest one moves along the data
// least often (each move goes over the whole hash table: with the smallest
// window, moving took most of the time of a 128-pixel picture), and keeps
// a block's data at hand, so that data that does not compress (noise) can
// go out stored. The header then states the smallest window that covers
// the data, as libpng's own writer has it state (ShrinkStatedWindow).
// The memory level is the smallest whose symbol buffer holds an icon's
// whole cell, so a cell goes out as one block with one set of codes. Rows
// go unfiltered or by the "up" filter (FilterRows); the filters that predict
// a pixel from its left neighbours gain a palette picture nothing.
constexpr int kPngMemoryLevel = 5;
constexpr int kPngCompressionLevel = 1;
// Rows of at most this many bytes (an icon's cell at 4 bits a pixel is
// 544) go out in stored blocks, not compressed: building the codes of a
// compressed block costs a few microseconds whatever its size, more than
// the rest of making and writing such a file, and the file stays under
// 1.2 KB, inside the one block of the disk that the compressed file takes
// anyway.
constexpr std::size_t kLargestStoredRows = 1024;
constexpr int kStoredLevel = 0;
// A window larger than the largest stored rows, so that they go out as one
// block even when the output buffer has to grow.
constexpr int kStoredWindowBits = 11;
constexpr int kPngStrategy = Z_RLE;
constexpr int kPngWindowBits = MAX_WBITS;
// Palettes of up to this many colours go out at 4 bits a pixel.
constexpr std::size_t kNibbleColours = 16;
// The compressed picture goes out in IDAT chunks of libpng's own size.
constexpr std::size_t kIdatBytes = PNG_ZBUF_SIZE;
// A zlib header's first byte: the method (8, deflate) in the low four bits,
// the window's size as a power of two less eight in the high four.
constexpr unsigned kDeflateMethod = 8;
constexpr unsigned kSmallestWindowShift = 8;
constexpr std::size_t kLargestShrinkableData = 16384;
constexpr int kRgbaBytes = 4;
constexpr int kGzipWindowBits = 15 + 16;  // a gzip stream, not a bare zlib one
constexpr std::size_t kInflateStep = 64 * 1024;

// PNG through libpng's own reader, which keeps its complaints in the image
// record instead of printing them.
bool DecodePng(std::span<const std::uint8_t> bytes, RgbaImage& image, std::string& error) {
    PictureSize size;
    if (!PngHeaderSize(bytes, size, error) || !SizeAdmitted(size, error)) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// The module's picture, checked as a header is: a decoder that gives more
// than it was asked for is not believed.
bool DecodeElsewhere(PictureFormat format, std::span<const std::uint8_t> bytes, int box_side,
                     RgbaImage& image, std::string& error) {
    if (!DecodeInModule(format, bytes, box_side, image, error)) return false;
    if (!SizeAdmitted({image.width, image.height}, error)) return false;
    if (image.pixels.size() != static_cast<std::size_t>(image.width) *
                                   static_cast<std::size_t>(image.height) * kRgbaBytes) {
        error = "decoder gave a picture of the wrong size";
        return false;
    }
    return true;
}

// A compressed SVG expanded, stopping as soon as it would pass the largest
// document. False with the reason.
bool Expand(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& document,
            std::string& error) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        error = "cannot expand the SVGZ";
        return false;
    }
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    document.clear();
    int status = Z_OK;
    while (status == Z_OK) {
        if (document.size() > kLargestSvgBytes) break;
        const std::size_t had = document.size();
        document.resize(had + kInflateStep);
        stream.next_out = document.data() + had;
        stream.avail_out = static_cast<uInt>(kInflateStep);
        status = inflate(&stream, Z_NO_FLUSH);
        document.resize(had + kInflateStep - stream.avail_out);
    }
    inflateEnd(&stream);
    if (document.size() > kLargestSvgBytes) {
        error = "SVG document too large";
        return false;
    }
    if (status != Z_STREAM_END) {
        error = "damaged SVGZ";
        return false;
    }
    return true;
}

bool DecodeSvg(std::span<const std::uint8_t> bytes, int box_side, RgbaImage& image,
               std::string& error) {
    std::vector<std::uint8_t> expanded;
    if (IsCompressed(bytes)) {
        if (!Expand(bytes, expanded, error)) return false;
        bytes = expanded;
    }
    if (!SvgDocumentAdmitted(bytes, error)) return false;
    return DecodeElsewhere(PictureFormat::Svg, bytes, box_side, image, error);
}

bool DecodeIcon(std::span<const std::uint8_t> bytes, int wanted_side, RgbaImage& image,
                std::string& error) {
    IconChoice choice;
    if (!ChooseIconEntry(bytes, wanted_side, choice)) {
        error = "no image in the icon file";
        return false;
    }
    const auto entry = bytes.subspan(choice.offset, choice.size);
    PictureSize size;
    if (!IconEntrySize(entry, size, error) || !SizeAdmitted(size, error)) return false;
    if (FormatOf(entry) == PictureFormat::Png) return DecodePng(entry, image, error);
    return DecodeElsewhere(PictureFormat::Ico, SingleIconFile(bytes, choice), 0, image, error);
}

// libpng reports its errors through a long jump; the message is kept here.
struct PngWrite {
    std::vector<std::uint8_t>* out;
    std::string message;
};

void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngWrite*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngWrite*>(png_get_error_ptr(png));
    sink->message = message;
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// A deflate stream of the process, made on first use with its settings and
// reset for each picture after.
struct ReusedStream {
    bool ready = false;
    z_stream z{};
};

// The two deflate streams every PNG the process writes goes through (one
// compressing, one storing), with the buffers of the last picture kept for
// the next: a batch of exports sets zlib up once, not once a file.
struct PaletteDeflater {
    ReusedStream packed;
    ReusedStream stored;
    std::vector<std::uint8_t> rows;        // each row: its filter byte, then its bytes
    std::vector<std::uint8_t> compressed;  // the zlib stream of the rows
    // A row's indices at the bit depth, unfiltered, and the row above's.
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> above;
};

PaletteDeflater& Deflater() {
    static PaletteDeflater deflater;
    return deflater;
}

// A zlib stream of data_size bytes of data needs no window larger than the
// data: its header says the smallest window that covers them, as libpng's
// own writer has it say (the stream itself is unchanged; the header's check
// bits follow the new first byte).
void ShrinkStatedWindow(std::vector<std::uint8_t>& stream, std::size_t data_size) {
    if (data_size > kLargestShrinkableData || stream.size() < 2) return;
    unsigned method_and_window = stream[0];
    if ((method_and_window & 0x0F) != kDeflateMethod) return;
    unsigned window_shift = method_and_window >> 4;
    if (window_shift > 7) return;
    std::size_t half_window = std::size_t{1} << (window_shift + kSmallestWindowShift - 1);
    if (data_size > half_window) return;
    do {
        half_window >>= 1;
        --window_shift;
    } while (window_shift > 0 && data_size <= half_window);
    method_and_window = kDeflateMethod | window_shift << 4;
    stream[0] = static_cast<std::uint8_t>(method_and_window);
    unsigned flags = stream[1] & 0xE0u;
    flags += 0x1F - ((method_and_window << 8) + flags) % 0x1F;
    stream[1] = static_cast<std::uint8_t>(flags);
}

// The bits of a pixel for a palette of that many colours: 4 (two pixels a
// byte, the left one in the high nibble) for up to 16, as the deck's own
// pictures have, else 8. Half the bytes to compress, the same pixels.
int PaletteBitDepth(std::size_t colours) {
    return colours <= kNibbleColours ? 4 : 8;
}

// One row of palette indices at the bit depth, into out.
void PackRow(const std::uint8_t* in, std::size_t pixels, int bit_depth, std::uint8_t* out) {
    if (bit_depth != 4) {
        std::memcpy(out, in, pixels);
        return;
    }
    for (std::size_t x = 0; x + 1 < pixels; x += 2) {
        *out++ = static_cast<std::uint8_t>(in[x] << 4 | in[x + 1]);
    }
    // An odd last pixel fills the high nibble; the low one stays 0.
    if (pixels % 2 == 1) *out = static_cast<std::uint8_t>(in[pixels - 1] << 4);
}

// One row of palette indices with each pixel repeated scale times, packed at
// the bit depth into out: the row of the enlarged picture, made without
// holding that picture.
void PackScaledRow(const std::uint8_t* in, std::size_t pixels, int scale, int bit_depth,
                   std::uint8_t* out) {
    if (scale == 1) return PackRow(in, pixels, bit_depth, out);
    const auto repeats = static_cast<std::size_t>(scale);
    if (bit_depth != 4) {
        for (std::size_t x = 0; x < pixels; ++x) out = std::fill_n(out, repeats, in[x]);
        return;
    }
    // Output pixel i is in[i / scale]: a count of the repeats left stands
    // for the division.
    const std::size_t out_pixels = pixels * repeats;
    std::size_t source = 0;
    std::size_t left = repeats;
    const auto next = [&] {
        const std::uint8_t value = in[source];
        if (--left == 0) {
            left = repeats;
            ++source;
        }
        return value;
    };
    for (std::size_t x = 0; x + 1 < out_pixels; x += 2) {
        const std::uint8_t high = next();
        *out++ = static_cast<std::uint8_t>(high << 4 | next());
    }
    if (out_pixels % 2 == 1) *out = static_cast<std::uint8_t>(next() << 4);
}

// A filtered byte's weight when a row's filter is chosen: its distance from
// 0 read as a signed byte.
unsigned FilterWeight(std::uint8_t value) {
    return value < 128 ? value : 256u - value;
}

// The rows of width x height palette indices at that bit depth, each its
// filter byte and then its bytes, into deflater.rows: unfiltered, or by the
// "up" filter (each byte less the one above it) where that weighs less, the
// choice libpng's own writer makes between the two. A row that repeats the
// one above, as each pixel's rows but its first do in an enlarged picture,
// becomes zeros, which the run-length matches take in a few long runs
// instead of coding the row again. Rows that go out stored gain nothing
// from a filter: with weigh false, every row goes unfiltered. The picture is
// width x height indices with each pixel enlarged to scale x scale.
void FilterRows(PaletteDeflater& deflater, std::span<const std::uint8_t> indices, int width,
                int height, int scale, int bit_depth, bool weigh) {
    const auto pixels = static_cast<std::size_t>(width);
    const auto repeats = static_cast<std::size_t>(scale);
    const std::size_t out_pixels = pixels * repeats;
    const std::size_t row_bytes = bit_depth == 4 ? (out_pixels + 1) / 2 : out_pixels;
    const std::size_t out_height = static_cast<std::size_t>(height) * repeats;
    deflater.rows.resize((row_bytes + 1) * out_height);
    deflater.row.resize(row_bytes);
    deflater.above.resize(row_bytes);
    for (std::size_t y = 0; y < out_height; ++y) {
        const std::uint8_t* row = deflater.row.data();
        const std::uint8_t* above = deflater.above.data();
        PackScaledRow(&indices[y / repeats * pixels], pixels, scale, bit_depth,
                      deflater.row.data());
        // The first row has nothing above it: unfiltered. A row the same as
        // the one above weighs nothing by the up filter, and unfiltered
        // only when it is all 0: no need to weigh it byte by byte.
        const bool weighed = weigh && y > 0;
        unsigned long plain = 0;
        unsigned long up = 0;
        if (weighed && std::equal(row, row + row_bytes, above)) {
            plain = std::any_of(row, row + row_bytes, [](std::uint8_t b) { return b != 0; });
        } else if (weighed) {
            for (std::size_t i = 0; i < row_bytes; ++i) {
                plain += FilterWeight(row[i]);
                up += FilterWeight(static_cast<std::uint8_t>(row[i] - above[i]));
            }
        }
        std::uint8_t* out = &deflater.rows[y * (row_bytes + 1)];
        if (up < plain) {
            *out++ = PNG_FILTER_VALUE_UP;
            for (std::size_t i = 0; i < row_bytes; ++i) {
                out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
            }
        } else {
            *out++ = PNG_FILTER_VALUE_NONE;
            std::memcpy(out, row, row_bytes);
        }
        std::swap(deflater.row, deflater.above);
    }
}

// The stream ready for a new picture: made the first time, reset after.
z_stream* ReadyStream(ReusedStream& stream, int level, int window_bits) {
    if (!stream.ready) {
        if (deflateInit2(&stream.z, level, Z_DEFLATED, window_bits, kPngMemoryLevel,
                         kPngStrategy) != Z_OK) {
            return nullptr;
        }
        stream.ready = true;
    } else if (deflateReset(&stream.z) != Z_OK) {
        return nullptr;
    }
    return &stream.z;
}

// The rows of width x height palette indices, each pixel enlarged to scale x
// scale, at that bit depth, filtered and compressed (or stored, when small) into
// deflater.compressed. False when zlib fails.
bool CompressRows(PaletteDeflater& deflater, std::span<const std::uint8_t> indices, int width,
                  int height, int scale, int bit_depth) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(scale);
    const std::size_t row_bytes = bit_depth == 4 ? (pixels + 1) / 2 : pixels;
    const bool store =
        (row_bytes + 1) * static_cast<std::size_t>(height) * static_cast<std::size_t>(scale) <=
        kLargestStoredRows;
    FilterRows(deflater, indices, width, height, scale, bit_depth, !store);
    std::vector<std::uint8_t>& rows = deflater.rows;
    z_stream* const stream =
        store ? ReadyStream(deflater.stored, kStoredLevel, kStoredWindowBits)
              : ReadyStream(deflater.packed, kPngCompressionLevel, kPngWindowBits);
    if (stream == nullptr) return false;
    z_stream& z = *stream;
    std::vector<std::uint8_t>& out = deflater.compressed;
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    // zlib's bound falls short for the stored blocks of the smallest
    // pictures: the buffer grows until the stream has ended.
    std::size_t done = 0;
    out.resize(deflateBound(&z, rows.size()));
    int status = Z_OK;
    while (status == Z_OK || status == Z_BUF_ERROR) {
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
        status = deflate(&z, Z_FINISH);
        done = out.size() - z.avail_out;
        if (status == Z_STREAM_END || z.avail_out != 0) break;
        out.resize(out.size() + kIdatBytes);
    }
    out.resize(done);
    z.next_in = nullptr;
    z.next_out = nullptr;
    if (status != Z_STREAM_END) return false;
    ShrinkStatedWindow(out, rows.size());
    return true;
}

// The libpng calls of one palette PNG: the signature, header and palette,
// then the compressed rows in IDAT chunks and the closing IEND. libpng
// reports errors by a long jump back here, so this frame holds nothing but
// plain pointers and numbers.
bool WritePaletteChunks(PngWrite& sink, const png_color* colours, int colour_count, int width,
                        int height, int bit_depth, const std::uint8_t* compressed,
                        std::size_t compressed_size) {
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    if (writer == nullptr) return false;
    png_infop info = png_create_info_struct(writer);
    if (info == nullptr || setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &sink, PngWriteData, PngFlush);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(writer, info, colours, colour_count);
    png_write_info(writer, info);
    for (std::size_t at = 0; at < compressed_size; at += kIdatBytes) {
        const std::size_t length = std::min(kIdatBytes, compressed_size - at);
        png_write_chunk(writer, reinterpret_cast<png_const_bytep>("IDAT"), compressed + at, length);
    }
    png_write_chunk(writer, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> bytes, int wanted_side, RgbaImage& image,
                 std::string& error) {
    if (bytes.empty()) {
        error = "empty file";
        return false;
    }
    PictureSize size;
    switch (FormatOf(bytes)) {
        case PictureFormat::Png:
            return DecodePng(bytes, image, error);
        case PictureFormat::Ico:
            return DecodeIcon(bytes, wanted_side, image, error);
        case PictureFormat::Bmp:
            if (!BmpHeaderSize(bytes, size, error) || !SizeAdmitted(size, error)) return false;
            return DecodeElsewhere(PictureFormat::Bmp, bytes, 0, image, error);
        case PictureFormat::Gif: {
            if (!GifHeaderSize(bytes, size, error) || !SizeAdmitted(size, error)) return false;
            std::vector<std::uint8_t> first;
            if (!FirstGifFrame(bytes, first, error)) return false;
            return DecodeElsewhere(PictureFormat::Gif, first, 0, image, error);
        }
        case PictureFormat::Svg:
            return DecodeSvg(bytes, wanted_side * kVectorOversampling, image, error);
        case PictureFormat::Other:
            break;
    }
    error = "not a picture format icondeck imports";
    return false;
}

bool EncodePalettePng(int width, int height, std::span<const std::uint8_t> indices,
                      std::span<const Rgb> palette, std::vector<std::uint8_t>& png,
                      std::string& error) {
    return EncodeEnlargedPalettePng(width, height, 1, indices, palette, png, error);
}

bool EncodeEnlargedPalettePng(int width, int height, int scale,
                              std::span<const std::uint8_t> indices, std::span<const Rgb> palette,
                              std::vector<std::uint8_t>& png, std::string& error) {
    constexpr int kLargestSide = std::numeric_limits<int>::max();
    if (width <= 0 || height <= 0 || scale <= 0 || width > kLargestSide / scale ||
        height > kLargestSide / scale || palette.empty() || palette.size() > 256 ||
        indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        error = "no picture to write";
        return false;
    }
    // The largest index, found without a branch a pixel (a loop the
    // compiler turns into whole-register maxima), against the palette.
    std::uint8_t largest = 0;
    for (const std::uint8_t index : indices) largest = std::max(largest, index);
    if (largest >= palette.size()) {
        error = "colour outside the palette";
        return false;
    }
    std::vector<png_color> colours(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    }
    PaletteDeflater& deflater = Deflater();
    const int bit_depth = PaletteBitDepth(palette.size());
    if (!CompressRows(deflater, indices, width, height, scale, bit_depth)) {
        error = "cannot compress the PNG";
        return false;
    }
    png.clear();
    PngWrite sink{&png, {}};
    if (!WritePaletteChunks(sink, colours.data(), static_cast<int>(colours.size()), width * scale,
                            height * scale, bit_depth, deflater.compressed.data(),
                            deflater.compressed.size())) {
        error = sink.message.empty() ? "cannot write the PNG" : sink.message;
        return false;
    }
    return true;
}

}  // namespace icondeck::image
