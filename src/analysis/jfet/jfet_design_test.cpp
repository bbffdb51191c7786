#include "analysis/jfet/jfet_design.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/jfet/jfet_simulation.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

struct Fixture {
  JfetTable jfets = JfetTable::load(testing::shippedTables() / jfetTableFile);
  OpAmpTable opAmps = OpAmpTable::load(testing::shippedTables() / opAmpTableFile);

  static Circuit bridge(double hz, double ohms = 10e3) {
    Circuit c;
    c.r1 = c.r2 = ohms;
    c.c1 = c.c2 = 1 / (2 * std::numbers::pi * hz * ohms);
    c.frequencyHz = hz;
    c.supplyVolts = 15;
    c.opAmpPart = "NE5534";
    return c;
  }
  JfetCircuit design(const Circuit& bridge, std::string_view jfet, std::string_view opAmp,
                     double amplitude = 5) const {
    JfetDesignRequest request;
    request.bridge = &bridge;
    request.jfet = jfets.find(jfet);
    request.opAmp = opAmps.find(opAmp);
    request.amplitudeVolts = amplitude;
    return designJfetCircuit(request);
  }
  JfetCheck check(const JfetCircuit& c, std::string_view jfet, std::string_view opAmp) const {
    return checkJfetCircuit(c, *jfets.find(jfet), *opAmps.find(opAmp), 5);
  }

  // A design on `bridge`, its check, and its netlist run in ngspice with
  // the JFET at `corner`, for the time the run is given.
  struct Simulated {
    JfetCircuit circuit;
    JfetCheck check;
    JfetSimulation run;
  };
  Simulated simulated(const Circuit& bridge, std::string_view jfet, std::string_view opAmp,
                      PinchOffCorner corner = PinchOffCorner::typical) const {
    Simulated s;
    s.circuit = design(bridge, jfet, opAmp);
    s.check = check(s.circuit, jfet, opAmp);
    JfetNetlistOptions options;
    options.opAmp = opAmps.find(opAmp);
    options.corner = corner;
    const std::string netlist = jfetNetlist(s.circuit, *jfets.find(jfet), s.check, options);
    s.run = simulateJfetOscillator(netlist, s.check.actualFrequencyHz, s.check.predictedPeakVolts,
                                   jfetRunSeconds(s.circuit, s.check, corner), 13);
    return s;
  }
};

bool hasWarning(const JfetCheck& check, std::string_view code) {
  for (const JfetWarning& w : check.warnings)
    if (w.code == code) return true;
  return false;
}

// Over the table's JFETs, amplitudes and frequencies: the channel fully on
// leaves every build's gain at each pinch-off corner; the peak is the asked
// one within 2 % whatever the JFET; the limiter sits above it; the envelope
// settles without reaching the rails or overshooting by more than a quarter.
TEST(JfetDesign, EveryCornerHoldsTheAskedPeak) {
  const Fixture f;
  for (std::string_view jfet : {"J113", "J201", "2N3819", "2N5457", "BF245"}) {
    for (double amplitude : {2.0, 5.0, 9.0}) {
      for (double hz : {100.0, 1e3, 10e3}) {
        const JfetCircuit c = f.design(Fixture::bridge(hz), jfet, "NE5534", amplitude);
        const JfetCheck check = f.check(c, jfet, "NE5534");
        SCOPED_TRACE(std::string(jfet) + " " + std::to_string(amplitude) + " V " +
                     std::to_string(hz) + " Hz");
        EXPECT_NEAR(check.predictedPeakVolts / amplitude, 1, 0.02);
        EXPECT_GT(check.limiterThresholdVolts, 1.1 * check.predictedPeakVolts);
        ASSERT_EQ(check.corners.size(), 3U);
        for (const JfetCornerCheck& k : check.corners) {
          EXPECT_TRUE(k.reachesGain) << cornerName(k.corner);
          EXPECT_TRUE(k.envelope.settles) << cornerName(k.corner);
          EXPECT_LT(k.envelope.overshootPercent, 25) << cornerName(k.corner);
          EXPECT_LT(k.envelope.highestPeakVolts, 13) << cornerName(k.corner);
          EXPECT_LT(k.gateVolts, 0) << cornerName(k.corner);
          EXPECT_GT(k.gateVolts, -k.pinchOffVolts) << cornerName(k.corner);
        }
      }
    }
  }
}

