// The JFET amplitude control without a simulation: the design of its parts
// on a bridge, and its check with the envelope predicted at the three
// pinch-off corners; and `--limiter jfet --simulate` at 1 kHz, the netlist
// run in ngspice's library from a discharged loop.
#include <benchmark/benchmark.h>

#include <numbers>
#include <sstream>
#include <string_view>
#include <vector>

#include "analysis/jfet/jfet_design.h"
#include "cli/design_command.h"

namespace korvanis {
namespace {

// At 1 kHz on the NE5534, and at 100 kHz on the OP27, whose slew rate the
// output's slope nears: its distortion is then stepped over a few cycles.
void jfetDesignAndCheck(benchmark::State& state) {
  const bool slewLimited = state.range(0) != 0;
  const double hz = slewLimited ? 100e3 : 1e3;
  const JfetTable jfets =
      JfetTable::load(std::filesystem::path(KORVANIS_BENCH_DATA_DIR) / jfetTableFile);
  const OpAmpTable opAmps =
      OpAmpTable::load(std::filesystem::path(KORVANIS_BENCH_DATA_DIR) / opAmpTableFile);
  Circuit bridge;
  bridge.r1 = bridge.r2 = 10e3;
  bridge.c1 = bridge.c2 = 1 / (2 * std::numbers::pi * hz * 10e3);
  bridge.frequencyHz = hz;
  bridge.supplyVolts = 15;
  JfetDesignRequest request;
  request.bridge = &bridge;
  request.jfet = jfets.find("J113");
  request.opAmp = opAmps.find(slewLimited ? "OP27" : "NE5534");
  request.amplitudeVolts = 5;
  for (auto _ : state) {
    const JfetCircuit circuit = designJfetCircuit(request);
    benchmark::DoNotOptimize(checkJfetCircuit(circuit, *request.jfet, *request.opAmp, 5));
  }
}
BENCHMARK(jfetDesignAndCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void jfetSimulateAt1kHz(benchmark::State& state) {
  const std::vector<std::string_view> arguments = {"--frequency",
                                                   "1k",
                                                   "--supply",
                                                   "15",
                                                   "--limiter",
                                                   "jfet",
                                                   "--opamp",
                                                   "NE5534",
                                                   "--simulate",
                                                   "--data",
                                                   KORVANIS_BENCH_DATA_DIR};
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (runDesignCommand(arguments, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(out.str().data());
  }
}
BENCHMARK(jfetSimulateAt1kHz)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvanis
