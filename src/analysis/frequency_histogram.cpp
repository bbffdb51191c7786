#include "analysis/frequency_histogram.h"

#include <algorithm>
#include <cmath>

namespace korvanis {

FrequencyBins binFrequencies(std::span<const double> frequenciesHz, const ValueRange& band,
                             std::size_t bins) {
  bins = std::max<std::size_t>(bins, 1);
  double low = band.low;
  double high = band.high;
  for (double hz : frequenciesHz) {
    if (!std::isfinite(hz)) continue;
    low = std::min(low, hz);
    high = std::max(high, hz);
  }
  const double margin = 0.05 * std::max(high - low, 1e-9 * high);
  low -= margin;
  high += margin;
  FrequencyBins histogram;
  histogram.lowHz = low;
  histogram.highHz = high;
  histogram.widthHz = (high - low) / static_cast<double>(bins);
  histogram.counts.assign(bins, 0);
  for (double hz : frequenciesHz) {
    if (!std::isfinite(hz)) continue;
    const double at = histogram.widthHz > 0 ? (hz - low) / histogram.widthHz : 0;
    const auto bin = static_cast<std::size_t>(at);
    histogram.counts[std::min(bin, bins - 1)] += 1;
    histogram.builds += 1;
  }
  histogram.centresHz.reserve(bins);
  for (std::size_t i = 0; i < bins; ++i) {
    histogram.centresHz.push_back(low + (static_cast<double>(i) + 0.5) * histogram.widthHz);
  }
  return histogram;
}

std::optional<MonteCarloHistogram> monteCarloHistogram(const DesignCheck& check,
                                                       const ToleranceAnalysis& tolerance) {
  if (!tolerance.monteCarlo) return std::nullopt;
  const MonteCarloResult& run = *tolerance.monteCarlo;
  MonteCarloHistogram histogram;
  // Builds through the op-amp's loop are marked with the loop's own
  // frequencies.
  histogram.nominalHz = run.loop ? run.loop->nominalHz : check.actualFrequencyHz;
  histogram.bandHz = run.loop ? run.loop->worstCaseHz : tolerance.worst.frequencyHz;
  histogram.bins = binFrequencies(run.frequenciesHz, histogram.bandHz);
  if (histogram.bins.builds < 2) return std::nullopt;
  histogram.trimmableYieldPercent = run.trimmableYieldPercent;
  return histogram;
}

}  // namespace korvanis