// R3 is the smallest value of the tolerance's series (E96 at 1 %, E24 at
// 5 %, E12 at 10 %) with which the channel fully on, at the worst
// on-resistance and the resistors' worst case, still gives the highest gain
// a build needs with 0.02 to spare: a larger R3 would widen the window and
// the channel's share of the leg with it, whose square the lambda third
// follows. The leg is longer (the share smaller) at 1 kHz than at 10 kHz,
// where the limiter's junction capacitances weigh against a larger R3.
TEST(JfetDesign, R3IsTheSmallestValueThatKeepsTheGainWindow) {
  const Fixture f;
  struct Case {
    double tolerance;
    double step;  // the series' largest ratio of neighbours
  };
  for (const Case& k : {Case{1, 1.025}, Case{5, 1.11}, Case{10, 1.25}}) {
    for (double hz : {100.0, 1e3, 10e3}) {
      Circuit b = Fixture::bridge(hz);
      b.resistorTolerancePercent = k.tolerance;
      const JfetCircuit c = f.design(b, "J113", "NE5534");
      const JfetCheck check = f.check(c, "J113", "NE5534");
      SCOPED_TRACE(std::to_string(k.tolerance) + " % " + std::to_string(hz) + " Hz");
      const double t = k.tolerance / 100;
      const double rOn = worstOnResistanceOhms(*f.jfets.find("J113"));
      const double needed = (check.requiredGainHigh + 0.02 - 1) * (c.r4 * (1 + t) + rOn) / (1 - t);
      EXPECT_GE(c.r3, needed * (1 - 1e-9));
      EXPECT_LT(c.r3, needed * k.step);
    }
  }
  const JfetCircuit low = f.design(Fixture::bridge(1e3), "J113", "NE5534");
  const JfetCircuit high = f.design(Fixture::bridge(10e3), "J113", "NE5534");
  EXPECT_LT(f.check(low, "J113", "NE5534").corners[1].channelShare,
            f.check(high, "J113", "NE5534").corners[1].channelShare);
}

// The lowest peak after the envelope first reached `level`: a burst (the
// envelope collapsing and rising again) falls far below it.
double lowestAfterReaching(const std::vector<double>& peaks, double level) {
  double lowest = INFINITY;
  bool reached = false;
  for (double peak : peaks) {
    reached = reached || peak >= level;
    if (reached) lowest = std::min(lowest, peak);
  }
  return reached ? lowest : 0;
}

// The cycle peaks of a simulated waveform, one per rising zero crossing.
std::vector<double> cyclePeaks(const std::vector<double>& volts) {
  std::vector<double> peaks;
  double highest = 0;
  for (std::size_t i = 1; i < volts.size(); ++i) {
    highest = std::max(highest, volts[i]);
    if (volts[i - 1] < 0 && volts[i] >= 0) {
      peaks.push_back(highest);
      highest = 0;
    }
  }
  return peaks;
}

struct StartUpCase {
  const char* jfet;
  double hz;
  const char* opAmp;
  bool bounces;  // the channel saturates at the smallest pinch-off's peaks
};
// At the smallest pinch-off, where the loop is fastest: the J113 of the
// sweep, and JFETs whose wide pinch-off range puts the smallest corner's
// operating point near pinch-off, where the channel saturates at the peaks.
constexpr StartUpCase startUpCases[] = {
    {"J113", 20, "NE5534", false},    {"J113", 1e3, "NE5534", false},
    {"J113", 10e3, "OP27", false},    {"2N3819", 22e3, "NE5534", true},
    {"2N5457", 10e3, "NE5534", true}, {"BF245", 100, "OP27", true},
    {"BF245", 1e3, "NE5534", true},   {"J201", 1e3, "NE5534", true},
};

