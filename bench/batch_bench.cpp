// `korvanis design --batch` over 100,000 rows of the mixed sweep
// (mixed_sweep.h) held in memory, as CSV summary rows and as JSON Lines, on
// one thread, the output thrown away.
// items_per_second is the designs per second.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design_batch.h"
#include "mixed_sweep.h"

namespace korvanis {
namespace {

constexpr int rows = 100'000;

const std::string& batchInput() {
  static const std::string input = mixedSweep(rows);
  return input;
}

// Output thrown away as /dev/null would, counted.
class DiscardingBuffer final : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    bytes += static_cast<std::size_t>(count);
    return count;
  }
  int_type overflow(int_type character) override {
    ++bytes;
    return traits_type::not_eof(character);
  }
};

void batch(benchmark::State& state, const char* format) {
  const std::string data = KORVANIS_BENCH_DATA_DIR;
  const std::vector<std::string_view> arguments{"--batch", "-", "--format", format, "--data", data};
  for (auto _ : state) {
    std::istringstream in(batchInput());
    DiscardingBuffer discard;
    std::ostream out(&discard);
    std::ostringstream err;
    if (runDesignBatch(arguments, in, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    state.counters["bytes_per_design"] = static_cast<double>(discard.bytes) / rows;
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK_CAPTURE(batch, csv, "csv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(batch, json, "json")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvanis
