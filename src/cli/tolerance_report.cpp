#include "cli/tolerance_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "analysis/diode_models.h"
#include "analysis/illinois_root.h"
#include "cli/netlist.h"
#include "cli/report_text.h"

namespace korvanis {

namespace {

void writeRange(JsonWriter& out, std::string_view name, const ValueRange& range) {
  out.beginObject(name);
  out.member("low", range.low);
  out.member("high", range.high);
  out.endObject();
}

}  // namespace

OscillatorParts partsOf(const DesignState& s) {
  const auto wide = [](float value) { return static_cast<double>(value); };
  return {wide(s.bridgeResistor),
          wide(s.bridgeResistor),
          wide(s.r3),
          wide(s.bridgeResistor),
          wide(s.pot),
          wide(s.r6),
          wide(s.capacitor),
          wide(s.capacitor)};
}

ValueRange trimmerGainRange(const OscillatorParts& p) {
  return {trimmerLowGain(p.r3, p.r4, p.r6), trimmerHighGain(p.r3, p.r4, p.r5, p.r6)};
}

ToleranceAnalysis analyseTolerances(const OscillatorParts& parts, double resistorTolerancePercent,
                                    std::string_view diodePart, double supplyVolts,
                                    const OpAmp& opAmp, const AnalysisOptions& options) {
  ToleranceAnalysis analysis;
  analysis.tolerances = {resistorTolerancePercent, options.capacitorTolerancePercent,
                         options.trimmerTolerancePercent};
  analysis.worst = worstCase(parts, analysis.tolerances);
  if (options.monteCarloSamples) {
    const std::uint64_t seed =
        options.seed
            ? *options.seed
            : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    analysis.monteCarlo =
        runMonteCarlo(parts, analysis.tolerances, *options.monteCarloSamples, seed);
  }

  const double trimGain = options.trimGain.value_or(startUpGain);
  analysis.trimGain = trimGain;
  analysis.trimmerSetting = ((trimGain - 1) * parts.r4 - parts.r3 - parts.r6) / parts.r5;
  predictPeak(analysis, parts, diodePart, supplyVolts, opAmp, requiredGain(parts));
  return analysis;
}

void predictPeak(ToleranceAnalysis& analysis, const OscillatorParts& parts,
                 std::string_view diodePart, double supplyVolts, const OpAmp& opAmp, double gain) {
  const LimiterNetwork network{parts.r3, parts.r4, parts.r6 + analysis.trimmerSetting * parts.r5,
                               diodeModelFor(diodePart).dc};
  // A gain above the bridge's, the loop's with the op-amp's lag, is found
  // on the curve below the bridge's amplitude.
  const std::optional<AmplitudePrediction> amplitude =
      predictAmplitudeAbove(network, requiredGain(parts), gain);
  const double rail =
      supplyVolts - std::max(opAmp.swingToPositiveRailVolts, opAmp.swingToNegativeRailVolts);
  analysis.predictedPeakVolts.reset();
  analysis.peakAtTheRail = false;
  if (amplitude) {
    analysis.predictedPeakVolts = std::min(amplitude->outputPeakVolts, rail);
    analysis.peakAtTheRail = amplitude->outputPeakVolts > rail;
  } else if (analysis.trimGain > gain) {
    // The loop starts but the diodes cannot hold it: the output swings to
    // the rails.
    analysis.predictedPeakVolts = rail;
    analysis.peakAtTheRail = true;
  }
}

EngineeringCheck checkAtTheLoopsPeak(
    ToleranceAnalysis& tolerance, const OscillatorParts& parts, std::string_view diodePart,
    double supplyVolts, const OpAmp& opAmp, EngineeringInputs inputs,
    const std::function<EngineeringCheck(const EngineeringInputs&)>& check) {
  const double bridge = requiredGain(parts);
  // The loop's gain is worked out for the bridge's 3; an unequal bridge
  // needs its own 1 + R1/R2 + C2/C1 raised by the same share.
  const auto loopGain = [&](const EngineeringCheck& at) {
    return bridge * at.loop.requiredGain / bridgeLoss;
  };
  // The check at the peak the diodes hold where they bring the gain down to
  // `gain`; nothing where no peak settles there (at the trimmer's gain).
  const auto checkAtGain = [&](double gain) -> std::optional<EngineeringCheck> {
    predictPeak(tolerance, parts, diodePart, supplyVolts, opAmp, gain);
    if (!tolerance.predictedPeakVolts) return std::nullopt;
    inputs.peakVolts = *tolerance.predictedPeakVolts;
    return check(inputs);
  };

  const EngineeringCheck atBridgePeak = check(inputs);
  if (!tolerance.predictedPeakVolts || !atBridgePeak.loop.settles) return atBridgePeak;
  // The oscillation starts from nothing, where the slew rate does not
  // count yet: a loop that needs more than the trimmer gives at the
  // bridge's peak may still start, and settle at a smaller peak.
  const double bridgePeak = inputs.peakVolts;
  std::optional<EngineeringCheck> atStart;
  const auto startCheck = [&]() -> const EngineeringCheck& {
    if (!atStart) {
      EngineeringInputs small = inputs;
      small.peakVolts = bridgePeak * 1e-6;
      atStart = check(small);
    }
    return *atStart;
  };
  if (!atBridgePeak.startGainStarts && !startCheck().startGainStarts) return atBridgePeak;

  // The peak settles where the gain the diodes leave equals the gain the
  // loop needs at that peak. Passes from the bridge's gain settle at once
  // where the loop's gain hardly depends on the peak (the slew rate far
  // off), which is nearly always.
  double gain = bridge;
  std::optional<EngineeringCheck> at = atBridgePeak;
  for (int pass = 0; pass < 8 && at && at->loop.settles && at->startGainStarts; ++pass) {
    const double next = loopGain(*at);
    if (std::abs(next - gain) <= 1e-10 * next) return *at;
    gain = next;
    at = checkAtGain(gain);
  }
  // Where they do not (the slew rate raises the loop's gain with the
  // peak), the gain between the bridge's and the trimmer's where the two
  // meet: above it the loop needs less than the diodes leave.
  const double startGain = loopGain(startCheck());
  const auto excess = [&](double g) {
    const std::optional<EngineeringCheck> there = checkAtGain(g);
    return (there && there->loop.settles ? loopGain(*there) : startGain) - g;
  };
  const double low = bridge;
  const double high = inputs.startGain;
  const double lowExcess = excess(low);
  const double highExcess = excess(high);
  if (lowExcess > 0 && !(highExcess > 0)) {
    const double settled =
        illinoisRoot(excess, low, lowExcess, high, highExcess, {60, 1e-12 * high, 0}, high);
    if (const std::optional<EngineeringCheck> there = checkAtGain(settled)) return *there;
  }
  // No meeting found: the bridge's peak, as at first.
  predictPeak(tolerance, parts, diodePart, supplyVolts, opAmp, bridge);
  return atBridgePeak;
}

std::string toleranceText(const ToleranceAnalysis& a) {
  const WorstCase& w = a.worst;
  std::string text = "\nTolerances and amplitude\n";
  text +=
      checkLine("Tolerances", "R " + significant(a.tolerances.resistorPercent, 3) + " %, C " +
                                  significant(a.tolerances.capacitorPercent, 3) + " %, trimmer " +
                                  significant(a.tolerances.trimmerPercent, 3) + " %");
  text +=
      checkLine("Required gain, worst case", "1 + R1/R2 + C2/C1 = " + fixed(w.requiredGain.low, 4) +
                                                 " to " + fixed(w.requiredGain.high, 4));
  text += checkLine("Trimmer, worst case", "x = 0 up to " + fixed(w.lowEndGain.high, 4) +
                                               ", x = 1 down to " + fixed(w.highEndGain.low, 4));
  const std::optional<std::string> shortfall = startUpWarning(w, nullptr);
  text += checkLine(
      "Every build trimmable",
      shortfall ? "no: " + shortfall->substr(shortfall->find(':') + 2) : std::string("yes"));
  text += checkLine("Frequency, worst case", significant(w.frequencyHz.low, 6) + " to " +
                                                 significant(w.frequencyHz.high, 6) + " Hz");
  if (a.monteCarlo) {
    const MonteCarloResult& m = *a.monteCarlo;
    text += checkLine("Monte Carlo", std::to_string(m.samples) + " builds, seed " +
                                         std::to_string(m.seed) + ": " +
                                         fixed(m.trimmableYieldPercent, 2) + " % trimmable");
    text += checkLine("Frequency, Monte Carlo",
                      "mean " + significant(m.frequencyHz.mean, 6) + " Hz, stdev " +
                          significant(m.frequencyHz.stdev, 4) + " Hz, 0.5 % to 99.5 % " +
                          significant(m.frequencyHz.p0_5, 6) + " to " +
                          significant(m.frequencyHz.p99_5, 6) + " Hz");
  }
  std::string peak =
      "none: the loop gain at x = " + fixed(a.trimmerSetting, 3) + " does not start it";
  if (a.predictedPeakVolts) {
    peak = fixed(*a.predictedPeakVolts, 3) + " V" +
           (a.peakAtTheRail ? " (at the rail: the op-amp's swing limit, not the diodes)" : "");
  }
  text +=
      checkLine("Predicted peak", peak + " with the trimmer at x = " + fixed(a.trimmerSetting, 3) +
                                      " for a gain of " + fixed(a.trimGain, 3));
  return text;
}

void writeToleranceCheckMembers(JsonWriter& out, const ToleranceAnalysis& a) {
  out.member("trimGain", a.trimGain);
  out.member("trimmerSetting", a.trimmerSetting);
  out.member("predictedPeakVolts",
             a.predictedPeakVolts ? Json(*a.predictedPeakVolts) : Json(nullptr));
  out.member("predictedPeakAtRail", a.peakAtTheRail);
}

void writeToleranceMembers(JsonWriter& out, const ToleranceAnalysis& a) {
  const WorstCase& w = a.worst;
  out.beginObject("tolerance");
  out.member("resistorPercent", a.tolerances.resistorPercent);
  out.member("capacitorPercent", a.tolerances.capacitorPercent);
  out.member("trimmerPercent", a.tolerances.trimmerPercent);
  writeRange(out, "requiredGain", w.requiredGain);
  writeRange(out, "lowEndGain", w.lowEndGain);
  writeRange(out, "highEndGain", w.highEndGain);
  out.member("everyBuildTrimmable", w.everyBuildTrimmable());
  writeRange(out, "frequencyHz", w.frequencyHz);
  out.endObject();
  if (!a.monteCarlo) return;
  const MonteCarloResult& m = *a.monteCarlo;
  out.beginObject("monteCarlo");
  out.member("samples", m.samples);
  out.member("seed", m.seed);
  out.member("trimmableYieldPercent", m.trimmableYieldPercent);
  out.beginObject("frequencyHz");
  out.member("mean", m.frequencyHz.mean);
  out.member("stdev", m.frequencyHz.stdev);
  out.member("p0_5", m.frequencyHz.p0_5);
  out.member("p99_5", m.frequencyHz.p99_5);
  out.endObject();
  out.endObject();
}

}  // namespace korvanis
