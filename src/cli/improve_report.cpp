#include "cli/improve_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "analysis/diode_models.h"
#include "analysis/series_values.h"
#include "cli/engineering_report.h"
#include "cli/report_text.h"
#include "cli/simulation_report.h"
#include "console/cp437.h"
#include "design/component_values.h"
#include "output/format_number.h"

namespace korvanis {

namespace {

// The op-amp's limits on the improved design.
constexpr double largestGbwShiftPercent = 5;
constexpr double gbwShiftPerRatio = 4.5;  // the frequency falls by about 4.5·f/GBW
constexpr double largestSlewShare = 0.5;

float single(double value) {
  return static_cast<float>(value);
}

std::string singleValue(double value) {
  return singleText(single(value));
}

std::vector<BomLine> improvedBom(const OscillatorParts& p, double resistorTolerance,
                                 double capacitorTolerance, double trimmerTolerance,
                                 const std::string& diodePart, const std::string& opAmpPart,
                                 float supplyVolts) {
  const std::string r = singleText(single(resistorTolerance)) + "%";
  const std::string c = singleText(single(capacitorTolerance)) + "%";
  const std::string t = singleText(single(trimmerTolerance)) + "%";
  return {
      {"R1", singleValue(p.r1), "ohm", r, "Wien bridge series resistor, with C1"},
      {"R2", singleValue(p.r2), "ohm", r, "Wien bridge shunt resistor, with C2"},
      {"R3", singleValue(p.r3), "ohm", r, "Feedback resistor, bridged by D1 and D2"},
      {"R4", singleValue(p.r4), "ohm", r, "Gain resistor, - input to ground"},
      {"R5", singleValue(p.r5), "ohm", t, "Trimmer potentiometer, sets the gain"},
      {"R6", singleValue(p.r6), "ohm", r, "Feedback resistor"},
      {"C1", singleValue(p.c1), "F", c, "Wien bridge series capacitor, film"},
      {"C2", singleValue(p.c2), "F", c, "Wien bridge shunt capacitor, film"},
      {"D1", diodePart, "", "", "Limiting diode across R3"},
      {"D2", diodePart, "", "", "Limiting diode across R3, opposite direction"},
      {"IC1", opAmpPart, "", "",
       "Operational amplifier, +-" + singleText(supplyVolts) + " V supply"},
  };
}

}  // namespace

std::string ImprovedReport::reason() const {
  if (opAmpShortfall) {
    return "the op-amp cannot serve this frequency: " + *opAmpShortfall +
           (suggestedOpAmp.empty() ? "; no op-amp of the table can"
                                   : "; a faster op-amp of the table that can: " + suggestedOpAmp);
  }
  return design.reason;
}

std::optional<std::string> opAmpShortfall(const OpAmp& opAmp, double frequencyHz, double peakVolts,
                                          double supplyVolts) {
  std::vector<std::string> faults;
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
                     " V/us needs more than half its slew rate of " +
                     significant(opAmp.slewRateVoltsPerSecond / 1e6, 3) + " V/us");
  }
  const double swing = std::max(opAmp.swingToPositiveRailVolts, opAmp.swingToNegativeRailVolts);
  if (peakVolts + swing > supplyVolts) {
    faults.push_back("a peak of " + fixed(peakVolts, 3) + " V and its swing limit of " +
                     fixed(swing, 2) + " V pass the rail of " + fixed(supplyVolts, 2) + " V");
  }
  if (faults.empty()) return std::nullopt;
  std::string text = faults.front();
  for (std::size_t i = 1; i < faults.size(); ++i) text += "; " + faults[i];
  return text;
}

DesignCheck checkOfParts(const OscillatorParts& p, double frequencyHz,
                         double resistorTolerancePercent) {
  DesignCheck check;
  check.actualFrequencyHz = bridgeFrequency(p);
  check.deviationPercent = (check.actualFrequencyHz - frequencyHz) / frequencyHz * 100;
  const GainNetwork nominal{p.r3, p.r4, p.r5, p.r6};
  check.gain = {amplifierGain(nominal, 0), amplifierGain(nominal, 1)};
  check.diodeGain = {diodeConductingGain(nominal, 0), diodeConductingGain(nominal, 1)};
  check.tolerancePercent = resistorTolerancePercent;
  const double up = 1 + resistorTolerancePercent / 100;
  const double down = 1 - resistorTolerancePercent / 100;
  const GainNetwork highest{p.r3 * up, p.r4 * down, p.r5 * up, p.r6 * up};
  const GainNetwork lowest{p.r3 * down, p.r4 * up, p.r5 * down, p.r6 * down};
  check.worstCaseGain = {amplifierGain(highest, 0), amplifierGain(lowest, 1)};
  check.trimmerForGain3 = trimmerSettingForGain(nominal, bridgeLoss);
  return check;
}

