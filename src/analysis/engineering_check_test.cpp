#include "analysis/engineering_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "support/example_design.h"

namespace korvanis {
namespace {

// An op-amp that nothing in the example design comes near.
OpAmp roomy() {
  OpAmp opAmp;
  opAmp.name = "ROOMY";
  opAmp.gbwHz = 1e9;
  opAmp.slewRateVoltsPerSecond = 1e9;
  opAmp.outputCurrentAmps = 1;
  opAmp.swingToPositiveRailVolts = 1.5;
  opAmp.swingToNegativeRailVolts = 1.5;
  opAmp.supplyMinVolts = 5;
  opAmp.supplyMaxVolts = 18;
  opAmp.supplyAbsoluteMaxVolts = 22;
  opAmp.compensation = "internal";
  opAmp.source = "a test";
  return opAmp;
}

std::set<std::string> codes(const EngineeringCheck& check) {
  std::set<std::string> result;
  for (const Warning& warning : check.warnings) result.insert(warning.code);
  return result;
}

// The example design (1 kHz, 47 ohms and 3.3 uF, 5 %, 15 V) with one figure
// changed: which warnings fire. Its 5 % worst case cannot always be
// trimmed, so start-up fires throughout; on the 1 % series its +2.6 % is a
// frequency error.
TEST(EngineeringCheck, EachFigurePastItsLimitWarns) {
  struct Case {
    std::string_view what;
    void (*change)(Circuit&, EngineeringInputs&);
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"nothing", [](Circuit&, EngineeringInputs&) {}, {"start-up"}},
      {"1 MHz: a 0.46 % shift",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.gbwHz = 1e6; },
       {"start-up"}},
      {"100 kHz: a 4.6 % shift",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.gbwHz = 1e5; },
       {"bandwidth", "start-up"}},
      {"10 kHz: the trimmer cannot start it",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.gbwHz = 1e4; },
       {"trimmer", "start-up"}},
      // The 47 ohm bridge and gain network load the output with about
      // 60 ohm: 75 ohm of output resistance more than doubles the lag.
      {"800 kHz: a 0.58 % shift",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.gbwHz = 8e5; },
       {"start-up"}},
      {"800 kHz behind 75 ohm: past the limit",
       [](Circuit&, EngineeringInputs& in) {
         in.opAmp.gbwHz = 8e5;
         in.opAmp.outputOhms = 75;
       },
       {"bandwidth", "start-up"}},
      {"a slope past the slew rate itself",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.slewRateVoltsPerSecond = 8e3; },
       {"slew-limit", "start-up"}},
      {"a slope of 91 % of the slew rate",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.slewRateVoltsPerSecond = 1e4; },
       {"slew-rate", "start-up"}},
      {"a slope of 45 %",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.slewRateVoltsPerSecond = 2e4; },
       {"start-up"}},
      {"22.4 mA of 25 mA",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.outputCurrentAmps = 25e-3; },
       {"output-current", "start-up"}},
      {"22.4 mA of 30 mA",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.outputCurrentAmps = 30e-3; },
       {"start-up"}},
      {"and a 100 ohm load",
       [](Circuit& s, EngineeringInputs& in) {
         in.opAmp.outputCurrentAmps = 30e-3;
         s.loadOhms = 100;
       },
       // 1.414 V into it and the bridge would take about 36 mA.
       {"current-limit", "output-current", "start-up"}},
      {"swing to 13.7 V on 15 V",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.swingToNegativeRailVolts = 13.7; },
       {"headroom", "start-up"}},
      {"swing to 13.5 V",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.swingToPositiveRailVolts = 13.5; },
       {"start-up"}},
      {"20 V for an 18 V part",
       [](Circuit& s, EngineeringInputs&) { s.supplyVolts = 20; },
       {"start-up", "supply"}},
      {"18 V", [](Circuit& s, EngineeringInputs&) { s.supplyVolts = 18; }, {"start-up"}},
      {"24 V, past the absolute maximum",
       [](Circuit& s, EngineeringInputs&) { s.supplyVolts = 24; },
       {"start-up", "supply-maximum"}},
      {"a current-feedback part",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.currentFeedback = true; },
       {"current-feedback", "start-up"}},
      {"the 1 % series",
       [](Circuit& s, EngineeringInputs&) { s.resistorTolerancePercent = 1; },
       {"frequency-error"}},
      {"47 uF",
       [](Circuit& s, EngineeringInputs&) { s.c1 = s.c2 = static_cast<double>(47e-6F); },
       {"capacitor", "frequency-error", "start-up"}},
      // 41 MHz, where even 1 GHz shifts the frequency by 18 %.
      {"82 pF",
       [](Circuit& s, EngineeringInputs&) { s.c1 = s.c2 = static_cast<double>(82e-12F); },
       {"bandwidth", "capacitor", "frequency-error", "start-up"}},
      {"10 uF",
       [](Circuit& s, EngineeringInputs&) { s.c1 = s.c2 = static_cast<double>(3.3e-6F); },
       {"start-up"}},
  };
  for (const Case& c : cases) {
    Circuit circuit = exampleCircuit();
    EngineeringInputs inputs{roomy(), 1.414, 3.05, 0, 0};
    c.change(circuit, inputs);
    const EngineeringCheck check = checkEngineering(circuit, checkDesign(circuit), inputs);
    EXPECT_EQ(codes(check), c.expected) << c.what;
    for (const Warning& warning : check.warnings) EXPECT_FALSE(warning.message.empty());
  }
}

