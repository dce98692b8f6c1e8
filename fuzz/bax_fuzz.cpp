// Feeds any byte string to the two cell renderers as the file they read: as
// a .BAX file through the load and the put, and as an icon through the
// icon painter. A run-time error is an expected outcome; a crash, a read or
// write out of bounds, registers left out of their rest state, or a put
// block that does not read back as loaded is a fault.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_cell.h"
#include "gfx/planar_screen.h"
#include "sys/file_services.h"
#include "sys/run_time_error.h"

namespace {

using namespace icondeck;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        Check(n > 0);
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// Load and put as the BAX cell renderer does; a block that was put must
// capture back to the bytes it was loaded from.
void PutAsBaxCell(std::int16_t x, std::int16_t y) {
    LoadBuffer buffer;
    try {
        LoadBaxFile("FUZZ.BAX", buffer.Bytes());
        PutBlock(x, y, buffer.Bytes());
    } catch (const RunTimeError&) {
        Check(Screen().IsAtRest());
        return;
    }
    Check(Screen().IsAtRest());
    const auto loaded = buffer.Bytes();
    const int width = loaded[0] | loaded[1] << 8;
    const int height = loaded[2] | loaded[3] << 8;
    CaptureBuffer captured;
    CaptureBlock(x, y, static_cast<std::int16_t>(x + width - 1),
                 static_cast<std::int16_t>(y + height - 1), captured.Bytes());
    const int n = (width + 7) / 8;
    const unsigned last_mask = (0xFF00u >> (((width - 1) % 8) + 1)) & 0xFF;
    const std::size_t size = BlockImageSize(width, height);
    for (std::size_t i = 0; i < size; ++i) {
        // Bits beyond the width are not part of the picture.
        const bool last_of_row = i >= 4 && (i - 4) % n == static_cast<std::size_t>(n - 1);
        const unsigned mask = last_of_row ? last_mask : 0xFF;
        Check((loaded[i] & mask) == (captured.Bytes()[i] & mask));
    }
}

// Paint as the icon view does; every pixel of the square must show its
// nibble of the input (zero beyond the end) through the colour table.
void PaintAsIcon(std::int16_t x, std::int16_t y, const std::uint8_t* data, std::size_t size) {
    OpenFile("FUZZ.ICO", 1, FileMode::Bytes, kNoRecordLength);
    PaintIcoCell(x, y);
    CloseFiles({1});
    Check(Screen().IsAtRest());
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const std::size_t offset = 126 + 16 * (31 - r) + c / 2;
            const unsigned byte = offset < size ? data[offset] : 0;
            const unsigned index = c % 2 == 0 ? byte >> 4 : byte & 15;
            Check(Screen().PixelColour(x + c, y + r) == IcoColourRemap[index]);
        }
    }
}

}  // namespace

std::string g_work_dir;

void RemoveWorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(g_work_dir, ignored);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_work_dir = (std::filesystem::temp_directory_path() / "icondeck-fuzz-XXXXXX").string();
    Check(mkdtemp(g_work_dir.data()) != nullptr);
    std::filesystem::current_path(g_work_dir);
    std::atexit(RemoveWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput("FUZZ.BAX", data, size);
    WriteInput("FUZZ.ICO", data, size);
    // Positions from the input's length, so the put meets every alignment
    // and the screen's edges.
    const auto x = static_cast<std::int16_t>(size * 7 % 640);
    const auto y = static_cast<std::int16_t>(size * 13 % 480);
    PutAsBaxCell(x, y);
    PaintAsIcon(static_cast<std::int16_t>(x % 609), static_cast<std::int16_t>(y % 449), data, size);
    CloseFiles({});
    return 0;
}
