#include "analysis/oscillator_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <numbers>

namespace korvanis {
namespace {

// A loop's gain network: R3, R4, R5 and R6 in ohms, the trimmer at x.
void setGainNetwork(LoopParts& loop, double r3, double r4, double r5, double r6, double x) {
  loop.circuit.r3 = r3;
  loop.circuit.r4 = r4;
  loop.circuit.r5 = r5;
  loop.circuit.r6 = r6;
  loop.circuit.trimmerSetting = x;
}

// The example's gain network (R3 = 68, R4 = 47, R5 = 10, R6 = 20 ohms)
// with the trimmer at x = 0.835, and an op-amp without slew limit.
LoopParts parts(double wienHz, double gbwHz) {
  LoopParts loop;
  loop.wienHz = wienHz;
  loop.gbwHz = gbwHz;
  loop.slewRateVoltsPerSecond = 1e15;
  loop.peakVolts = 1.2;
  setGainNetwork(loop, 68, 47, 10, 20, 0.835);
  return loop;
}

// The fundamental of tanh(a*sin t), against a sum over 200 000 points.
TEST(OscillatorLoop, InputStageFundamental) {
  const struct {
    double a, fundamental;
    double within;
  } cases[] = {{0.1, 0.0997508304, 1e-9},
               {1, 0.8116756852, 1e-9},
               {3, 1.2073855733, 1e-7},
               // Nearly a square wave: the sum over 128 points is rougher.
               {30, 1.2726572076, 1e-4}};
  for (const auto& c : cases) EXPECT_NEAR(tanhFundamental(c.a), c.fundamental, c.within) << c.a;
  EXPECT_NEAR(largestSlewRatio(), 4 / std::numbers::pi, 1e-15);
}

// The fundamental and its slope against their sums over 128 points of the
// period in long double, to a few units in the last place of a double (the
// slope to twice that): for small a, about where the ways of working them
// out change, and above.
TEST(OscillatorLoop, InputStageFundamentalAgainstTheSums) {
  for (const double a :
       {1e-6, 1e-3,      0.02, 0.05, 0.13,      0.25, 0.2500001, 0.4, 0.5,       0.5000001, 0.7,
        0.85, 0.8500001, 1.2,  1.5,  1.5000001, 2.2,  3.05,      3.5, 3.5000001, 5.0}) {
    long double value = 0;
    long double slope = 0;
    for (int k = 0; k < 128; ++k) {
      const long double s = std::sin(2 * std::numbers::pi_v<long double> * (k + 0.5L) / 128);
      const long double t = std::tanh(a * s);
      value += t * s / 64;
      slope += (1 - t * t) * s * s / 64;
    }
    EXPECT_NEAR(tanhFundamental(a), static_cast<double>(value), 1e-15 * static_cast<double>(value))
        << a;
    EXPECT_NEAR(tanhFundamentalSlope(a), static_cast<double>(slope),
                2e-15 * static_cast<double>(slope))
        << a;
  }
}

// The settled frequency and gain with a single-pole op-amp (DC gain
// 100 dB), against the loop equation beta - 1/A = 1/G solved directly
// with complex numbers: the frequency falls about 4.5 f0/GBW.
TEST(OscillatorLoop, GainBandwidthLowersTheFrequency) {
  const struct {
    double wienHz, gbwHz, ratio, gain;
  } cases[] = {
      {1e3, 1e6, 0.9955301094, 3.0001167639},  {1e4, 1e6, 0.9577935847, 3.0025711452},
      {1e5, 1e7, 0.9577935847, 3.0025711452},  {1e6, 240e6, 0.9817587145, 3.0005419707},
      {3e7, 1e10, 0.9867663427, 3.0003266652},
  };
  for (const auto& c : cases) {
    const LoopPrediction loop = predictLoop(parts(c.wienHz, c.gbwHz));
    ASSERT_TRUE(loop.settles) << c.wienHz;
    EXPECT_FALSE(loop.slewLimited);
    EXPECT_NEAR(loop.frequencyRatio, c.ratio, 1e-8) << c.wienHz << " Hz, " << c.gbwHz;
    EXPECT_NEAR(loop.requiredGain, c.gain, 1e-7) << c.wienHz << " Hz, " << c.gbwHz;
  }
  // Past a sixth of the bridge's lead the loop cannot settle at any gain.
  EXPECT_FALSE(predictLoop(parts(1e6, 1e6)).settles);
}

// The diodes' capacitance across R3 lags as well: 8 pF at 34 MHz with the
// 31 MHz design's network (R3 = 68, R4 = 39, R5 = 5.75, R6 = 6.2, x = 0.9)
// against the same loop equation with R3 || Cd solved for R3.
TEST(OscillatorLoop, DiodeCapacitanceLowersTheFrequency) {
  LoopParts loop = parts(3.4e7, 1e10);
  setGainNetwork(loop, 68, 39, 5.75, 6.2, 0.9);
  const double without = predictLoop(loop).frequencyRatio;
  loop.diodeCapacitanceFarads = 8e-12;
  const LoopPrediction with = predictLoop(loop);
  ASSERT_TRUE(with.settles);
  EXPECT_NEAR(with.frequencyRatio, 0.9024183031, 2e-4);
  EXPECT_NEAR(with.requiredGain, 3.0036257678, 1e-4);
  EXPECT_LT(with.frequencyRatio, without - 0.08);

  // Stored charge adds Tt times the conductance the diodes show.
  loop.diodeTransitSeconds = 5.8e-9;
  EXPECT_LT(predictLoop(loop).frequencyRatio, with.frequencyRatio);
}

// The slew ratio 2*pi*f*Vpk/SR drives the input stage out of its linear
// range: the effective gain-bandwidth falls, and near 4/pi the slew rate
// limits the amplitude.
TEST(OscillatorLoop, SlewRatioNarrowsTheGainBandwidth) {
  const double slopeAt1V = 2 * std::numbers::pi * 1e5;  // V/s at 100 kHz, 1 V peak
  double previous = 1e7;
  for (double ratio : {0.01, 0.3, 0.6, 0.9, 1.1}) {
    LoopParts loop = parts(1e5, 1e7);
    loop.peakVolts = 1;
    loop.slewRateVoltsPerSecond = slopeAt1V / ratio;
    const LoopPrediction prediction = predictLoop(loop);
    EXPECT_NEAR(prediction.slewRatio, ratio * prediction.frequencyRatio, 1e-9);
    EXPECT_LT(prediction.effectiveGbwHz, previous) << ratio;
    EXPECT_FALSE(prediction.slewLimited) << ratio;
    previous = prediction.effectiveGbwHz;
  }
  LoopParts slewing = parts(1e5, 1e7);
  slewing.peakVolts = 1;
  slewing.slewRateVoltsPerSecond = slopeAt1V / 1.6;
  EXPECT_TRUE(predictLoop(slewing).slewLimited);
}

// The factor on the gain-bandwidth is the input stage's describing
// function N(r) = r/a, where the fundamental of tanh(a*sin t) is r: to
// rounding, from slew ratios where a series gives a to where Newton's
// method climbs far above r.
TEST(OscillatorLoop, GainBandwidthFactorIsTheDescribingFunction) {
  for (double ratio : {2e-4, 0.01, 0.04, 0.06, 0.1, 0.15, 0.25, 0.6, 1.0, 1.15}) {
    LoopParts loop = parts(1e3, 1e9);
    loop.peakVolts = 1;
    loop.slewRateVoltsPerSecond = 2 * std::numbers::pi * 1e3 / ratio;
    const LoopPrediction prediction = predictLoop(loop);
    ASSERT_TRUE(prediction.settles) << ratio;
    const double r = prediction.slewRatio;
    const double factor = prediction.effectiveGbwHz / 1e9;
    EXPECT_NEAR(tanhFundamental(r / factor), r, 1e-14 + 1e-13 * r) << ratio;
  }
}

// Where the loop settles, with the op-amp alone, the settled u, gain and
// effective gain-bandwidth satisfy the loop's equations 3 = a/(a^2 + b^2)
// and u - 1/u = -3b/a (a = 1/G + 1/A0, b = u f0/GBW_eff) to rounding,
// however the passes close in on it: fast, slowly, overshooting from side
// to side near the slew limit.
TEST(OscillatorLoop, SettledStateSolvesTheLoopEquations) {
  const struct {
    double wienHz, gbwHz, slewRateVoltsPerSecond, peakVolts;
  } cases[] = {{1e3, 1e6, 1e15, 1.2},     {3e4, 1e6, 35e6, 1.2},      {1e5, 1e7, 13e6, 1.4},
               {9.8e5, 10e6, 13e6, 1.2},  {3.1e7, 240e6, 2.5e9, 1.2}, {4.7e5, 8e6, 2.8e6, 1},
               {5.17e5, 8e6, 2.8e6, 1.2}, {1.2e6, 10e9, 1e15, 0.3}};
  for (const auto& c : cases) {
    LoopParts loop = parts(c.wienHz, c.gbwHz);
    loop.slewRateVoltsPerSecond = c.slewRateVoltsPerSecond;
    loop.peakVolts = c.peakVolts;
    const LoopPrediction settled = predictLoop(loop);
    ASSERT_TRUE(settled.settles) << c.wienHz;
    const double u = settled.frequencyRatio;
    const double a = 1 / settled.requiredGain + 1 / openLoopGain;
    const double b = u * c.wienHz / settled.effectiveGbwHz;
    EXPECT_NEAR(a / (a * a + b * b), 3, 1e-10) << c.wienHz << " Hz, " << c.gbwHz;
    EXPECT_NEAR(u - 1 / u, -3 * b / a, 1e-10) << c.wienHz << " Hz, " << c.gbwHz;
    EXPECT_NEAR(settled.slewRatio,
                2 * std::numbers::pi * u * c.wienHz * c.peakVolts / c.slewRateVoltsPerSecond,
                1e-10 * settled.slewRatio);
  }
}

// Near the slew limit the passes of the loop can swing between two states
// for ever, one slew factor too low and the other too high. What is
// reported is still the loop's steady state: with the OP27 (8 MHz, 2.8 V/us)
// at 528.9 kHz and 1.2 V peak the passes swing between u = 0.853 and 0.466;
// at 331.8 kHz and 2.5 V peak with 68k/47k/10k/20k, x = 0.5 and 1.6 pF
// (4 ns) of diodes, the steady state at u = 0.657 is slew-limited. It
// solves beta = 1/G + 1/A with A = A0/(1 + j f A0/GBW_eff), G's real part the
// settled gain and its imaginary part the lag of R3 with the diodes'
// capacitance across it (the diodes hardly conduct at that gain, so all of
// R3 is left), and GBW_eff is the describing function's share at the slew
// ratio there.
TEST(OscillatorLoop, SwingingPassesStillFindTheSteadyState) {
  using Complex = std::complex<double>;
  const struct {
    double wienHz = 0, peakVolts = 0;
    double r3 = 0, r4 = 0, r5 = 0, r6 = 0;
    double trimmerSetting = 0, capacitance = 0, transit = 0;
    bool slewLimited = false;
  } cases[] = {{528.9e3, 1.2, 68, 47, 10, 20, 0.835, 0, 0, false},
               {331.8e3, 2.5, 68e3, 47e3, 10e3, 20e3, 0.5, 1.6e-12, 4e-9, true}};
  for (const auto& c : cases) {
    LoopParts loop = parts(c.wienHz, 8e6);
    loop.slewRateVoltsPerSecond = 2.8e6;
    loop.peakVolts = c.peakVolts;
    setGainNetwork(loop, c.r3, c.r4, c.r5, c.r6, c.trimmerSetting);
    loop.diodeCapacitanceFarads = c.capacitance;
    loop.diodeTransitSeconds = c.transit;
    const LoopPrediction settled = predictLoop(loop);
    ASSERT_TRUE(settled.settles) << c.wienHz;
    EXPECT_EQ(settled.slewLimited, c.slewLimited) << c.wienHz;

    const double u = settled.frequencyRatio;
    const double omega = 2 * std::numbers::pi * u * c.wienHz;
    EXPECT_NEAR(settled.slewRatio, omega * c.peakVolts / 2.8e6, 1e-12 * settled.slewRatio);
    const double served = std::min(settled.slewRatio, 0.95 * largestSlewRatio());
    EXPECT_NEAR(tanhFundamental(served * 8e6 / settled.effectiveGbwHz), served, 1e-12) << c.wienHz;

    const Complex beta = 1.0 / Complex(3, u - 1 / u);
    const Complex openLoop =
        openLoopGain / Complex(1, u * c.wienHz * openLoopGain / settled.effectiveGbwHz);
    const Complex gain = 1.0 / (beta - 1.0 / openLoop);
    const double k = omega * c.r3 * c.capacitance;
    EXPECT_NEAR(gain.real(), settled.requiredGain, 1e-10) << c.wienHz;
    EXPECT_NEAR(gain.imag(), -c.r3 * k / (1 + k * k) / c.r4, 1e-10) << c.wienHz;
  }
}

// The shared pair gives, to the last bit, what two separate predictions
// give: the loop as it is and the loop without the diodes' capacitance and
// charge, across slew ratios from linear to slew-limited and lags from none
// to more than the bridge can lead.
TEST(OscillatorLoop, PairMatchesTwoPredictions) {
  const struct {
    double wienHz, gbwHz, slewRatio, capacitance, transit;
  } cases[] = {{1e3, 1e6, 0, 0, 0},
               {1e5, 1e7, 0.3, 8e-12, 5.8e-9},
               {1e5, 1e7, 1.1, 4e-12, 0},
               {1e5, 1e7, 1.6, 8e-12, 5.8e-9},
               {3.4e7, 1e10, 0, 8e-12, 0},
               {3.4e7, 1e10, 0.9, 8e-12, 5.8e-9},
               {1e6, 1e6, 0.5, 8e-12, 5.8e-9},
               // Passes that swing without settling, the steady state searched.
               {528.9e3, 8e6, 1.4242, 0, 0},
               {528.9e3, 8e6, 1.4242, 1.6e-12, 4e-9}};
  const auto same = [](const LoopPrediction& a, const LoopPrediction& b) {
    return a.settles == b.settles && a.slewLimited == b.slewLimited &&
           a.frequencyRatio == b.frequencyRatio && a.requiredGain == b.requiredGain &&
           a.slewRatio == b.slewRatio && a.effectiveGbwHz == b.effectiveGbwHz;
  };
  for (const auto& c : cases) {
    LoopParts loop = parts(c.wienHz, c.gbwHz);
    if (c.slewRatio > 0) {
      loop.peakVolts = 1;
      loop.slewRateVoltsPerSecond = 2 * std::numbers::pi * c.wienHz / c.slewRatio;
    }
    loop.diodeCapacitanceFarads = c.capacitance;
    loop.diodeTransitSeconds = c.transit;
    LoopParts opAmpOnly = loop;
    opAmpOnly.diodeCapacitanceFarads = 0;
    opAmpOnly.diodeTransitSeconds = 0;
    const LoopPair pair = predictLoopAndOpAmpPart(loop);
    EXPECT_TRUE(same(pair.loop, predictLoop(loop))) << c.wienHz << " " << c.slewRatio;
    EXPECT_TRUE(same(pair.opAmpOnly, predictLoop(opAmpOnly))) << c.wienHz << " " << c.slewRatio;
  }
}

}  // namespace
}  // namespace korvanis

