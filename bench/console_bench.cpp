// Costs of the console on the graphics screen: one scroll of rows 1 to 29
// (the worst step of typing past column 80 of row 29), and a whole number
// entry through the line input with its echo and cursor mark.
#include <benchmark/benchmark.h>

#include "gfx/planar_screen.h"
#include "platform/fake/fake_platform.h"
#include "sys/console.h"
#include "sys/display_mode.h"
#include "sys/line_input.h"

namespace icondeck {
namespace {

void BM_ConsoleScroll(benchmark::State& state) {
    fake::Reset();
    SetGraphicsMode();
    for (auto _ : state) {
        ConsoleScroll();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConsoleScroll);

// A three-digit entry at the conversion dialog's place, with one correction.
void BM_InputLineEntry(benchmark::State& state) {
    fake::Reset();
    SetGraphicsMode();
    for (auto _ : state) {
        fake::ScriptText("12\b35\r");
        benchmark::DoNotOptimize(InputLine(29, 37));
    }
}
BENCHMARK(BM_InputLineEntry);

}  // namespace
}  // namespace icondeck

BENCHMARK_MAIN();