// The envelope model starts every corner without a burst: once at the
// peak it never collapses, it settles, and its figures do not hang on the
// last bit of a part (the plateau's long steps once ended wherever they
// happened to, and a step past the release wound the loop into bursts).
// Where the channel saturates at the peaks the check says the loop can
// bounce.
TEST(JfetDesign, TheEnvelopeStartsWithoutBursts) {
  const Fixture f;
  for (const StartUpCase& k : startUpCases) {
    Circuit b = Fixture::bridge(k.hz);
    b.opAmpPart = k.opAmp;
    const JfetCircuit c = f.design(b, k.jfet, k.opAmp);
    const JfetCheck check = f.check(c, k.jfet, k.opAmp);
    JfetCircuit nudged = c;
    nudged.r8 *= 1 + 1e-12;
    const JfetCheck again = f.check(nudged, k.jfet, k.opAmp);
    SCOPED_TRACE(std::string(k.jfet) + " " + std::to_string(k.hz) + " Hz " + k.opAmp);
    EXPECT_EQ(hasWarning(check, "bouncing"), k.bounces);
    for (std::size_t i = 0; i < check.corners.size(); ++i) {
      const EnvelopePrediction& e = check.corners[i].envelope;
      SCOPED_TRACE(cornerName(check.corners[i].corner));
      if (check.corners[i].corner == PinchOffCorner::minimum) {
        EXPECT_TRUE(e.settles);
      }
      EXPECT_GT(lowestAfterReaching(e.peaks, check.predictedPeakVolts),
                0.75 * check.predictedPeakVolts);
      const EnvelopePrediction& n = again.corners[i].envelope;
      EXPECT_NEAR(n.settlingSeconds / e.settlingSeconds, 1, 0.01);
      EXPECT_NEAR(n.overshootPercent, e.overshootPercent, 0.1);
    }
  }
}

// In ngspice at the smallest pinch-off: the J113 starts without a burst and
// settles as predicted; where the check warns that the loop can bounce, it
// does (its envelope still moving over the last cycles).
TEST(JfetDesign, SimulatedStartUpBearsOutTheBouncingWarning) {
  const Fixture f;
  for (const StartUpCase& k :
       {StartUpCase{"J113", 1e3, "NE5534", false}, StartUpCase{"2N5457", 10e3, "NE5534", true}}) {
    Circuit b = Fixture::bridge(k.hz);
    b.opAmpPart = k.opAmp;
    const auto [c, check, run] = f.simulated(b, k.jfet, k.opAmp, PinchOffCorner::minimum);
    SCOPED_TRACE(k.jfet);
    ASSERT_TRUE(run.run.oscillates);
    EXPECT_EQ(hasWarning(check, "bouncing"), k.bounces);
    EXPECT_EQ(run.settled, !k.bounces);
    if (!k.bounces) {
      EXPECT_GT(lowestAfterReaching(cyclePeaks(run.run.volts), check.predictedPeakVolts),
                0.8 * check.predictedPeakVolts);
      EXPECT_LE(*run.run.thdPercent, 0.01);
      EXPECT_NEAR(run.settlingSeconds / check.corners[0].envelope.settlingSeconds, 1, 0.2);
    }
  }
}