TEST(EngineeringCheck, WarningsNameTheFigureAndTheLimit) {
  Circuit circuit = exampleCircuit();
  circuit.resistorTolerancePercent = 1;
  OpAmp opAmp = roomy();
  opAmp.gbwHz = 1e5;
  opAmp.outputCurrentAmps = 20e-3;
  const EngineeringCheck check =
      checkEngineering(circuit, checkDesign(circuit), {opAmp, 1.414, 3.05, 0, 0});
  ASSERT_EQ(check.warnings.size(), 4U);
  EXPECT_EQ(check.warnings[0].code, "bandwidth");
  EXPECT_NE(check.warnings[0].message.find("ROOMY's gain-bandwidth of 100 kHz"), std::string::npos)
      << check.warnings[0].message;
  EXPECT_NE(check.warnings[0].message.find("(limit 1 %)"), std::string::npos);
  EXPECT_EQ(check.warnings[1].message,
            "the output drives 22.1 mA peak into the bridge and the gain network, more than "
            "80 % of the ROOMY's output current of 20 mA");
  EXPECT_EQ(check.warnings[2].code, "current-limit");
  EXPECT_NE(check.warnings[2].message.find("holds the peak to 1.28 V"), std::string::npos)
      << check.warnings[2].message;
  EXPECT_EQ(check.warnings[3].message,
            "the chosen parts give 1/(2*pi*R*C) = 1.03 kHz, +2.61 % from the 1 kHz asked for, "
            "more than the resistors' 1 % tolerance");
}

