#include "analysis/limiter_amplitude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace korvanis {
namespace {

// The 1N914 model of the netlist and the 10 kHz design of the 1 % series:
// R3 = 69.8, R4 = 47.5, R5 = 10, R6 = 19.6 ohms.
constexpr DiodeParameters switchingDiode{2.52e-9, 1.752, 0.568};

LimiterNetwork tenKilohertz(double gain) {
  const double x = ((gain - 1) * 47.5 - 89.4) / 10;
  return {69.8, 47.5, 19.6 + x * 10, switchingDiode};
}

TEST(LimiterAmplitude, TheDiodesTakeTheCurrentOnceTheirVoltageRises) {
  const LimiterNetwork network = tenKilohertz(3.05);
  // Small currents go through R3; large ones through the diodes.
  EXPECT_NEAR(limiterVoltage(network, 1e-6), 69.8e-6, 1e-9);
  EXPECT_EQ(limiterVoltage(network, 0), 0);
  for (double amperes : {1e-3, 5e-3, 2e-2, 1e-1}) {
    const double v = limiterVoltage(network, amperes);
    EXPECT_EQ(limiterVoltage(network, -amperes), -v);
    // The diode's current at v, with its series resistance, plus R3's
    // share makes up the whole.
    const double id = amperes - v / 69.8;
    const double junction = 1.752 * thermalVoltage27C * std::log1p(id / 2.52e-9);
    EXPECT_NEAR(id * 0.568 + junction, v, 1e-10 * v) << amperes;
  }
  EXPECT_LT(limiterVoltage(network, 2e-2), 0.7);
  const LimiterNetwork noDiodes{69.8, 47.5, 20, {}};
  EXPECT_DOUBLE_EQ(limiterVoltage(noDiodes, 1e-2), 0.698);
}

// The voltage across R3 and the diodes for `amperes`, by bisection in long
// double on the diode's current: slow, but with nothing to go wrong.
double referenceVoltage(const LimiterNetwork& network, double amperes) {
  const DiodeParameters& d = network.diode;
  const long double nvt = static_cast<long double>(d.emissionCoefficient) * d.thermalVolts;
  const auto excess = [&](long double id) {
    const long double v = id * d.seriesResistance + nvt * std::log1p(id / d.saturationCurrent);
    return id + v / network.r3 - amperes;
  };
  long double low = 0;
  long double high = amperes;
  for (int i = 0; i < 200; ++i) {
    const long double middle = (low + high) / 2;
    (excess(middle) > 0 ? high : low) = middle;
  }
  const long double id = (low + high) / 2;
  return static_cast<double>(id * d.seriesResistance + nvt * std::log1p(id / d.saturationCurrent));
}

TEST(LimiterAmplitude, TheJunctionIsSolvedToTheLastBitsFromOffToHardOn) {
  // Currents where the diodes take a part in a million, about half, and
  // nearly all; a diode without series resistance; a hot one with more Is.
  const DiodeParameters bare{1e-14, 1, 0};
  const DiodeParameters hot = diodeAtTemperature(switchingDiode, 50);
  for (const LimiterNetwork& network :
       {tenKilohertz(3.05), LimiterNetwork{69.8, 47.5, 20, bare},
        LimiterNetwork{8870, 3900, 0, hot}, LimiterNetwork{1e6, 1e5, 0, switchingDiode}}) {
    for (double amperes : {1e-12, 1e-9, 3e-7, 1e-5, 2e-4, 1e-3, 7e-3, 3e-2, 0.5, 5.0}) {
      const double expected = referenceVoltage(network, amperes);
      EXPECT_NEAR(limiterVoltage(network, amperes), expected, 1e-14 * expected)
          << network.r3 << " ohms, " << amperes << " A";
    }
  }
}

TEST(LimiterAmplitude, EachPointOfTheQuarterCycleIsItsOwnSolution) {
  // The describing function solves each point from the one before it: its
  // sum must be the one of points solved each from nothing.
  for (const double peak : {1e-4, 0.05, 0.4, 1.3, 12.0}) {
    const LimiterNetwork network = tenKilohertz(3.05);
    constexpr int points = 64;
    double sum = 0;
    for (int k = 0; k < points; ++k) {
      const double s = std::sin((k + 0.5) * std::numbers::pi / 2 / points);
      sum += amplifierOutput(network, peak * s) * s;
    }
    const double expected = 4 / std::numbers::pi * sum * (std::numbers::pi / 2 / points) / peak;
    EXPECT_NEAR(describingFunction(network, peak), expected, 1e-14 * expected) << peak;
  }
}

TEST(LimiterAmplitude, DescribingFunctionFallsFromTheSmallSignalGain) {
  const LimiterNetwork network = tenKilohertz(3.05);
  EXPECT_NEAR(describingFunction(network, 1e-5), 3.05, 1e-4);
  double previous = 3.05;
  for (double peak : {0.1, 0.3, 0.5, 1.0, 3.0}) {
    const double n = describingFunction(network, peak);
    EXPECT_LT(n, previous) << peak;
    previous = n;
  }
  const LimiterNetwork noDiodes{69.8, 47.5, 20, {}};
  EXPECT_NEAR(describingFunction(noDiodes, 2.0), 1 + 89.8 / 47.5, 1e-12);
}

// ngspice (the 10 kHz netlist with the ideal op-amp, the trimmer set for
// each gain) settles to these peaks.
TEST(LimiterAmplitude, PredictsTheSimulatedPeakAtEachTrimmerSetting) {
  struct Case {
    double gain;
    double simulatedPeak;
  };
  for (const Case c : {Case{3.02, 1.0703}, Case{3.05, 1.2009}, Case{3.09, 1.3131}}) {
    const std::optional<AmplitudePrediction> p = predictAmplitude(tenKilohertz(c.gain), 3);
    ASSERT_TRUE(p) << c.gain;
    EXPECT_NEAR(p->outputPeakVolts, c.simulatedPeak, 0.01 * c.simulatedPeak) << c.gain;
    EXPECT_NEAR(describingFunction(tenKilohertz(c.gain), p->inputPeakVolts), 3, 1e-6);
    // The fundamental is N at the solved peak itself, to the bit, not the
    // N of another point the search weighed.
    EXPECT_EQ(p->fundamentalPeakVolts,
              describingFunction(tenKilohertz(c.gain), p->inputPeakVolts) * p->inputPeakVolts)
        << c.gain;
    // The diodes flatten the crest: the peak is below the fundamental's.
    EXPECT_LT(p->outputPeakVolts, p->fundamentalPeakVolts);
  }
}

TEST(LimiterAmplitude, NoAmplitudeWhenTheLoopCannotStartOrTheDiodesCannotLimit) {
  EXPECT_FALSE(predictAmplitude(tenKilohertz(2.99), 3));
  EXPECT_FALSE(predictAmplitude(tenKilohertz(3.0), 3));
  // R6 alone gives a gain above 3: the diodes cannot pull it down.
  EXPECT_FALSE(predictAmplitude({69.8, 47.5, 100, switchingDiode}, 3));
  EXPECT_FALSE(predictAmplitude({69.8, 47.5, 20, {}}, 3));
  // A required gain other than 3 moves the amplitude: more needed, less
  // room above it, a smaller swing.
  const auto at3 = predictAmplitude(tenKilohertz(3.09), 3);
  const auto at302 = predictAmplitude(tenKilohertz(3.09), 3.02);
  ASSERT_TRUE(at3 && at302);
  EXPECT_LT(at302->outputPeakVolts, at3->outputPeakVolts);
}

// A gain a little above the bridge's, as the op-amp's lag asks, from the
// tabulated curve: the whole solution's answer within 1e-7, over networks
// of three decades and gains up to the trimmer's start-up setting, where the
// amplitude falls away and the curve flattens.
TEST(LimiterAmplitude, AGainAboveTheSolvedOneComesFromTheCurveAsTheSolutionGivesIt) {
  for (const double scale : {1.0, 31.5, 1000.0}) {
    for (const double trim : {3.01, 3.05, 3.09}) {
      LimiterNetwork network = tenKilohertz(trim);
      network.r3 *= scale;
      network.r4 *= scale;
      network.seriesFeedback *= scale;
      SCOPED_TRACE("scale " + std::to_string(scale) + ", trimmed to " + std::to_string(trim));
      for (int step = 0; step < 23; ++step) {
        const double gain = 3 + (trim - 3) * step / 23;
        const std::optional<AmplitudePrediction> exact = predictAmplitude(network, gain);
        const std::optional<AmplitudePrediction> near = predictAmplitudeAbove(network, 3, gain);
        // Close to the trimmer's gain the diodes' own conductance at zero
        // volts leaves less than that: no amplitude either way.
        ASSERT_EQ(exact.has_value(), near.has_value()) << gain;
        if (!exact) continue;
        EXPECT_NEAR(near->outputPeakVolts, exact->outputPeakVolts, 1e-7 * exact->outputPeakVolts)
            << gain;
        EXPECT_NEAR(near->inputPeakVolts, exact->inputPeakVolts, 1e-7 * exact->inputPeakVolts)
            << gain;
      }
      // At the small-signal gain and above, nothing builds up.
      EXPECT_FALSE(predictAmplitudeAbove(network, 3, trim + 1e-6));
    }
  }
  // At the solved gain, the whole solution's answer itself; a little below
  // it (an output resistance into the bridge's capacitance lowers the gain
  // the loop needs), Newton's method from the solved peak, within 1e-7.
  const LimiterNetwork network = tenKilohertz(3.05);
  EXPECT_EQ(predictAmplitudeAbove(network, 3, 3)->outputPeakVolts,
            predictAmplitude(network, 3)->outputPeakVolts);
  for (const double gain : {2.999, 2.99, 2.95, 2.8}) {
    const std::optional<AmplitudePrediction> exact = predictAmplitude(network, gain);
    const std::optional<AmplitudePrediction> near = predictAmplitudeAbove(network, 3, gain);
    ASSERT_TRUE(exact && near) << gain;
    EXPECT_NEAR(near->inputPeakVolts, exact->inputPeakVolts, 1e-7 * exact->inputPeakVolts) << gain;
    EXPECT_NEAR(near->outputPeakVolts, exact->outputPeakVolts, 1e-7 * exact->outputPeakVolts)
        << gain;
  }
}

// The quick Newton solution lands on the whole solution's peak, to far
// closer than the figures it is compared by, over the trimmer's settings
// and from starts some tens of percent off; its slope is the describing
// function's own.
TEST(LimiterAmplitude, TheQuickPeakIsTheWholeSolutionsToTheLastDigits) {
  const double gains[] = {3.02, 3.05, 3.1, 3.2, 3.3};
  const double starts[] = {0.6, 1.0, 1.4};
  for (double gain : gains) {
    const LimiterNetwork network = tenKilohertz(gain);
    const std::optional<AmplitudePrediction> whole = predictAmplitude(network, 3.0);
    ASSERT_TRUE(whole) << gain;
    for (double start : starts) {
      const std::optional<double> quick =
          quickInputPeak(network, 3.0, start * whole->inputPeakVolts);
      ASSERT_TRUE(quick) << gain << " " << start;
      EXPECT_NEAR(*quick, whole->inputPeakVolts, 1e-9 * whole->inputPeakVolts)
          << gain << " " << start;
    }
    const double b = whole->inputPeakVolts;
    const DescribingSlope slope = describingFunctionAndSlope(network, b);
    EXPECT_EQ(slope.gain, describingFunction(network, b));
    const double h = 1e-5;
    const double difference = (describingFunction(network, b * std::exp(h)) -
                               describingFunction(network, b * std::exp(-h))) /
                              (2 * h);
    EXPECT_NEAR(slope.logSlope, difference, 1e-6 * std::abs(difference)) << gain;
  }
  // No settled peak where the diodes cannot bring the gain down to it.
  EXPECT_FALSE(quickInputPeak(tenKilohertz(3.05), 1.2, 0.5));
  EXPECT_FALSE(quickInputPeak(tenKilohertz(3.05), 0.0, -1.0));
}

}  // namespace
}  // namespace korvanis