// The netlist's run is a whole number of cycles from the settling time to
// the two digits the envelope gives it: settling times apart only beyond
// those digits (the last bits of another maths library) give the same run.
TEST(JfetDesign, RunFollowsTheRoundedSettling) {
  const Fixture f;
  const JfetCircuit c = f.design(Fixture::bridge(1e3), "J113", "NE5534");
  JfetCheck check = f.check(c, "J113", "NE5534");
  const double hz = bridgeFrequency(c.r1, c.r2, c.c1, c.c2);
  struct Case {
    double settling, other;
  };
  for (const Case& t : {Case{0.4341, 0.4349}, Case{0.43, 0.43 * (1 + 1e-15)}, Case{0.012, 0.01204},
                        Case{1.2e-3, 1.204e-3}}) {
    SCOPED_TRACE(t.settling);
    for (JfetCornerCheck& k : check.corners) k.envelope.settlingSeconds = t.settling;
    const double run = jfetRunSeconds(c, check);
    const double corner = jfetRunSeconds(c, check, PinchOffCorner::minimum);
    check.corners[0].envelope.settlingSeconds = t.other;
    EXPECT_EQ(jfetRunSeconds(c, check), run);
    EXPECT_EQ(jfetRunSeconds(c, check, PinchOffCorner::minimum), corner);
    EXPECT_NEAR(run * hz, std::round(run * hz), 1e-6);
    // Half as much again as the settling to its two digits, 20 cycles to measure.
    EXPECT_NEAR(run * hz, std::max(1.5 * t.settling * hz, 100.0) + 20, 0.05 * t.settling * hz + 1);
  }
}

TEST(JfetDesign, ImpossibleAmplitudesAreRefused) {
  const Fixture f;
  for (double amplitude : {0.5, 11.0, 100.0}) {
    EXPECT_THROW(f.design(Fixture::bridge(1e3), "J113", "NE5534", amplitude), JfetAmplitudeError)
        << amplitude;
  }
  EXPECT_NO_THROW(f.design(Fixture::bridge(1e3), "J113", "NE5534", 10.0));
}

// A bridge on +-supply at a resistor tolerance, designed and checked;
// empty where the circuit is refused (its message in `refusal`).
std::optional<std::pair<JfetCircuit, JfetCheck>> designAndCheck(
    double hz, double supply, double tolerance, const Jfet& jfet, const OpAmp& opAmp,
    double amplitude, std::string& refusal, double ohms = 10e3) {
  Circuit b = Fixture::bridge(hz, ohms);
  b.supplyVolts = supply;
  b.resistorTolerancePercent = tolerance;
  b.opAmpPart = opAmp.name;
  JfetDesignRequest request;
  request.bridge = &b;
  request.jfet = &jfet;
  request.opAmp = &opAmp;
  request.amplitudeVolts = amplitude;
  try {
    const JfetCircuit c = designJfetCircuit(request);
    const JfetCheck check = checkJfetCircuit(c, jfet, opAmp, 5);
    refuseUnworkableJfetDesign(c, check, jfet);
    return std::pair{c, check};
  } catch (const JfetAmplitudeError& error) {
    refusal = error.message;
  } catch (const JfetDesignError& error) {
    refusal = error.message;
  }
  return std::nullopt;
}

// Inputs with no working circuit: a loop that C5's largest value cannot
// slow enough beside R8's bias-current limit, so that its start-up runs
// away (the AD811 and NE531 at 1 Hz, the NE5534 at 20 Hz on the widest
// tolerance; the TL071's R8, held by R7's and R9's range instead, still
// gives a loop that settles), an op-amp whose lag the bridge cannot lead,
// a channel at the BF245's lowest pinch-off that saturates at 1 MHz. Each
// is refused with one line naming the cause; its neighbour is designed.
TEST(JfetDesign, UnworkableInputsAreRefusedWithTheirCause) {
  const Fixture f;
  struct Case {
    double hz, supply, tolerance;
    const char *jfet, *opAmp;
    const char* cause;  // empty: designed
  };
  const Case cases[] = {
      {1, 15, 5, "J113", "AD811", "cannot be made slow enough at 1 Hz with the AD811"},
      {1, 22, 10, "J113", "AD811", "with C5 at its largest, 10 µF, and R8 at"},
      {1, 9, 10, "BF245", "NE531", "cannot be made slow enough"},
      {20, 22, 10, "BF245", "NE5534", "cannot be made slow enough at 20 Hz with the NE5534"},
      {1, 22, 5, "J113", "TL071", ""},
      {3, 15, 10, "2N5457", "AD811", "cannot be made slow enough"},
      {300e3, 9, 1, "J113", "NE531", "will not oscillate at 300 kHz with the NE531"},
      {1e6, 15, 5, "J113", "LM741", "will not oscillate"},
      {1e6, 12, 10, "BF245", "AD811", "runs away at the minimum pinch-off of the BF245"},
      {10e6, 15, 1, "BF245", "AD811", "runs away"},
      {1e3, 15, 5, "J113", "AD811", ""},
      {1, 15, 1, "J113", "OP27", ""},
      {10, 15, 5, "J113", "TL071", ""},
      {100e3, 15, 1, "J113", "NE5534", ""},
  };
  for (const Case& k : cases) {
    std::string refusal;
    const auto designed = designAndCheck(k.hz, k.supply, k.tolerance, *f.jfets.find(k.jfet),
                                         *f.opAmps.find(k.opAmp), 5, refusal);
    const std::string where = std::string(k.opAmp) + " " + k.jfet + " " + std::to_string(k.hz);
    if (*k.cause == 0) {
      EXPECT_TRUE(designed) << where << ": " << refusal;
    } else {
      EXPECT_FALSE(designed) << where;
      EXPECT_NE(refusal.find(k.cause), std::string::npos) << where << ": " << refusal;
      EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
    }
  }
}

