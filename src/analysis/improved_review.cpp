#include "analysis/improved_review.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/diode_models.h"
#include "analysis/number_text.h"
#include "analysis/series_values.h"
#include "design/component_values.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

// The op-amp's limits on the improved design.
constexpr double largestGbwShiftPercent = 5;
constexpr double gbwShiftPerRatio = 4.5;  // the frequency falls by about 4.5·f/GBW
constexpr double largestSlewShare = 0.5;

// The slowest other part of the table that serves the frequency within
// its recommended supply range, a voltage-feedback one (opAmpShortfall
// refuses the others); empty when none does.
std::string opAmpThatCan(const OpAmp& opAmp, const std::vector<OpAmp>& table, double frequencyHz,
                         double peakVolts, double supplyVolts) {
  const OpAmp* best = nullptr;
  for (const OpAmp& candidate : table) {
    if (candidate.name == opAmp.name) continue;
    if (supplyVolts < candidate.supplyMinVolts || supplyVolts > candidate.supplyMaxVolts) continue;
    if (opAmpShortfall(candidate, frequencyHz, peakVolts, supplyVolts)) continue;
    if (!best || candidate.gbwHz < best->gbwHz) best = &candidate;
  }
  return best ? best->name : std::string();
}

// The search's request: the series of the calculated design's resistors,
// the asked capacitor series, the trimmer table, the diodes and the
// op-amp's currents.
ImproveRequest searchRequest(const Circuit& circuit, const OpAmp& opAmp,
                             const AnalysisOptions& analysis, const ImproveOptions& improvement,
                             const ImprovedReview& review, StandardValueTable& tables) {
  const ResistorSeries resistors = resistorSeriesFor(single(circuit.resistorTolerancePercent));
  std::string_view capacitorTable = capacitorSeries[1].tablePath;
  for (const CapacitorSeries& series : capacitorSeries) {
    if (series.name == review.capacitorSeries) capacitorTable = series.tablePath;
  }
  const DiodeModel& diode = diodeModelFor(circuit.diodePart);
  ImproveRequest request;
  request.frequencyHz = circuit.frequencyHz;
  request.amplitudeVolts = review.amplitudeVolts;
  request.tolerances = {static_cast<double>(resistors.tolerancePercent),
                        analysis.capacitorTolerancePercent, analysis.trimmerTolerancePercent};
  request.resistorValues = seriesValues(tables, resistors.tablePath, 8);
  request.capacitorValues = seriesValues(tables, capacitorTable, capacitorRecordLength);
  request.trimmerValues = seriesValues(tables, trimmerTablePath, 8);
  request.diode = diode.dc;
  request.diodeCapacitanceFarads = diode.junctionCapacitance;
  request.outputCurrentAmps = opAmp.outputCurrentAmps;
  request.inputBiasAmps = opAmp.inputBiasAmps;
  request.fixedPart = improvement.fixedPart;
  request.fixedValue = improvement.fixedValue;
  request.resistorSeries = resistorSeriesName(single(circuit.resistorTolerancePercent));
  request.capacitorSeries = review.capacitorSeries;
  return request;
}

// The found design as a circuit of the calculated one's diodes, op-amp,
// load, frequency and supply, the trimmer at the start-up gain.
Circuit improvedCircuitOf(const ImprovedDesign& design, const Circuit& calculated) {
  Circuit circuit = calculated;
  const Circuit& parts = design.parts;
  circuit.r1 = parts.r1;
  circuit.r2 = parts.r2;
  circuit.r3 = parts.r3;
  circuit.r4 = parts.r4;
  circuit.r5 = parts.r5;
  circuit.r6 = parts.r6;
  circuit.c1 = parts.c1;
  circuit.c2 = parts.c2;
  circuit.trimmerSetting = trimmerSettingWithinTravel(circuit, design.startUpGain);
  circuit.outputPeakVolts = 0;
  return circuit;
}

// The engineer's check's own words where the loop cannot start or the
// op-amp cannot follow its slope.
std::string loopShortfall(const EngineeringCheck& engineering) {
  std::string why;
  for (const Warning& warning : engineering.warnings) {
    if (warning.code != "bandwidth" && warning.code != "trimmer" && warning.code != "slew-rate" &&
        warning.code != "slew-limit")
      continue;
    why += (why.empty() ? "" : "; ") + warning.message;
  }
  return why.empty() ? std::string("the loop cannot start") : why;
}

// How many times the bridge is aimed again at the loop's frequency: the
// loop's lag moves a little with the bridge's values (the output's load,
// the gain network that follows R), so the aim is taken again from the
// design it gave until the bridge no longer changes.
constexpr int aimingPasses = 4;

// The frequency the loop of a found design runs at, as the engineer's
// check predicts it at the search's own peak: the op-amp's lag through its
// output resistance, its slew rate and the diodes. Nothing where it does
// not oscillate.
std::optional<double> loopFrequencyOf(const ImprovedDesign& design, const Circuit& calculated,
                                      const OpAmp& opAmp) {
  const Circuit circuit = improvedCircuitOf(design, calculated);
  const DiodeModel& diode = diodeModelFor(circuit.diodePart);
  EngineeringInputs inputs;
  inputs.opAmp = opAmp;
  inputs.peakVolts = design.predictedPeakVolts;
  inputs.startGain = design.startUpGain;
  inputs.diodeCapacitanceFarads = 2 * diode.junctionCapacitance;
  inputs.diodeTransitSeconds = diode.transitTime;
  inputs.warnings = false;
  inputs.estimates = false;
  return engineeringFigures(circuit, checkDesign(circuit), inputs).predictedFrequencyHz;
}

double errorFrom(double frequencyHz, double targetHz) {
  return (frequencyHz / targetHz - 1) * 100;
}

bool sameBridge(const Circuit& a, const Circuit& b) {
  return a.r1 == b.r1 && a.r2 == b.r2 && a.c1 == b.c1 && a.c2 == b.c2;
}

// The improved design whose loop, not its bridge alone, runs at the asked
// frequency: the search aims the bridge above it by the loop's fall, found
// from the design of the pass before; the design whose predicted frequency
// comes closest is kept. Without a predicted frequency (the loop does not
// start) the first design stands, for the review to refuse. A design
// follows from its bridge alone, and the next aim from the design, so a
// bridge met before ends the aiming: the passes after it would only go
// round the designs already weighed. Its bridge is found before the rest
// of the design is worked out.
ImprovedDesign aimedDesign(ImproveRequest request, const Circuit& calculated, const OpAmp& opAmp) {
  const double target = request.frequencyHz;
  ImprovedDesign best = improveDesign(request);
  if (!best.found) return best;
  std::optional<double> loop = loopFrequencyOf(best, calculated, opAmp);
  if (!loop) return best;
  double bestError = std::abs(errorFrom(*loop, target));
  std::vector<Circuit> weighed{best.parts};
  double lastFrequencyHz = best.frequencyHz;
  for (int pass = 0; pass < aimingPasses; ++pass) {
    request.aimHz = target * lastFrequencyHz / *loop;
    const std::optional<Circuit> bridge = improvedBridge(request);
    if (!bridge) break;
    if (std::any_of(weighed.begin(), weighed.end(),
                    [&](const Circuit& earlier) { return sameBridge(earlier, *bridge); }))
      break;
    ImprovedDesign next = improveDesign(request);
    if (!next.found) break;
    loop = loopFrequencyOf(next, calculated, opAmp);
    if (!loop) break;
    weighed.push_back(next.parts);
    lastFrequencyHz = next.frequencyHz;
    const double error = std::abs(errorFrom(*loop, target));
    if (error < bestError) {
      bestError = error;
      best = std::move(next);
    }
  }
  return best;
}

// The remedy where the series are too coarse for the bridge: the finer
// ones there are.
std::string finerSeries(const ImproveRequest& request) {
  std::vector<std::string> finer;
  if (request.resistorSeries != "E96") finer.emplace_back("resistors of a closer tolerance");
  if (request.capacitorSeries != "E24") finer.emplace_back("--capacitor-series E24");
  if (finer.empty()) return "";
  return ": " + finer.front() + (finer.size() > 1 ? " or " + finer.back() : "") +
         " would come closer";
}

