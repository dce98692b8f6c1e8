// Picture files: PNG through libpng here, the other formats through the
// picture module. Of a multi-image .ico or .cur only the directory is read
// here, to pick the image; of a GIF only the first frame goes on.
#include "platform/image/image_codec.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

#include "platform/image/decoder_module.h"
#include "platform/image/picture_headers.h"

namespace icondeck::image {

namespace {

// libpng's deflate settings: the pictures are small and mostly long runs of
// one colour, so zlib's smallest state and window and its quickest search
// compress them nearly as well as the defaults at a fraction of the set-up.
constexpr int kPngMemoryLevel = 1;
constexpr int kPngCompressionLevel = 1;
// The base-two logarithm of the window: 2^9 = 512 bytes.
constexpr int kPngWindowBits = 9;
constexpr int kRgbaBytes = 4;
constexpr int kGzipWindowBits = 15 + 16;  // a gzip stream, not a bare zlib one
// The output grows by this much per inflate call, which also bounds how far Expand can run past
// the limit.
constexpr std::size_t kInflateStep = 64 * 1024;

// PNG through libpng's own reader, which keeps its complaints in the image
// record instead of printing them.
bool DecodePng(std::span<const std::uint8_t> bytes, RgbaImage& image, std::string& error) {
    // The header is checked first, so a picture that claims too much never reaches the allocation
    // below. The same bounds make the casts to int fit.
    PictureSize size;
    if (!PngHeaderSize(bytes, size, error) || !SizeAdmitted(size, error)) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // When this call fails libpng has already released its own state, so there is nothing to free.
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        error = png.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes from it: at four bytes a pixel, 32 x 32
    // takes 4096 bytes.
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means packed rows, top first, as RgbaImage wants them. No background is
    // given because the alpha is kept.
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
    // Comes before the product below: it rules out zero, negative and huge sides, so the casts and
    // the multiplication cannot wrap.
    if (!SizeAdmitted({image.width, image.height}, error)) return false;
    // The count must match exactly, since readers index by width and height: 16 x 16 needs 1024
    // bytes, no more and no fewer.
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
    // zlib declares its input pointer without const but does not write through it.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    document.clear();
    int status = Z_OK;
    // Runs until inflate reports the end of the stream or an error. Input that is cut short ends
    // it too: with nothing left to read, inflate returns Z_BUF_ERROR.
    while (status == Z_OK) {
        // A document of exactly 16 MB passes: after 256 full steps the size equals the limit, so
        // one more step is allowed to find the end of the stream.
        if (document.size() > kLargestSvgBytes) break;
        const std::size_t had = document.size();
        document.resize(had + kInflateStep);
        // Taken anew in each round, because the resize may have moved the buffer.
        stream.next_out = document.data() + had;
        stream.avail_out = static_cast<uInt>(kInflateStep);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the part of the step that inflate left unused, so the size counts real bytes
        // only.
        document.resize(had + kInflateStep - stream.avail_out);
    }
    inflateEnd(&stream);
    // Tested before the status: a loop stopped by the limit leaves Z_OK, which would otherwise be
    // reported as damage.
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
    // Declared outside the branch because bytes becomes a view of it and is used until the decoder
    // returns.
    std::vector<std::uint8_t> expanded;
    if (IsCompressed(bytes)) {
        if (!Expand(bytes, expanded, error)) return false;
        bytes = expanded;
    }
    // Must see the expanded text, as the bounds count what the renderer will read.
    if (!SvgDocumentAdmitted(bytes, error)) return false;
    return DecodeElsewhere(PictureFormat::Svg, bytes, box_side, image, error);
}

bool DecodeIcon(std::span<const std::uint8_t> bytes, int wanted_side, RgbaImage& image,
                std::string& error) {
    IconChoice choice;
    // Entries reaching outside the file were passed over, so the subspan below stays within bytes.
    if (!ChooseIconEntry(bytes, wanted_side, choice)) {
        error = "no image in the icon file";
        return false;
    }
    const auto entry = bytes.subspan(choice.offset, choice.size);
    PictureSize size;
    // Checks the size in the image's own header, not the one in the directory, before either
    // decoder gets it.
    if (!IconEntrySize(entry, size, error) || !SizeAdmitted(size, error)) return false;
    if (FormatOf(entry) == PictureFormat::Png) return DecodePng(entry, image, error);
    // The module takes a whole icon file, so the entry is wrapped as one. The box side is 0, as it
    // is for BMP and GIF; only an SVG is given a real one.
    return DecodeElsewhere(PictureFormat::Ico, SingleIconFile(bytes, choice), 0, image, error);
}

// libpng reports its errors through a long jump; the message is kept here.
struct PngWrite {
    // Not owned: this is the vector the caller of EncodePalettePng passed in.
    std::vector<std::uint8_t>* out;
    std::string message;
};

// libpng calls this repeatedly with pieces of the file, so the data is appended.
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngWrite*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

// Has to exist though it does nothing: given a null flush function, libpng would use its own,
// which treats the sink as a FILE.
void PngFlush(png_structp) {}

// libpng requires that an error handler never returns. The text is copied first, then the jump
// lands at the setjmp in WritePaletteRows.
void PngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngWrite*>(png_get_error_ptr(png));
    sink->message = message;
    png_longjmp(png, 1);
}

// Passed in place of null, which would make libpng print its warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// The libpng calls of one palette PNG. libpng reports errors by a long jump
// back here, so this frame holds nothing but plain pointers and numbers.
bool WritePaletteRows(PngWrite& sink, const png_color* colours, int colour_count,
                      png_const_bytep* rows, int width, int height) {
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    if (writer == nullptr) return false;
    png_infop info = png_create_info_struct(writer);
    // setjmp gives 0 when first called and nonzero when PngError jumps back, so an error in any
    // call below ends in this clean-up. writer and info are not changed after it, which keeps
    // their values valid after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &sink, PngWriteData, PngFlush);
    // The header fields come before the palette and before png_write_info, which writes both out.
    // Depth 8 means one byte per index.
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(writer, info, colours, colour_count);
    // Palette pictures gain nothing from row filters.
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_mem_level(writer, kPngMemoryLevel);
    png_set_compression_level(writer, kPngCompressionLevel);
    png_set_compression_window_bits(writer, kPngWindowBits);
    png_write_info(writer, info);
    // The cast only satisfies the signature; libpng reads the rows and does not change them.
    png_write_rows(writer, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(height));
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace

// Chooses the decoder by content. BMP and GIF headers are checked here, while the PNG, icon and
// SVG paths do their own checks.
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
            // The whole file's declared size is checked before the first frame is cut out, and the
            // module then gets the cut copy.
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
    // An 8-bit index reaches 256 colours at most. The number of indices must be width times
    // height, because the row pointers below rely on it.
    if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256 ||
        indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        error = "no picture to write";
        return false;
    }
    for (std::uint8_t index : indices) {
        // With 16 colours, 15 is the highest index that passes.
        if (index >= palette.size()) {
            error = "colour outside the palette";
            return false;
        }
    }
    // Both vectors live here and not in WritePaletteRows, where a long jump would skip their
    // destructors.
    std::vector<png_color> colours(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    }
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Row y starts y * width bytes in, so row 2 of a 640-wide picture starts at 1280. The
        // pointers borrow from indices, which must outlive the write.
        rows[static_cast<std::size_t>(y)] =
            indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    // The output is written straight into png, so after a failure it may hold part of a file.
    png.clear();
    PngWrite sink{&png, {}};
    if (!WritePaletteRows(sink, colours.data(), static_cast<int>(colours.size()), rows.data(),
                          width, height)) {
        error = sink.message.empty() ? "cannot write the PNG" : sink.message;
        return false;
    }
    return true;
}

