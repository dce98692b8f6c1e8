// Opens the real window and prints every keyboard report as
// "<character> <scan>" on a line of its own, for the keyboard test that
// drives it with xdotool. "ready" tells that the window is up; a pending break
// or pause is printed as "break" or "pause"; a request to end as
// "quit <status>", and the probe then ends with that status. Three ESC in a
// row end it with status 3. CTRL+G rings the bell; CTRL+S makes the probe
// look away for a second, so keys typed meanwhile pile up; CTRL+W paints a
// white square at (100,100)-(109,109), a change of a few rows; CTRL+D prints
// "downs <n>", the number of keys that went down so far; CTRL+T prints
// "ticks <n>", the timer count; CTRL+R works for half a second, painting
// without a wait and refreshing as long work does, then prints "worked". The picture shows every
// colour of the palette in upright bands. With --integer-scale the window
// keeps to whole multiples of 640 x 480.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "platform/platform.h"

using namespace icondeck;

namespace {

void Work() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const auto y = static_cast<std::int16_t>(200 + i % 100);
        FillBox(0, y, PlanarScreen::kWidth - 1, y, static_cast<DrawColour>(i % 16));
        platform::RefreshDuringWork();
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetWholeScalesOnly(argc > 1 && std::strcmp(argv[1], "--integer-scale") == 0);
    if (!platform::OpenWindow()) {
        std::fprintf(stderr, "key_probe: no window\n");
        return 5;
    }
    // Something to see: sixteen upright bands of 40 pixels, colour i at
    // x 40i..40i+39, so a screenshot shows every palette entry.
    for (int i = 0; i < 16; ++i) {
        FillBox(static_cast<std::int16_t>(40 * i), 0, static_cast<std::int16_t>(40 * i + 39),
                PlanarScreen::kHeight - 1, static_cast<DrawColour>(i));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int escapes = 0;
    for (;;) {
        platform::WaitForEvent(1000);
        if (platform::QuitRequest() >= 0) {
            std::printf("quit %d\n", platform::QuitRequest());
            platform::EndProcess(platform::QuitRequest());
        }
        if (platform::BreakPending()) {
            platform::ClearPendingBreak();
            std::printf("break\n");
        }
        if (platform::TakePendingPause()) std::printf("pause\n");
        platform::KeyReport report;
        while (platform::TakeKeyReport(report)) {
            std::printf("%d %d\n", report.character, report.scan);
            escapes = report.character == 27 ? escapes + 1 : 0;
            if (report.character == 7) platform::Bell();
            if (report.character == 23) FillBox(100, 100, 109, 109, 15);
            if (report.character == 4) std::printf("downs %u\n", platform::KeyDownCount());
            if (report.character == 20) std::printf("ticks %u\n", platform::TickCount());
            if (report.character == 18) {
                Work();
                std::printf("worked\n");
            }
            if (report.character == 19) {
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        std::fflush(stdout);
        if (escapes >= 3) platform::EndProcess(3);
    }
}
