// The command-line tools in this process, without the process start: convert
// and export of 1,000 icons (target: under 100 us a file), convert of 1,000
// icons that all share one name, and import of 100 PNG pictures of
// 256 x 256. The figure to read is per_file (CPU time). Beside them, the
// palette PNG of one exported icon alone, written over and over as a batch
// writes them. The files live in TMPDIR. Each run takes its files' names
// whole and leaves the flush to the system, as the tools do by default; run
// with TMPDIR=/dev/shm to leave the disk out altogether. batch_floor_bench
// sets the same batches, as processes, against the disk's floor.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tools/subcommands.h"
#include "gfx/display_palette.h"
#include "image/image_codec.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIcons = 1000;
constexpr int kPictures = 100;
constexpr int kPictureSide = 256;

// A directory of its own, entered for the run and removed afterwards.
class BenchDirectory {
  public:
    BenchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "icondeck-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(path_);
        fs::create_directory("out");
    }
    ~BenchDirectory() {
        fs::current_path(previous_);
        fs::remove_all(path_);
    }
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;

  private:
    fs::path path_;
    fs::path previous_;
};

void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> SampleIcon(int n) {
    static std::vector<fs::path> samples = [] {
        std::vector<fs::path> paths;
        for (const auto& e : fs::directory_iterator(fs::path(ICONDECK_SOURCE_DIR) / "samples")) {
            if (e.path().extension() == ".ICO") paths.push_back(e.path());
        }
        return paths;
    }();
    std::ifstream in(samples[static_cast<std::size_t>(n) % samples.size()], std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 256 x 256 RGBA picture: a soft disc over a colour ramp, different for n.
std::vector<std::uint8_t> Picture(int n) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kPictureSide) * kPictureSide * 4);
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kPictureSide + x) * 4];
            const int dx = x - 128, dy = y - 128;
            const int d2 = dx * dx + dy * dy;
            p[0] = static_cast<std::uint8_t>(x + n);
            p[1] = static_cast<std::uint8_t>(y * 3 + n);
            p[2] = static_cast<std::uint8_t>((x ^ y) + n);
            p[3] = static_cast<std::uint8_t>(d2 < 100 * 100 ? 255 : d2 < 120 * 120 ? 128 : 0);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kPictureSide;
    image.height = kPictureSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> png(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        std::abort();
    }
    png.resize(size);
    return png;
}

// "I1000.ICO" and the like.
std::string NumberedName(char prefix, int n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%d.%s", prefix, n, extension);
    return name;
}

int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return icondeck::RunSubcommand(static_cast<int>(args.size()), argv.data());
}

std::vector<std::string> IconDirectory() {
    std::vector<std::string> names;
    for (int n = 0; n < kIcons; ++n) {
        names.push_back(NumberedName('I', 1000 + n, "ICO"));
        WriteFile(names.back(), SampleIcon(n));
    }
    return names;
}

void PerFile(benchmark::State& state, int files) {
    state.SetItemsProcessed(state.iterations() * files);
    // Seconds of CPU per file, shown with an SI prefix (u: microseconds).
    state.counters["per_file"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * files,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// convert or export, the same 1,000 icons each time.
void BM_IconTool(benchmark::State& state, const char* tool) {
    BenchDirectory dir;
    std::vector<std::string> args = {tool, "-o", "out"};
    for (const std::string& name : IconDirectory()) args.push_back(name);
    for (auto _ : state) {
        if (Run(args) != 0) state.SkipWithError("the tool failed");
    }
    PerFile(state, kIcons);
}
BENCHMARK_CAPTURE(BM_IconTool, Convert1000Icons, "convert")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IconTool, Export1000Icons, "export")->Unit(benchmark::kMillisecond);

// 1,000 icons of one name in directories of their own into one directory:
// every output after the first takes the next alias.
void BM_ConvertOneName1000Times(benchmark::State& state) {
    BenchDirectory dir;
    std::vector<std::string> args = {"convert", "-q", "-o", "out"};
    for (int n = 0; n < kIcons; ++n) {
        const std::string sub = NumberedName('D', 1000 + n, "D");
        fs::create_directory(sub);
        args.push_back(sub + "/SAME.ICO");
        WriteFile(args.back(), SampleIcon(n));
    }
    for (auto _ : state) {
        if (Run(args) != 0) state.SkipWithError("convert failed");
    }
    PerFile(state, kIcons);
}
BENCHMARK(BM_ConvertOneName1000Times)->Unit(benchmark::kMillisecond);

void BM_Import100Pictures(benchmark::State& state) {
    BenchDirectory dir;
    std::vector<std::string> args = {"import", "-o", "out"};
    for (int n = 0; n < kPictures; ++n) {
        args.push_back(NumberedName('P', 100 + n, "png"));
        WriteFile(args.back(), Picture(n));
    }
    for (auto _ : state) {
        if (Run(args) != 0) state.SkipWithError("import failed");
    }
    PerFile(state, kPictures);
}
BENCHMARK(BM_Import100Pictures)->Unit(benchmark::kMillisecond);

// The PNG of one 32 x 32 cell of bands of the display's colours, each pixel
// enlarged to scale x scale, as export (scale 1) and the thumbnail a file
// manager asks for (scale 4: 128 x 128) write it, without the painting and
// the file.
void EncodeCellPng(benchmark::State& state, int scale) {
    constexpr int kSide = 32;
    std::vector<std::uint8_t> indices(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) indices[y * kSide + x] = (x / 4 + y / 8) % 16;
    }
    std::vector<std::uint8_t> png;
    std::string error;
    for (auto _ : state) {
        if (!icondeck::image::EncodeEnlargedPalettePng(kSide, kSide, scale, indices,
                                                       icondeck::kDisplayPalette, png, error)) {
            state.SkipWithError("the PNG was not written");
        }
        benchmark::DoNotOptimize(png.data());
    }
    PerFile(state, 1);
}

void BM_IconCellPng(benchmark::State& state) {
    EncodeCellPng(state, 1);
}
BENCHMARK(BM_IconCellPng);

void BM_ThumbnailPng(benchmark::State& state) {
    constexpr int kThumbnailScale = 4;
    EncodeCellPng(state, kThumbnailScale);
}
BENCHMARK(BM_ThumbnailPng);

}  // namespace

BENCHMARK_MAIN();
