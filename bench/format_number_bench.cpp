// The number format written out from the exact value of the single, for a
// panel value and for the widest expansions (the largest and the smallest
// singles).
#include <benchmark/benchmark.h>

#include <limits>

#include "output/format_number.h"

namespace korvanis {
namespace {

void formatValue(benchmark::State& state, float value) {
  for (auto _ : state) benchmark::DoNotOptimize(formatNumber(value));
}
BENCHMARK_CAPTURE(formatValue, panelValue, 7.150001F);
BENCHMARK_CAPTURE(formatValue, largest, std::numeric_limits<float>::max());
BENCHMARK_CAPTURE(formatValue, smallest, std::numeric_limits<float>::denorm_min());

}  // namespace
}  // namespace korvanis
