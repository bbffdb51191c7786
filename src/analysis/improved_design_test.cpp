#include "analysis/improved_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/diode_models.h"
#include "analysis/series_values.h"
#include "support/example_design.h"

namespace korvanis {
namespace {

const std::filesystem::path shipped = KORVANIS_TEST_DATA_DIR;

std::string_view resistorTable(double tolerance) {
  if (tolerance == 5) return "C:\\KORVANIS\\5RESARY.DAT";
  if (tolerance == 10) return "C:\\KORVANIS\\10RESARY.DAT";
  return "C:\\KORVANIS\\1RESARY.DAT";
}

// A request with the shipped tables, an NE5534's output current and bias
// current, and the 1N914 of the netlist.
ImproveRequest request(double frequencyHz, double resistorTolerance = 1,
                       std::string_view capacitors = "C:\\KORVANIS\\CAPTRARY.DAT") {
  ImproveRequest r;
  r.frequencyHz = frequencyHz;
  r.amplitudeVolts = 1.414;
  r.tolerances = {resistorTolerance, 5, 20};
  r.resistorValues = seriesValues(shipped, resistorTable(resistorTolerance), 8);
  r.capacitorValues = seriesValues(shipped, capacitors, capacitorRecordLength);
  r.trimmerValues = seriesValues(shipped, trimmerTablePath, 8);
  const DiodeModel& diode = diodeModelFor("1N914");
  r.diode = diode.dc;
  r.diodeCapacitanceFarads = diode.junctionCapacitance;
  r.outputCurrentAmps = 0.038;
  r.inputBiasAmps = 500e-9;
  return r;
}

// Every E12 point of each decade from 10 Hz to 1 MHz, and 20 frequencies
// spread at random (log-uniform) over the same range.
std::vector<double> sweepFrequencies() {
  const double e12[] = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
  std::vector<double> frequencies;
  for (double decade = 10; decade < 1e6; decade *= 10) {
    for (double m : e12) frequencies.push_back(m * decade);
  }
  frequencies.push_back(1e6);
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> exponent(1, 6);
  for (int i = 0; i < 20; ++i) frequencies.push_back(std::pow(10, exponent(random)));
  return frequencies;
}

TEST(ImprovedDesign, NominalFrequencyWithinOnePercentFromTenHertzToOneMegahertz) {
  for (double f : sweepFrequencies()) {
    const ImprovedDesign d = improveDesign(request(f));
    ASSERT_TRUE(d.found) << f << ": " << d.reason;
    EXPECT_LE(std::abs(d.errorPercent), 1.0) << f;
    EXPECT_NEAR(d.frequencyHz, bridgeFrequency(d.parts), 1e-9 * f);
    // Within the search's bounds.
    for (double r : {d.parts.r1, d.parts.r2}) {
      EXPECT_GE(r, d.bridgeOhmsMin) << f;
      EXPECT_LE(r, d.bridgeOhmsMax) << f;
    }
    for (double c : {d.parts.c1, d.parts.c2}) {
      EXPECT_GE(c, improvedCapacitorFaradsMin * 0.999) << f;
      EXPECT_LE(c, improvedCapacitorFaradsMax * 1.001) << f;
    }
  }
}

// An aim above the asked frequency (the loop's fall, which the review
// finds) moves the bridge to it, for every series; its error is still
// counted from the asked frequency. The equal bridge stands where it comes
// within half the goal of the aim.
TEST(ImprovedDesign, TheBridgeLandsAtItsAim) {
  for (double f : sweepFrequencies()) {
    for (double tolerance : {1.0, 5.0, 10.0}) {
      ImproveRequest r = request(f, tolerance);
      r.aimHz = f * 1.045;
      const ImprovedDesign d = improveDesign(r);
      ASSERT_TRUE(d.found) << f << ": " << d.reason;
      const double fromAim = (d.frequencyHz / r.aimHz - 1) * 100;
      // E12 resistors and capacitors reach the aim only roughly.
      EXPECT_LE(std::abs(fromAim), tolerance == 10 ? 3.0 : 1.0) << f << " " << tolerance;
      EXPECT_NEAR(d.errorPercent, (d.frequencyHz / f - 1) * 100, 1e-9) << f;
      if (d.equalBridge) {
        EXPECT_LE(std::abs(fromAim), equalBridgeGoalPercent) << f << " " << tolerance;
      }
    }
  }
}

// The bridge found alone is the whole search's, and the rest of the design
// follows from it: an aim a hair away that keeps the bridge keeps every
// part and figure, which lets the aiming passes stop at a bridge met
// before. Where the bounds leave no bridge there is none alone either.
TEST(ImprovedDesign, TheBridgeAloneIsTheSearchsAndSetsTheRest) {
  for (double f : sweepFrequencies()) {
    for (double tolerance : {1.0, 10.0}) {
      ImproveRequest r = request(f, tolerance);
      r.aimHz = f * 1.03;
      const ImprovedDesign d = improveDesign(r);
      ASSERT_TRUE(d.found) << f << ": " << d.reason;
      const std::optional<Circuit> bridge = improvedBridge(r);
      ASSERT_TRUE(bridge) << f;
      EXPECT_EQ(bridge->r1, d.parts.r1) << f;
      EXPECT_EQ(bridge->r2, d.parts.r2) << f;
      EXPECT_EQ(bridge->c1, d.parts.c1) << f;
      EXPECT_EQ(bridge->c2, d.parts.c2) << f;
      ImproveRequest near = r;
      near.aimHz = f * 1.0301;
      const std::optional<Circuit> nearBridge = improvedBridge(near);
      ASSERT_TRUE(nearBridge) << f;
      if (nearBridge->r1 != bridge->r1 || nearBridge->r2 != bridge->r2 ||
          nearBridge->c1 != bridge->c1 || nearBridge->c2 != bridge->c2)
        continue;
      const ImprovedDesign again = improveDesign(near);
      for (double Circuit::*part : {&Circuit::r3, &Circuit::r4, &Circuit::r5, &Circuit::r6}) {
        EXPECT_EQ(again.parts.*part, d.parts.*part) << f;
      }
      EXPECT_EQ(again.frequencyHz, d.frequencyHz) << f;
      EXPECT_EQ(again.startUpGain, d.startUpGain) << f;
      EXPECT_EQ(again.trimmerSetting, d.trimmerSetting) << f;
      EXPECT_EQ(again.predictedPeakVolts, d.predictedPeakVolts) << f;
      EXPECT_EQ(again.peakCurrentAmps, d.peakCurrentAmps) << f;
    }
  }
  EXPECT_FALSE(improvedBridge(request(0.01)));
  ImproveRequest feeble = request(31e6);
  feeble.outputCurrentAmps = 0.001;
  EXPECT_FALSE(improvedBridge(feeble));
}

// The gain network holds every build's required gain with the margin where
// the span limit allows (1 % resistors), and the yield is high where it
// does not (5 %): at least 99 % and 95 %.
TEST(ImprovedDesign, TrimmerCoversTheToleranceWithinItsSpanLimit) {
  struct Case {
    double resistorTolerance;
    double yieldAtLeast;
  };
  for (const Case c : {Case{1, 99}, Case{5, 95}}) {
    for (double f : {10.0, 470.0, 2512.0, 33e3, 1e6}) {
      const ImprovedDesign d = improveDesign(request(f, c.resistorTolerance));
      ASSERT_TRUE(d.found) << f << ": " << d.reason;
      const Circuit& p = d.parts;
      const MonteCarloResult run = runMonteCarlo(p, {c.resistorTolerance, 5, 20}, 20'000, 5);
      EXPECT_GE(run.trimmableYieldPercent, c.yieldAtLeast) << f << " " << c.resistorTolerance;
      EXPECT_LE(p.r5 / p.r4, d.spanLimit * (1 + 1e-9)) << f;
      EXPECT_GE(d.trimmerSetting, 0.25) << f;
      EXPECT_LE(d.trimmerSetting, 0.75) << f;
      EXPECT_NEAR(d.startUpGain, requiredGain(p) * (1 + startUpMargin), 1e-12);
      if (c.resistorTolerance == 1) {
        EXPECT_TRUE(d.worstCaseCovered) << f;
      }
    }
  }
}

TEST(ImprovedDesign, LimiterSizedForTheAskedAmplitude) {
  for (double volts : {0.8, 1.414, 2.5, 5.0}) {
    ImproveRequest r = request(10e3);
    r.amplitudeVolts = volts;
    const ImprovedDesign d = improveDesign(r);
    ASSERT_TRUE(d.found) << volts << ": " << d.reason;
    // R3 and R6 come from the series, so the amplitude lands near, not on.
    EXPECT_NEAR(d.predictedPeakVolts, volts, 0.05 * volts) << volts;
    const std::optional<AmplitudePrediction> p =
        predictAmplitude(limiterOf(d.parts, d.trimmerSetting, r.diode), requiredGain(d.parts));
    ASSERT_TRUE(p);
    // The design's peak is its limiter's amplitude, to the whole
    // solution's closeness (it may come from Newton's method instead).
    EXPECT_NEAR(p->outputPeakVolts, d.predictedPeakVolts, 1e-12 * volts);
  }
}

TEST(ImprovedDesign, TheLoadLimitBoundsTheBridgeAndItsCurrent) {
  ImproveRequest weak = request(1e6);
  weak.outputCurrentAmps = 0.005;
  const ImprovedDesign d = improveDesign(weak);
  ASSERT_TRUE(d.found) << d.reason;
  EXPECT_GE(d.bridgeOhmsMin, 1.414 / (1.5 * std::sqrt(2) * 0.25 * 0.005) * 0.999);
  EXPECT_LE(d.peakCurrentAmps, 0.5 * 0.005);
  EXPECT_NEAR(bridgeImpedanceOhms(circuitOfParts(1000, 1000, 0, 0, 0, 0, 1e-7, 1e-7)),
              1500 * std::sqrt(2), 1e-6);
}

TEST(ImprovedDesign, SaysWhyWhenTheBoundsLeaveNoBridge) {
  const ImprovedDesign slow = improveDesign(request(0.01));
  EXPECT_FALSE(slow.found);
  EXPECT_NE(slow.reason.find("below the lowest frequency the bounds allow"), std::string::npos)
      << slow.reason;
  // An op-amp with 10 nA of bias current can have 1 MΩ: 0.016 Hz.
  ImproveRequest lowBias = request(0.02);
  lowBias.inputBiasAmps = 1e-12;
  EXPECT_TRUE(improveDesign(lowBias).found) << improveDesign(lowBias).reason;
  lowBias.frequencyHz = 0.015;
  EXPECT_NE(improveDesign(lowBias).reason.find("0.01592 Hz"), std::string::npos)
      << improveDesign(lowBias).reason;

  ImproveRequest feeble = request(31e6);
  feeble.outputCurrentAmps = 0.001;
  const ImprovedDesign fast = improveDesign(feeble);
  EXPECT_FALSE(fast.found);
  EXPECT_NE(fast.reason.find("above the highest frequency the bounds allow"), std::string::npos)
      << fast.reason;
}

TEST(ImprovedDesign, EveryCapacitorSeriesReachesTheGoal) {
  for (std::string_view table :
       {"C:\\KORVANIS\\CAP6ARY.DAT", "C:\\KORVANIS\\CAPTRARY.DAT", "C:\\KORVANIS\\CAP24ARY.DAT"}) {
    for (double f : {15.0, 2512.0, 77e3}) {
      const ImprovedDesign d = improveDesign(request(f, 1, table));
      ASSERT_TRUE(d.found) << d.reason;
      EXPECT_LE(std::abs(d.errorPercent), 1.0) << table << " " << f;
    }
  }
}

// R3 solved for together with its amplitude takes the neighbours in the
// series that the search's R3 has, over the designs of every tolerance and
// amplitude at the sweep's frequencies; it answers for nearly all of them,
// and leaves to the search an R3 that lies at a value of the series and
// the search's end.
TEST(ImprovedDesign, TheQuickLimiterHasTheSearchsNeighbours) {
  int asked = 0;
  int answered = 0;
  for (double tolerance : {1.0, 5.0, 10.0}) {
    for (double volts : {0.5, 1.414, 5.0}) {
      for (double f : sweepFrequencies()) {
        ImproveRequest r = request(f, tolerance);
        r.amplitudeVolts = volts;
        const ImprovedDesign d = improveDesign(r);
        if (!d.found) continue;
        const double feedback = (d.startUpGain - 1) * d.parts.r4 - 0.5 * d.parts.r5;
        const double searched = searchedLimiterResistance(d.parts, feedback, 0.5, volts, r.diode);
        const std::optional<QuickLimiter> quick =
            quickLimiterResistance(d.parts, feedback, 0.5, volts, r.diode, r.resistorValues);
        // Where even R3 = R3 + R6 gives the asked peak or more, the
        // search stops at its end: the quick solution leaves it to it.
        if (searched == feedback) {
          EXPECT_FALSE(quick) << f << " Hz, " << tolerance << " %, " << volts << " V";
          continue;
        }
        ++asked;
        if (!quick) continue;
        ++answered;
        const auto& values = r.resistorValues;
        EXPECT_EQ(std::upper_bound(values.begin(), values.end(), quick->r3Ohms) - values.begin(),
                  std::upper_bound(values.begin(), values.end(), searched) - values.begin())
            << f << " Hz, " << tolerance << " %, " << volts << " V";
        EXPECT_NEAR(quick->r3Ohms, searched, 1e-7 * searched) << f;
        // Where the series has a value at the search's R3, the quick
        // solution does not vouch for its neighbours.
        EXPECT_FALSE(quickLimiterResistance(d.parts, feedback, 0.5, volts, r.diode,
                                            {values.front(), searched, values.back()}))
            << f;
      }
    }
  }
  EXPECT_GT(asked, 400);
  EXPECT_GE(answered, asked * 9 / 10);
}

}  // namespace
}  // namespace korvanis
