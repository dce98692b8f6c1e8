// The bundled sample icons must be what the browser admits and paints: single
// 32 x 32, 4-bit images of exactly 766 bytes under 8.3 upper-case names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace icondeck {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SampleIcons() {
    std::vector<fs::path> icons;
    for (const auto& entry : fs::directory_iterator(fs::path(ICONDECK_SOURCE_DIR) / "samples")) {
        if (entry.path().extension() == ".ICO") icons.push_back(entry.path());
    }
    std::sort(icons.begin(), icons.end());
    return icons;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}
unsigned Dword(const std::vector<std::uint8_t>& b, std::size_t at) {
    return Word(b, at) | Word(b, at + 2) << 16;
}

// Enough for two pages of 80 cells.
TEST(SampleIcons, FillMoreThanOnePage) {
    EXPECT_GT(SampleIcons().size(), 80u);
}

TEST(SampleIcons, AreSingle32By32FourBitIconsOf766Bytes) {
    const std::regex short_name("[A-Z0-9]{1,8}\\.ICO");
    // The standard icon palette as stored: blue, green, red, 0.
    const std::uint8_t standard[16][3] = {
        {0, 0, 0},          {0x80, 0, 0},    {0, 0x80, 0},    {0x80, 0x80, 0},
        {0, 0, 0x80},       {0x80, 0, 0x80}, {0, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
        {0x80, 0x80, 0x80}, {0xFF, 0, 0},    {0, 0xFF, 0},    {0xFF, 0xFF, 0},
        {0, 0, 0xFF},       {0xFF, 0, 0xFF}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
    for (const fs::path& path : SampleIcons()) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_TRUE(std::regex_match(path.filename().string(), short_name));
        const std::vector<std::uint8_t> b = ReadAll(path);
        ASSERT_EQ(b.size(), 766u);
        // ICONDIR: reserved, type 1 (icon), one image.
        EXPECT_EQ(Word(b, 0), 0u);
        EXPECT_EQ(Word(b, 2), 1u);
        EXPECT_EQ(Word(b, 4), 1u);
        // ICONDIRENTRY: 32 x 32, 16 colours, 1 plane, 4 bits, 744 bytes at 22.
        EXPECT_EQ(b[6], 32);
        EXPECT_EQ(b[7], 32);
        EXPECT_EQ(b[8], 16);
        EXPECT_EQ(Word(b, 10), 1u);
        EXPECT_EQ(Word(b, 12), 4u);
        EXPECT_EQ(Dword(b, 14), 744u);
        EXPECT_EQ(Dword(b, 18), 22u);
        // BITMAPINFOHEADER: 40 bytes, 32 wide, 64 high (image and mask), 4 bits, no compression.
        EXPECT_EQ(Dword(b, 22), 40u);
        EXPECT_EQ(Dword(b, 26), 32u);
        EXPECT_EQ(Dword(b, 30), 64u);
        EXPECT_EQ(Word(b, 34), 1u);
        EXPECT_EQ(Word(b, 36), 4u);
        EXPECT_EQ(Dword(b, 38), 0u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(b[62 + 4 * i + 0], standard[i][2]) << "palette " << i;
            EXPECT_EQ(b[62 + 4 * i + 1], standard[i][1]) << "palette " << i;
            EXPECT_EQ(b[62 + 4 * i + 2], standard[i][0]) << "palette " << i;
            EXPECT_EQ(b[62 + 4 * i + 3], 0) << "palette " << i;
        }
    }
}

// Transparent pixels carry index 0, so the opaque painting shows them black,
// and every icon has some picture and some surround.
TEST(SampleIcons, MaskedPixelsAreIndexZero) {
    for (const fs::path& path : SampleIcons()) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<std::uint8_t> b = ReadAll(path);
        ASSERT_EQ(b.size(), 766u);
        int masked = 0;
        for (int row = 0; row < 32; ++row) {
            for (int x = 0; x < 32; ++x) {
                const bool transparent = b[638 + 4 * row + x / 8] >> (7 - x % 8) & 1;
                const std::uint8_t pair = b[126 + 16 * row + x / 2];
                const int index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
                if (transparent) {
                    ++masked;
                    EXPECT_EQ(index, 0) << "row " << row << " x " << x;
                }
            }
        }
        EXPECT_GT(masked, 0);
        EXPECT_LT(masked, 32 * 32);
    }
}

}  // namespace
}  // namespace icondeck
