// Start-up: whole runs of the program as a script starts it, each beside a
// bare C++ program started in the same loop, in turn, so that a drift of
// the machine's speed moves both. The time is the program's CPU time (user
// + system, as the system accounts the finished child). The counters are
// medians over the runs: the program's and the bare program's CPU time,
// their ratio taken run by run (x_bare), and the same of the wall time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace korvanis {
namespace {

void startup(benchmark::State& state, std::vector<std::string> arguments, int expectedStatus) {
  const std::vector<std::string> bare{KORVANIS_BENCH_BARE_PROGRAM};
  std::vector<double> cpu, bareCpu, cpuRatio, wall, bareWall, wallRatio;
  for (auto _ : state) {
    const RunCost baseline = runChild(bare);
    const RunCost cost = runChild(arguments);
    if (cost.status != expectedStatus || baseline.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(cost.status)).c_str());
      break;
    }
    state.SetIterationTime(cost.cpuSeconds);
    cpu.push_back(cost.cpuSeconds);
    bareCpu.push_back(baseline.cpuSeconds);
    if (baseline.cpuSeconds > 0) cpuRatio.push_back(cost.cpuSeconds / baseline.cpuSeconds);
    wall.push_back(cost.wallSeconds);
    bareWall.push_back(baseline.wallSeconds);
    wallRatio.push_back(cost.wallSeconds / baseline.wallSeconds);
  }
  if (cpu.empty()) return;
  state.counters["cpu_ms"] = median(cpu) * 1e3;
  state.counters["bare_cpu_ms"] = median(bareCpu) * 1e3;
  state.counters["x_bare"] = median(cpuRatio);
  state.counters["wall_ms"] = median(wall) * 1e3;
  state.counters["bare_wall_ms"] = median(bareWall) * 1e3;
  state.counters["x_bare_wall"] = median(wallRatio);
}

const std::string program = KORVANIS_BENCH_BINARY;

BENCHMARK_CAPTURE(startup, version, {program, "--version"}, 0)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, design, {program, "design", "--frequency", "1k", "--supply", "15"}, 0)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
// The whole headless pass, up to the question it has no key for (status 3).
BENCHMARK_CAPTURE(startup, headless_pass,
                  {program, "--headless", "--keys", "{ENTER}1000{ENTER}15{ENTER}5{ENTER}"}, 3)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanis
