#include "analysis/engineering_check.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/kept_answers.h"
#include "analysis/number_text.h"

namespace korvanis {

namespace {

// A percentage to `digits` significant digits, its sign written with
// `signed`.
std::string percent(double value, int digits = 2, bool withSign = false) {
  return (withSign ? signedSignificant(value, digits) : significant(value, digits)) + " %";
}

void warn(EngineeringCheck& result, std::string code, std::string message) {
  result.warnings.push_back({std::move(code), std::move(message)});
}

// What lags in the loop: the op-amp, and the diodes where they add a
// tenth of a percent or more.
std::string lagCauses(const EngineeringCheck& result, const OpAmp& opAmp) {
  std::string causes = "the " + opAmp.name + "'s gain-bandwidth of " + siFigure(opAmp.gbwHz, "Hz");
  if (opAmp.outputOhms > 0 && result.loop.loadingMagnitude >= 1.05) {
    causes += " (its lag raised " + significant(result.loop.loadingMagnitude, 2) +
              " times by its " + siFigure(opAmp.outputOhms, "ohm") +
              " output resistance into the output's load)";
  }
  if (result.predictedFrequencyHz && std::abs(result.diodeShiftPercent) >= 0.1) {
    causes += " (" + percent(result.gbwShiftPercent, 2, true) +
              ") and of the limiting diodes' capacitance and stored charge across R3 (" +
              percent(result.diodeShiftPercent, 2, true) + ")";
  } else if (!result.predictedFrequencyHz && result.diodeShiftPercent <= -0.1) {
    causes += " and the limiting diodes' capacitance and stored charge across R3";
  }
  return causes;
}

void addBandwidthWarning(EngineeringCheck& result, const DesignCheck& check, const OpAmp& opAmp,
                         double startGain, bool aimedAtTheLoop);

// The bandwidth or trimmer warning, or none, by the figures below: the
// loop's, the design check's and the op-amp's.
std::optional<Warning> bandwidthWarningOf(const EngineeringCheck& figures, const DesignCheck& check,
                                          const OpAmp& opAmp, double startGain,
                                          bool aimedAtTheLoop) {
  EngineeringCheck result;
  result.loop.settles = figures.loop.settles;
  result.loop.requiredGain = figures.loop.requiredGain;
  result.loop.loadingMagnitude = figures.loop.loadingMagnitude;
  result.predictedFrequencyHz = figures.predictedFrequencyHz;
  result.trimmerCanStart = figures.trimmerCanStart;
  result.startGainStarts = figures.startGainStarts;
  result.frequencyShiftPercent = figures.frequencyShiftPercent;
  result.gbwShiftPercent = figures.gbwShiftPercent;
  result.diodeShiftPercent = figures.diodeShiftPercent;
  addBandwidthWarning(result, check, opAmp, startGain, aimedAtTheLoop);
  if (result.warnings.empty()) return std::nullopt;
  return std::move(result.warnings.front());
}

// The same, kept for the figures asked again: a batch asks for the same
// few circuits with the same op-amp again and again.
void bandwidthWarning(EngineeringCheck& result, const DesignCheck& check, const OpAmp& opAmp,
                      double startGain, bool aimedAtTheLoop) {
  thread_local std::string question;
  question.clear();
  // Everything addBandwidthWarning reads.
  appendBytes(question, result.loop.settles);
  appendBytes(question, result.loop.requiredGain);
  appendBytes(question, result.loop.loadingMagnitude);
  appendBytes(question, result.predictedFrequencyHz.has_value());
  appendBytes(question, result.predictedFrequencyHz.value_or(0));
  appendBytes(question, result.trimmerCanStart);
  appendBytes(question, result.startGainStarts);
  appendBytes(question, result.frequencyShiftPercent);
  appendBytes(question, result.gbwShiftPercent);
  appendBytes(question, result.diodeShiftPercent);
  appendBytes(question, check.actualFrequencyHz);
  appendBytes(question, check.gain.high);
  appendBytes(question, opAmp.name);
  appendBytes(question, opAmp.gbwHz);
  appendBytes(question, opAmp.outputOhms);
  appendBytes(question, startGain);
  appendBytes(question, aimedAtTheLoop);
  thread_local KeptAnswers<std::optional<Warning>, 1024> warnings;
  const std::optional<Warning>& warning = warnings.answer(question, [&] {
    return bandwidthWarningOf(result, check, opAmp, startGain, aimedAtTheLoop);
  });
  if (warning) result.warnings.push_back(*warning);
}

void addBandwidthWarning(EngineeringCheck& result, const DesignCheck& check, const OpAmp& opAmp,
                         double startGain, bool aimedAtTheLoop) {
  // The texts are made only for a warning that is given.
  const auto causes = [&] { return lagCauses(result, opAmp); };
  if (!result.loop.settles) {
    warn(result, "bandwidth",
         "will not oscillate: at " + siFigure(check.actualFrequencyHz, "Hz") + " the lag of " +
             causes() + " is more than the bridge can lead, at any gain");
    return;
  }
  const auto needed = [&] { return fixed(result.loop.requiredGain, 3); };
  if (!result.trimmerCanStart) {
    warn(result, "trimmer",
         "will not oscillate: with the lag of " + causes() + " the loop needs a gain of " +
             needed() + ", the trimmer reaches " + fixed(check.gain.high, 3) +
             " at most: a larger trimmer (R5) or a smaller R4 would reach it");
    return;
  }
  if (!result.startGainStarts) {
    warn(result, "trimmer",
         "will not oscillate at the trimmer setting for a gain of " + fixed(startGain, 2) +
             ": with the lag of " + causes() + " the loop needs " + needed() +
             " (the trimmer reaches " + fixed(check.gain.high, 3) +
             "), and trimmed to start it runs " + percent(-result.frequencyShiftPercent) + " low");
    return;
  }
  if (!aimedAtTheLoop && std::abs(result.frequencyShiftPercent) > threshold::gbwShiftPercent) {
    warn(result, "bandwidth",
         "the frequency falls " + percent(-result.frequencyShiftPercent) + " to " +
             siFigure(*result.predictedFrequencyHz, "Hz") + " (limit " +
             percent(threshold::gbwShiftPercent, 3) + ") through the lag of " + causes() +
             "; the loop needs a gain of " + needed());
  }
}

// What the loop's verdict is made of: every figure of the circuit, the
// op-amp, the diodes and the design check that predictTheLoop reads, and
// nothing else. The loop is worked out on a circuit made of these alone,
// so that the same question always gets the same answer, to the bit.
struct LoopQuestion {
  double r1 = 0;
  double r2 = 0;
  double r3 = 0;
  double r4 = 0;
  double r5 = 0;
  double r6 = 0;
  double c1 = 0;
  double c2 = 0;
  double trimmerSetting = 0;
  double loaded = 0;  // 1 with a load, 0 without
  double loadOhms = 0;
  double gbwHz = 0;
  double slewRateVoltsPerSecond = 0;
  double outputOhms = 0;
  double outputCurrentAmps = 0;
  double peakVolts = 0;
  double startGain = 0;
  double diodeCapacitanceFarads = 0;
  double diodeTransitSeconds = 0;
  double actualFrequencyHz = 0;  // the design check's 1/(2*pi*R*C)
  double gainHigh = 0;           // and the trimmer's highest gain
};
// Kept as its bytes (kept_answers.h): a record of doubles alone.
static_assert(sizeof(LoopQuestion) == 21 * sizeof(double));

LoopQuestion loopQuestion(const Circuit& circuit, const DesignCheck& check,
                          const EngineeringInputs& inputs) {
  LoopQuestion q;
  q.r1 = circuit.r1;
  q.r2 = circuit.r2;
  q.r3 = circuit.r3;
  q.r4 = circuit.r4;
  q.r5 = circuit.r5;
  q.r6 = circuit.r6;
  q.c1 = circuit.c1;
  q.c2 = circuit.c2;
  q.trimmerSetting = circuit.trimmerSetting;
  q.loaded = circuit.loadOhms ? 1 : 0;
  q.loadOhms = circuit.loadOhms.value_or(0);
  q.gbwHz = inputs.opAmp.gbwHz;
  q.slewRateVoltsPerSecond = inputs.opAmp.slewRateVoltsPerSecond;
  q.outputOhms = inputs.opAmp.outputOhms;
  q.outputCurrentAmps = inputs.opAmp.outputCurrentAmps;
  q.peakVolts = inputs.peakVolts;
  q.startGain = inputs.startGain;
  q.diodeCapacitanceFarads = inputs.diodeCapacitanceFarads;
  q.diodeTransitSeconds = inputs.diodeTransitSeconds;
  q.actualFrequencyHz = check.actualFrequencyHz;
  q.gainHigh = check.gain.high;
  return q;
}

// The circuit of a question: its bridge, gain network, trimmer and load.
Circuit questionCircuit(const LoopQuestion& q) {
  Circuit circuit;
  circuit.r1 = q.r1;
  circuit.r2 = q.r2;
  circuit.r3 = q.r3;
  circuit.r4 = q.r4;
  circuit.r5 = q.r5;
  circuit.r6 = q.r6;
  circuit.c1 = q.c1;
  circuit.c2 = q.c2;
  circuit.trimmerSetting = q.trimmerSetting;
  if (q.loaded != 0) circuit.loadOhms = q.loadOhms;
  return circuit;
}

// What predictTheLoop writes into the check.
struct LoopVerdict {
  LoopPrediction loop;
  bool currentBound = false;
  bool trimmerCanStart = false;
  bool startGainStarts = false;
  std::optional<double> predictedFrequencyHz;
  double frequencyShiftPercent = 0;
  double gbwShiftPercent = 0;
  double diodeShiftPercent = 0;
};

// Where the loop settles with the op-amp and the diodes, and the op-amp's
// part of the shift: the same loop without the diodes' capacitance and
// stored charge.
LoopVerdict settleTheLoop(const LoopQuestion& q) {
  const Circuit circuit = questionCircuit(q);
  OpAmp opAmp;
  opAmp.gbwHz = q.gbwHz;
  opAmp.slewRateVoltsPerSecond = q.slewRateVoltsPerSecond;
  opAmp.outputOhms = q.outputOhms;
  LoopParts parts = loopParts(circuit, opAmp, q.peakVolts, q.startGain, q.diodeCapacitanceFarads,
                              q.diodeTransitSeconds);
  LoopPair loops = predictLoopAndOpAmpPart(parts);
  const double linearRatio = loops.loop.frequencyRatio;
  // Near the output current's limit the output stage stiffens: its
  // resistance at the fundamental rises with the share of the limit the
  // peak current takes. Two passes settle it where it matters.
  for (int pass = 0; pass < 2 && q.outputOhms > 0 && loops.loop.settles; ++pass) {
    const double current =
        outputPeakCurrent(circuit, q.actualFrequencyHz * loops.loop.frequencyRatio,
                          loops.loop.requiredGain, q.peakVolts);
    const double factor = currentLimitFactor(current / q.outputCurrentAmps);
    // Where the stiffening moves 1 + Ro*Y by less than a thousandth, the
    // loop does not move to speak of.
    if (!std::isfinite(factor) ||
        !((factor - 1) * (loops.loop.loadingMagnitude - 1) * parts.outputOhms / q.outputOhms >
          1e-3))
      break;
    parts.outputOhms = q.outputOhms * factor;
    loops = predictLoopAndOpAmpPart(parts);
  }
  LoopVerdict verdict;
  // Where that moves the frequency by a quarter of a per cent, the output
  // stage's limit, not the diodes alone, sets where the loop settles.
  verdict.currentBound =
      q.outputOhms > 0 &&
      (!loops.loop.settles || std::abs(loops.loop.frequencyRatio / linearRatio - 1) > 0.0025);
  verdict.loop = loops.loop;
  verdict.trimmerCanStart = verdict.loop.settles && q.gainHigh > verdict.loop.requiredGain;
  verdict.startGainStarts = verdict.loop.settles && q.startGain > verdict.loop.requiredGain;
  verdict.frequencyShiftPercent = (verdict.loop.frequencyRatio - 1) * 100;
  const LoopPrediction& opAmpLag = loops.opAmpOnly;
  verdict.gbwShiftPercent = opAmpLag.settles ? (opAmpLag.frequencyRatio - 1) * 100 : 0;
  verdict.diodeShiftPercent =
      opAmpLag.settles ? verdict.frequencyShiftPercent - verdict.gbwShiftPercent : -100;
  if (verdict.trimmerCanStart) {
    verdict.predictedFrequencyHz = q.actualFrequencyHz * verdict.loop.frequencyRatio;
  }
  return verdict;
}

// The loop's verdict for a question, worked out once: a search for the
// settled peak asks for the loop at several peaks, and a run of many
// designs asks the same questions again and again, since a design's
// resistors do not depend on its frequency and its capacitors come from a
// short series (some three hundred circuits in a sweep of every frequency,
// supply and tolerance).
const LoopVerdict& loopVerdict(const LoopQuestion& question) {
  thread_local KeptAnswers<LoopVerdict, 4096> verdicts;
  return verdicts.answer(bytesOf(question), [&] { return settleTheLoop(question); });
}

void predictTheLoop(EngineeringCheck& result, const Circuit& circuit, const DesignCheck& check,
                    const EngineeringInputs& inputs) {
  const LoopVerdict& verdict = loopVerdict(loopQuestion(circuit, check, inputs));
  result.loop = verdict.loop;
  result.currentBound = verdict.currentBound;
  result.trimmerCanStart = verdict.trimmerCanStart;
  result.startGainStarts = verdict.startGainStarts;
  result.predictedFrequencyHz = verdict.predictedFrequencyHz;
  result.frequencyShiftPercent = verdict.frequencyShiftPercent;
  result.gbwShiftPercent = verdict.gbwShiftPercent;
  result.diodeShiftPercent = verdict.diodeShiftPercent;
}

// What the output must deliver at the frequency it runs at: the slope, the
// current, and the swing the op-amp allows.
void computeTheDrive(EngineeringCheck& result, const Circuit& circuit, const DesignCheck& check,
                     const EngineeringInputs& inputs) {
  const double frequency = result.predictedFrequencyHz.value_or(check.actualFrequencyHz);
  const double gain = result.loop.settles ? result.loop.requiredGain : requiredGain(circuit);
  const double peak = inputs.peakVolts;
  result.slopeVoltsPerSecond = 2 * std::numbers::pi * frequency * peak;
  result.peakCurrentAmps = outputPeakCurrent(circuit, frequency, gain, peak);
  const OutputSwing swing =
      outputSwingAtLoad(inputs.opAmp, circuit.supplyVolts, result.loop.loadingMagnitude,
                        outputPeakCurrent(circuit, frequency, gain, 1));
  result.positiveSwingVolts = swing.positiveVolts;
  result.negativeSwingVolts = swing.negativeVolts;
  result.currentLimitPeakVolts = swing.currentLimitVolts;
}

void slewRateWarning(EngineeringCheck& result, const EngineeringInputs& inputs) {
  const OpAmp& opAmp = inputs.opAmp;
  const double slewLimit = threshold::slewShare * opAmp.slewRateVoltsPerSecond;
  // The gain stage behind the output resistance swings |1 + Ro*Y| times
  // the output.
  const double loading = std::max(result.loop.loadingMagnitude, 1.0);
  const double stageSlope = result.slopeVoltsPerSecond * loading;
  if (stageSlope <= slewLimit) return;
  // Past the slew rate itself the slope, not the diodes alone, holds the
  // amplitude: the prediction is the describing function's at its edge.
  const bool beyond = stageSlope > opAmp.slewRateVoltsPerSecond || result.loop.slewLimited;
  warn(result, beyond ? "slew-limit" : "slew-rate",
       "the output's slope 2*pi*f*Vpk = " + siFigure(result.slopeVoltsPerSecond / 1e6, "V/µs") +
           " at " + siFigure(inputs.peakVolts, "V") + " peak" +
           (loading >= 1.05
                ? ", " + significant(loading, 2) + " times that behind the output resistance, "
                : std::string(" ")) +
           "is more than " +
           (beyond ? std::string("the ") : percent(threshold::slewShare * 100, 3) + " of the ") +
           opAmp.name + "'s slew rate of " + siFigure(opAmp.slewRateVoltsPerSecond / 1e6, "V/µs") +
           (beyond ? ": the slope holds the amplitude, the waveform turns towards a triangle and "
                     "the frequency and the peak are not predicted closely; a faster op-amp"
                   : std::string()));
}

void outputCurrentWarning(EngineeringCheck& result, const Circuit& circuit,
                          const EngineeringInputs& inputs) {
  const OpAmp& opAmp = inputs.opAmp;
  const double currentLimit = threshold::currentShare * opAmp.outputCurrentAmps;
  if (result.peakCurrentAmps <= currentLimit) return;
  warn(result, "output-current",
       "the output drives " + siFigure(result.peakCurrentAmps, "A") + " peak into the bridge" +
           (circuit.loadOhms ? ", the gain network and the load" : " and the gain network") +
           ", more than " + percent(threshold::currentShare * 100, 3) + " of the " + opAmp.name +
           "'s output current of " + siFigure(opAmp.outputCurrentAmps, "A"));
}

void headroomWarning(EngineeringCheck& result, const Circuit& circuit,
                     const EngineeringInputs& inputs) {
  const OpAmp& opAmp = inputs.opAmp;
  const double peak = inputs.peakVolts;
  if (peak <= result.positiveSwingVolts && -peak >= result.negativeSwingVolts) return;
  const bool positive = peak > result.positiveSwingVolts;
  const double reach = positive ? result.positiveSwingVolts : -result.negativeSwingVolts;
  warn(result, "headroom",
       "the peak of " + siFigure(peak, "V") + " is beyond what the " + opAmp.name +
           "'s output reaches at this load from the " + siFigure(circuit.supplyVolts, "V") +
           " rail: it clips at " + siFigure(reach, "V") + " (its swing of " +
           siFigure(positive ? opAmp.swingToPositiveRailVolts : opAmp.swingToNegativeRailVolts,
                    "V") +
           " short of the rail at " + siFigure(opAmp.swingLoadOhms, "ohm") +
           ", and its output resistance): a higher supply or a smaller amplitude (R3) gives it "
           "room");
}

// The output current: where it holds the peak below the diodes', or so
// near its limit that the loop follows the limit.
void currentLimitWarning(EngineeringCheck& result, const EngineeringInputs& inputs) {
  const OpAmp& opAmp = inputs.opAmp;
  const double peak = inputs.peakVolts;
  if (peak > result.currentLimitPeakVolts) {
    warn(result, "current-limit",
         "the " + opAmp.name + "'s output current of " + siFigure(opAmp.outputCurrentAmps, "A") +
             " into this load holds the peak to " + siFigure(result.currentLimitPeakVolts, "V") +
             ", below the " + siFigure(peak, "V") +
             " the diodes set: a larger bridge R, a lighter load or an op-amp with more output "
             "current");
  } else if (result.currentBound && result.loop.settles) {
    warn(result, "current-limit",
         "the output's " + siFigure(result.peakCurrentAmps, "A") + " peak is so near the " +
             opAmp.name + "'s output current of " + siFigure(opAmp.outputCurrentAmps, "A") +
             " that its output stage stiffens and the loop's lag with it: the frequency and the "
             "peak follow the current limit and are not predicted closely; a larger bridge R or "
             "an op-amp with more output current");
  }
}

// The supply against the absolute maximum rating, and against the
// recommended range where the figures hold.
void supplyWarning(EngineeringCheck& result, const Circuit& circuit, const OpAmp& opAmp) {
  const double supply = circuit.supplyVolts;
  if (opAmp.supplyAbsoluteMaxVolts > 0 && supply > opAmp.supplyAbsoluteMaxVolts) {
    warn(result, "supply-maximum",
         "the supply of +-" + siFigure(supply, "V") + " is beyond the " + opAmp.name +
             "'s absolute maximum rating of +-" + siFigure(opAmp.supplyAbsoluteMaxVolts, "V") +
             ": the part may be destroyed; lower the supply");
    return;
  }
  if (supply >= opAmp.supplyMinVolts && supply <= opAmp.supplyMaxVolts) return;
  warn(result, "supply",
       "the supply of +-" + siFigure(supply, "V") + " is outside the " + opAmp.name +
           "'s recommended +-" + siFigure(opAmp.supplyMinVolts, "V") + " to +-" +
           siFigure(opAmp.supplyMaxVolts, "V") + ", where its figures are not guaranteed");
}

// A current-feedback part in a gain network made for a voltage-feedback
// one.
void currentFeedbackWarning(EngineeringCheck& result, const Circuit& circuit, const OpAmp& opAmp) {
  if (!opAmp.currentFeedback) return;
  warn(result, "current-feedback",
       "the " + opAmp.name +
           " is a current-feedback amplifier: its bandwidth is set by the feedback resistor it is "
           "specified with, hundreds of ohms, and the gain network's R3 + R6 of " +
           siFigure(circuit.r3 + circuit.r6, "ohm") +
           " would leave it unstable; this check treats it as a voltage-feedback part and its "
           "verdict does not hold: use a voltage-feedback op-amp");
}

void frequencyErrorWarning(EngineeringCheck& result, const Circuit& circuit,
                           const DesignCheck& check) {
  if (std::abs(check.deviationPercent) <= check.tolerancePercent) return;
  warn(result, "frequency-error",
       "the chosen parts give 1/(2*pi*R*C) = " + siFigure(check.actualFrequencyHz, "Hz") + ", " +
           percent(check.deviationPercent, 3, true) + " from the " +
           siFigure(circuit.frequencyHz, "Hz") + " asked for, more than the resistors' " +
           percent(check.tolerancePercent, 3) + " tolerance");
}

// The tolerance analysis's verdict where there is one, else the design
// check's worst case of the resistor tolerance.
void buildsWarning(EngineeringCheck& result, const DesignCheck& check,
                   const EngineeringInputs& inputs) {
  if (inputs.worstCase != nullptr) {
    if (const std::optional<std::string> shortfall =
            startUpWarning(*inputs.worstCase, inputs.monteCarlo))
      warn(result, "start-up", *shortfall);
    return;
  }
  if (check.bracketsWorstCase()) return;
  warn(result, "start-up",
       "at the worst case of the " + percent(check.tolerancePercent, 3) +
           " resistor tolerance the trimmer's range " + fixed(check.worstCaseGain.low, 3) + " to " +
           fixed(check.worstCaseGain.high, 3) +
           " does not bracket a gain of 3: some builds cannot be trimmed to oscillate");
}

void capacitorWarning(EngineeringCheck& result, const Circuit& circuit) {
  const double capacitor = bridgeFarads(circuit);
  if (capacitor > threshold::largestFilmCapacitorFarads) {
    warn(result, "capacitor",
         "C1 and C2 of " + siFigure(capacitor, "F") + " are above " +
             siFigure(threshold::largestFilmCapacitorFarads, "F") +
             ": an electrolytic, polarised, leaky and loose in value, in place of a film part");
  } else if (capacitor < threshold::smallestCapacitorFarads) {
    warn(result, "capacitor",
         "C1 and C2 of " + siFigure(capacitor, "F") + " are below " +
             siFigure(threshold::smallestCapacitorFarads, "F") +
             ": the few pF of stray and input capacitance shift the frequency");
  }
}

}  // namespace

OpAmp idealOpAmp() {
  OpAmp opAmp;
  opAmp.name = "ideal op-amp";
  opAmp.gbwHz = 10e9;
  opAmp.slewRateVoltsPerSecond = 1e15;
  opAmp.outputCurrentAmps = 1e3;
  opAmp.supplyMinVolts = 0;
  opAmp.supplyMaxVolts = 1e3;
  opAmp.supplyAbsoluteMaxVolts = 1e3;
  opAmp.compensation = "none: an idealised amplifier";
  opAmp.source = "the netlist's idealised amplifier (--ideal-opamp)";
  return opAmp;
}

LoopParts loopParts(const Circuit& circuit, const OpAmp& opAmp, double peakVolts, double startGain,
                    double diodeCapacitanceFarads, double diodeTransitSeconds) {
  LoopParts parts;
  parts.wienHz = wienFrequency(bridgeOhms(circuit), bridgeFarads(circuit));
  parts.bridgeGain = requiredGain(circuit);
  parts.bridgeSkew = std::sqrt(circuit.r1 * circuit.c2 / (circuit.r2 * circuit.c1));
  parts.outputOhms = opAmp.outputOhms;
  parts.gbwHz = opAmp.gbwHz;
  parts.slewRateVoltsPerSecond = opAmp.slewRateVoltsPerSecond;
  parts.peakVolts = peakVolts;
  parts.circuit = circuit;
  parts.circuit.trimmerSetting = trimmerSettingWithinTravel(circuit, startGain);
  parts.diodeCapacitanceFarads = diodeCapacitanceFarads;
  parts.diodeTransitSeconds = diodeTransitSeconds;
  return parts;
}

OutputSwing outputSwingAtLoad(const OpAmp& opAmp, double supplyVolts, double loadingMagnitude,
                              double admittanceMagnitude) {
  const InternalSwing inner = internalSwing(opAmp);
  const double loading = std::max(loadingMagnitude, 1.0);
  OutputSwing swing;
  swing.positiveVolts = std::max(supplyVolts - inner.positiveVolts, 0.0) / loading;
  swing.negativeVolts = -std::max(supplyVolts - inner.negativeVolts, 0.0) / loading;
  swing.currentLimitVolts =
      admittanceMagnitude > 0 ? opAmp.outputCurrentAmps / admittanceMagnitude : HUGE_VAL;
  return swing;
}

double outputPeakCurrent(const Circuit& circuit, double frequencyHz, double amplifierGain,
                         double peakVolts) {
  using Complex = std::complex<double>;
  const double omega = 2 * std::numbers::pi * frequencyHz;
  const Complex series = circuit.r1 + 1.0 / Complex(0, omega * circuit.c1);
  const Complex shunt = circuit.r2 / Complex(1, omega * circuit.r2 * circuit.c2);
  Complex admittance = 1.0 / (series + shunt) + 1.0 / (amplifierGain * circuit.r4);
  if (circuit.loadOhms) admittance += 1.0 / *circuit.loadOhms;
  return std::abs(admittance) * peakVolts;
}

double outputPeakCurrent(double bridgeOhms, double capacitorFarads, double frequencyHz,
                         double amplifierGain, double peakVolts, std::optional<double> loadOhms,
                         std::optional<double> gainResistorOhms) {
  using Complex = std::complex<double>;
  const double omega = 2 * std::numbers::pi * frequencyHz;
  const Complex capacitor = 1.0 / Complex(0, omega * capacitorFarads);
  const Complex series = bridgeOhms + capacitor;
  const Complex shunt = bridgeOhms * capacitor / (bridgeOhms + capacitor);
  Complex admittance =
      1.0 / (series + shunt) + 1.0 / (amplifierGain * gainResistorOhms.value_or(bridgeOhms));
  if (loadOhms) admittance += 1.0 / *loadOhms;
  return std::abs(admittance) * peakVolts;
}

EngineeringCheck engineeringFigures(const Circuit& circuit, const DesignCheck& check,
                                    const EngineeringInputs& inputs) {
  EngineeringCheck result;
  result.opAmp = inputs.opAmp;
  predictTheLoop(result, circuit, check, inputs);
  computeTheDrive(result, circuit, check, inputs);
  return result;
}

void addEngineeringWarnings(EngineeringCheck& result, const Circuit& circuit,
                            const DesignCheck& check, const EngineeringInputs& inputs) {
  if (!inputs.warnings) return;
  bandwidthWarning(result, check, inputs.opAmp, inputs.startGain, inputs.aimedAtTheLoop);
  slewRateWarning(result, inputs);
  outputCurrentWarning(result, circuit, inputs);
  headroomWarning(result, circuit, inputs);
  currentLimitWarning(result, inputs);
  supplyWarning(result, circuit, inputs.opAmp);
  currentFeedbackWarning(result, circuit, inputs.opAmp);
  if (!inputs.aimedAtTheLoop) frequencyErrorWarning(result, circuit, check);
  buildsWarning(result, check, inputs);
  capacitorWarning(result, circuit);
}

EngineeringCheck checkEngineering(const Circuit& circuit, const DesignCheck& check,
                                  const EngineeringInputs& inputs) {
  EngineeringCheck result = engineeringFigures(circuit, check, inputs);
  addEngineeringWarnings(result, circuit, check, inputs);
  return result;
}

}  // namespace korvanis
