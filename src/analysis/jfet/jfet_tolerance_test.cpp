#include "analysis/jfet/jfet_tolerance.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace korvanis {
namespace {

// A J113-like part: pinch-off 0.5 to 3 V, IDSS 2 to 15 mA, so that the
// channel fully on, Vp/(2*IDSS), runs from 125 to 100 ohms over its range.
Jfet spreadJfet() {
  Jfet jfet;
  jfet.name = "JX";
  jfet.pinchOffMinVolts = 0.5;
  jfet.pinchOffMaxVolts = 3;
  jfet.idssMinAmps = 2e-3;
  jfet.idssMaxAmps = 15e-3;
  return jfet;
}

// An equal 1 kHz bridge (required gain 3) whose gain leg leaves
// 1 + r3/(r4 + rds(on)).
JfetCircuit circuitWithLeg(double r3, double r4, double resistorPercent = 1) {
  JfetCircuit c;
  c.r1 = c.r2 = 10e3;
  c.c1 = c.c2 = 1 / (2 * std::numbers::pi * 1e3 * 10e3);
  c.r3 = r3;
  c.r4 = r4;
  c.frequencyHz = 1e3;
  c.resistorTolerancePercent = resistorPercent;
  return c;
}

TEST(JfetMonteCarlo, SameSeedSameBuilds) {
  const JfetCircuit c = circuitWithLeg(4300, 1800);
  const JfetMonteCarloResult a = runJfetMonteCarlo(c, spreadJfet(), 5, 5000, 42);
  const JfetMonteCarloResult b = runJfetMonteCarlo(c, spreadJfet(), 5, 5000, 42);
  const JfetMonteCarloResult other = runJfetMonteCarlo(c, spreadJfet(), 5, 5000, 43);
  EXPECT_EQ(a.frequencyHz.mean, b.frequencyHz.mean);
  EXPECT_EQ(a.frequencyWithinPercent, b.frequencyWithinPercent);
  EXPECT_NE(a.frequencyHz.mean, other.frequencyHz.mean);
  EXPECT_EQ(a.samples, 5000U);
  EXPECT_EQ(a.seed, 42U);
}

// Which builds start is decided by the channel fully on against each
// build's bridge, the JFET's spread included.
TEST(JfetMonteCarlo, BuildsStartWhereTheChannelCoversTheGain) {
  struct Case {
    double r3, r4;
    double lowest, highest;  // the share that starts, percent
  };
  // With exact parts the need is 3: the gain fully on is 1 + r3/(r4 + 100
  // to 125 ohms).
  const Case cases[] = {
      {4300, 1800, 100, 100},  // 3.23 to 3.26: always covered
      {3980, 1900, 0, 0},      // 2.96 to 2.99: never
      {3984, 1880, 40, 60},    // 3 at 112 ohms: the half of the spread below it
  };
  for (const Case& k : cases) {
    const JfetMonteCarloResult m =
        runJfetMonteCarlo(circuitWithLeg(k.r3, k.r4, 0), spreadJfet(), 0, 4000, 1);
    EXPECT_GE(m.coveredPercent, k.lowest) << k.r3 << "/" << k.r4;
    EXPECT_LE(m.coveredPercent, k.highest) << k.r3 << "/" << k.r4;
    EXPECT_EQ(m.leastGainMargin < 0, k.highest < 100) << k.r3 << "/" << k.r4;
    // Exact bridge parts: every build on frequency, the yield the share
    // that starts.
    EXPECT_EQ(m.frequencyWithinPercent, 100);
    EXPECT_EQ(m.yieldPercent, m.coveredPercent);
  }
}

// The frequency's spread follows the capacitors; within the resistor
// tolerance of the asked frequency is the limit.
TEST(JfetMonteCarlo, FrequencySpreadFollowsTheTolerances) {
  const JfetCircuit c = circuitWithLeg(4300, 1800, 1);
  const JfetMonteCarloResult tight = runJfetMonteCarlo(c, spreadJfet(), 0, 20000, 3);
  const JfetMonteCarloResult loose = runJfetMonteCarlo(c, spreadJfet(), 10, 20000, 3);
  EXPECT_EQ(tight.frequencyLimitPercent, 1);
  EXPECT_EQ(tight.frequencyWithinPercent, 100);
  EXPECT_LT(loose.frequencyWithinPercent, 30);
  EXPECT_NEAR(loose.frequencyHz.mean, 1000, 5);
  EXPECT_GT(loose.frequencyHz.p99_5, 1050);
  EXPECT_LT(loose.frequencyHz.p0_5, 950);
  EXPECT_LE(loose.yieldPercent, loose.frequencyWithinPercent);
}

TEST(JfetBridge, NearestPairOfTheSeriesWithinTheRange) {
  const std::vector<double> resistors = {1e3,  1.5e3, 2.2e3, 3.3e3, 4.7e3, 6.8e3, 10e3,
                                         15e3, 22e3,  33e3,  47e3,  68e3,  100e3, 150e3};
  const std::vector<double> capacitors = {1e-9, 4.7e-9, 10e-9, 47e-9, 100e-9};
  // 1/(2*pi*10k*10n) = 1591.5 Hz exactly from 10 kOhm and 10 nF.
  const JfetBridgeChoice exact = chooseJfetBridge(1591.549431, resistors, capacitors);
  ASSERT_TRUE(exact.found);
  EXPECT_EQ(exact.ohms, 10e3);
  EXPECT_EQ(exact.farads, 10e-9);
  EXPECT_NEAR(exact.errorPercent, 0, 1e-6);
  // 33.86 kHz: 4.7 kOhm with 1 nF (+0.0 %) wins over anything else.
  const JfetBridgeChoice high = chooseJfetBridge(33863, resistors, capacitors);
  ASSERT_TRUE(high.found);
  EXPECT_EQ(high.ohms, 4.7e3);
  EXPECT_EQ(high.farads, 1e-9);
  // Where only 1 kOhm or 150 kOhm would do, nothing is found.
  EXPECT_FALSE(chooseJfetBridge(1e6, resistors, capacitors).found);
  EXPECT_FALSE(chooseJfetBridge(5, resistors, capacitors).found);
}

// Of pairs with the same error, the one nearest 10 kOhm.
TEST(JfetBridge, EqualErrorsTakeTheOneNearestTenKilohms) {
  const std::vector<double> resistors = {2e3, 4e3, 8e3, 16e3, 32e3, 64e3};
  const std::vector<double> capacitors = {1e-9, 2e-9, 4e-9, 8e-9, 16e-9, 32e-9};
  // R*C = 1.28e-4 s from 4k and 32n, 8k and 16n, 16k and 8n, 32k and 4n,
  // 64k and 2n, all exact: 8k is the nearest 10k.
  const JfetBridgeChoice choice =
      chooseJfetBridge(1 / (2 * std::numbers::pi * 1.28e-4), resistors, capacitors);
  ASSERT_TRUE(choice.found);
  EXPECT_EQ(choice.ohms, 8e3);
  EXPECT_EQ(choice.farads, 16e-9);
}

}  // namespace
}  // namespace korvanis
