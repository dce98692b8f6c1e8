// Costs of the drawing primitives and of turning the planes into a frame.
// Targets: FillBox of the grid area under 50 us, ConvertRows of the whole
// frame under 300 us, on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/frame_conversion.h"
#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "gfx/text_painting.h"

namespace icondeck {
namespace {

// One line per octant from the centre, as (dx, dy) at the given length.
struct Octant {
    const char* name;
    int dx, dy;
};
// The first eight lines are oblique, one for each sign pair and longer axis; the last four lie
// along the axes.
constexpr Octant kOctants[] = {
    {"ENE", 8, 3}, {"NNE", 3, -8}, {"NNW", -3, -8}, {"WNW", -8, -3}, {"WSW", -8, 3}, {"SSW", -3, 8},
    {"SSE", 3, 8}, {"ESE", 8, -3}, {"E", 8, 0},     {"W", -8, 0},    {"S", 0, 8},    {"N", 0, -8},
};

void BM_DrawLine(benchmark::State& state) {
    const Octant& o = kOctants[state.range(0)];
    const int scale = static_cast<int>(state.range(1));  // 1: short, 25: long
    Screen().Reset();
    const auto x1 = static_cast<std::int16_t>(320), y1 = static_cast<std::int16_t>(240);
    // At scale 25 the longest reach is 8 * 25 = 200 pixels, so ends stay within 120 to 520 across
    // and 40 to 440 down, inside 640 x 480.
    const auto x2 = static_cast<std::int16_t>(320 + o.dx * scale);
    const auto y2 = static_cast<std::int16_t>(240 + o.dy * scale);
    for (auto _ : state) {
        DrawLine(x1, y1, x2, y2, kXor | 0x0F);
        // Makes the compiler treat the pixel writes as observed, so repeated identical drawing is
        // not optimised away.
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(o.name) + (scale == 1 ? " short" : " long"));
}
// Both range ends are inclusive: 0 to 11 must match the indices of kOctants, and with two scales
// gives 24 runs.
BENCHMARK(BM_DrawLine)->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {1, 25}});

void BM_FillBoxGrid(benchmark::State& state) {
    Screen().Reset();
    for (auto _ : state) {
        FillBox(0, 20, 639, 416, 7);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillBoxGrid)->Unit(benchmark::kMicrosecond);

void BM_PrintTextLine(benchmark::State& state) {
    Screen().Reset();
    // Built before the timed loop, so its allocation is not counted.
    const std::string line(80, 'W');
    for (auto _ : state) {
        PrintText(29, 1, line, 0x10F);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrintTextLine)->Unit(benchmark::kMicrosecond);

void BM_PrintTextOverLine(benchmark::State& state) {
    Screen().Reset();
    const std::string line(80, 'W');
    for (auto _ : state) {
        PrintTextOver(29, 1, line, 0x0F);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrintTextOverLine)->Unit(benchmark::kMicrosecond);

void BM_ConvertRowsFrame(benchmark::State& state) {
    Screen().Reset();
    // A fan of 160 lines meeting at (639, 479) gives the conversion a varied picture, drawn
    // outside the timing.
    for (int y = 0; y < 480; y += 3) DrawLine(0, static_cast<std::int16_t>(y), 639, 479, 0x0B);
    std::uint32_t colours[16];
    // The product repeats i in six hex digits without reaching the top byte: i = 11 gives
    // 0xFFBBBBBB.
    for (std::uint32_t i = 0; i < 16; ++i) colours[i] = 0xFF000000u | i * 0x111111u;
    std::vector<std::uint32_t> frame(640 * 480);
    for (auto _ : state) {
        ConvertRows(Screen(), colours, frame.data(), 640, 0, 479);
        // Lets the frame's address escape, so that the clobber below covers its pixels too.
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertRowsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace icondeck

BENCHMARK_MAIN();
