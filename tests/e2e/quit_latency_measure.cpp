// Measures how fast a request to end takes effect while the program works
// through a large directory in a real window under a private Xvfb: SIGTERM
// and the window's close button, each sent while the first listing reads the
// directory and while it goes through its entries. The directory holds
// zero-byte .ICO entries, which take no cell, so the first page is one long
// listing. Prints the time from the request to the program's end.
//
//   icondeck_quit_latency_measure [--max-ms N] [--entries N] program
//
// With --max-ms it fails (status 1) when a request took longer than that,
// ended with another status than its own, or left TEMP.VLT behind.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Request { Terminate, CloseButton };
enum class Moment { ReadingDirectory, GoingThroughEntries };

struct Options {
    double max_ms = -1;
    int entries = 100'000;
    std::string program;
};

// One run: true when it met the bound (or there is none).
bool MeasureOne(icondeck::testing::XvfbSession& x, const Options& options,
                const std::filesystem::path& dir, Request request, Moment moment) {
    const std::filesystem::path record = dir / "TEMP.VLT";
    x.Start({options.program}, dir);
    x.FindWindow(30s);
    // The window is up before the listing starts; the record file is made
    // once the directory has been read, and the entries follow.
    if (moment == Moment::GoingThroughEntries) {
        const auto window_at = Clock::now();
        if (!icondeck::testing::AppearsWithin(record, 30s))
            throw std::runtime_error("no listing began");
        std::printf("directory read    in about %.0f ms after the window appeared\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - window_at).count());
        std::this_thread::sleep_for(200ms);
    }
    Clock::time_point sent;
    if (request == Request::Terminate) {
        sent = Clock::now();
        kill(x.ProgramPid(), SIGTERM);
    } else {
        x.PressCloseButton();
        sent = Clock::now();  // the message is at the server by now
    }
    const std::optional<int> status = x.Wait(30s);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    const int expected = request == Request::Terminate ? 128 + SIGTERM : 0;
    const bool left = std::filesystem::exists(record);
    std::printf(
        "%-13s while %-23s ended after %7.1f ms, status %d%s\n",
        request == Request::Terminate ? "SIGTERM" : "close button",
        moment == Moment::ReadingDirectory ? "reading the directory" : "going through entries", ms,
        status.value_or(-1), left ? ", TEMP.VLT left" : "");
    std::error_code ec;
    std::filesystem::remove(record, ec);
    if (options.max_ms < 0) return true;
    return ms <= options.max_ms && status == expected && !left;
}

int Measure(const Options& options) {
    icondeck::testing::TempDir dir(false);
    for (int i = 0; i < options.entries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Z%06d.ICO", i);
        std::ofstream(dir.Path() / name);
    }
    std::printf("directory         %d zero-byte .ICO entries\n", options.entries);
    icondeck::testing::XvfbSession x;
    bool met = true;
    for (const Moment moment : {Moment::ReadingDirectory, Moment::GoingThroughEntries}) {
        for (const Request request : {Request::Terminate, Request::CloseButton}) {
            met = MeasureOne(x, options, dir.Path(), request, moment) && met;
        }
    }
    if (!met) {
        std::printf("FAILED: a request took longer than %.0f ms or ended wrongly\n",
                    options.max_ms);
    }
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Caught here so that the session's destructor ends the X server.
    try {
        Options options;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--max-ms" && i + 1 < argc) {
                options.max_ms = std::stod(argv[++i]);
            } else if (arg == "--entries" && i + 1 < argc) {
                options.entries = std::stoi(argv[++i]);
            } else {
                options.program = std::filesystem::absolute(arg).string();
            }
        }
        if (options.program.empty()) {
            std::fprintf(
                stderr,
                "usage: icondeck_quit_latency_measure [--max-ms N] [--entries N] program\n");
            return 2;
        }
        return Measure(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icondeck_quit_latency_measure: %s\n", e.what());
        return 1;
    }
}