ImprovedReport improveReport(const DesignState& fixedDesign, const OpAmp& opAmp,
                             const std::vector<OpAmp>& table, const std::string& opAmpPart,
                             const DesignOptions& options,
                             const std::filesystem::path& dataDirectory) {
  ImprovedReport report;
  report.capacitorSeries = options.improvement.capacitorSeries;
  report.amplitudeVolts =
      options.improvement.amplitudeVolts.value_or(static_cast<double>(fixedDesign.outputPeak));
  const double f = static_cast<double>(fixedDesign.frequencyHz);
  const double supply = static_cast<double>(fixedDesign.supplyVolts);

  // The slowest part of the table, faster than this one, that serves the
  // frequency within its supply range.
  const auto suggestOpAmp = [&] {
    const OpAmp* best = nullptr;
    for (const OpAmp& candidate : table) {
      if (supply < candidate.supplyMinVolts || supply > candidate.supplyMaxVolts) continue;
      if (opAmpShortfall(candidate, f, report.amplitudeVolts, supply)) continue;
      // A faster one: more gain-bandwidth or more slew rate.
      if (candidate.gbwHz <= opAmp.gbwHz &&
          candidate.slewRateVoltsPerSecond <= opAmp.slewRateVoltsPerSecond)
        continue;
      if (!best || candidate.gbwHz < best->gbwHz) best = &candidate;
    }
    if (best) report.suggestedOpAmp = best->name;
    report.design.reason = report.reason();
  };
  report.opAmpShortfall = opAmpShortfall(opAmp, f, report.amplitudeVolts, supply);
  if (report.opAmpShortfall) {
    suggestOpAmp();
    return report;
  }

  const ResistorSeries resistors = resistorSeriesFor(fixedDesign.tolerancePercent);
  std::string_view capacitorTable = capacitorSeries[1].tablePath;
  for (const CapacitorSeries& series : capacitorSeries) {
    if (series.name == report.capacitorSeries) capacitorTable = series.tablePath;
  }
  const DiodeModel& diode = diodeModelFor(fixedDesign.diodePart);
  ImproveRequest request;
  request.frequencyHz = f;
  request.amplitudeVolts = report.amplitudeVolts;
  request.tolerances = {static_cast<double>(resistors.tolerancePercent),
                        options.analysis.capacitorTolerancePercent,
                        options.analysis.trimmerTolerancePercent};
  request.resistorValues = seriesValues(dataDirectory, resistors.tablePath, 8);
  request.capacitorValues = seriesValues(dataDirectory, capacitorTable, capacitorRecordLength);
  request.trimmerValues = seriesValues(dataDirectory, trimmerTablePath, 8);
  request.diode = diode.dc;
  request.diodeCapacitanceFarads = diode.junctionCapacitance;
  request.outputCurrentAmps = opAmp.outputCurrentAmps;
  request.inputBiasAmps = opAmp.inputBiasAmps;
  report.design = improveDesign(request);
  if (!report.design.found) return report;

  const OscillatorParts& p = report.design.parts;
  report.check = checkOfParts(p, f, request.tolerances.resistorPercent);
  AnalysisOptions analysis = options.analysis;
  analysis.trimGain = report.design.startUpGain;
  report.tolerance = analyseTolerances(p, request.tolerances.resistorPercent, fixedDesign.diodePart,
                                       supply, opAmp, analysis);
  report.panel.r1 = single(p.r1);
  report.panel.r2 = single(p.r2);
  report.panel.r3 = single(p.r3);
  report.panel.r4 = single(p.r4);
  report.panel.r5 = single(p.r5);
  report.panel.r6 = single(p.r6);
  report.panel.c1 = single(p.c1);
  report.panel.c2 = single(p.c2);
  report.panel.diodePart = fixedDesign.diodePart;
  report.panel.opAmpPart = opAmpPart;
  report.panel.frequencyHz = fixedDesign.frequencyHz;
  report.panel.supplyVolts = fixedDesign.supplyVolts;
  // The engineer's check, as for the calculated design: the op-amp's
  // figures (or the idealised amplifier), the predicted peak at the
  // start-up setting, the tolerance's worst case and sampled yield.
  EngineeringInputs inputs;
  inputs.opAmp = options.idealOpAmp ? idealOpAmp() : opAmp;
  inputs.peakVolts = report.tolerance->predictedPeakVolts.value_or(report.amplitudeVolts);
  inputs.startGain = report.design.startUpGain;
  inputs.loadOhms = options.loadOhms;
  inputs.diodeCapacitanceFarads = 2 * diode.junctionCapacitance;
  inputs.diodeTransitSeconds = diode.transitTime;
  inputs.worstCase = &report.tolerance->worst;
  inputs.monteCarlo = report.tolerance->monteCarlo ? &*report.tolerance->monteCarlo : nullptr;
  const CheckedCircuit checked{f, supply, std::sqrt(p.r1 * p.r2), std::sqrt(p.c1 * p.c2),
                               GainNetwork{p.r3, p.r4, p.r5, p.r6}};
  report.engineering = checkAtTheLoopsPeak(
      *report.tolerance, p, fixedDesign.diodePart, supply, opAmp, inputs,
      [&](const EngineeringInputs& at) { return checkEngineering(checked, report.check, at); });
  // To the millivolt, as the panel's 1.414: a full single would run past
  // the panel's last column.
  report.panel.outputPeak =
      single(std::round(report.tolerance->predictedPeakVolts.value_or(0) * 1000) / 1000);
  // A design whose loop the op-amp keeps from starting, or whose slope it
  // cannot follow, is no design for the bench: refused as above, with the
  // check's own words.
  if (!report.engineering->trimmerCanStart || report.engineering->loop.slewLimited) {
    std::string why;
    for (const Warning& warning : report.engineering->warnings) {
      if (warning.code != "bandwidth" && warning.code != "slew-rate") continue;
      why += (why.empty() ? "" : "; ") + warning.message;
    }
    report.opAmpShortfall = why.empty() ? std::string("the loop cannot start") : why;
    suggestOpAmp();
    return report;
  }
  if (!report.engineering->startGainStarts) report.tolerance->predictedPeakVolts.reset();
  report.circuit = {p, fixedDesign.diodePart, f, supply,
                    report.tolerance->predictedPeakVolts.value_or(report.amplitudeVolts)};
  report.bom = improvedBom(p, request.tolerances.resistorPercent,
                           request.tolerances.capacitorPercent, request.tolerances.trimmerPercent,
                           fixedDesign.diodePart, opAmpPart, fixedDesign.supplyVolts);
  return report;
}

