// The design's netlist run in this process through ngspice's library.
#include "analysis/spice/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/spice/netlist.h"
#include "design/circuit.h"
#include "design/component_values.h"
#include "design/design_check.h"
#include "entry/amplitude_bands.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

struct Design {
  Circuit circuit;  // the trimmer set for the start-up gain
  DesignCheck check;
};

Design designFor(float frequencyHz, float supplyVolts, float tolerancePercent) {
  StandardValueTable tables(testing::shippedTables());
  DesignState state;
  state.frequencyHz = frequencyHz;
  state.supplyVolts = supplyVolts;
  state.tolerancePercent = tolerancePercent;
  lookUpAmplitudeLimit(state);
  calculateDesign(state, tables);
  Circuit circuit = circuitOf(state);
  circuit.trimmerSetting = trimmerSettingWithinTravel(circuit, startUpGain);
  return {circuit, checkDesign(circuit)};
}

SimulationPlan planFor(const Design& design) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = design.check.actualFrequencyHz;
  plan.predictedPeakVolts = design.circuit.outputPeakVolts;
  return plan;
}

// The netlist with the trimmer set for another start-up gain.
std::string netlistAtGain(const Design& design, double gain) {
  std::string netlist = spiceNetlist(design.circuit);
  const double x = trimmerSettingForGain(design.circuit, gain);
  const std::size_t card = netlist.find("\nR5 r6_r5 wiper ");
  const std::size_t end = netlist.find('\n', card + 1);
  netlist.replace(card, end - card,
                  "\nR5 r6_r5 wiper " + std::to_string(std::max(x * design.circuit.r5, 1e-3)));
  return netlist;
}

TEST(Simulation, DesignsOscillateAtTheirPartsFrequencyAndSettle) {
  struct Case {
    float frequencyHz;
    float tolerancePercent;
  };
  for (const Case c : {Case{100, 5}, Case{10e3F, 1}, Case{1e6F, 10}}) {
    SCOPED_TRACE(c.frequencyHz);
    const Design design = designFor(c.frequencyHz, 15, c.tolerancePercent);
    const SimulationResult result =
        simulateOscillator(spiceNetlist(design.circuit), planFor(design));
    ASSERT_TRUE(result.oscillates) << result.remark;
    EXPECT_TRUE(result.settled) << result.remark;
    EXPECT_TRUE(result.remark.empty()) << result.remark;
    // The ideal amplifier leaves the bridge alone to set the frequency.
    EXPECT_NEAR(*result.frequencyHz, design.check.actualFrequencyHz,
                0.01 * design.check.actualFrequencyHz);
    // The diodes hold the peak near 1.2 V.
    EXPECT_GT(*result.peakVolts, 1.0);
    EXPECT_LT(*result.peakVolts, 1.4);
    EXPECT_GT(*result.thdPercent, 0.05);
    EXPECT_LT(*result.thdPercent, 5.0);
    // Start-up from the 10 mV kick at a gain of 3.05 takes some tens of cycles.
    const double cycles = *result.startupSeconds * design.check.actualFrequencyHz;
    EXPECT_GT(cycles, 10);
    EXPECT_LT(cycles, 200);
    EXPECT_LT(result.simulatedSeconds * design.check.actualFrequencyHz, 400);
    EXPECT_EQ(result.seconds.size(), result.volts.size());
  }
}

TEST(Simulation, MoreGainMoreDistortionAndAFasterStart) {
  const Design design = designFor(10e3F, 15, 1);
  const SimulationPlan plan = planFor(design);
  const SimulationResult low = simulateOscillator(netlistAtGain(design, 3.02), plan);
  const SimulationResult high = simulateOscillator(netlistAtGain(design, 3.3), plan);
  ASSERT_TRUE(low.oscillates && high.oscillates);
  EXPECT_LT(*low.thdPercent, 1.0);
  EXPECT_GT(*high.thdPercent, 2 * *low.thdPercent);
  EXPECT_LT(*low.peakVolts, *high.peakVolts);
  EXPECT_LT(*high.startupSeconds, *low.startupSeconds);
}

TEST(Simulation, SettledMeansTheRunOnWouldNotChangeThePeak) {
  // Near a gain of 3 the amplitude creeps up slowly: the run goes on until
  // it has settled, and a run twice as long ends at the same peak.
  const Design design = designFor(10e3F, 15, 1);
  const std::string netlist = netlistAtGain(design, 3.01);
  const SimulationResult result = simulateOscillator(netlist, planFor(design));
  ASSERT_TRUE(result.oscillates && result.settled) << result.remark;

  SimulationPlan longer = planFor(design);
  const double period = 1 / longer.expectedFrequencyHz;
  longer.cycleCap = static_cast<int>(2 * result.simulatedSeconds / period) + 20;
  CycleTracker tracker(1e-6);
  TransientSamples run;
  try {
    run = runTransient(simulationNetlist(netlist, longer), "v(vout)", longer.cycleCap * period,
                       longer.cycleCap * period, [](const TransientSamples&) { return true; });
  } catch (const SimulationError& error) {
    FAIL() << error.message;
  }
  for (std::size_t i = 0; i < run.seconds.size(); ++i) tracker.add(run.seconds[i], run.volts[i]);
  EXPECT_NEAR(tracker.cycles().back().peak(), *result.peakVolts, 0.01 * *result.peakVolts);
}

