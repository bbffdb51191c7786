// A whole design pass headless: the title screen, the form with 1000 Hz,
// 15 V and 5 %, the calculation with its five table scans, the schematic
// and the parts list, up to the "Do another <Y> / <N>" question.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/console.h"
#include "console/headless/headless_presenter.h"
#include "console/headless/key_script.h"
#include "shell/program.h"
#include "shell/session.h"

namespace korvanis {
namespace {

void designPass(benchmark::State& state) {
  const std::vector<Key> script = parseKeyScript("{ENTER}1000{ENTER}15{ENTER}5{ENTER}");
  for (auto _ : state) {
    Console console;
    HeadlessHost host(script);
    console.setHost(&host);
    Session session(console, KORVANIS_BENCH_DATA_DIR);
    try {
      runProgram(session);
      state.SkipWithError("the program ended before the question");
      break;
    } catch (const KeyboardExhausted&) {
      // The script has run out at the question: the panel is drawn.
    }
    if (console.mode() != ScreenMode::graphics || console.gridCell(28, 60).code != 'D') {
      state.SkipWithError("the pass did not reach the question");
      break;
    }
    benchmark::DoNotOptimize(console.raster().data());
  }
}
BENCHMARK(designPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvanis
