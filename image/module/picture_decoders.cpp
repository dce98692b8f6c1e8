// The decoders of the picture module: SVG and SVGZ through librsvg, the
// renderer of the desktop, drawn straight at the size asked for; BMP, GIF
// and the bitmaps of icon files through gdk-pixbuf, each by the loader of
// its format's name alone, so no other loader of the system ever sees the
// bytes. Both keep their own limits on the work a picture may ask for.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "image/decoder_module.h"

namespace icondeck::image {

namespace {

constexpr int kRgbaBytes = 4;

// A unique_ptr skips its deleter when it holds null, so a GError pointer that a successful call
// left null can be wrapped in Error without a test.
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, GErrorDeleter>;

// Taking void* lets one deleter serve every GObject type, the librsvg handle and the pixbuf loader
// alike. It drops one reference, the one the creating call handed over.
struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectDeleter>;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// A library's message as one line: its line breaks become blanks and
// trailing blanks go, so each failure stays one line of the report.
std::string Reason(const GError* e, const char* otherwise) {
    // Both a null error and an error without a message give the fallback text, so callers may pass
    // whatever the library left behind.
    std::string reason = e != nullptr && e->message != nullptr ? e->message : otherwise;
    for (char& c : reason) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    // A message made only of blanks and line breaks has been trimmed to nothing by now, and the
    // fallback stands in for it too.
    return reason.empty() ? otherwise : reason;
}

// The document's width over its height: from its size in pixels, or else
// from its view box. False when it has neither.
bool SvgProportion(RsvgHandle* handle, double& proportion) {
    double width = 0, height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 &&
        height > 0) {
        // Two positive sizes can still divide to infinity or to zero when they are extreme. Such a
        // document is refused here, without a try at its view box.
        proportion = width / height;
        return std::isfinite(proportion) && proportion > 0;
    }
    // Reached when the size cannot be told in pixels, as with percentages, or is not positive.
    // Only the view box's proportion matters, since the caller sets the scale.
    gboolean has_width = FALSE, has_height = FALSE, has_view_box = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle view_box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_view_box,
                                         &view_box);
    if (has_view_box && view_box.width > 0 && view_box.height > 0) {
        proportion = view_box.width / view_box.height;
        return std::isfinite(proportion) && proportion > 0;
    }
    return false;
}

// Works out the pixel size from the document's proportion and box_side, renders into a cairo
// surface, then converts that to straight RGBA. The image is written only once rendering has
// succeeded, so a failure leaves it as it was.
bool DecodeSvg(std::span<const std::uint8_t> bytes, int box_side, RgbaImage& image,
               std::string& error) {
    GError* raw = nullptr;
    // From memory and without a base file, so the document can reach no
    // other file; a compressed document is expanded by the library.
    Object<RsvgHandle> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &raw));
    // Takes ownership of the error, if there is one, so that every return below frees it.
    Error failure(raw);
    if (!handle) {
        error = "not a picture librsvg can draw: " + Reason(failure.get(), "no SVG");
        return false;
    }
    // Physical units such as millimetres turn into pixels through this value, so it has to be set
    // before SvgProportion asks for the size.
    rsvg_handle_set_dpi(handle.get(), 96.0);
    double proportion = 1;
    if (!SvgProportion(handle.get(), proportion)) {
        error = "SVG of no size";
        return false;
    }
    const auto side = static_cast<double>(box_side);
    // The longer side gets box_side and the other follows the proportion: with box_side 512, a
    // proportion of 2 gives 512 x 256 and one of 0.25 gives 128 x 512. A very thin picture would
    // round to 0, hence the minimum of 1.
    const int width =
        proportion >= 1 ? box_side : std::max(1, static_cast<int>(std::lround(side * proportion)));
    const int height =
        proportion >= 1 ? std::max(1, static_cast<int>(std::lround(side / proportion))) : box_side;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports a failed creation through the status of the surface it returns, not through a
    // null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot draw the SVG";
        return false;
    }
    {
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        raw = nullptr;
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &raw)) {
            Error render_failure(raw);
            error = "cannot draw the SVG: " + Reason(render_failure.get(), "renderer failed");
            return false;
        }
    }
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(surface.get());
    // Cairo's pixels are premultiplied, one native 32-bit word each.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        kRgbaBytes);
    std::uint8_t* out = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, which may be more than width * 4. Reading whole words
        // keeps the shifts below right on either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
        for (int x = 0; x < width; ++x, out += kRgbaBytes) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            // Undoes the premultiplication with rounding: alpha 128 and a stored 64 give (64 * 255
            // + 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero.
            const auto straight = [a](unsigned c) {
                return static_cast<std::uint8_t>(a == 0 ? 0
                                                        : std::min(255u, (c * 255 + a / 2) / a));
            };
            out[0] = straight((p >> 16) & 0xFF);
            out[1] = straight((p >> 8) & 0xFF);
            out[2] = straight(p & 0xFF);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return true;
}

const char* LoaderName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp:
            return "bmp";
        case PictureFormat::Gif:
            return "gif";
        case PictureFormat::Ico:
            return "ico";
        default:
            return nullptr;
    }
}

// Copies a pixbuf to four-channel RGBA, so the result does not depend on the pixbuf's lifetime.
// The layout is checked first because the copy assumes 8-bit RGB samples with at most an alpha
// byte after them.
bool ToRgba(const GdkPixbuf* pixbuf, RgbaImage& image, std::string& error) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) ||
        width <= 0 || height <= 0) {
        error = "picture of a kind the decoder did not say";
        return false;
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        kRgbaBytes);
    std::uint8_t* out = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        // Each row starts at a multiple of the row stride, which can include padding after the
        // last pixel.
        const guint8* in = data + std::ptrdiff_t{y} * stride;
        for (int x = 0; x < width; ++x, in += channels, out += kRgbaBytes) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // Without an alpha channel, a fourth byte would belong to the next pixel, so the
            // picture is made opaque instead.
            out[3] = channels == 4 ? in[3] : 0xFF;
        }
    }
    return true;
}

// Feeds all the bytes to one named loader, closes it, confirms which loader ran and converts its
// pixbuf. PNG and SVG have no name in LoaderName and are refused here.
bool DecodeRaster(PictureFormat format, std::span<const std::uint8_t> bytes, RgbaImage& image,
                  std::string& error) {
    const char* name = LoaderName(format);
    if (name == nullptr) {
        error = "not a picture format icondeck imports";
        return false;
    }
    GError* raw = nullptr;
    Object<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(name, &raw));
    Error failure(raw);
    if (!loader) {
        error = std::string("no ") + name + " decoder: " + Reason(failure.get(), "not installed");
        return false;
    }
    raw = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw);
    Error write_failure(raw);
    raw = nullptr;
    // The loader must be closed before its last reference goes, even after a failed write. In that
    // case the close error is not asked for, because the write error is the one reported.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
    Error close_failure(raw);
    // Closing tells the loader that no more bytes will come, so a picture cut short may fail only
    // there; both results count.
    if (!written || !closed) {
        error = Reason(written ? close_failure.get() : write_failure.get(), "damaged picture");
        return false;
    }
    // The loader that did the work is the one asked for, and no other.
    GdkPixbufFormat* used = gdk_pixbuf_loader_get_format(loader.get());
    // The name is a fresh copy that belongs to the caller, so it is compared before it is freed.
    gchar* used_name = used != nullptr ? gdk_pixbuf_format_get_name(used) : nullptr;
    const bool same = used_name != nullptr && std::strcmp(used_name, name) == 0;
    g_free(used_name);
    // The loader keeps ownership of this pixbuf, so it must outlive the conversion below.
    const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!same || pixbuf == nullptr) {
        error = "damaged picture";
        return false;
    }
    return ToRgba(pixbuf, image, error);
}

}  // namespace

}  // namespace icondeck::image

// C linkage keeps the symbol's name unmangled, though the parameters are C++ types on which both
// sides must agree. Only SVG uses box_side; bitmaps come out at their own size.
extern "C" bool icondeck_decode_picture(icondeck::image::PictureFormat format,
                                        std::span<const std::uint8_t> bytes, int box_side,
                                        icondeck::image::RgbaImage& image, std::string& error) {
    using icondeck::image::PictureFormat;
    if (format == PictureFormat::Svg) {
        return icondeck::image::DecodeSvg(bytes, box_side, image, error);
    }
    return icondeck::image::DecodeRaster(format, bytes, image, error);
}

// Changing the function's signature without DecodePictureFunction, or the reverse, stops the build
// here instead of going wrong in a call through the pointer type.
static_assert(
    std::is_same_v<decltype(icondeck_decode_picture), icondeck::image::DecodePictureFunction>);
