#include "analysis/frequency_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "support/example_design.h"

namespace korvanis {
namespace {

std::uint64_t total(const FrequencyBins& bins) {
  return std::accumulate(bins.counts.begin(), bins.counts.end(), std::uint64_t{0});
}

// The bins span the builds and the band with 5 % of the span either side;
// each frequency falls in the bin whose lower edge it reaches.
TEST(FrequencyBins, EdgesSpanTheBuildsAndTheBandWithAMargin) {
  struct Case {
    const char* what;
    std::vector<double> frequenciesHz;
    ValueRange band;
    std::size_t bins;
    double lowHz;
    double highHz;
    std::vector<std::uint64_t> counts;
  };
  const Case cases[] = {
      // span 900..1100, margin 10: 890..1110, bins of 55 Hz.
      {"builds inside the band", {950, 1000, 1000, 1050}, {900, 1100}, 4, 890, 1110, {0, 1, 3, 0}},
      // span 800..1100, margin 15: 785..1115, bins of 110 Hz.
      {"a build below the band", {800, 1000, 1090}, {900, 1100}, 3, 785, 1115, {1, 1, 1}},
      // 945 is the second bin's lower edge exactly: it is counted there.
      {"a build on an inner edge", {945}, {900, 1100}, 4, 890, 1110, {0, 1, 0, 0}},
      // no span at all: a margin of 1e-9 of the frequency.
      {"one frequency, no band", {1000}, {1000, 1000}, 3, 1000 - 5e-8, 1000 + 5e-8, {0, 1, 0}},
      {"one bin", {1, 2, 3}, {1, 3}, 1, 0.9, 3.1, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrequencyBins bins = binFrequencies(c.frequenciesHz, c.band, c.bins);
    EXPECT_NEAR(bins.lowHz, c.lowHz, 1e-9);
    EXPECT_NEAR(bins.highHz, c.highHz, 1e-9);
    EXPECT_NEAR(bins.widthHz, (c.highHz - c.lowHz) / static_cast<double>(c.bins), 1e-9);
    EXPECT_EQ(bins.counts, c.counts);
    ASSERT_EQ(bins.centresHz.size(), c.bins);
    EXPECT_NEAR(bins.centresHz.front(), c.lowHz + bins.widthHz / 2, 1e-9);
    EXPECT_NEAR(bins.centresHz.back(), c.highHz - bins.widthHz / 2, 1e-9);
    EXPECT_EQ(bins.builds, c.frequenciesHz.size());
  }
}

// A build without a frequency (NaN: it does not oscillate) is left out of
// the bins and of the count, and of the span.
TEST(FrequencyBins, BuildsWithoutAFrequencyAreLeftOut) {
  const std::vector<double> frequencies{1000, NAN, 1010, INFINITY, 990};
  const FrequencyBins bins = binFrequencies(frequencies, {995, 1005}, 4);
  EXPECT_EQ(bins.builds, 3U);
  EXPECT_EQ(total(bins), 3U);
  EXPECT_NEAR(bins.lowHz, 989, 1e-9);
  EXPECT_NEAR(bins.highHz, 1011, 1e-9);
  const FrequencyBins none = binFrequencies(std::vector<double>{NAN}, {0, 0}, 3);
  EXPECT_EQ(none.builds, 0U);
  EXPECT_EQ(none.counts, (std::vector<std::uint64_t>{0, 0, 0}));
}

// A Monte Carlo run of the example design: every build is counted, the
// extremes land in the first and last bins past the margin, and the bins
// hold the band.
TEST(FrequencyBins, AMonteCarloRunIsCountedWhole) {
  const Circuit circuit = circuitOfParts(47.5, 47.5, 69.8, 47.5, 10, 19.6, 3.3e-6, 3.3e-6);
  const PartTolerances tolerances{1, 5, 20};
  const MonteCarloResult run = runMonteCarlo(circuit, tolerances, 5000, 7);
  const WorstCase worst = worstCase(circuit, tolerances);
  const FrequencyBins bins = binFrequencies(run.frequenciesHz, worst.frequencyHz);
  EXPECT_EQ(bins.counts.size(), frequencyHistogramBins);
  EXPECT_EQ(bins.builds, 5000U);
  EXPECT_EQ(total(bins), 5000U);
  EXPECT_LT(bins.lowHz, worst.frequencyHz.low);
  EXPECT_GT(bins.highHz, worst.frequencyHz.high);
  // The builds lie within the worst case, so the margin's bins are empty
  // and the middle ones, near the nominal frequency, are the fullest.
  EXPECT_EQ(bins.counts.front(), 0U);
  EXPECT_EQ(bins.counts.back(), 0U);
  const std::size_t middle = frequencyHistogramBins / 2;
  EXPECT_GT(bins.counts[middle], bins.counts[2]);
  EXPECT_GT(bins.counts[middle], bins.counts[frequencyHistogramBins - 3]);
}

}  // namespace
}  // namespace korvanis
