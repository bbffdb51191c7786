#include "analysis/tolerance.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/number_text.h"

namespace korvanis {

namespace {

struct Span {
  double down;  // 1 − t
  double up;    // 1 + t
};

Span span(double percent) {
  return {1 - percent / 100, 1 + percent / 100};
}

// The p point of `values` (0 ≤ p ≤ 1), interpolated between the ranks
// around p·(n − 1). Reorders `values`.
double quantile(std::vector<double>& values, double p) {
  const double position = p * static_cast<double>(values.size() - 1);
  const auto rank = static_cast<std::size_t>(position);
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(values.begin(), at, values.end());
  const double below = *at;
  if (rank + 1 >= values.size()) return below;
  const double above = *std::min_element(at + 1, values.end());
  return below + (position - static_cast<double>(rank)) * (above - below);
}

}  // namespace

WorstCase worstCase(const Circuit& n, const PartTolerances& tolerances) {
  const Span r = span(tolerances.resistorPercent);
  const Span c = span(tolerances.capacitorPercent);
  const Span t = span(tolerances.trimmerPercent);
  WorstCase worst;
  worst.requiredGain = {requiredGain(n.r1 * r.down, n.r2 * r.up, n.c1 * c.up, n.c2 * c.down),
                        requiredGain(n.r1 * r.up, n.r2 * r.down, n.c1 * c.down, n.c2 * c.up)};
  worst.lowEndGain = {trimmerLowGain(n.r3 * r.down, n.r4 * r.up, n.r6 * r.down),
                      trimmerLowGain(n.r3 * r.up, n.r4 * r.down, n.r6 * r.up)};
  worst.highEndGain = {trimmerHighGain(n.r3 * r.down, n.r4 * r.up, n.r5 * t.down, n.r6 * r.down),
                       trimmerHighGain(n.r3 * r.up, n.r4 * r.down, n.r5 * t.up, n.r6 * r.up)};
  worst.frequencyHz = {bridgeFrequency(n.r1 * r.up, n.r2 * r.up, n.c1 * c.up, n.c2 * c.up),
                       bridgeFrequency(n.r1 * r.down, n.r2 * r.down, n.c1 * c.down, n.c2 * c.down)};
  return worst;
}

MonteCarloResult runMonteCarlo(const Circuit& n, const PartTolerances& tolerances,
                               std::uint64_t samples, std::uint64_t seed, ProgressSink* progress) {
  samples = std::max<std::uint64_t>(samples, 1);
  std::mt19937_64 generator(seed);
  // A part's value: nominal × (1 + t·(2u − 1)), u uniform in [0, 1) from
  // the generator's top 53 bits.
  const auto draw = [&generator](double nominal, double percent) {
    const double u = static_cast<double>(generator() >> 11) * 0x1p-53;
    return nominal * (1 + percent / 100 * (2 * u - 1));
  };
  const double rt = tolerances.resistorPercent;
  const double ct = tolerances.capacitorPercent;
  const double tt = tolerances.trimmerPercent;

  MonteCarloResult result;
  result.samples = samples;
  result.seed = seed;
  result.frequenciesHz.resize(static_cast<std::size_t>(samples));
  std::uint64_t trimmable = 0;
  // The mean and the variance by Welford's update, which stays accurate
  // for a spread small against the mean.
  double mean = 0;
  double squares = 0;
  for (std::uint64_t i = 0; i < samples; ++i) {
    const double r1 = draw(n.r1, rt);
    const double r2 = draw(n.r2, rt);
    const double c1 = draw(n.c1, ct);
    const double c2 = draw(n.c2, ct);
    const double r3 = draw(n.r3, rt);
    const double r4 = draw(n.r4, rt);
    const double r5 = draw(n.r5, tt);
    const double r6 = draw(n.r6, rt);
    const double needed = requiredGain(r1, r2, c1, c2);
    if (trimmerLowGain(r3, r4, r6) <= needed && needed <= trimmerHighGain(r3, r4, r5, r6))
      ++trimmable;
    const double f = bridgeFrequency(r1, r2, c1, c2);
    result.frequenciesHz[static_cast<std::size_t>(i)] = f;
    const double delta = f - mean;
    mean += delta / static_cast<double>(i + 1);
    squares += delta * (f - mean);
    if (progress && (i & 0xFFFF) == 0xFFFF) {
      progress->report("Monte Carlo builds", static_cast<double>(i + 1),
                       static_cast<double>(samples));
    }
  }
  result.trimmableYieldPercent =
      100 * static_cast<double>(trimmable) / static_cast<double>(samples);
  result.frequencyHz.mean = mean;
  result.frequencyHz.stdev =
      samples > 1 ? std::sqrt(squares / static_cast<double>(samples - 1)) : 0;
  // The quantiles reorder the samples in place; their order means nothing.
  result.frequencyHz.p0_5 = quantile(result.frequenciesHz, 0.005);
  result.frequencyHz.p99_5 = quantile(result.frequenciesHz, 0.995);
  return result;
}

std::optional<std::string> startUpWarning(const WorstCase& worst,
                                          const MonteCarloResult* monteCarlo) {
  if (monteCarlo) {
    if (monteCarlo->trimmableYieldPercent >= startUpYieldThresholdPercent) return std::nullopt;
    return "only " + fixed(monteCarlo->trimmableYieldPercent, 1) + " % of " +
           std::to_string(monteCarlo->samples) +
           " random builds can be trimmed to oscillate (below " +
           fixed(startUpYieldThresholdPercent, 0) + " %)";
  }
  if (worst.everyBuildTrimmable()) return std::nullopt;
  std::string message =
      "at the worst case of the tolerances the trimmer cannot reach every build's "
      "required gain (" +
      fixed(worst.requiredGain.low, 4) + " to " + fixed(worst.requiredGain.high, 4) + "):";
  if (worst.requiredGain.high > worst.highEndGain.low)
    message += " x = 1 may give only " + fixed(worst.highEndGain.low, 4);
  if (worst.requiredGain.high > worst.highEndGain.low &&
      worst.lowEndGain.high > worst.requiredGain.low)
    message += ";";
  if (worst.lowEndGain.high > worst.requiredGain.low)
    message += " x = 0 may give as much as " + fixed(worst.lowEndGain.high, 4);
  return message;
}

}  // namespace korvanis