TEST(Simulation, THDAgreesWithADirectTransformOfTheSameRun) {
  const Design design = designFor(1000, 15, 5);
  const SimulationResult result = simulateOscillator(netlistAtGain(design, 3.2), planFor(design));
  ASSERT_TRUE(result.oscillates);
  // Harmonics by direct integration over the run's own samples.
  const double f = *result.frequencyHz;
  const auto harmonic = [&](int k) {
    double a = 0;
    double b = 0;
    for (std::size_t i = 1; i < result.seconds.size(); ++i) {
      const double t0 = result.seconds[i - 1];
      const double t1 = result.seconds[i];
      if (t0 < result.measuredFrom || t1 > result.measuredTo) continue;
      const double w = 2 * 3.141592653589793 * f * k;
      a += (t1 - t0) / 2 *
           (result.volts[i - 1] * std::cos(w * t0) + result.volts[i] * std::cos(w * t1));
      b += (t1 - t0) / 2 *
           (result.volts[i - 1] * std::sin(w * t0) + result.volts[i] * std::sin(w * t1));
    }
    return std::hypot(a, b);
  };
  double sum = 0;
  for (int k = 2; k <= 10; ++k) sum += harmonic(k) * harmonic(k);
  const double direct = 100 * std::sqrt(sum) / harmonic(1);
  EXPECT_NEAR(*result.thdPercent, direct, 0.25 * direct);
}

TEST(Simulation, AGainBelowThreeDiesAwayAndGivesNoFrequency) {
  const Design design = designFor(10e3F, 15, 1);
  const SimulationResult result = simulateOscillator(netlistAtGain(design, 2.9), planFor(design));
  EXPECT_FALSE(result.oscillates);
  EXPECT_FALSE(result.frequencyHz);
  EXPECT_FALSE(result.peakVolts);
  EXPECT_NE(result.remark.find("no oscillation"), std::string::npos) << result.remark;
  EXPECT_LT(result.simulatedSeconds * 1e4, 500);  // stopped long before the cap
}

TEST(Simulation, ANetlistThatDoesNotConvergeIsAnError) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = 1e3;
  plan.predictedPeakVolts = 1;
  plan.outputVector = "v(b)";
  const std::string netlist =
      "* does not converge\n"
      "V1 a 0 PULSE(0 1 0 1n 1n 1u 2u)\n"
      "B1 b 0 I = 1e6*V(a)*V(b)*V(b)*V(b) - 1e-3*exp(100*V(b))\n"
      "R1 b 0 1k\n"
      ".end\n";
  try {
    simulateOscillator(netlist, plan);
    FAIL() << "no error";
  } catch (const SimulationError& error) {
    EXPECT_NE(error.message.find("converge"), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
  }
  // The library is still good for the next run.
  const Design design = designFor(10e3F, 15, 1);
  EXPECT_TRUE(simulateOscillator(spiceNetlist(design.circuit), planFor(design)).oscillates);
}

// In a child process: the library that ngspice asks to be unloaded leaves
// its allocations behind, which is no leak of this program's.
TEST(SimulationDeathTest, NgspiceExitingIsAnErrorAndTheNextRunLoadsItAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto quitThenRun = [] {
    SimulationPlan plan;
    plan.expectedFrequencyHz = 1e3;
    plan.predictedPeakVolts = 1;
    const std::string netlist = "* quits\nV1 vout 0 1\nR1 vout 0 1k\n.control\nquit\n.endc\n.end\n";
    try {
      simulateOscillator(netlist, plan);
      std::fputs("no error\n", stderr);
      std::_Exit(1);
    } catch (const SimulationError& error) {
      std::fprintf(stderr, "%s\n", error.message.c_str());
    }
    const Design design = designFor(10e3F, 15, 1);
    const bool again = simulateOscillator(spiceNetlist(design.circuit), planFor(design)).oscillates;
    std::_Exit(again ? 0 : 2);
  };
  EXPECT_EXIT(quitThenRun(), ::testing::ExitedWithCode(0), "ngspice stopped with status");
}