std::string improvedText(const ImprovedReport& report) {
  std::string text = "\nImproved design\n";
  if (!report.found()) return text + checkLine("No design", report.reason());
  const PartsListValues& v = report.panel;
  text += partsListText(v);

  const ImprovedDesign& d = report.design;
  const OscillatorParts& p = d.parts;
  text += "\nImproved design check\n";
  text += checkLine("Frequency of the bridge",
                    "1/(2*pi*sqrt(R1*R2*C1*C2)) = " + significant(d.frequencyHz, 6) + " Hz, " +
                        (d.errorPercent >= 0 ? "+" : "") + fixed(d.errorPercent, 3) + " % from " +
                        significant(static_cast<double>(v.frequencyHz), 7) + " Hz");
  text += checkLine("Tolerance's share",
                    "the tolerances spread it by +-" + fixed(d.toleranceSpreadPercent, 2) + " %: " +
                        fixed(d.toleranceSharePercent, 1) + " % of error and spread together");
  text +=
      checkLine("Bridge bounds",
                "R " + significant(d.bridgeOhmsMin, 4) + " to " + significant(d.bridgeOhmsMax, 4) +
                    " ohms (the op-amp's output and bias current), C " + report.capacitorSeries +
                    " from 100 pF to 10 uF" + (d.equalBridge ? "" : "; R1, R2 or C1, C2 differ"));
  text += checkLine("Required gain", "1 + R1/R2 + C2/C1 = " + fixed(d.requiredGain, 4) +
                                         ", worst case " + fixed(d.worst.requiredGain.low, 4) +
                                         " to " + fixed(d.worst.requiredGain.high, 4));
  text +=
      checkLine("Gain, x = 0 to 1", "1 + (R3 + R6 + x*R5)/R4 = " + fixed(report.check.gain.low, 4) +
                                        " to " + fixed(report.check.gain.high, 4));
  text += checkLine("Trimmer span", "R5/R4 = " + fixed(p.r5 / p.r4, 3) + " (at most " +
                                        fixed(d.spanLimit, 3) +
                                        ": twice the required gain's spread plus the margin)");
  text += checkLine("Trimmer covers", d.worstCaseCovered
                                          ? std::string("every build, with the margin")
                                          : std::string("not every build at the worst case: "
                                                        "the span limit is reached"));
  text += checkLine("Start-up setting", "x = " + fixed(d.trimmerSetting, 3) + " for a gain of " +
                                            fixed(d.startUpGain, 4) + " (the required gain + " +
                                            fixed(startUpMargin * 100, 0) + " %)");
  // The tolerance analysis's prediction, where there is one, allows for
  // the op-amp's lag; the search's own assumes an ideal amplifier.
  const double peak = report.tolerance && report.tolerance->predictedPeakVolts
                          ? *report.tolerance->predictedPeakVolts
                          : d.predictedPeakVolts;
  text += checkLine("Predicted peak",
                    fixed(peak, 3) + " V (asked " + fixed(report.amplitudeVolts, 3) + " V)");
  text += checkLine("Peak output current",
                    fixed(d.peakCurrentAmps * 1e3, 3) + " mA into the bridge and the gain network");
  if (report.tolerance) text += toleranceText(*report.tolerance);
  if (report.engineering) text += engineeringText(*report.engineering);
  if (report.simulation) text += simulationText(*report.simulation, d.frequencyHz);
  return text;
}