// Every op-amp and JFET of the tables over the form's frequencies, the
// supplies' ends, the tolerances and a low and a high peak, from bridges
// the design keeps and from ones it chooses anew: each run is either
// refused or gives parts one can buy and finite figures.
TEST(JfetDesign, EveryInputGivesRealPartsOrARefusal) {
  const Fixture f;
  const double frequencies[] = {1, 4, 20, 300, 5e3, 80e3, 1e6, 25e6};
  int designed = 0, refused = 0;
  for (const OpAmp& opAmp : f.opAmps.entries()) {
    for (const Jfet& jfet : f.jfets.entries()) {
      for (double hz : frequencies) {
        for (double supply : {5.0, 22.0}) {
          for (double tolerance : {1.0, 5.0, 10.0}) {
            for (double amplitude : {1.0, highestJfetAmplitude(supply, opAmp) - 0.05}) {
              std::string refusal;
              const double ohms = tolerance == 5 ? 500 : 10e3;
              const auto result =
                  designAndCheck(hz, supply, tolerance, jfet, opAmp, amplitude, refusal, ohms);
              const std::string where = opAmp.name + " " + jfet.name + " " + std::to_string(hz) +
                                        " Hz " + std::to_string(supply) + " V " +
                                        std::to_string(tolerance) + " % " +
                                        std::to_string(amplitude) + " V";
              if (!result) {
                ++refused;
                EXPECT_FALSE(refusal.empty()) << where;
                continue;
              }
              ++designed;
              const auto& [c, check] = *result;
              for (double ohms_ : {c.r1, c.r2, c.r3, c.r4, c.r5, c.r6, c.r7, c.r8, c.r9, c.r10,
                                   c.r11, c.r12, c.r13, c.r14, c.r15}) {
                EXPECT_TRUE(ohms_ >= 1 && ohms_ <= 100e6) << where << ": " << ohms_ << " Ω";
              }
              for (double farads : {c.c1, c.c2, c.c3, c.c4, c.c5, c.c6, c.c7})
                EXPECT_TRUE(farads > 0 && farads <= 10e-3) << where << ": " << farads << " F";
              for (double figure : {check.predictedFrequencyHz, check.loopRequiredGain,
                                    check.predictedPeakVolts, check.limiterThresholdVolts,
                                    check.naturalHz, check.damping, check.thdPercent}) {
                EXPECT_TRUE(std::isfinite(figure)) << where;
              }
              EXPECT_GT(check.limiterThresholdVolts, 0) << where;
              for (const JfetCornerCheck& k : check.corners) {
                for (double figure : {k.envelope.overshootPercent, k.envelope.settlingSeconds,
                                      k.envelope.highestPeakVolts, k.thdPercent, k.gateVolts})
                  EXPECT_TRUE(std::isfinite(figure)) << where;
                EXPECT_LE(k.envelope.highestPeakVolts, supply) << where;
              }
            }
          }
        }
      }
    }
  }
  // The refusals are the range's edges (the top decades for the slower
  // op-amps, the lowest frequencies for the ones with bias current).
  EXPECT_GT(2 * designed, refused);
}

// A bridge of 47.5 ohms would take most of the op-amp's current: it is
// chosen anew, at the same frequency within the E96 step.
TEST(JfetDesign, ALowBridgeIsChosenAnew) {
  const Fixture f;
  const JfetCircuit c = f.design(Fixture::bridge(1e3, 47.5), "J113", "NE5534");
  EXPECT_TRUE(c.bridgeResized);
  EXPECT_GE(c.r1, 2e3);
  EXPECT_NEAR(bridgeFrequency(c.r1, c.r2, c.c1, c.c2) / 1e3, 1, 0.01);
  EXPECT_FALSE(f.design(Fixture::bridge(1e3), "J113", "NE5534").bridgeResized);
}

// A slow op-amp at a high frequency is warned of, naming the cause; the
// NE5534 at 1 kHz not at all, its worst corner's estimate within 0.01 %;
// at 2 V the limiter's diodes sit only a few hundred millivolts from
// conduction at the peak, and the distortion warning names them.
TEST(JfetDesign, WarningsNameTheCause) {
  const Fixture f;
  const JfetCircuit fine = f.design(Fixture::bridge(1e3), "J113", "NE5534");
  const JfetCheck fineCheck = f.check(fine, "J113", "NE5534");
  EXPECT_TRUE(fineCheck.warnings.empty()) << fineCheck.warnings.front().message;
  for (const JfetCornerCheck& k : fineCheck.corners)
    EXPECT_LE(k.thdPercent, 0.01) << cornerName(k.corner);
  const JfetCircuit low = f.design(Fixture::bridge(1e3), "J113", "NE5534", 2);
  const JfetCheck lowCheck = f.check(low, "J113", "NE5534");
  ASSERT_EQ(lowCheck.warnings.size(), 1U);
  EXPECT_EQ(lowCheck.warnings[0].code, "distortion");
  EXPECT_NE(lowCheck.warnings[0].message.find("limiter's leakage"), std::string::npos);
  const JfetCircuit fast = f.design(Fixture::bridge(100e3), "J113", "OP27");
  const JfetCheck check = f.check(fast, "J113", "OP27");
  EXPECT_TRUE(hasWarning(check, "slew-rate"));
  EXPECT_TRUE(hasWarning(check, "bandwidth"));
}

// The op-amp's share where its slew rate runs out: the closed form is the
// cubic term at a small slope, the share grows ever faster towards the slew
// rate and stays bounded past it, where the output's slope is cut.
TEST(JfetDesign, OpAmpShareNearTheSlewRate) {
  const Fixture f;
  const OpAmp& op27 = *f.opAmps.find("OP27");
  std::array<double, 11> bare{};
  bare.fill(1);
  // u = 2*pi*f*a/SR: the slope asked of the op-amp over its slew rate.
  const auto hzFor = [&](double u) {
    return u * op27.slewRateVoltsPerSecond / (2 * std::numbers::pi * 5);
  };
  const auto at = [&](double u) { return opAmpSlopeDistortion(op27, hzFor(u), 5, 3, bare); };
  // The cubic term alone: x^2/12 of the drive through the gain of 3.
  const auto cubic = [&](double u) { return 3 * u * u / (12 * op27.gbwHz / hzFor(u)); };
  EXPECT_NEAR(at(0.02) / cubic(0.02), 1, 1e-3);
  EXPECT_NEAR(at(0.1) / cubic(0.1), 1, 0.01);
  double previous = at(0.3);
  for (double u : {0.5, 0.7, 0.9, 1.0, 1.1}) {
    const double h = at(u);
    EXPECT_GT(h, previous) << u;
    EXPECT_GT(h, cubic(u)) << u;
    previous = h;
  }
  EXPECT_GT(at(1.0), 3 * cubic(1.0));
  EXPECT_GT(at(1.1), 0.01);
  EXPECT_LT(at(1.1), 0.2);
  // The bridge's factor raises each harmonic it multiplies.
  std::array<double, 11> raised = bare;
  raised[3] = 2;
  EXPECT_NEAR(
      opAmpSlopeDistortion(op27, 40e3, 5, 3, raised) / opAmpSlopeDistortion(op27, 40e3, 5, 3, bare),
      2, 0.05);
}