bool DecodePalettePng(std::span<const std::uint8_t> png, int& width, int& height,
                      std::vector<std::uint8_t>& indices, std::vector<Rgb>& palette,
                      std::string& error) {
    PictureSize size;
    if (!PngHeaderSize(png, size, error) || !SizeAdmitted(size, error)) return false;
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&reader, png.data(), png.size()) == 0) {
        error = reader.message;
        return false;
    }
    // At this point format still describes the file itself, so the test must come before the line
    // that replaces it with the wanted format.
    if ((reader.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        png_image_free(&reader);
        error = "not a palette picture";
        return false;
    }
    reader.format = PNG_FORMAT_RGB_COLORMAP;
    // From here on the outputs are changed, so a failure below leaves them partly filled.
    width = static_cast<int>(reader.width);
    height = static_cast<int>(reader.height);
    indices.resize(PNG_IMAGE_SIZE(reader));
    // Three bytes per entry, 48 for 16 colours; in this format indices holds one byte per pixel.
    std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(reader));
    if (png_image_finish_read(&reader, nullptr, indices.data(), 0, colours.data()) == 0) {
        error = reader.message;
        png_image_free(&reader);
        return false;
    }
    palette.clear();
    for (png_uint_32 i = 0; i < reader.colormap_entries; ++i) {
        // Entry 5 is read from bytes 15, 16 and 17.
        palette.push_back({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
    }
    return true;
}

}  // namespace icondeck::image
