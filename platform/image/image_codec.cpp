// Picture files through libpng (PNG) and SDL2_image (the other formats). Of a multi-image .ico or
// .cur only the directory is read here, to pick the image; the chosen image's bytes go to the
// library whole.
#include "platform/image/image_codec.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <array>
#include <cstring>
#include <memory>

namespace icondeck::image {

namespace {

constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kCursorType = 2;
constexpr int kIconEntrySide256 = 256;  // a width or height byte of 0 means 256
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kPngHeaderBytes = 24;  // signature, IHDR length and type, width, height
// libpng's deflate settings: the pictures are small and mostly long runs of
// one colour, so zlib's smallest state and window and its quickest search
// compress them nearly as well as the defaults at a fraction of the set-up.
constexpr int kPngMemoryLevel = 1;
constexpr int kPngCompressionLevel = 1;
constexpr int kPngWindowBits = 9;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct RwDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using Rw = std::unique_ptr<SDL_RWops, RwDeleter>;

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

bool IsPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kPngSignature.size() &&
           std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) == 0;
}

// A PNG whose header asks for more than the largest side is refused before
// the decoder allocates for it.
bool PngTooLarge(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPngHeaderBytes) return false;
    const std::uint32_t w = BigDword(bytes, 16);
    const std::uint32_t h = BigDword(bytes, 20);
    return w > static_cast<std::uint32_t>(kLargestSide) ||
           h > static_cast<std::uint32_t>(kLargestSide);
}

bool IsIconDirectory(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kIconDirBytes) return false;
    const std::uint16_t type = Word(bytes, 2);
    return Word(bytes, 0) == 0 && (type == kIconType || type == kCursorType) && Word(bytes, 4) > 0;
}

struct IconChoice {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// The entry nearest to wanted_side from above; when none is as large, the
// largest. Among equal sides the deeper colour wins. False when no entry
// lies wholly inside the file.
bool ChooseIconEntry(std::span<const std::uint8_t> bytes, int wanted_side, IconChoice& choice) {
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
            choice = {offset, size};
        }
    }
    return found;
}

