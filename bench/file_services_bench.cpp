// The cost per directory entry of a listing: the search, the opening of each
// entry to measure it, its cell record, and the record file renewed every 80
// entries as paging does. The cost must not grow with the directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/browser/cell_record_file.h"
#include "sys/file_services.h"

namespace {

namespace fs = std::filesystem;
using namespace icondeck;

// Measured microseconds per entry, by directory size.
std::map<int, double> g_cost_us;

// Directories of small icon files, made once per size and removed at exit.
std::map<int, fs::path> g_made;

const fs::path& Directory(int entries) {
    auto it = g_made.find(entries);
    if (it != g_made.end()) return it->second;
    std::string pattern = (fs::temp_directory_path() / "icondeck-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    for (int i = 0; i < entries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "I%06d.ICO", i);
        const int fd = open((pattern + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        close(fd);
    }
    return g_made.emplace(entries, pattern).first->second;
}

void RemoveDirectories() {
    for (const auto& [entries, path] : g_made) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
}

int Walk() {
    int entries = 0;
    CellRecordFile::Create();
    for (std::string name = FindFirst("*.ICO"); !name.empty(); name = FindNext()) {
        if (OpenListedFile(name, 1)) benchmark::DoNotOptimize(FileLength(1));
        CellRecord record;
        record.SetName(name.substr(0, name.find('.')));
        CellRecordFile::Append(record);
        CloseFiles({1});
        if (++entries % 80 == 0) CellRecordFile::Reset();
    }
    CellRecordFile::Close();
    CellRecordFile::Delete();
    return entries;
}

void BM_ListingPerEntry(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    fs::current_path(Directory(size));
    if (const int walked = Walk(); walked != size) {  // builds the name map
        state.SkipWithError(("listing found " + std::to_string(walked)).c_str());
    }
    std::int64_t walked = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) walked += Walk();
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    g_cost_us[size] = spent.count() / static_cast<double>(walked);
    state.counters["us_per_entry"] = g_cost_us[size];
    fs::current_path(fs::temp_directory_path());
}
BENCHMARK(BM_ListingPerEntry)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_cost_us.count(100) && g_cost_us.count(100000)) {
        std::printf("per entry: 100 entries %.2f us, 100000 entries %.2f us, ratio %.2f\n",
                    g_cost_us[100], g_cost_us[100000], g_cost_us[100000] / g_cost_us[100]);
    }
    RemoveDirectories();
    return 0;
}