namespace korvanis {
namespace {

// An unequal bridge (R1 = 0.8 R2, C2 = 1.1 C1) behind an output resistance
// into a load: the prediction meets the loop's equation
//   beta(jw) = 1/G + (1 + Ro Y(jw))/A(jw)
// written directly with the bridge's impedances, Y being the admittance of
// the bridge, the gain network (G*R4) and the load.
TEST(OscillatorLoop, UnequalBridgeBehindAnOutputResistanceMeetsTheLoopEquation) {
  using Complex = std::complex<double>;
  const double r1 = 800, r2 = 1000, c1 = 10e-9, c2 = 11e-9;
  const double f0 = 1 / (2 * std::numbers::pi * std::sqrt(r1 * r2 * c1 * c2));
  const struct {
    double gbwHz, outputOhms, loadOhms;
  } cases[] = {{1e9, 0, 0}, {1e6, 0, 0}, {1e6, 75, 0}, {3e6, 75, 300}, {10e6, 200, 600}};
  for (const auto& c : cases) {
    LoopParts loop = parts(f0, c.gbwHz);
    setGainNetwork(loop, 1400, 1000, 200, 400, 0.5);
    loop.bridgeGain = 1 + r1 / r2 + c2 / c1;
    loop.bridgeSkew = std::sqrt(r1 * c2 / (r2 * c1));
    loop.outputOhms = c.outputOhms;
    loop.circuit.r1 = r1;
    loop.circuit.r2 = r2;
    loop.circuit.c1 = c1;
    loop.circuit.c2 = c2;
    if (c.loadOhms > 0) loop.circuit.loadOhms = c.loadOhms;
    const LoopPrediction p = predictLoop(loop);
    ASSERT_TRUE(p.settles) << c.gbwHz;
    const double f = p.frequencyRatio * f0;
    const double w = 2 * std::numbers::pi * f;
    const Complex zs = r1 + 1.0 / Complex(0, w * c1);
    const Complex zp = r2 / Complex(1, w * r2 * c2);
    const Complex beta = zp / (zs + zp);
    Complex y = 1.0 / (zs + zp) + 1.0 / (p.requiredGain * 1000);
    if (c.loadOhms > 0) y += 1 / c.loadOhms;
    const Complex a = openLoopGain / Complex(1, f * openLoopGain / c.gbwHz);
    const Complex residual = beta - 1 / p.requiredGain - (1.0 + c.outputOhms * y) / a;
    EXPECT_LT(std::abs(residual), 1e-10) << c.gbwHz << " Hz, " << c.outputOhms << " ohm";
    EXPECT_NEAR(p.loadingMagnitude, std::abs(1.0 + c.outputOhms * y), 1e-6);
  }
  // With the op-amp far off the loop needs the bridge's own gain, 2.9, at
  // its own frequency.
  LoopParts ideal = parts(f0, 1e12);
  ideal.bridgeGain = 2.9;
  ideal.bridgeSkew = std::sqrt(0.88);
  EXPECT_NEAR(predictLoop(ideal).requiredGain, 2.9, 1e-4);
  EXPECT_NEAR(predictLoop(ideal).frequencyRatio, 1, 1e-6);
}

// The output stage's current limit: linear at small currents, stiffer
// towards the limit (against the fundamental summed over 100 000 points),
// and no fundamental at all at or past it.
TEST(OscillatorLoop, CurrentLimitFactor) {
  EXPECT_EQ(currentLimitFactor(0.1), 1);
  const auto exact = [](double k) {
    constexpr int points = 100000;
    double sum = 0;
    for (int j = 0; j < points; ++j) {
      const double s = std::sin((j + 0.5) * std::numbers::pi / 2 / points);
      const double i = k * s;
      sum += i / std::pow(1 - std::pow(i, 8), 0.125) * s;
    }
    return 2 * sum / points / k;
  };
  for (const double k : {0.3, 0.6, 0.8, 0.9})
    EXPECT_NEAR(currentLimitFactor(k), exact(k), 1e-4 * exact(k)) << k;
  EXPECT_LT(currentLimitFactor(0.5), 1.002);
  EXPECT_GT(currentLimitFactor(0.95), 1.05);
  EXPECT_TRUE(std::isinf(currentLimitFactor(1)));
}

}  // namespace
}  // namespace korvanis
