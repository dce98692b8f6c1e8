// The cost per directory entry of a listing: the search, the opening of each
// entry to measure it, its cell record, and the record file renewed every 80
// entries as paging does. The cost must not grow with the directory. Then
// the first page as a fresh start of the program meets it: the directory
// read whole and put in name order before its first 80 entries. Then, in a
// directory of 100,000 admitted icons, the count of the pages after the
// first, and a skip to the page of the last file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/browser/browse_loop.h"
#include "app/browser/cell_record_file.h"
#include "app/browser/listing.h"
#include "sys/dos_files/file_services.h"

namespace {

namespace fs = std::filesystem;
using namespace icondeck;

// Measured microseconds per entry, by directory size.
std::map<int, double> g_cost_us;

// Directories of small icon files, made once per size and use and removed
// at exit.
enum class Use { Listing, FreshStart };
std::map<std::pair<int, Use>, fs::path> g_made;

const fs::path& Directory(int entries, Use use = Use::Listing) {
    auto it = g_made.find({entries, use});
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
    return g_made.emplace(std::pair{entries, use}, pattern).first->second;
}

void RemoveDirectories() {
    for (const auto& [key, path] : g_made) {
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

// Best wall-clock and processor milliseconds of the first page, by size.
struct FirstPageCost {
    double wall_ms = 1e9;
    double cpu_ms = 1e9;
};
std::map<int, FirstPageCost> g_first_page;

double Ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Forks a measuring child that starts in dir, report a pipe of which the
// child keeps the write end and the parent the read end: 0 in the child.
pid_t ForkMeasuringChild(const fs::path& dir, int (&report)[2]) {
    if (pipe(report) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        if (chdir(dir.c_str()) != 0) _exit(1);
    } else {
        close(report[1]);
    }
    return pid;
}

// The child's figures sent to the parent, and the child's end.
template <std::size_t N>
[[noreturn]] void ReportAndEnd(int fd, const std::array<double, N>& spent) {
    if (write(fd, spent.data(), sizeof spent) != sizeof spent) _exit(1);
    _exit(0);
}

// The child's figures taken in and the child waited for: false when it sent
// none.
template <std::size_t N>
bool TakeReport(pid_t pid, int fd, std::array<double, N>& spent) {
    const bool answered = read(fd, spent.data(), sizeof spent) == sizeof spent;
    close(fd);
    waitpid(pid, nullptr, 0);
    return answered;
}

// The first page of a listing in a forked child of a process that has never
// listed the directory, so its name map is made from nothing, as at start-up.
void BM_FirstPageFromAFreshStart(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const fs::path& dir = Directory(size, Use::FreshStart);
    for (auto _ : state) {
        int report[2];
        const pid_t pid = ForkMeasuringChild(dir, report);
        if (pid == 0) {
            const double wall = Ms(CLOCK_MONOTONIC);
            const double cpu = Ms(CLOCK_PROCESS_CPUTIME_ID);
            // As a listing starts: the first entry, then the record file.
            std::string name = FindFirst("*.ICO");
            CellRecordFile::Create();
            for (int cells = 0; !name.empty() && cells < 80; name = FindNext(), ++cells) {
                if (OpenListedFile(name, 1)) benchmark::DoNotOptimize(FileLength(1));
                CellRecord record;
                record.SetName(name.substr(0, name.find('.')));
                CellRecordFile::Append(record);
                CloseFiles({1});
            }
            const std::array<double, 2> spent{Ms(CLOCK_MONOTONIC) - wall,
                                              Ms(CLOCK_PROCESS_CPUTIME_ID) - cpu};
            CellRecordFile::Close();
            CellRecordFile::Delete();
            ReportAndEnd(report[1], spent);
        }
        std::array<double, 2> spent{};
        if (!TakeReport(pid, report[0], spent)) {
            state.SkipWithError("the child did not report");
            return;
        }
        FirstPageCost& best = g_first_page[size];
        best.wall_ms = std::min(best.wall_ms, spent[0]);
        best.cpu_ms = std::min(best.cpu_ms, spent[1]);
    }
    state.counters["best_wall_ms"] = g_first_page[size].wall_ms;
    state.counters["best_cpu_ms"] = g_first_page[size].cpu_ms;
}
BENCHMARK(BM_FirstPageFromAFreshStart)
    ->Arg(100)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A directory of that many admitted icons: names of a few 766-byte files
// (hard links, so a large directory costs little disk), made once, removed
// at exit.
const fs::path& IconDirectory(int entries) {
    static std::map<int, fs::path> made;
    if (const auto it = made.find(entries); it != made.end()) return it->second;
    const fs::path& dir = Directory(0, Use::FreshStart);
    const fs::path path = dir / std::to_string(entries);
    // A file system takes some tens of thousands of names of one file.
    constexpr int kSources = 16;
    fs::create_directories(path / "source");
    for (int k = 0; k < kSources; ++k) {
        const fs::path source = path / "source" / (std::to_string(k) + ".ICO");
        const int fd = open(source.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, 766) != 0) std::abort();
        close(fd);
    }
    for (int i = 0; i < entries; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "I%07d.ICO", i);
        const fs::path source = path / "source" / (std::to_string(i % kSources) + ".ICO");
        if (link(source.c_str(), (path / name).c_str()) != 0) std::abort();
    }
    return made.emplace(entries, path).first->second;
}

// Best processor milliseconds of the count of the rest after the first page,
// and of a skip to the page of the last file (wall and processor) after a
// new listing's read of the directory, by size.
struct CountCost {
    double count_cpu_ms = 1e9;
    double skip_wall_ms = 1e9;
    double skip_cpu_ms = 1e9;
    double relist_ms = 1e9;  // the new listing's read of the directory
};
std::map<int, CountCost> g_count;

// As the browser does in a fresh child: the first page, then the count of
// the rest for the page count; then a new listing that skips to the page of
// the last file, as a start with that file named does.
void BM_CountAndSkipToTheLastPage(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const fs::path& dir = IconDirectory(size);
    char last[24];
    std::snprintf(last, sizeof last, "I%07d.ICO", size - 1);
    for (auto _ : state) {
        int report[2];
        const pid_t pid = ForkMeasuringChild(dir, report);
        if (pid == 0) {
            Listing counted;
            StartListing(counted, BrowseMode::Ico);
            PaintPage(counted);
            const double count_cpu = Ms(CLOCK_PROCESS_CPUTIME_ID);
            CountAhead(counted);
            std::array<double, 4> spent{Ms(CLOCK_PROCESS_CPUTIME_ID) - count_cpu, 0, 0, 0};
            if (PageCount(counted) != (size + 79) / 80 + (size % 80 == 0 ? 1 : 0)) _exit(1);
            CellRecordFile::Close();
            const double read = Ms(CLOCK_MONOTONIC);
            Listing skipped;
            StartListing(skipped, BrowseMode::Ico);
            spent[3] = Ms(CLOCK_MONOTONIC) - read;
            const double wall = Ms(CLOCK_MONOTONIC);
            const double cpu = Ms(CLOCK_PROCESS_CPUTIME_ID);
            ListUpTo(skipped, last);
            PaintPage(skipped);
            spent[1] = Ms(CLOCK_MONOTONIC) - wall;
            spent[2] = Ms(CLOCK_PROCESS_CPUTIME_ID) - cpu;
            if (skipped.shown + 1 != skipped.pages.size()) _exit(1);
            CellRecordFile::Close();
            CellRecordFile::Delete();
            ReportAndEnd(report[1], spent);
        }
        std::array<double, 4> spent{};
        if (!TakeReport(pid, report[0], spent)) {
            state.SkipWithError("the child did not report");
            return;
        }
        CountCost& best = g_count[size];
        best.count_cpu_ms = std::min(best.count_cpu_ms, spent[0]);
        best.skip_wall_ms = std::min(best.skip_wall_ms, spent[1]);
        best.skip_cpu_ms = std::min(best.skip_cpu_ms, spent[2]);
        best.relist_ms = std::min(best.relist_ms, spent[3]);
    }
    state.counters["count_cpu_ms"] = g_count[size].count_cpu_ms;
    state.counters["skip_wall_ms"] = g_count[size].skip_wall_ms;
}
BENCHMARK(BM_CountAndSkipToTheLastPage)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_cost_us.count(100) && g_cost_us.count(100000)) {
        std::printf("per entry: 100 entries %.2f us, 100000 entries %.2f us, ratio %.2f\n",
                    g_cost_us[100], g_cost_us[100000], g_cost_us[100000] / g_cost_us[100]);
    }
    for (const auto& [size, cost] : g_first_page) {
        std::printf(
            "first page from a fresh start, %d entries: %.2f ms (processor %.2f ms), best of 20\n",
            size, cost.wall_ms, cost.cpu_ms);
    }
    for (const auto& [size, cost] : g_count) {
        std::printf(
            "%d admitted icons: the count after the first page %.2f ms processor (target 200);"
            " a new listing's read %.2f ms, then the skip to the last page and its paint"
            " %.2f ms (processor %.2f ms), best of 10\n",
            size, cost.count_cpu_ms, cost.relist_ms, cost.skip_wall_ms, cost.skip_cpu_ms);
    }
    RemoveDirectories();
    return 0;
}