// The same input stage stepped plainly until it repeats: whole cycles of 64
// steps, the drive rescaled after each for the output's fundamental, the
// harmonics 2 to 9 of the last cycle.
double stageSteppedToSteadyState(const OpAmp& opAmp, double hz, double a, double gain) {
  const double pi = std::numbers::pi;
  const double sr = opAmp.slewRateVoltsPerSecond;
  const double vs = sr / (2 * pi * opAmp.gbwHz);
  constexpr int samples = 64;
  const double step = sr / (hz * samples);
  double b = a / gain;
  double v = a;
  std::vector<double> out(samples);
  std::vector<double> amplitude(10);
  for (int cycle = 0; cycle < 40; ++cycle) {
    for (int i = 0; i < samples; ++i) {
      const double target = gain * b * std::cos(2 * pi * (i + 1) / samples) - v;
      // g(y) = target - G*Vs*y - step*tanh(y) falls in y: bisection.
      double low = (target - step) / (gain * vs);
      double high = (target + step) / (gain * vs);
      for (int k = 0; k < 200 && high - low > 1e-13 * (1 + std::abs(low)); ++k) {
        const double y = (low + high) / 2;
        (target - gain * vs * y - step * std::tanh(y) > 0 ? low : high) = y;
      }
      v += step * std::tanh((low + high) / 2);
      out[static_cast<std::size_t>(i)] = v;
    }
    for (int n = 1; n <= 9; ++n) {
      double re = 0, im = 0;
      for (int i = 0; i < samples; ++i) {
        const double theta = 2 * pi * n * (i + 1) / samples;
        re += out[static_cast<std::size_t>(i)] * std::cos(theta);
        im += out[static_cast<std::size_t>(i)] * std::sin(theta);
      }
      amplitude[static_cast<std::size_t>(n)] = 2 * std::hypot(re, im) / samples;
    }
    b *= a / amplitude[1];
  }
  double sum = 0;
  for (int n = 2; n <= 9; ++n)
    sum += amplitude[static_cast<std::size_t>(n)] * amplitude[static_cast<std::size_t>(n)];
  return std::sqrt(sum) / amplitude[1];
}

// The share, in closed form or stepped over half cycles, is the stage's
// steady state: from a fast op-amp at a small slope (closed form) through
// a slow one at a few per cent of its gain-bandwidth, where the loop's
// return of the error shapes the harmonics (stepped), to the slew rate.
TEST(JfetDesign, OpAmpShareIsTheStagesSteadyState) {
  const Fixture f;
  std::array<double, 11> bare{};
  bare.fill(1);
  struct Case {
    const char* opAmp;
    double hz;
    double peak;
  };
  for (const Case& c : {Case{"NE5534", 100e3, 5}, Case{"OP27", 20e3, 10}, Case{"OP27", 50e3, 5},
                        Case{"OP27", 70e3, 5}, Case{"OP27", 96e3, 5}, Case{"LM741", 9e3, 5},
                        Case{"LM741", 15e3, 5}, Case{"TL071", 60e3, 5}, Case{"TL071", 150e3, 5},
                        Case{"NE531", 30e3, 5}, Case{"NE531", 100e3, 5}}) {
    const OpAmp& opAmp = *f.opAmps.find(c.opAmp);
    const double share = opAmpSlopeDistortion(opAmp, c.hz, c.peak, 3, bare);
    EXPECT_NEAR(share / stageSteppedToSteadyState(opAmp, c.hz, c.peak, 3), 1, 0.03)
        << c.opAmp << " at " << c.hz << " Hz";
  }
}