// The predicted frequency of the checked design, its error and the
// tolerance's share of error and spread; where the loop misses the asked
// frequency by more than the goal, a warning that names the cause: the
// series, whose nearest bridge is too far from the one the loop needs, or
// the op-amp, whose lag moves with the bridge so that no aim settles.
void describeTheLoop(ImprovedReview& review, const ImproveRequest& request) {
  ImprovedDesign& design = review.design;
  EngineeringCheck& engineering = *review.engineering;
  design.predictedFrequencyHz = engineering.predictedFrequencyHz;
  if (!design.predictedFrequencyHz) return;
  const double target = request.frequencyHz;
  const double predicted = *design.predictedFrequencyHz;
  design.predictedErrorPercent = errorFrom(predicted, target);
  const double error = std::abs(design.predictedErrorPercent);
  design.toleranceSharePercent =
      100 * design.toleranceSpreadPercent / (design.toleranceSpreadPercent + error);
  if (error <= frequencyErrorGoalPercent) return;
  const double needed = target * design.frequencyHz / predicted;
  const double bridgeMiss = errorFrom(design.frequencyHz, needed);
  std::string message = "the loop is predicted to run at " + siFigure(predicted, "Hz") + ", " +
                        signedSignificant(design.predictedErrorPercent, 2) + " % from the " +
                        siFigure(target, "Hz") + " asked for (goal " +
                        fixed(frequencyErrorGoalPercent, 0) + " %): ";
  if (std::abs(bridgeMiss) > 0.5 * frequencyErrorGoalPercent) {
    const std::string fixedPart =
        !design.fixed ? std::string()
        : design.fixed->part == BridgePart::resistor
            ? " with R1 = R2 fixed at " + siFigure(design.fixed->chosenValue, "ohm")
            : " with C1 = C2 fixed at " + siFigure(design.fixed->chosenValue, "F");
    message += "for it the bridge must give " + siFigure(needed, "Hz", 4) +
               ", and the nearest bridge of " + request.resistorSeries + " resistors and " +
               request.capacitorSeries + " capacitors within the bounds" + fixedPart + " gives " +
               siFigure(design.frequencyHz, "Hz", 4) + " (" + signedSignificant(bridgeMiss, 2) +
               " %)" + finerSeries(request);
  } else {
    message += "the lag of the " + engineering.opAmp.name +
               " moves with the bridge's values, and no bridge of the series brings the loop "
               "within the goal: a faster op-amp would";
  }
  engineering.warnings.push_back({"frequency-error", std::move(message)});
}

}  // namespace

std::string ImprovedReview::reason() const {
  if (opAmpShortfall) {
    return "the op-amp cannot serve this design: " + *opAmpShortfall +
           (suggestedOpAmp.empty() ? "; no op-amp of the table can"
                                   : "; an op-amp of the table that can: " + suggestedOpAmp);
  }
  return design.reason;
}

std::optional<std::string> opAmpShortfall(const OpAmp& opAmp, double frequencyHz, double peakVolts,
                                          double supplyVolts) {
  std::vector<std::string> faults;
  if (opAmp.currentFeedback) {
    faults.push_back("the " + opAmp.name +
                     " is a current-feedback amplifier, whose bandwidth and stability are set by "
                     "the feedback resistor it is specified with, hundreds of ohms; this "
                     "oscillator's gain network is built for a voltage-feedback part");
  }
  const double shift = gbwShiftPerRatio * frequencyHz / opAmp.gbwHz * 100;
  if (shift > largestGbwShiftPercent) {
    const double needed = gbwShiftPerRatio * frequencyHz * 100 / largestGbwShiftPercent;
    faults.push_back(
        "its gain-bandwidth of " + significant(opAmp.gbwHz / 1e6, 3) +
        " MHz would pull the frequency down by " +
        (shift > 50 ? std::string("more than half") : "about " + fixed(shift, 1) + " %") +
        "; at most " + fixed(largestGbwShiftPercent, 0) + " % needs " +
        significant(needed / 1e6, 3) + " MHz");
  }
  const double slope = 2 * std::numbers::pi * frequencyHz * peakVolts;
  if (slope > largestSlewShare * opAmp.slewRateVoltsPerSecond) {
    faults.push_back("the output's slope of " + significant(slope / 1e6, 3) +
                     " V/µs needs more than half its slew rate of " +
                     significant(opAmp.slewRateVoltsPerSecond / 1e6, 3) + " V/µs");
  }
  const double swing = std::max(opAmp.swingToPositiveRailVolts, opAmp.swingToNegativeRailVolts);
  if (peakVolts + swing > supplyVolts) {
    faults.push_back("a peak of " + fixed(peakVolts, 3) + " V and its swing limit of " +
                     fixed(swing, 2) + " V pass the rail of " + fixed(supplyVolts, 2) +
                     " V: a supply of at least " + fixed(peakVolts + swing, 1) +
                     " V or a smaller --amplitude");
  }
  if (faults.empty()) return std::nullopt;
  std::string text = faults.front();
  for (std::size_t i = 1; i < faults.size(); ++i) text += "; " + faults[i];
  return text;
}

