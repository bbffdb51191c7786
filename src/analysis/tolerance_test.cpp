#include "analysis/tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/example_design.h"

namespace korvanis {
namespace {

// The 1 kHz design of the 1 % series: R1 = R2 = R4 = 47.5, R3 = 69.8,
// R5 = 10, R6 = 19.6 ohms, C1 = C2 = 3.3 uF.
const Circuit oneKilohertz = circuitOfParts(47.5, 47.5, 69.8, 47.5, 10, 19.6, 3.3e-6, 3.3e-6);
// The same frequency from the 5 % series: 47, 68, 10 and 20 ohms.
const Circuit oneKilohertzFive = circuitOfParts(47, 47, 68, 47, 10, 20, 3.3e-6, 3.3e-6);

TEST(WorstCase, EveryPartAtTheEndOfItsToleranceThatWidensTheRange) {
  const WorstCase worst = worstCase(oneKilohertz, {1, 5, 20});
  EXPECT_NEAR(worst.requiredGain.low, 1 + 0.99 / 1.01 + 0.95 / 1.05, 1e-12);
  EXPECT_NEAR(worst.requiredGain.high, 1 + 1.01 / 0.99 + 1.05 / 0.95, 1e-12);
  EXPECT_NEAR(worst.lowEndGain.low, 1 + 89.4 * 0.99 / (47.5 * 1.01), 1e-12);
  EXPECT_NEAR(worst.lowEndGain.high, 1 + 89.4 * 1.01 / (47.5 * 0.99), 1e-12);
  EXPECT_NEAR(worst.highEndGain.low, 1 + (89.4 * 0.99 + 10 * 0.8) / (47.5 * 1.01), 1e-12);
  EXPECT_NEAR(worst.highEndGain.high, 1 + (89.4 * 1.01 + 10 * 1.2) / (47.5 * 0.99), 1e-12);
  const double f = bridgeFrequency(oneKilohertz);
  EXPECT_NEAR(f, 1015.34, 0.01);
  EXPECT_NEAR(worst.frequencyHz.low, f / (1.01 * 1.05), 1e-9);
  EXPECT_NEAR(worst.frequencyHz.high, f / (0.99 * 0.95), 1e-9);
  EXPECT_FALSE(worst.everyBuildTrimmable());
}

TEST(WorstCase, TrimmableOnlyWhenBothEndsClearTheRequiredGain) {
  struct Case {
    Circuit parts;
    PartTolerances tolerances;
    bool trimmable = false;
  };
  // A wide trimmer around 3 clears 1 % parts; too narrow a trimmer, or one
  // whose bottom end is above the least required gain, does not.
  const Case cases[] = {
      {circuitOfParts(1000, 1000, 1500, 1000, 1000, 0, 1e-8, 1e-8), {1, 1, 20}, true},
      {circuitOfParts(1000, 1000, 1500, 1000, 1000, 0, 1e-8, 1e-8), {1, 20, 20}, false},
      {circuitOfParts(1000, 1000, 1900, 1000, 200, 0, 1e-8, 1e-8), {1, 1, 20}, false},
      {circuitOfParts(1000, 1000, 1950, 1000, 100, 0, 1e-8, 1e-8), {0, 0, 0}, true},
      {circuitOfParts(1000, 1000, 1000, 1000, 10, 0, 1e-8, 1e-8), {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worstCase(c.parts, c.tolerances).everyBuildTrimmable(), c.trimmable)
        << c.parts.r3 << " " << c.parts.r5 << " " << c.tolerances.capacitorPercent;
  }
}

// An independent computation of the trimmable yield, by quadrature rather
// than sampling. G − 1 = r + c with r = R1/R2 and c = C2/C1; the
// distribution of a ratio of two uniforms on [1 − t, 1 + t] is exact, the
// rest midpoint sums.
class YieldByQuadrature {
 public:
  YieldByQuadrature(const Circuit& parts, const PartTolerances& tolerances)
      : parts_(parts), tolerances_(tolerances) {
    const double ct = tolerances.capacitorPercent / 100;
    // c at the midpoints of its probability, by bisection of its CDF.
    for (int k = 0; k < ratioPoints; ++k) {
      const double p = (k + 0.5) / ratioPoints;
      double lo = (1 - ct) / (1 + ct);
      double hi = (1 + ct) / (1 - ct);
      for (int i = 0; i < 80; ++i) {
        const double mid = (lo + hi) / 2;
        (ratioCdf(mid, ct) < p ? lo : hi) = mid;
      }
      capacitorRatios_.push_back((lo + hi) / 2 * parts.c2 / parts.c1);
    }
    // The CDF of the required gain on a fine grid over its whole range.
    const WorstCase worst = worstCase(parts, tolerances);
    gridLow_ = worst.requiredGain.low;
    gridStep_ = (worst.requiredGain.high - worst.requiredGain.low) / (gridPoints - 1);
    for (int i = 0; i < gridPoints; ++i)
      grid_.push_back(requiredGainCdfAt(gridLow_ + i * gridStep_));
  }

  double yieldPercent() const {
    const double rt = tolerances_.resistorPercent / 100;
    const double tt = tolerances_.trimmerPercent / 100;
    constexpr int m = 16;
    const auto at = [](double nominal, double t, int i) {
      return nominal * (1 + t * (2 * (i + 0.5) / m - 1));
    };
    double sum = 0;
    for (int a = 0; a < m; ++a) {
      const double r3 = at(parts_.r3, rt, a);
      for (int b = 0; b < m; ++b) {
        const double r4 = at(parts_.r4, rt, b);
        for (int d = 0; d < m; ++d) {
          const double r6 = at(parts_.r6, rt, d);
          const double low = 1 + (r3 + r6) / r4;
          for (int e = 0; e < m; ++e) {
            const double high = low + at(parts_.r5, tt, e) / r4;
            sum += requiredGainCdf(high) - requiredGainCdf(low);
          }
        }
      }
    }
    return 100 * sum / std::pow(m, 4);
  }

 private:
  static constexpr int ratioPoints = 400;
  static constexpr int gridPoints = 4000;

  // The mean over y uniform in [lo, hi] of min(max(αy + β, 0), 1), for
  // α > 0: zero up to y0, the line up to y1, one after.
  static double meanOfClampedLine(double alpha, double beta, double lo, double hi) {
    const double y0 = std::clamp(-beta / alpha, lo, hi);
    const double y1 = std::clamp((1 - beta) / alpha, lo, hi);
    const double line = alpha * (y1 * y1 - y0 * y0) / 2 + beta * (y1 - y0);
    return (line + (hi - y1)) / (hi - lo);
  }

  // P(U1/U2 ≤ z) for U1, U2 uniform on [1 − t, 1 + t]: the mean over U2 of
  // P(U1 ≤ z·U2).
  static double ratioCdf(double z, double t) {
    if (t == 0) return z >= 1 ? 1 : 0;
    if (z <= 0) return 0;
    return meanOfClampedLine(z / (2 * t), -(1 - t) / (2 * t), 1 - t, 1 + t);
  }

  // P(1 + R1/R2 + C2/C1 ≤ g), from the grid.
  double requiredGainCdf(double g) const {
    if (gridStep_ == 0) return g >= gridLow_ ? 1 : 0;
    const double position = (g - gridLow_) / gridStep_;
    if (position <= 0) return 0;
    if (position >= gridPoints - 1) return 1;
    const auto i = static_cast<std::size_t>(position);
    return grid_[i] + (position - static_cast<double>(i)) * (grid_[i + 1] - grid_[i]);
  }

  double requiredGainCdfAt(double g) const {
    const double rt = tolerances_.resistorPercent / 100;
    double sum = 0;
    for (double c : capacitorRatios_) sum += ratioCdf((g - 1 - c) * parts_.r2 / parts_.r1, rt);
    return sum / ratioPoints;
  }

  Circuit parts_;
  PartTolerances tolerances_;
  std::vector<double> capacitorRatios_;
  double gridLow_ = 0;
  double gridStep_ = 0;
  std::vector<double> grid_;
};

TEST(MonteCarlo, YieldAgreesWithAnIndependentQuadratureAtTwentyThousandBuilds) {
  struct Case {
    Circuit parts;
    PartTolerances tolerances;
    double roughly = 0;  // the yield, to a few points
  };
  const Case cases[] = {
      {oneKilohertz, {1, 5, 20}, 96},
      {oneKilohertz, {1, 10, 20}, 76},
      {oneKilohertz, {1, 5, 10}, 98},
      {oneKilohertzFive, {5, 5, 20}, 72},
      {circuitOfParts(1000, 1000, 1500, 1000, 1000, 200, 1e-8, 1e-8), {1, 5, 20}, 100},
  };
  for (const Case& c : cases) {
    const double exact = YieldByQuadrature(c.parts, c.tolerances).yieldPercent();
    const MonteCarloResult run = runMonteCarlo(c.parts, c.tolerances, 20'000, 11);
    EXPECT_NEAR(run.trimmableYieldPercent, exact, 1.0) << c.tolerances.capacitorPercent;
    EXPECT_NEAR(exact, c.roughly, 6.0);
  }
}

// The frequency is f0/√(u1·u2·u3·u4) with each u uniform on [1 − t, 1 + t]:
// its mean is f0·E[u^−½]⁴ and its mean square f0²·E[1/u]⁴.
TEST(MonteCarlo, FrequencyStatisticsMatchTheirClosedForms) {
  const PartTolerances tolerances{1, 10, 20};
  constexpr std::uint64_t samples = 200'000;
  MonteCarloResult run = runMonteCarlo(oneKilohertz, tolerances, samples, 3);
  const double f0 = bridgeFrequency(oneKilohertz);
  const auto rootMean = [](double t) { return (std::sqrt(1 + t) - std::sqrt(1 - t)) / t; };
  const auto inverseMean = [](double t) { return std::log((1 + t) / (1 - t)) / (2 * t); };
  const double mean = f0 * std::pow(rootMean(0.01), 2) * std::pow(rootMean(0.1), 2);
  const double square = f0 * f0 * std::pow(inverseMean(0.01), 2) * std::pow(inverseMean(0.1), 2);
  const double stdev = std::sqrt(square - mean * mean);
  EXPECT_NEAR(run.frequencyHz.mean, mean, 4 * stdev / std::sqrt(samples));
  EXPECT_NEAR(run.frequencyHz.stdev, stdev, 0.01 * stdev);

  const WorstCase worst = worstCase(oneKilohertz, tolerances);
  EXPECT_GT(run.frequencyHz.p0_5, worst.frequencyHz.low);
  EXPECT_LT(run.frequencyHz.p99_5, worst.frequencyHz.high);
  ASSERT_EQ(run.frequenciesHz.size(), samples);
  const auto below = [&](double f) {
    return static_cast<double>(std::count_if(run.frequenciesHz.begin(), run.frequenciesHz.end(),
                                             [f](double x) { return x < f; })) /
           samples;
  };
  EXPECT_NEAR(below(run.frequencyHz.p0_5), 0.005, 1e-5);
  EXPECT_NEAR(below(run.frequencyHz.p99_5), 0.995, 1e-5);
}

TEST(MonteCarlo, TheSameSeedGivesTheSameRunAndExactPartsGiveNoSpread) {
  const MonteCarloResult a = runMonteCarlo(oneKilohertz, {1, 5, 20}, 5000, 42);
  const MonteCarloResult b = runMonteCarlo(oneKilohertz, {1, 5, 20}, 5000, 42);
  const MonteCarloResult c = runMonteCarlo(oneKilohertz, {1, 5, 20}, 5000, 43);
  EXPECT_EQ(a.trimmableYieldPercent, b.trimmableYieldPercent);
  EXPECT_EQ(a.frequencyHz.p99_5, b.frequencyHz.p99_5);
  EXPECT_NE(a.frequencyHz.mean, c.frequencyHz.mean);
  EXPECT_EQ(a.seed, 42U);
  EXPECT_EQ(a.samples, 5000U);

  const MonteCarloResult exact = runMonteCarlo(oneKilohertz, {0, 0, 0}, 1, 1);
  const double f0 = bridgeFrequency(oneKilohertz);
  EXPECT_EQ(exact.trimmableYieldPercent, 100);  // 2.882 to 3.093 holds 3
  EXPECT_DOUBLE_EQ(exact.frequencyHz.mean, f0);
  EXPECT_EQ(exact.frequencyHz.stdev, 0);
  EXPECT_DOUBLE_EQ(exact.frequencyHz.p0_5, f0);
  EXPECT_DOUBLE_EQ(exact.frequencyHz.p99_5, f0);
}

TEST(StartUpWarning, TheYieldDecidesWhenSampledAndTheWorstCaseOtherwise) {
  const WorstCase tight = worstCase(oneKilohertz, {1, 5, 20});
  const WorstCase loose =
      worstCase(circuitOfParts(1000, 1000, 1500, 1000, 1000, 200, 1e-8, 1e-8), {1, 5, 20});
  ASSERT_TRUE(loose.everyBuildTrimmable());
  EXPECT_FALSE(startUpWarning(loose, nullptr));
  const std::optional<std::string> worst = startUpWarning(tight, nullptr);
  ASSERT_TRUE(worst);
  EXPECT_NE(worst->find("x = 1 may give only 3.0116"), std::string::npos) << *worst;

  MonteCarloResult run;
  run.samples = 1000;
  run.trimmableYieldPercent = 96.2;
  EXPECT_FALSE(startUpWarning(tight, &run));
  run.trimmableYieldPercent = 89.5;
  const std::optional<std::string> low = startUpWarning(tight, &run);
  ASSERT_TRUE(low);
  EXPECT_EQ(*low, "only 89.5 % of 1000 random builds can be trimmed to oscillate (below 90 %)");
}

}  // namespace
}  // namespace korvanis
