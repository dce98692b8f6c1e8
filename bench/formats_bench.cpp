// A page of the grid, 80 cells, through the cell renderers with their file
// work: painting icons as the browse loop does (open, length, paint, close),
// converting every cell (capture and save), and painting the .BAX view; and
// the painters alone, from bytes in memory.
// Target: 80 icon cells in under 2 ms, files included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/browser/cell_image.h"
#include "formats/bax_cell.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_cell.h"
#include "gfx/planar_screen.h"
#include "sys/dos_files/file_services.h"

namespace {

using namespace icondeck;

constexpr int kCells = 80;

struct Cell {
    std::int16_t x;
    std::int16_t y;
    std::string base;
};

// A directory of 80 icon files with distinct bitmaps, entered for the run.
class PageDirectory {
  public:
    PageDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "icondeck-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        std::uint32_t state = 12345;
        for (int i = 0; i < kCells; ++i) {
            // Ten columns and eight rows, at the odd alignments a grid can give.
            cells_.push_back({static_cast<std::int16_t>(12 + 63 * (i % 10)),
                              static_cast<std::int16_t>(40 + 54 * (i / 10)),
                              "ICON" + std::to_string(i)});
            std::vector<char> bytes(766);
            for (char& b : bytes) {
                state = state * 1664525u + 1013904223u;
                b = static_cast<char>(state >> 24);
            }
            std::ofstream(cells_.back().base + ".ICO", std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~PageDirectory() {
        CloseFiles({});
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::vector<Cell>& Cells() const { return cells_; }
    static std::vector<std::uint8_t> Read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    std::vector<Cell> cells_;
};

void PaintIcons(const PageDirectory& page) {
    for (const Cell& cell : page.Cells()) {
        OpenFile(cell.base + ".ICO", 1, FileMode::Bytes, kNoRecordLength);
        benchmark::DoNotOptimize(FileLength(1));
        PaintIcoCell(cell.x, cell.y);
        CloseFiles({1});
    }
}

void ConvertCells(const PageDirectory& page) {
    for (const Cell& cell : page.Cells()) {
        CaptureBuffer buffer;
        CaptureBlock(cell.x, cell.y, static_cast<std::int16_t>(cell.x + 31),
                     static_cast<std::int16_t>(cell.y + 31), buffer.Bytes());
        SaveBaxFile(cell.base + ".BAX", buffer.Bytes(), kBaxPayloadBytes);
    }
}

void BM_IconPage(benchmark::State& state) {
    PageDirectory page;
    for (auto _ : state) PaintIcons(page);
    state.SetLabel("one page of 80 icon cells, files included");
}
BENCHMARK(BM_IconPage)->Unit(benchmark::kMicrosecond);

// The painting alone, from one file held open: what the page costs apart
// from opening and closing its files.
void BM_IconPagePaintOnly(benchmark::State& state) {
    PageDirectory page;
    OpenFile(page.Cells().front().base + ".ICO", 1, FileMode::Bytes, kNoRecordLength);
    for (auto _ : state) {
        for (const Cell& cell : page.Cells()) PaintIcoCell(cell.x, cell.y);
    }
    CloseFiles({1});
    state.SetLabel("80 icon cells painted, one file held open");
}
BENCHMARK(BM_IconPagePaintOnly)->Unit(benchmark::kMicrosecond);

// The icon painter alone, from the bitmaps of the page's files in memory.
void BM_IconPageFromMemory(benchmark::State& state) {
    PageDirectory page;
    std::vector<std::vector<std::uint8_t>> files;
    for (const Cell& cell : page.Cells()) files.push_back(PageDirectory::Read(cell.base + ".ICO"));
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Cell& cell = page.Cells()[i];
            PaintIcoBitmap(cell.x, cell.y,
                           IcoBitmap(files[i].data() + kIcoBitmapOffset, kIcoBitmapBytes));
        }
    }
    state.SetLabel("80 icon bitmaps painted from memory");
}
BENCHMARK(BM_IconPageFromMemory)->Unit(benchmark::kMicrosecond);

void BM_ConvertPage(benchmark::State& state) {
    PageDirectory page;
    PaintIcons(page);
    for (auto _ : state) ConvertCells(page);
    state.SetLabel("capture and save of 80 cells");
}
BENCHMARK(BM_ConvertPage)->Unit(benchmark::kMicrosecond);

void BM_BaxPage(benchmark::State& state) {
    PageDirectory page;
    PaintIcons(page);
    ConvertCells(page);
    for (auto _ : state) {
        for (const Cell& cell : page.Cells()) {
            OpenFile(cell.base + ".BAX", 1, FileMode::Bytes, kNoRecordLength);
            benchmark::DoNotOptimize(FileLength(1));
            PaintBaxCell(cell.x, cell.y, cell.base + ".BAX");
            CloseFiles({1});
        }
    }
    state.SetLabel("one page of 80 .BAX cells, files included");
}
BENCHMARK(BM_BaxPage)->Unit(benchmark::kMicrosecond);

// The .BAX painter alone, from the page's converted files in memory.
void BM_BaxPageFromMemory(benchmark::State& state) {
    PageDirectory page;
    PaintIcons(page);
    ConvertCells(page);
    std::vector<std::vector<std::uint8_t>> files;
    for (const Cell& cell : page.Cells()) files.push_back(PageDirectory::Read(cell.base + ".BAX"));
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Cell& cell = page.Cells()[i];
            benchmark::DoNotOptimize(PaintBaxImage(cell.x, cell.y, files[i]));
        }
    }
    state.SetLabel("80 .BAX files painted from memory");
}
BENCHMARK(BM_BaxPageFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