// The slew-limited OP27 at 100 kHz in ngspice: a THD of a few per cent,
// which the estimate puts within a factor of 2.
TEST(JfetDesign, SlewLimitedDistortionBearsOutInSimulation) {
  const Fixture f;
  const auto [c, check, run] = f.simulated(Fixture::bridge(100e3), "J113", "OP27");
  ASSERT_TRUE(run.run.oscillates);
  EXPECT_GT(*run.run.thdPercent, 1);
  EXPECT_GT(check.thdOpAmpShare, 0.9 * check.thdPercent);
  EXPECT_NEAR(check.thdPercent / *run.run.thdPercent, 1.25, 0.75);  // within a factor of 2
}

TEST(JfetDesign, NetlistHoldsTheJfetAtItsCorner) {
  const Fixture f;
  const JfetCircuit c = f.design(Fixture::bridge(1e3), "2N5457", "OP27");
  const JfetCheck check = f.check(c, "2N5457", "OP27");
  JfetNetlistOptions options;
  options.corner = PinchOffCorner::maximum;
  options.opAmp = f.opAmps.find("OP27");
  const std::string netlist = jfetNetlist(c, *f.jfets.find("2N5457"), check, options);
  for (std::string_view text :
       {"J1 drain gate 0 JQ1\n", ".model JQ1 NJF(VTO=-6 ", "XIC1 inp inn vout vcc vee",
        "XIC2 0 sum integ vcc vee", "D2 integ sum D1N914", ".subckt KORVANIS_OPAMP",
        "onsemi, 2N5457", ".tran ", "\n.end\n"}) {
    EXPECT_NE(netlist.find(text), std::string::npos) << text;
  }
}

// The 1 kHz design in ngspice from its realistic start: the distortion,
// the peak, the start-up and the settling as the check predicts them.
TEST(JfetDesign, SimulationBearsOutTheCheck) {
  const Fixture f;
  const auto [c, check, run] = f.simulated(Fixture::bridge(1e3), "J113", "NE5534");
  ASSERT_TRUE(run.run.oscillates);
  EXPECT_TRUE(run.settled);
  EXPECT_FALSE(run.reachesRail);
  // The 0.005 % aim, met at 1 kHz at the typical corner.
  EXPECT_LE(*run.run.thdPercent, 0.005);
  EXPECT_NEAR(*run.run.peakVolts / 5, 1, 0.02);
  EXPECT_LE(run.overshootPercent, 20);
  const double predicted = check.corners[1].envelope.settlingSeconds;
  EXPECT_NEAR(run.settlingSeconds / predicted, 1, 0.2);
  EXPECT_NEAR(check.thdPercent / *run.run.thdPercent, 1, 1);  // within a factor of 2
}

// The loop's predicted frequency in ngspice: where the NE5534's lag and
// the limiter's capacitance take 5 % off the bridge's frequency, and the
// OP27's 1.5 % behind its output resistance, within 0.02 % of the
// simulated one once the simulation's own trapezoidal step, a hundredth of
// a cycle, which runs an oscillator (w*h)^2/12 slow, is taken out.
TEST(JfetDesign, PredictedFrequencyBearsOutInSimulation) {
  const Fixture f;
  const double slowing = std::pow(2 * std::numbers::pi / 100, 2) / 12;
  struct Case {
    double hz;
    const char* opAmp;
  };
  for (const Case& k : {Case{100e3, "NE5534"}, Case{20e3, "OP27"}}) {
    const auto [c, check, run] = f.simulated(Fixture::bridge(k.hz), "J113", k.opAmp);
    ASSERT_TRUE(run.run.oscillates) << k.opAmp;
    EXPECT_LT(check.predictedShiftPercent, -1) << k.opAmp;
    EXPECT_NEAR(check.predictedFrequencyHz / (*run.run.frequencyHz * (1 + slowing)), 1, 2e-4)
        << k.opAmp << " at " << k.hz << " Hz";
  }
}

}  // namespace
}  // namespace korvanis
