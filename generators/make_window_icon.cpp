// Build-time tool: paints one sample icon with the browser's own icon
// renderer and writes its 32 x 32 picture as a C++ header of ARGB pixels, so
// the program can give its window the application icon without reading a
// file at run time and without the window layer knowing the icon format.
//
//   icondeck_make_window_icon ICON.ICO OUTPUT.h
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/ico_cell.h"
#include "formats/ico_layout.h"
#include "gfx/display_palette.h"
#include "gfx/planar_screen.h"
#include "sys/run_time_error.h"

namespace {

constexpr int kSide = icondeck::kIconSide;
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr int kPixelsPerLine = 8;

std::uint32_t Argb(int colour) {
    const icondeck::Rgb& rgb = icondeck::kDisplayPalette[colour];
    return kOpaque | std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue;
}

// Paints the icon at the top left corner of the model screen with the
// browser's icon painter, from the bitmap in the file's bytes.
void PaintIcon(const std::filesystem::path& icon) {
    std::ifstream in(icon, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot be read");
    // The only icons the browser admits.
    if (bytes.size() != icondeck::kIcoFileBytes) throw std::runtime_error("not a 766-byte icon");
    icondeck::Screen().Reset();
    icondeck::PaintIcoBitmap(0, 0,
                             std::span<const std::uint8_t>(bytes)
                                 .subspan<icondeck::kIcoBitmapOffset, icondeck::kIcoBitmapBytes>());
}

std::string Header(const std::string& source_name) {
    std::string text = "// Generated at build time from " + source_name +
                       " by icondeck_make_window_icon; do not edit.\n"
                       "#pragma once\n\n#include <cstdint>\n\n"
                       "namespace icondeck::platform {\n\n"
                       "inline constexpr int kWindowIconSide = 32;\n"
                       "// Row by row from the top, 0xAARRGGBB.\n"
                       "inline constexpr std::uint32_t kWindowIconArgb[32 * 32] = {\n";
    char number[16];
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (x % kPixelsPerLine == 0) text += "   ";
            std::snprintf(number, sizeof number, " 0x%08X,",
                          Argb(icondeck::Screen().PixelColour(x, y)));
            text += number;
            if (x % kPixelsPerLine == kPixelsPerLine - 1) text += '\n';
        }
    }
    text += "};\n\n}  // namespace icondeck::platform\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: icondeck_make_window_icon ICON.ICO OUTPUT.h\n";
        return 2;
    }
    const std::filesystem::path icon = std::filesystem::absolute(argv[1]);
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    std::string text;
    try {
        PaintIcon(icon);
        text = Header(icon.filename().string());
    } catch (const icondeck::RunTimeError& error) {
        std::cerr << "icondeck_make_window_icon: " << icon.string() << ": run-time error "
                  << error.Number() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "icondeck_make_window_icon: " << icon.string() << ": " << error.what() << '\n';
        return 1;
    }
    // Written under a temporary name and renamed, so an interrupted build
    // never leaves half a header that a later build would take as done.
    const std::filesystem::path temporary = output.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::cerr << "icondeck_make_window_icon: cannot write " << temporary.string() << '\n';
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        std::cerr << "icondeck_make_window_icon: " << output.string() << ": " << ec.message()
                  << '\n';
        return 1;
    }
    return 0;
}
