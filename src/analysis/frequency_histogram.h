// The histogram of a Monte Carlo run's frequencies, as the plots draw it:
// bins of equal width over the builds and the worst case's band, with a
// margin either side. The plot module draws these bins and the web page
// shows them; neither counts builds itself.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/tolerance.h"
#include "analysis/tolerance_analysis.h"
#include "design/design_check.h"

namespace korvanis {

inline constexpr std::size_t frequencyHistogramBins = 40;

struct FrequencyBins {
  double lowHz = 0;    // the first bin's lower edge
  double highHz = 0;   // the last bin's upper edge
  double widthHz = 0;  // each bin's width
  std::vector<double> centresHz;
  std::vector<std::uint64_t> counts;
  // The builds counted: those with a frequency (a build that does not
  // oscillate has none, NaN).
  std::uint64_t builds = 0;
};

// `bins` bins (at least 1) from 5 % of the span below the lowest of the
// frequencies and `band` to 5 % above the highest; a frequency on a bin's
// upper edge falls in the bin above, the highest in the last.
FrequencyBins binFrequencies(std::span<const double> frequenciesHz, const ValueRange& band,
                             std::size_t bins = frequencyHistogramBins);

// The histogram of a design's Monte Carlo run as the plots show it: its
// builds' frequencies binned, with the nominal frequency of the chosen
// parts and the worst case's frequencies marked (both through the op-amp's
// loop where the builds went through it), and the share of the builds that
// can be trimmed to oscillate (NaN: not shown).
struct MonteCarloHistogram {
  FrequencyBins bins;
  double nominalHz = 0;
  ValueRange bandHz;
  double trimmableYieldPercent = NAN;
};

// The histogram of `tolerance`'s Monte Carlo run; none without a run or
// with fewer than two builds to count.
std::optional<MonteCarloHistogram> monteCarloHistogram(const DesignCheck& check,
                                                       const ToleranceAnalysis& tolerance);

}  // namespace korvanis
