#include "analysis/oscillator_estimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvanis {
namespace {

// The 1N914 of the netlist (Is, N, Rs) in the example's gain network with
// the trimmer set for a gain of 3.05: R3 = 69.8, R4 = 47.5, R6 + x R5 =
// 19.6 + 0.797 * 10 ohms.
constexpr DiodeParameters switchingDiode{2.52e-9, 1.752, 0.568};
const LimiterNetwork example{69.8, 47.5, 19.6 + 0.797 * 10, switchingDiode};

// Without diodes the envelope is one exponential, sigma = (K - Kn) pi f/s,
// and never settles; with them it takes longer, the more the closer to the
// settled peak it is asked to go, and not at all past it or where the
// small-signal gain is below the gain needed.
TEST(OscillatorEstimates, EnvelopeGrowth) {
  const LimiterNetwork linear{69.8, 47.5, 27.57, {}};
  const double k = 1 + (69.8 + 27.57) / 47.5;
  const StartUpParts plain{linear, 1000, 1.2, 3};
  const std::optional<double> t = envelopeGrowthSeconds(plain, 0.01, 0.3);
  ASSERT_TRUE(t);
  EXPECT_NEAR(*t, std::log(30.0) / ((k - 3) * std::numbers::pi * 1000 / 1.2), 1e-9);

  const StartUpParts limited{example, 1000, 1, 3};
  const std::optional<AmplitudePrediction> settled = predictAmplitude(example, 3);
  ASSERT_TRUE(settled);
  const double b = settled->inputPeakVolts;
  const std::optional<double> to80 = envelopeGrowthSeconds(limited, 0.01, 0.8 * b);
  const std::optional<double> to90 = envelopeGrowthSeconds(limited, 0.01, 0.9 * b);
  ASSERT_TRUE(to80 && to90);
  EXPECT_GT(*to90, *to80);
  // The diodes take away gain: slower than the small-signal exponential.
  const double k0 = 1 + (69.8 + 19.6 + 7.97) / 47.5;
  EXPECT_GT(*to90, std::log(0.9 * b / 0.01) / ((k0 - 3) * std::numbers::pi * 1000));
  EXPECT_FALSE(envelopeGrowthSeconds(limited, 0.01, 1.01 * b));
  EXPECT_FALSE(envelopeGrowthSeconds({example, 1000, 1, k0 + 0.01}, 0.01, 0.1));
  EXPECT_EQ(envelopeGrowthSeconds(limited, 0.2, 0.1), 0.0);
  // The envelope's time constant where it settles: 1/(|dN/d ln B| pi f).
  const std::optional<double> tau = envelopeTimeConstant(limited, b);
  ASSERT_TRUE(tau);
  const double slope =
      (describingFunction(example, b * 1.01) - describingFunction(example, b / 1.01)) /
      (2 * std::log(1.01));
  EXPECT_NEAR(*tau, 1 / (-slope * std::numbers::pi * 1000), 1e-3 * *tau);
}

// Without the bridge's return (Kn = 0) the THD is the limiter's own, which
// a plain DFT of the output over a whole period gives; the return raises
// it; a limiter without diodes does not distort.
TEST(OscillatorEstimates, LimiterThd) {
  const double b = 0.4;
  constexpr int points = 4096;
  double harmonics[10] = {};
  for (int k = 0; k < points; ++k) {
    const double t = 2 * std::numbers::pi * (k + 0.5) / points;
    const double out = amplifierOutput(example, b * std::sin(t));
    for (int n = 1; n <= 9; ++n) harmonics[n] += out * std::sin(n * t);
  }
  double sum = 0;
  for (int n = 3; n <= 9; n += 2) sum += harmonics[n] * harmonics[n];
  const double direct = 100 * std::sqrt(sum) / std::abs(harmonics[1]);
  EXPECT_NEAR(limiterThdPercent(example, b, 3, 1, 0), direct, 1e-3 * direct);
  EXPECT_GT(limiterThdPercent(example, b, 3, 1, 3), 1.2 * direct);
  EXPECT_NEAR(limiterThdPercent({69.8, 47.5, 27.57, {}}, b, 3, 1, 3), 0, 1e-9);
}

// Newton's method from a nearby peak lands on the whole solution's.
TEST(OscillatorEstimates, SettledPeakFromNearby) {
  for (const double gain : {3.0, 3.02}) {
    const std::optional<AmplitudePrediction> solved = predictAmplitude(example, gain);
    ASSERT_TRUE(solved);
    for (const double start : {0.5, 1.0, 2.0}) {
      const std::optional<double> near =
          settledInputPeakNear(example, gain, start * solved->inputPeakVolts);
      ASSERT_TRUE(near) << start;
      EXPECT_NEAR(*near, solved->inputPeakVolts, 1e-6 * solved->inputPeakVolts) << start;
    }
  }
  // A gain the diodes never bring the loop down to has no peak.
  EXPECT_FALSE(settledInputPeakNear(example, 1.2, 0.3));
}

// SPICE's temperature law: the model as it is at 27 degC, and the forward
// voltage at 1 mA about 2 mV lower a degree warmer.
TEST(OscillatorEstimates, DiodeAtTemperature) {
  const DiodeParameters same = diodeAtTemperature(switchingDiode, 27);
  EXPECT_NEAR(same.saturationCurrent, switchingDiode.saturationCurrent, 1e-20);
  EXPECT_NEAR(same.thermalVolts, thermalVoltage27C, 1e-15);
  const auto forward = [](const DiodeParameters& d) {
    return d.emissionCoefficient * d.thermalVolts * std::log1p(1e-3 / d.saturationCurrent);
  };
  const double perDegree = (forward(diodeAtTemperature(switchingDiode, 50)) -
                            forward(diodeAtTemperature(switchingDiode, 0))) /
                           50;
  EXPECT_LT(perDegree, -1.5e-3);
  EXPECT_GT(perDegree, -2.5e-3);
}

}  // namespace
}  // namespace korvanis
