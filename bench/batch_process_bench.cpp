// `korvanis design --batch` as a whole run of the program over a file of
// 200,000 rows of the mixed sweep (mixed_sweep.h), as CSV summary rows and
// as JSON Lines, the output to /dev/null. The time is the run's CPU time
// (user + system of the finished child); items_per_second is the designs
// per second of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "mixed_sweep.h"

namespace korvanis {
namespace {

constexpr int rows = 200'000;

// The sweep as a file, written once and removed at the end.
class SweepFile {
 public:
  SweepFile() {
    char name[] = "/tmp/korvanis-sweep-XXXXXX";
    const int descriptor = ::mkstemp(name);
    if (descriptor >= 0) ::close(descriptor);
    path_ = name;
    std::ofstream(path_, std::ios::binary) << mixedSweep(rows);
  }
  ~SweepFile() { std::remove(path_.c_str()); }
  SweepFile(const SweepFile&) = delete;
  SweepFile& operator=(const SweepFile&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& sweepFile() {
  static const SweepFile file;
  return file.path();
}

void batchProcess(benchmark::State& state, const char* format) {
  const std::vector<std::string> arguments{KORVANIS_BENCH_BINARY, "design",   "--batch",
                                           sweepFile(),           "--format", format};
  for (auto _ : state) {
    const RunCost cost = runChild(arguments);
    if (cost.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(cost.status)).c_str());
      break;
    }
    state.SetIterationTime(cost.cpuSeconds);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK_CAPTURE(batchProcess, csv, "csv")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(batchProcess, json, "json")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanis
