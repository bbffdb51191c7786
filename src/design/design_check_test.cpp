#include "design/design_check.h"

#include <gtest/gtest.h>

#include "support/example_design.h"

namespace korvanis {
namespace {

// The example design's circuit (R1 = R2 = R4 = 47, R3 = 68, R5 = 10,
// R6 = 20 ohms, C1 = C2 = 3.3 uF) from another tolerance entry.
Circuit exampleDesign(float tolerancePercent) {
  DesignState state = korvanis::exampleDesign();
  state.tolerancePercent = tolerancePercent;
  return circuitOf(state);
}

TEST(DesignCheck, FrequencyOfTheChosenPartsAndItsDeviation) {
  const DesignCheck check = checkDesign(exampleDesign(5));
  EXPECT_NEAR(check.actualFrequencyHz, 1026.14, 0.01);
  EXPECT_NEAR(check.deviationPercent, 2.614, 0.001);
  EXPECT_NEAR(wienFrequency(1000, 1e-6), 159.1549, 1e-4);
}

TEST(DesignCheck, GainOverTheTrimmersTravelWithAndWithoutTheDiodes) {
  const Circuit network = circuitOfParts(47, 47, 68, 47, 10, 20, 3.3e-6, 3.3e-6);
  EXPECT_NEAR(amplifierGain(network, 0), 1 + 88.0 / 47, 1e-12);
  EXPECT_NEAR(amplifierGain(network, 1), 1 + 98.0 / 47, 1e-12);
  EXPECT_NEAR(amplifierGain(network, 0.5), 1 + 93.0 / 47, 1e-12);
  EXPECT_NEAR(diodeConductingGain(network, 0), 1 + 20.0 / 47, 1e-12);
  EXPECT_NEAR(diodeConductingGain(network, 1), 1 + 30.0 / 47, 1e-12);
  EXPECT_NEAR(trimmerSettingForGain(network, 3), 0.6, 1e-12);
  EXPECT_NEAR(amplifierGain(network, trimmerSettingForGain(network, 3.05)), 3.05, 1e-12);

  const DesignCheck check = checkDesign(exampleDesign(5));
  EXPECT_NEAR(check.gain.low, 2.87234, 1e-5);
  EXPECT_NEAR(check.gain.high, 3.08511, 1e-5);
  EXPECT_NEAR(check.diodeGain.low, 1.42553, 1e-5);
  EXPECT_NEAR(check.diodeGain.high, 1.63830, 1e-5);
  EXPECT_NEAR(check.trimmerForGain3, 0.6, 1e-6);
  EXPECT_TRUE(check.trimmerReachesGain3());
  EXPECT_TRUE(check.diodesLimit());
  EXPECT_TRUE(check.bracketsNominal());
}

// The worst case narrows the range: R3, R5 and R6 high with R4 low for the
// bottom of the travel, the other way round for the top. With 1 % the
// example still brackets 3; with 5 % and 10 % its margin is too thin.
TEST(DesignCheck, WorstCaseOfTheResistorTolerance) {
  const DesignCheck one = checkDesign(exampleDesign(1));
  EXPECT_EQ(one.tolerancePercent, 1);
  EXPECT_NEAR(one.worstCaseGain.low, 1 + 88 * 1.01 / (47 * 0.99), 1e-9);
  EXPECT_NEAR(one.worstCaseGain.high, 1 + 98 * 0.99 / (47 * 1.01), 1e-9);
  EXPECT_TRUE(one.bracketsWorstCase());

  const DesignCheck five = checkDesign(exampleDesign(5));
  EXPECT_EQ(five.tolerancePercent, 5);
  EXPECT_NEAR(five.worstCaseGain.low, 3.069429, 1e-6);
  EXPECT_NEAR(five.worstCaseGain.high, 2.886525, 1e-6);
  EXPECT_TRUE(five.bracketsNominal());
  EXPECT_FALSE(five.bracketsWorstCase());

  EXPECT_FALSE(checkDesign(exampleDesign(10)).bracketsWorstCase());
}

TEST(DesignCheck, ToleranceFollowsTheTableChoice) {
  const struct {
    float entered;
    double series;
  } cases[] = {{1, 1}, {5, 5}, {10, 10}, {0, 1}, {2, 1}, {7.5F, 1}, {-5, 1}, {5.0001F, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(resistorSeriesTolerance(c.entered), c.series) << c.entered;
  }
}

TEST(DesignCheck, BracketingNeedsThreeWithinReachAndMoreForStartUp) {
  EXPECT_TRUE((GainRange{2.9, 3.1}.bracketsBridgeLoss()));
  EXPECT_TRUE((GainRange{3.0, 3.1}.bracketsBridgeLoss()));
  EXPECT_FALSE((GainRange{2.8, 3.0}.bracketsBridgeLoss()));  // no start-up margin
  EXPECT_FALSE((GainRange{2.5, 2.9}.bracketsBridgeLoss()));
  EXPECT_FALSE((GainRange{3.05, 3.2}.bracketsBridgeLoss()));
  EXPECT_FALSE((GainRange{3.1, 2.9}.bracketsBridgeLoss()));  // a worst case narrowed past 3
}

TEST(DesignCheck, TrimmerOutOfReach) {
  Circuit state = exampleDesign(5);
  state.r3 = 82;  // R3 + R6 = 102 > 2 * R4: above 3 everywhere
  const DesignCheck check = checkDesign(state);
  EXPECT_LT(check.trimmerForGain3, 0);
  EXPECT_FALSE(check.trimmerReachesGain3());
  EXPECT_FALSE(check.bracketsNominal());
}

}  // namespace
}  // namespace korvanis
