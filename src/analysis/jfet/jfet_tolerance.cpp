#include "analysis/jfet/jfet_tolerance.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace korvanis {

namespace {

constexpr double lowestBridgeOhms = 2e3;
constexpr double highestBridgeOhms = 100e3;
constexpr double preferredBridgeOhms = 10e3;

}  // namespace

JfetMonteCarloResult runJfetMonteCarlo(const JfetCircuit& circuit, const Jfet& jfet,
                                       double capacitorTolerancePercent, std::uint64_t samples,
                                       std::uint64_t seed, ProgressSink* progress) {
  const JfetCircuit& n = circuit;
  samples = std::max<std::uint64_t>(samples, 1);
  std::mt19937_64 generator(seed);
  // u uniform in [0, 1) from the generator's top 53 bits.
  const auto uniform = [&generator] { return static_cast<double>(generator() >> 11) * 0x1p-53; };
  const auto draw = [&uniform](double nominal, double percent) {
    return nominal * (1 + percent / 100 * (2 * uniform() - 1));
  };
  const double rt = n.resistorTolerancePercent;
  const double ct = capacitorTolerancePercent;
  const double pinchOffSpan = jfet.pinchOffMaxVolts / jfet.pinchOffMinVolts;
  const double idssSpan = jfet.idssMaxAmps / jfet.idssMinAmps;

  JfetMonteCarloResult result;
  result.samples = samples;
  result.seed = seed;
  result.frequencyLimitPercent = rt;
  std::vector<double> frequencies(static_cast<std::size_t>(samples));
  std::uint64_t covered = 0;
  std::uint64_t within = 0;
  std::uint64_t both = 0;
  double mean = 0;
  double squares = 0;
  double leastMargin = INFINITY;
  for (std::uint64_t i = 0; i < samples; ++i) {
    const double r1 = draw(n.r1, rt);
    const double r2 = draw(n.r2, rt);
    const double c1 = draw(n.c1, ct);
    const double c2 = draw(n.c2, ct);
    const double r3 = draw(n.r3, rt);
    const double r4 = draw(n.r4, rt);
    const double place = uniform();
    const double pinchOff = jfet.pinchOffMinVolts * std::pow(pinchOffSpan, place);
    const double idss = jfet.idssMinAmps * std::pow(idssSpan, place);
    // rds(on) = 1/(2*BETA*Vp) with BETA = IDSS/Vp^2.
    const double onOhms = pinchOff / (2 * idss);
    const double margin = 1 + r3 / (r4 + onOhms) - requiredGain(r1, r2, c1, c2);
    leastMargin = std::min(leastMargin, margin);
    const double f = bridgeFrequency(r1, r2, c1, c2);
    const bool starts = margin >= 0;
    const bool onFrequency = std::abs(f / n.frequencyHz - 1) * 100 <= rt;
    covered += starts ? 1 : 0;
    within += onFrequency ? 1 : 0;
    both += starts && onFrequency ? 1 : 0;
    frequencies[static_cast<std::size_t>(i)] = f;
    // Welford's update of the mean and variance.
    const double delta = f - mean;
    mean += delta / static_cast<double>(i + 1);
    squares += delta * (f - mean);
    if (progress && (i & 0xFFFF) == 0xFFFF) {
      progress->report("Monte Carlo builds", static_cast<double>(i + 1),
                       static_cast<double>(samples));
    }
  }
  const auto percent = [samples](std::uint64_t count) {
    return 100 * static_cast<double>(count) / static_cast<double>(samples);
  };
  result.coveredPercent = percent(covered);
  result.frequencyWithinPercent = percent(within);
  result.yieldPercent = percent(both);
  result.leastGainMargin = leastMargin;
  result.frequencyHz.mean = mean;
  result.frequencyHz.stdev =
      samples > 1 ? std::sqrt(squares / static_cast<double>(samples - 1)) : 0;
  result.frequencyHz.p0_5 = quantile(frequencies, 0.005);
  result.frequencyHz.p99_5 = quantile(frequencies, 0.995);
  return result;
}

JfetBridgeChoice chooseJfetBridge(double frequencyHz, const std::vector<double>& resistorValues,
                                  const std::vector<double>& capacitorValues) {
  JfetBridgeChoice best;
  double bestError = INFINITY;
  double bestDistance = INFINITY;
  for (const double farads : capacitorValues) {
    const double ideal = 1 / (2 * std::numbers::pi * frequencyHz * farads);
    if (ideal < lowestBridgeOhms / 2 || ideal > highestBridgeOhms * 2) continue;
    // The series' neighbours of the ideal resistor.
    const auto above = std::lower_bound(resistorValues.begin(), resistorValues.end(), ideal);
    for (auto at = above == resistorValues.begin() ? above : above - 1;
         at != resistorValues.end() && at <= above; ++at) {
      const double ohms = *at;
      if (ohms < lowestBridgeOhms || ohms > highestBridgeOhms) continue;
      const double f = bridgeFrequency(ohms, ohms, farads, farads);
      const double error = std::abs(f / frequencyHz - 1);
      const double distance = std::abs(std::log(ohms / preferredBridgeOhms));
      // Errors that round to the same 0.001 % are equal.
      const bool better = error < bestError - 1e-8 ||
                          (std::abs(error - bestError) <= 1e-8 && distance < bestDistance);
      if (!better) continue;
      bestError = error;
      bestDistance = distance;
      best = {true, ohms, farads, f, 100 * (f / frequencyHz - 1)};
    }
  }
  return best;
}

}  // namespace korvanis
