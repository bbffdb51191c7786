// The loop's numerics that every pass of a design's loops takes: the input
// stage's fundamental and slope at a (from its series below 0.85, from
// the interpolants of the sums up to 3.5, from the sums above), and the
// output's loading at a frequency ratio.
#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/oscillator_loop.h"
#include "support/example_design.h"

namespace korvanis {
namespace {

// Arg: a in hundredths; each call a little apart from the last.
void inputStageFundamental(benchmark::State& state) {
  double a = static_cast<double>(state.range(0)) / 100;
  for (auto _ : state) {
    a = std::nextafter(a, 10.0);
    benchmark::DoNotOptimize(tanhFundamental(a));
    benchmark::DoNotOptimize(tanhFundamentalSlope(a));
  }
}
BENCHMARK(inputStageFundamental)->Arg(13)->Arg(70)->Arg(90)->Arg(250)->Arg(500);

void outputLoadingAt(benchmark::State& state) {
  LoopParts parts;
  parts.wienHz = 30e3;
  parts.circuit = exampleCircuit();
  parts.outputOhms = 75;
  double u = 0.97;
  for (auto _ : state) {
    u = std::nextafter(u, 2.0);
    benchmark::DoNotOptimize(outputLoading(parts, u, 3.0001, -2e-4));
  }
}
BENCHMARK(outputLoadingAt);

}  // namespace
}  // namespace korvanis