// A single-image icon file around one entry's bitmap, for the library's
// icon reader.
std::vector<std::uint8_t> SingleIconFile(std::span<const std::uint8_t> bytes, std::size_t entry_at,
                                         IconChoice choice) {
    std::vector<std::uint8_t> file(kIconDirBytes + kIconEntryBytes + choice.size, 0);
    file[2] = kIconType;
    file[4] = 1;
    std::memcpy(&file[kIconDirBytes], &bytes[entry_at], kIconEntryBytes);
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

std::size_t EntryPosition(std::span<const std::uint8_t> bytes, IconChoice choice) {
    const std::size_t count = Word(bytes, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kIconDirBytes + i * kIconEntryBytes;
        if (at + kIconEntryBytes > bytes.size()) break;
        if (Dword(bytes, at + 12) == choice.offset && Dword(bytes, at + 8) == choice.size) {
            return at;
        }
    }
    return kIconDirBytes;
}

Rw MemoryRw(std::span<const std::uint8_t> bytes) {
    return Rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
}

// A bitmap entry of an icon file, wrapped as a single-image icon file.
Surface LoadIconBitmap(std::span<const std::uint8_t> bytes, IconChoice choice) {
    const std::vector<std::uint8_t> single =
        SingleIconFile(bytes, EntryPosition(bytes, choice), choice);
    Rw rw = MemoryRw(single);
    return Surface(rw ? IMG_LoadICO_RW(rw.get()) : nullptr);
}

Surface LoadSvg(SDL_RWops* rw, int wanted_side) {
    // Drawn at a size well above the wanted one, longer side first.
    const int side = std::max(wanted_side, kVectorSide);
    Surface wide(IMG_LoadSizedSVG_RW(rw, side, 0));
    if (!wide || wide->w >= wide->h) return wide;
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    return Surface(IMG_LoadSizedSVG_RW(rw, 0, side));
}

// PNG through libpng's own reader, which keeps its complaints in the image
// record instead of printing them.
bool DecodePng(std::span<const std::uint8_t> bytes, RgbaImage& image, std::string& error) {
    if (PngTooLarge(bytes)) {
        error = "picture too large";
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(kLargestSide) ||
        png.height > static_cast<png_uint_32>(kLargestSide)) {
        png_image_free(&png);
        error = "picture of no size or too large";
        return false;
    }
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

bool ToRgba(SDL_Surface* surface, RgbaImage& image, std::string& error) {
    Surface rgba(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        error = SDL_GetError();
        return false;
    }
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->w > kLargestSide || rgba->h > kLargestSide) {
        error = "picture of no size or too large";
        return false;
    }
    image.width = rgba->w;
    image.height = rgba->h;
    const std::size_t row_bytes = static_cast<std::size_t>(rgba->w) * 4;
    image.pixels.resize(row_bytes * static_cast<std::size_t>(rgba->h));
    if (SDL_LockSurface(rgba.get()) != 0) {
        error = SDL_GetError();
        return false;
    }
    const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(&image.pixels[row_bytes * static_cast<std::size_t>(y)],
                    source + static_cast<std::ptrdiff_t>(y) * rgba->pitch, row_bytes);
    }
    SDL_UnlockSurface(rgba.get());
    return true;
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

// The libpng calls of one palette PNG. libpng reports errors by a long jump
// back here, so this frame holds nothing but plain pointers and numbers.
bool WritePaletteRows(PngWrite& sink, const png_color* colours, int colour_count,
                      png_const_bytep* rows, int width, int height) {
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    if (writer == nullptr) return false;
    png_infop info = png_create_info_struct(writer);
    if (info == nullptr || setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &sink, PngWriteData, PngFlush);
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
    png_write_rows(writer, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(height));
    png_write_end(writer, info);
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
    if (IsPng(bytes)) return DecodePng(bytes, image, error);
    Surface surface;
    if (IsIconDirectory(bytes)) {
        IconChoice choice;
        if (!ChooseIconEntry(bytes, wanted_side, choice)) {
            error = "no image in the icon file";
            return false;
        }
        const auto entry = bytes.subspan(choice.offset, choice.size);
        if (IsPng(entry)) return DecodePng(entry, image, error);
        surface = LoadIconBitmap(bytes, choice);
    } else {
        Rw rw = MemoryRw(bytes);
        if (!rw) {
            error = SDL_GetError();
            return false;
        }
        if (IMG_isSVG(rw.get())) {
            surface = LoadSvg(rw.get(), wanted_side);
        } else {
            surface.reset(IMG_Load_RW(rw.get(), 0));
        }
    }
    if (!surface) {
        error = IMG_GetError();
        if (error.empty()) error = "not a picture this program can read";
        return false;
    }
    return ToRgba(surface.get(), image, error);
}

bool EncodePalettePng(int width, int height, std::span<const std::uint8_t> indices,
                      std::span<const Rgb> palette, std::vector<std::uint8_t>& png,
                      std::string& error) {
    if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256 ||
        indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        error = "no picture to write";
        return false;
    }
    for (std::uint8_t index : indices) {
        if (index >= palette.size()) {
            error = "colour outside the palette";
            return false;
        }
    }
    std::vector<png_color> colours(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    }
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] =
            indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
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
    Rw rw = MemoryRw(png);
    Surface surface(rw ? IMG_LoadTyped_RW(rw.get(), 0, "PNG") : nullptr);
    if (!surface) {
        error = IMG_GetError();
        return false;
    }
    if (surface->format->BytesPerPixel != 1 || surface->format->palette == nullptr) {
        error = "not a palette picture";
        return false;
    }
    width = surface->w;
    height = surface->h;
    indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto* source = static_cast<const std::uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                    source + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                    static_cast<std::size_t>(width));
    }
    const SDL_Palette* colours = surface->format->palette;
    palette.clear();
    for (int i = 0; i < colours->ncolors; ++i) {
        palette.push_back({colours->colors[i].r, colours->colors[i].g, colours->colors[i].b});
    }
    return true;
}

}  // namespace icondeck::image