ImprovedReview reviewImprovedDesign(const Circuit& calculated, const OpAmp& opAmp,
                                    const OpAmp& checkedOpAmp, const std::vector<OpAmp>& table,
                                    const AnalysisOptions& analysis,
                                    const ImproveOptions& improvement, StandardValueTable& tables) {
  ImprovedReview review;
  review.opAmp = opAmp;
  review.capacitorSeries = improvement.capacitorSeries;
  review.amplitudeVolts = improvement.amplitudeVolts.value_or(calculated.outputPeakVolts);
  const double frequency = calculated.frequencyHz;
  const double supply = calculated.supplyVolts;
  const auto refuse = [&](std::string why) {
    review.opAmpShortfall = std::move(why);
    review.suggestedOpAmp = opAmpThatCan(opAmp, table, frequency, review.amplitudeVolts, supply);
    review.design.reason = review.reason();
  };

  if (std::optional<std::string> shortfall =
          opAmpShortfall(opAmp, frequency, review.amplitudeVolts, supply)) {
    refuse(std::move(*shortfall));
    return review;
  }
  const ImproveRequest request =
      searchRequest(calculated, opAmp, analysis, improvement, review, tables);
  review.design = aimedDesign(request, calculated, checkedOpAmp);
  if (!review.design.found) return review;

  review.circuit = improvedCircuitOf(review.design, calculated);
  const Circuit& circuit = review.circuit;
  review.check = checkDesign(circuit);
  AnalysisOptions atTheStartUpGain = analysis;
  atTheStartUpGain.trimGain = review.design.startUpGain;
  review.tolerance = analyseTolerances(circuit, opAmp, atTheStartUpGain);

  // The engineer's check, as for the calculated design: the op-amp's
  // figures (or the idealised amplifier), the predicted peak at the
  // start-up setting, the tolerance's worst case and sampled yield.
  const DiodeModel& diode = diodeModelFor(circuit.diodePart);
  EngineeringInputs inputs;
  inputs.opAmp = checkedOpAmp;
  inputs.peakVolts = review.tolerance->predictedPeakVolts.value_or(review.amplitudeVolts);
  inputs.startGain = review.design.startUpGain;
  inputs.diodeCapacitanceFarads = 2 * diode.junctionCapacitance;
  inputs.diodeTransitSeconds = diode.transitTime;
  inputs.worstCase = &review.tolerance->worst;
  inputs.aimedAtTheLoop = true;
  inputs.warnings = !improvement.figuresOnly;
  inputs.estimates = !improvement.figuresOnly;
  review.engineering =
      checkAtTheSettledPeak(*review.tolerance, circuit, review.check, opAmp, inputs);
  describeTheLoop(review, request);
  // To the millivolt, as the panel's 1.414: a full single would run past
  // the panel's last column.
  review.circuit.outputPeakVolts =
      wide(single(std::round(review.tolerance->predictedPeakVolts.value_or(0) * 1000) / 1000));
  // A design whose loop the op-amp keeps from starting, or whose slope it
  // cannot follow, is no design for the bench: refused as above, with the
  // check's own words.
  if (!review.engineering->trimmerCanStart || review.engineering->loop.slewLimited) {
    refuse(loopShortfall(*review.engineering));
    return review;
  }
  if (!review.engineering->startGainStarts) review.tolerance->predictedPeakVolts.reset();
  review.netlistPeakVolts = review.tolerance->predictedPeakVolts.value_or(review.amplitudeVolts);
  return review;
}

}  // namespace korvanis
