#include "analysis/tolerance_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "analysis/diode_models.h"
#include "analysis/spice/netlist.h"
#include "support/example_design.h"

namespace korvanis {
namespace {

// An op-amp of the table's kind: its gain-bandwidth, slew rate, output
// current and output resistance.
OpAmp opAmpOf(std::string name, double gbwHz, double slewVoltsPerMicrosecond,
              double outputCurrentAmps, double outputOhms) {
  OpAmp opAmp;
  opAmp.name = std::move(name);
  opAmp.gbwHz = gbwHz;
  opAmp.slewRateVoltsPerSecond = slewVoltsPerMicrosecond * 1e6;
  opAmp.outputCurrentAmps = outputCurrentAmps;
  opAmp.outputOhms = outputOhms;
  opAmp.swingToPositiveRailVolts = 2;
  opAmp.swingToNegativeRailVolts = 2;
  opAmp.swingLoadOhms = 2000;
  opAmp.supplyMinVolts = 5;
  opAmp.supplyMaxVolts = 22;
  opAmp.supplyAbsoluteMaxVolts = 22;
  return opAmp;
}

// A design of the 1 % series with its bridge's R and C, at `supply`.
Circuit designOf(double ohms, double farads, double supply) {
  Circuit circuit = circuitOfParts(ohms, ohms, 69.8, 47.5, 10, 19.6, farads, farads);
  circuit.supplyVolts = supply;
  circuit.diodePart = "1N914";
  circuit.outputPeakVolts = 1.414;
  return circuit;
}

EngineeringInputs inputsOf(const OpAmp& opAmp, double peakVolts) {
  const DiodeModel& diode = diodeModelFor("1N914");
  EngineeringInputs inputs;
  inputs.opAmp = opAmp;
  inputs.peakVolts = peakVolts;
  inputs.startGain = startUpGain;
  inputs.diodeCapacitanceFarads = 2 * diode.junctionCapacitance;
  inputs.diodeTransitSeconds = diode.transitTime;
  return inputs;
}

struct Design {
  const char* name = "";
  Circuit circuit;
  OpAmp opAmp;
  double peakVolts = 0;
};

// The NE531 at 1 kHz (the loop 0.9 % below the bridge), the LM741 at 47 kHz
// (a third below, through its lag and its output resistance into the 47.5
// ohm bridge) and the NE5534 at 100 kHz (5 % below).
const Design designs[] = {
    {"NE531 1 kHz", designOf(47.5, 3.3e-6, 15), opAmpOf("NE531", 1e6, 35, 0.025, 75), 1.21},
    {"LM741 47 kHz", designOf(47.5, 68e-9, 12), opAmpOf("LM741", 1e6, 0.5, 0.025, 75), 1.1},
    {"NE5534 100 kHz", designOf(47.5, 33e-9, 15), opAmpOf("NE5534", 10e6, 13, 0.038, 10), 1.2},
};

const PartTolerances tolerances{1, 5, 20};

// The loop as the engineer's check solves it for one build's parts.
LoopPrediction exactLoop(const Circuit& build, const EngineeringInputs& inputs) {
  return engineeringFigures(build, checkDesign(build), inputs).loop;
}

// A build's parts z = -1 to 1 of their tolerances off the nominal, each
// part's loop figures from the parabolas against the loop solved for the
// whole build: the parabolas leave out only the parts' cross terms.
TEST(BuildLoop, ItsParabolasFollowTheLoopOfEveryBuild) {
  for (const Design& d : designs) {
    const EngineeringInputs inputs = inputsOf(d.opAmp, d.peakVolts);
    const BuildLoop loop = buildLoopOf(d.circuit, tolerances, inputs);
    ASSERT_TRUE(loop.settles) << d.name;
    EXPECT_EQ(loop.opAmpName, d.opAmp.name);
    const LoopPrediction nominal = exactLoop(d.circuit, inputs);
    EXPECT_EQ(loop.frequencyRatio, nominal.frequencyRatio) << d.name;
    EXPECT_EQ(loop.excessGain, nominal.requiredGain - requiredGain(d.circuit)) << d.name;

    std::mt19937_64 generator(5);
    std::uniform_real_distribution<double> uniform(-1, 1);
    const std::array<double, buildPartCount> percent{1, 1, 5, 5, 1, 1, 20, 1};
    double worstRatio = 0;
    double worstExcess = 0;
    double ratioBias = 0;
    constexpr int builds = 40;
    for (int b = 0; b < builds; ++b) {
      std::array<double, buildPartCount> z{};
      for (double& one : z) one = uniform(generator);
      Circuit build = d.circuit;
      double* const values[] = {&build.r1, &build.r2, &build.c1, &build.c2,
                                &build.r3, &build.r4, &build.r5, &build.r6};
      double ratio = loop.frequencyRatio;
      double excess = loop.excessGain;
      for (std::size_t p = 0; p < buildPartCount; ++p) {
        *values[p] *= 1 + percent[p] / 100 * z[p];
        ratio += z[p] * (loop.ratioSlope[p] + z[p] * loop.ratioCurve[p]);
        excess += z[p] * (loop.excessSlope[p] + z[p] * loop.excessCurve[p]);
      }
      const LoopPrediction exact = exactLoop(build, inputs);
      ASSERT_TRUE(exact.settles) << d.name;
      worstRatio = std::max(worstRatio, std::abs(ratio / exact.frequencyRatio - 1));
      worstExcess =
          std::max(worstExcess, std::abs(excess - (exact.requiredGain - requiredGain(build))));
      ratioBias += (ratio / exact.frequencyRatio - 1) / builds;
    }
    // Against the spread of the builds (±5 % of frequency from the
    // capacitors, ±0.12 of required gain): under a hundredth of the
    // frequency's, and of its mean a thousandth; a hundredth of the gain's.
    EXPECT_LT(worstRatio, 3e-4) << d.name;
    EXPECT_LT(std::abs(ratioBias), 3e-5) << d.name;
    EXPECT_LT(worstExcess, 1e-3) << d.name;
  }
}

// Exact parts run at the check's predicted frequency, and need its gain;
// the loop's lag (more gain needed, a lower frequency) moves the yield and
// the histogram with it; a loop that cannot settle trims no build.
TEST(MonteCarloThroughTheLoop, BuildsRunAtTheLoopsFrequencyAndNeedItsGain) {
  for (const Design& d : designs) {
    const EngineeringInputs inputs = inputsOf(d.opAmp, d.peakVolts);
    const LoopPrediction nominal = exactLoop(d.circuit, inputs);
    const MonteCarloResult exact = monteCarloThroughTheLoop(d.circuit, {0, 0, 0}, inputs, 1, 1);
    ASSERT_TRUE(exact.loop);
    EXPECT_EQ(exact.loop->opAmpName, d.opAmp.name);
    EXPECT_EQ(exact.loop->nominalHz, exact.frequencyHz.mean);
    EXPECT_DOUBLE_EQ(exact.frequencyHz.mean,
                     checkDesign(d.circuit).actualFrequencyHz * nominal.frequencyRatio)
        << d.name;

    const MonteCarloResult looped =
        monteCarloThroughTheLoop(d.circuit, tolerances, inputs, 20'000, 9);
    const MonteCarloResult bridge = runMonteCarlo(d.circuit, tolerances, 20'000, 9);
    // The same builds: the mean moves by the loop's ratio, to within the
    // spread's share of it.
    EXPECT_NEAR(looped.frequencyHz.mean / bridge.frequencyHz.mean, nominal.frequencyRatio, 2e-3)
        << d.name;
    EXPECT_FALSE(bridge.loop);
    // The worst case's corners through the loop, as the loop solved there
    // has them (to the parts' cross terms, at their largest there: the
    // LM741's are 3.4e-4), hold the builds between them.
    ASSERT_TRUE(looped.loop);
    const auto corner = [&](double z) {
      Circuit at = d.circuit;
      for (double* part : {&at.r1, &at.r2, &at.c1, &at.c2})
        *part *= 1 + (part == &at.c1 || part == &at.c2 ? 0.05 : 0.01) * z;
      return checkDesign(at).actualFrequencyHz * exactLoop(at, inputs).frequencyRatio;
    };
    EXPECT_NEAR(looped.loop->worstCaseHz.low / corner(1), 1, 5e-4) << d.name;
    EXPECT_NEAR(looped.loop->worstCaseHz.high / corner(-1), 1, 5e-4) << d.name;
    EXPECT_LT(looped.loop->worstCaseHz.low, looped.frequencyHz.p0_5) << d.name;
    EXPECT_GT(looped.loop->worstCaseHz.high, looped.frequencyHz.p99_5) << d.name;
  }

  // The LM741 at 47 kHz needs 3.025, not the bridge's 3.000: builds near
  // the top of the trimmer's range are lost.
  const Design& lm741 = designs[1];
  const EngineeringInputs inputs = inputsOf(lm741.opAmp, lm741.peakVolts);
  const double looped =
      monteCarloThroughTheLoop(lm741.circuit, tolerances, inputs, 20'000, 9).trimmableYieldPercent;
  const double bridge = runMonteCarlo(lm741.circuit, tolerances, 20'000, 9).trimmableYieldPercent;
  EXPECT_NEAR(bridge, 96.4, 1);
  EXPECT_NEAR(looped, 90, 1.5);

  // A 10 kHz op-amp at 47 kHz: more lag than the bridge can lead.
  const EngineeringInputs slow = inputsOf(opAmpOf("SLOW", 10e3, 1, 0.025, 75), lm741.peakVolts);
  const MonteCarloResult none = monteCarloThroughTheLoop(lm741.circuit, tolerances, slow, 1000, 9);
  EXPECT_FALSE(none.loop);
  EXPECT_EQ(none.trimmableYieldPercent, 0);
}

}  // namespace
}  // namespace korvanis