void writeImproved(JsonWriter& out, const ImprovedReport& report, const DesignState& fixedDesign,
                   const std::string& opAmpPart) {
  out.beginObject();
  if (!report.found()) {
    out.textMember("reason", report.reason());
    if (report.opAmpShortfall) {
      out.textMember("opAmpShortfall", *report.opAmpShortfall);
      out.member("suggestedOpAmp",
                 report.suggestedOpAmp.empty() ? Json(nullptr) : Json(report.suggestedOpAmp));
    }
    out.endObject();
    return;
  }
  const ImprovedDesign& d = report.design;
  const OscillatorParts& p = d.parts;
  const DesignState state = improvedState(report, fixedDesign);
  // The calculated design's shape, with this design's own inputs, targets
  // and parts.
  out.beginObject("inputs");
  out.member("frequencyHz", singleNumber(state.frequencyHz));
  out.member("supplyVolts", singleNumber(state.supplyVolts));
  out.member("tolerancePercent", singleNumber(state.tolerancePercent));
  out.member("amplitudeVolts", report.amplitudeVolts);
  out.textMember("capacitorSeries", report.capacitorSeries);
  out.endObject();
  out.beginObject("targets");
  out.member("outputPeakVolts", report.amplitudeVolts);
  out.member("frequencyHz", static_cast<double>(fixedDesign.frequencyHz));
  out.endObject();
  out.beginObject("chosen");
  out.member("bridgeResistorOhms", p.r1);
  out.member("r1Ohms", p.r1);
  out.member("r2Ohms", p.r2);
  out.member("r3Ohms", p.r3);
  out.member("r4Ohms", p.r4);
  out.member("potOhms", p.r5);
  out.member("r6Ohms", p.r6);
  out.member("capacitorFarads", p.c1);
  out.member("c1Farads", p.c1);
  out.member("c2Farads", p.c2);
  out.textMember("diodePart", fixedDesign.diodePart);
  out.textMember("opAmpPart", opAmpPart);
  out.endObject();
  writePartsMember(out, report.bom);
  out.beginObject("check");
  writeDesignCheckMembers(out, report.check);
  out.member("errorPercent", d.errorPercent);
  out.member("toleranceSpreadPercent", d.toleranceSpreadPercent);
  out.member("toleranceSharePercent", d.toleranceSharePercent);
  out.member("bridgeOhmsMin", d.bridgeOhmsMin);
  out.member("bridgeOhmsMax", d.bridgeOhmsMax);
  out.member("equalBridge", d.equalBridge);
  // The loop's required gain, with a real op-amp, where it is known: the
  // search's own assumes the ideal amplifier.
  out.member("requiredGain",
             report.engineering ? requiredGainJson(*report.engineering) : Json(d.requiredGain));
  out.member("startUpGain", d.startUpGain);
  out.member("trimmerSpan", p.r5 / p.r4);
  out.member("trimmerSpanLimit", d.spanLimit);
  out.member("trimmerCoversWorstCase", d.worstCaseCovered);
  out.member("peakCurrentAmps", d.peakCurrentAmps);
  if (report.engineering) writeEngineeringCheckMembers(out, *report.engineering, false);
  if (report.tolerance) writeToleranceCheckMembers(out, *report.tolerance);
  out.endObject();
  if (report.engineering) {
    writeWarningsMember(out, *report.engineering);
    out.key("opAmp");
    writeOpAmp(out, report.engineering->opAmp);
  }
  if (report.simulation) {
    out.key("simulation");
    writeSimulation(out, *report.simulation);
  }
  if (report.tolerance) writeToleranceMembers(out, *report.tolerance);
  out.endObject();
}

DesignState improvedState(const ImprovedReport& report, const DesignState& fixedDesign) {
  const OscillatorParts& p = report.design.parts;
  DesignState state = fixedDesign;
  state.bridgeResistor = single(p.r1);
  state.r3 = single(p.r3);
  state.pot = single(p.r5);
  state.r6 = single(p.r6);
  state.capacitor = single(p.c1);
  state.outputPeak = report.panel.outputPeak;
  return state;
}

}  // namespace korvanis