TEST(Simulation, NetlistRunsToTheCapWithoutItsMeasurements) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = 1000;
  plan.predictedPeakVolts = 1;
  plan.cycleCap = 2000;
  const std::string run = simulationNetlist(
      "* t\nR1 a 0 1\n.TRAN 1u 1m 0 1u\n.meas tran x MAX v(a)\n  .MEASURE tran y MIN v(a)\n.end\n",
      plan);
  // The netlist's steps kept, the stop moved to 2000 cycles of 1 kHz.
  EXPECT_EQ(run, "* t\nR1 a 0 1\n.tran 1u 2 0 1u\n.end\n");
  struct Case {
    const char* card;
    const char* run;
  };
  for (const Case c : {
           Case{".tran 1e-6 1e-3", ".tran 1e-6 2 0 5e-06"},                   // largest step added
           Case{".tran 1e-6 1e-3 0 1e-4", ".tran 1e-6 2 0 5e-06"},            // and made no coarser
           Case{".tran 1e-6 1e-3 5e-4 1e-7 uic", ".tran 1e-6 2 0 1e-7 uic"},  // from 0
           Case{"* no card", "* no card\n.tran 5e-06 2 0 5e-06"},
       }) {
    EXPECT_EQ(simulationNetlist(std::string(c.card) + "\n.end\n", plan),
              std::string(c.run) + "\n.end\n")
        << c.card;
  }
}

TEST(Simulation, AStretchForANetlistOnlyEnginePausesPastItsEndBeforeTheEndCard) {
  const std::string run = "* t\nR1 a 0 1\n.tran 1u 2 0 1u\n.end\n";
  EXPECT_EQ(stretchNetlist(run, 0.02, 2),
            "* t\nR1 a 0 1\n.tran 1u 2 0 1u\n.control\ndelete all\nstop when time > 0.02\n"
            ".endc\n.end\n");
  // The last stretch runs to the cap: the netlist as it is.
  EXPECT_EQ(stretchNetlist(run, 2, 2), run);
  EXPECT_EQ(stretchNetlist("R1 a 0 1\n", 0.5, 2),
            "R1 a 0 1\n.control\ndelete all\nstop when time > 0.5\n.endc\n");
}

// An engine of its own for the run plan: a sine of 1 kHz whose amplitude
// grows as 1 - exp(-t/tau) towards 1 V, sampled every 1/200 cycle from 0 to
// a little past the stretch's end, as ngspice stops past a breakpoint.
TransientSamples growingSine(double until, double tau) {
  TransientSamples run;
  const double step = 1e-3 / 200;
  for (double t = 0; t < until + step; t += step) {
    run.seconds.push_back(t);
    run.volts.push_back((1 - std::exp(-t / tau)) * std::sin(2 * M_PI * 1000 * t));
  }
  return run;
}

TEST(Simulation, ThePlanRunsStretchesTwiceAsLongUntilTheAmplitudeSettles) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = 1000;
  plan.predictedPeakVolts = 1;
  struct Case {
    double tau;                // s
    std::vector<double> ends;  // the stretches run, s
    bool settled;
  };
  for (const Case& c : {
           Case{2e-3, {0.02, 0.04}, true},
           Case{20e-3, {0.02, 0.04, 0.08, 0.16}, true},
           // Still growing at the cap of 2000 cycles: 2 s.
           Case{3, {0.02, 0.04, 0.08, 0.16, 0.32, 0.64, 1.28, 2}, false},
       }) {
    OscillatorRun run("R1 a 0 1\n.end\n", plan);
    std::vector<double> ends;
    TransientSamples samples;
    do {
      ends.push_back(run.stretchSeconds());
      samples = growingSine(run.stretchSeconds(), c.tau);
    } while (run.carryOn(samples));
    ASSERT_EQ(ends.size(), c.ends.size()) << c.tau;
    for (std::size_t k = 0; k < ends.size(); ++k) EXPECT_NEAR(ends[k], c.ends[k], 1e-12) << c.tau;
    const SimulationResult result = run.finish(std::move(samples));
    EXPECT_TRUE(result.oscillates) << c.tau;
    EXPECT_EQ(result.settled, c.settled) << c.tau;
    EXPECT_NEAR(*result.frequencyHz, 1000, 0.01) << c.tau;
    if (c.settled) {
      EXPECT_NEAR(*result.peakVolts, 1, 0.005) << c.tau;
      EXPECT_LT(*result.thdPercent, 0.1) << c.tau;
      // 90 % of the peak: 1 - exp(-t/tau) = 0.9 within a quarter cycle.
      EXPECT_NEAR(*result.startupSeconds, c.tau * std::log(10), 0.3e-3) << c.tau;
    } else {
      EXPECT_NE(result.remark.find("has not settled after 2000 cycles"), std::string::npos);
    }
  }
}

TEST(Simulation, AStretchThatEndsShortIsAnError) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = 1000;
  plan.predictedPeakVolts = 1;
  OscillatorRun run("R1 a 0 1\n.end\n", plan);
  try {
    run.carryOn(growingSine(0.01, 1e-3));
    FAIL() << "a run that ended at 10 ms of 20 was taken";
  } catch (const SimulationError& error) {
    EXPECT_EQ(error.message, "the simulation did not converge at t = 0.01 s");
  }
  EXPECT_THROW(run.carryOn(TransientSamples{}), SimulationError);
}

}  // namespace
}  // namespace korvanis