// The predicted frequency: 1/(2*pi*R*C) shifted by the loop; none where
// the trimmer cannot start it; the netlist's own setting judged apart.
TEST(EngineeringCheck, PredictedFrequencyAndStartUp) {
  const Circuit circuit = exampleCircuit();
  const DesignCheck design = checkDesign(circuit);
  OpAmp opAmp = roomy();
  opAmp.gbwHz = 1e5;
  EngineeringCheck check = checkEngineering(circuit, design, {opAmp, 1.414, 3.05, 0, 0});
  ASSERT_TRUE(check.predictedFrequencyHz);
  EXPECT_NEAR(*check.predictedFrequencyHz / design.actualFrequencyHz - 1,
              check.frequencyShiftPercent / 100, 1e-12);
  EXPECT_LT(check.frequencyShiftPercent, -4);
  EXPECT_TRUE(check.trimmerCanStart);
  EXPECT_TRUE(check.startGainStarts);

  // The loop needs 3.06 here: the trimmer reaches 3.085, the netlist's 3.05 not.
  opAmp.gbwHz = 1.8e4;
  check = checkEngineering(circuit, design, {opAmp, 1.414, 3.05, 0, 0});
  EXPECT_GT(check.loop.requiredGain, 3.05);
  EXPECT_LT(check.loop.requiredGain, design.gain.high);
  EXPECT_TRUE(check.trimmerCanStart);
  EXPECT_FALSE(check.startGainStarts);
  EXPECT_NE(check.warnings[0].message.find("will not oscillate at the trimmer setting"),
            std::string::npos);

  opAmp.gbwHz = 1e4;
  check = checkEngineering(circuit, design, {opAmp, 1.414, 3.05, 0, 0});
  EXPECT_FALSE(check.predictedFrequencyHz);
  EXPECT_FALSE(check.trimmerCanStart);
}

// The loop's figures of a check, the numbers to the bit.
std::string loopFiguresOf(const EngineeringCheck& check) {
  std::string text;
  const LoopPrediction& loop = check.loop;
  for (const bool flag :
       {loop.settles, loop.slewLimited, check.trimmerCanStart, check.startGainStarts,
        check.currentBound, check.predictedFrequencyHz.has_value()})
    text += flag ? "yes " : "no ";
  for (const double value :
       {loop.frequencyRatio, loop.requiredGain, loop.loadingMagnitude, loop.slewRatio,
        loop.effectiveGbwHz, check.predictedFrequencyHz.value_or(0), check.frequencyShiftPercent,
        check.gbwShiftPercent, check.diodeShiftPercent}) {
    char number[40];
    std::snprintf(number, sizeof number, "%a ", value);
    text += number;
  }
  return text;
}

// Every figure of a check and its warnings.
std::string figuresOf(const EngineeringCheck& check) {
  std::string text = loopFiguresOf(check);
  for (const double value :
       {check.slopeVoltsPerSecond, check.peakCurrentAmps, check.positiveSwingVolts,
        check.negativeSwingVolts, check.currentLimitPeakVolts}) {
    char number[40];
    std::snprintf(number, sizeof number, "%a ", value);
    text += number;
  }
  for (const Warning& warning : check.warnings)
    text += "\n" + warning.code + ": " + warning.message;
  return text;
}

