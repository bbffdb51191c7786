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
                             const ImprovedReview& review,
                             const std::filesystem::path& dataDirectory) {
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
  request.resistorValues = seriesValues(dataDirectory, resistors.tablePath, 8);
  request.capacitorValues = seriesValues(dataDirectory, capacitorTable, capacitorRecordLength);
  request.trimmerValues = seriesValues(dataDirectory, trimmerTablePath, 8);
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
                                    const ImproveOptions& improvement,
                                    const std::filesystem::path& dataDirectory) {
  ImprovedReview review;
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
      searchRequest(calculated, opAmp, analysis, improvement, review, dataDirectory);
  review.design = improveDesign(request);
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
  review.engineering =
      checkAtTheSettledPeak(*review.tolerance, circuit, review.check, opAmp, inputs);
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
