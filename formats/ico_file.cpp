#include "formats/ico_file.h"

#include "formats/ico_cell.h"
#include "gfx/palette.h"

namespace icondeck {

namespace {

class Writer {
  public:
    explicit Writer(std::array<std::uint8_t, kIcoFileBytes>& out) : out_(out) {}
    void Byte(unsigned v) { out_[at_++] = static_cast<std::uint8_t>(v); }
    void Word(unsigned v) {
        Byte(v & 0xFF);
        Byte(v >> 8);
    }
    void Dword(std::uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    std::size_t At() const { return at_; }

  private:
    std::array<std::uint8_t, kIcoFileBytes>& out_;
    std::size_t at_ = 0;
};

}  // namespace

std::array<std::uint8_t, kIcoFileBytes> IcoFileBytes(const IconImage& image) {
    std::array<std::uint8_t, kIcoFileBytes> file{};
    Writer w(file);
    // ICONDIR: reserved, type 1 (icon), one image.
    w.Word(0);
    w.Word(1);
    w.Word(1);
    // ICONDIRENTRY: size, colour count, reserved, planes, bits, bytes, offset.
    w.Byte(kIconSide);
    w.Byte(kIconSide);
    w.Byte(kIcoPaletteEntries);
    w.Byte(0);
    w.Word(1);
    w.Word(4);
    w.Dword(kIcoImageBytes);
    w.Dword(kIcoDirectoryBytes);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    w.Dword(kIcoInfoHeaderBytes);
    w.Dword(kIconSide);
    w.Dword(2 * kIconSide);
    w.Word(1);
    w.Word(4);
    w.Dword(0);  // no compression
    w.Dword(kIcoBitmapBytes + kIcoMaskBytes);
    w.Dword(0);
    w.Dword(0);
    w.Dword(kIcoPaletteEntries);
    w.Dword(0);
    // The palette: each icon index as the deck shows it (the display colour
    // it paints in, at the window's 8-bit levels), so any other viewer shows
    // the icon in the deck's colours. Stored blue, green, red, 0.
    for (int index = 0; index < kIcoPaletteEntries; ++index) {
        const PaletteEntry& shown = kPalette[IcoColourRemap[index]];
        w.Byte(EightBitLevel(shown.blue));
        w.Byte(EightBitLevel(shown.green));
        w.Byte(EightBitLevel(shown.red));
        w.Byte(0);
    }
    // Colour rows, bottom row first, the left pixel in the high nibble.
    for (int row = kIconSide - 1; row >= 0; --row) {
        for (int x = 0; x < kIconSide; x += 2) {
            const std::size_t p = static_cast<std::size_t>(row * kIconSide + x);
            w.Byte(static_cast<unsigned>((image.indices[p] & 0x0F) << 4) |
                   (image.indices[p + 1] & 0x0F));
        }
    }
    // Mask rows, bottom row first, the left pixel in bit 7; 1 is transparent.
    for (int row = kIconSide - 1; row >= 0; --row) {
        for (int x = 0; x < kIconSide; x += 8) {
            unsigned bits = 0;
            for (int i = 0; i < 8; ++i) {
                if (image.transparent[static_cast<std::size_t>(row * kIconSide + x + i)]) {
                    bits |= 0x80u >> i;
                }
            }
            w.Byte(bits);
        }
    }
    return file;
}

}  // namespace icondeck