// The loop's verdict and the bandwidth warning are kept for a question
// asked again, as a batch asks them for the same few circuits: a check
// that differs from the one before in any one figure they read is the
// check worked out afresh (on a thread of its own, where nothing is kept),
// and each figure the loop reads moves it.
TEST(EngineeringCheck, AChangedFigureIsNeverAnsweredFromTheCheckBefore) {
  struct Case {
    std::string_view what;
    void (*change)(Circuit&, EngineeringInputs&);
    bool movesTheLoop = true;
  };
  const Case cases[] = {
      {"R1", [](Circuit& c, EngineeringInputs&) { c.r1 = 51; }},
      {"R2", [](Circuit& c, EngineeringInputs&) { c.r2 = 43; }},
      {"R3", [](Circuit& c, EngineeringInputs&) { c.r3 = 75; }},
      {"R4", [](Circuit& c, EngineeringInputs&) { c.r4 = 43; }},
      {"R5, short of the start gain", [](Circuit& c, EngineeringInputs&) { c.r5 = 5; }},
      {"R6", [](Circuit& c, EngineeringInputs&) { c.r6 = 18; }},
      {"C1", [](Circuit& c, EngineeringInputs&) { c.c1 = 3.6e-6; }},
      {"C2", [](Circuit& c, EngineeringInputs&) { c.c2 = 3.0e-6; }},
      {"a load", [](Circuit& c, EngineeringInputs&) { c.loadOhms = 600; }},
      {"the gain-bandwidth", [](Circuit&, EngineeringInputs& in) { in.opAmp.gbwHz = 9e4; }},
      {"the slew rate",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.slewRateVoltsPerSecond = 2e4; }},
      {"the output resistance", [](Circuit&, EngineeringInputs& in) { in.opAmp.outputOhms = 50; }},
      {"the output current",
       [](Circuit&, EngineeringInputs& in) { in.opAmp.outputCurrentAmps = 24e-3; }},
      {"the op-amp's name", [](Circuit&, EngineeringInputs& in) { in.opAmp.name = "OTHER"; },
       false},
      {"the peak", [](Circuit&, EngineeringInputs& in) { in.peakVolts = 1.3; }},
      {"the start gain", [](Circuit&, EngineeringInputs& in) { in.startGain = 3.07; }},
      {"the diodes' capacitance",
       [](Circuit&, EngineeringInputs& in) { in.diodeCapacitanceFarads = 1e-9; }},
      {"the diodes' transit time",
       [](Circuit&, EngineeringInputs& in) { in.diodeTransitSeconds = 1e-6; }},
  };
  // The example design with an op-amp whose lag, slope, output resistance
  // and current all move the loop.
  const auto base = [](Circuit& circuit, EngineeringInputs& inputs) {
    circuit = exampleCircuit();
    inputs = {roomy(), 1.414, 3.05, 8e-12, 5.8e-9};
    inputs.opAmp.gbwHz = 1e5;
    inputs.opAmp.slewRateVoltsPerSecond = 3e4;
    inputs.opAmp.outputOhms = 75;
    inputs.opAmp.outputCurrentAmps = 30e-3;
  };
  const auto checked = [](const Circuit& circuit, const EngineeringInputs& inputs) {
    return checkEngineering(circuit, checkDesign(circuit), inputs);
  };
  Circuit circuit;
  EngineeringInputs inputs;
  base(circuit, inputs);
  const EngineeringCheck before = checked(circuit, inputs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Circuit changedCircuit;
    EngineeringInputs changedInputs;
    base(changedCircuit, changedInputs);
    c.change(changedCircuit, changedInputs);
    EngineeringCheck afresh;
    std::thread([&] { afresh = checked(changedCircuit, changedInputs); }).join();
    if (c.movesTheLoop) {
      EXPECT_NE(loopFiguresOf(afresh), loopFiguresOf(before));
    } else {
      EXPECT_NE(figuresOf(afresh), figuresOf(before));
    }
    EXPECT_EQ(figuresOf(checked(circuit, inputs)), figuresOf(before));
    EXPECT_EQ(figuresOf(checked(changedCircuit, changedInputs)), figuresOf(afresh));
  }
}

// At 1/(2*pi*R*C) the bridge takes Vpk/(1.5 R (1 - j)) and the gain
// network Vpk/(3 R) in phase: |(2 + j)/(3 R)| = sqrt(5)/(3 R) per volt.
TEST(EngineeringCheck, OutputCurrentIntoTheBridgeAndTheGainNetwork) {
  const double r = 47;
  const double c = 3.3e-6;
  const double wien = 1 / (2 * M_PI * r * c);
  EXPECT_NEAR(outputPeakCurrent(r, c, wien, 3, 1.414, std::nullopt),
              std::sqrt(5.0) / (3 * r) * 1.414, 1e-12);
  // A load adds its current in phase: (2 + j)/(3R) + 1/R = (5 + j)/(3R).
  EXPECT_NEAR(outputPeakCurrent(r, c, wien, 3, 1, r), std::sqrt(26.0) / (3 * r), 1e-12);
  // Far below the bridge's frequency C1 blocks it: only the gain network.
  EXPECT_NEAR(outputPeakCurrent(r, c, wien / 1e6, 3, 1, std::nullopt), 1 / (3 * r), 1e-8);
}

}  // namespace
}  // namespace korvanis
