#include "cli/improve_report.h"

#include "cli/engineering_report.h"
#include "cli/fixed_part_report.h"
#include "cli/report_text.h"
#include "cli/simulation_report.h"
#include "cli/tolerance_report.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

std::string singleValue(double value) {
  return singleText(single(value));
}

}  // namespace

std::vector<BomLine> improvedBillOfMaterials(const ImprovedReview& review) {
  const Circuit& p = review.circuit;
  const PartTolerances& tolerances = review.tolerance->tolerances;
  const std::string r = singleText(single(tolerances.resistorPercent)) + "%";
  const std::string c = singleText(single(tolerances.capacitorPercent)) + "%";
  const std::string t = singleText(single(tolerances.trimmerPercent)) + "%";
  const std::string& diodePart = p.diodePart;
  std::vector<BomLine> lines{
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
      {"IC1", p.opAmpPart, "", "",
       "Operational amplifier, +-" + singleText(single(p.supplyVolts)) + " V supply"},
  };
  if (review.design.fixed) noteFixedPart(lines, *review.design.fixed);
  return lines;
}

BoardParts improvedBoardParts(const ImprovedReview& review) {
  return boardPartsOf(review.circuit, review.opAmp,
                      review.tolerance ? review.tolerance->tolerances.capacitorPercent : 0);
}

std::vector<BomLine> improvedBoardBill(const ImprovedReview& review) {
  std::vector<BomLine> bill = improvedBillOfMaterials(review);
  for (BomLine& part : supportParts(improvedBoardParts(review))) bill.push_back(std::move(part));
  return bill;
}

std::string improvedText(const ImprovedReview& report) {
  std::string text = "\nImproved design\n";
  if (!report.found()) {
    text += checkLine("No design", report.reason());
    if (report.design.fixed) text += fixedPartText(*report.design.fixed);
    return text;
  }
  text += partsListText(report.circuit);
  text += supportPartsText(improvedBoardParts(report));

  const ImprovedDesign& d = report.design;
  const Circuit& p = report.circuit;
  text += "\nImproved design check\n";
  if (d.fixed) text += fixedPartText(*d.fixed);
  text += checkLine("Frequency of the bridge",
                    "1/(2*pi*sqrt(R1*R2*C1*C2)) = " + frequencyFigure(d.frequencyHz) + ", " +
                        signedPercent(d.errorPercent) + " % from " +
                        askedFrequencyFigure(p.frequencyHz));
  if (d.predictedFrequencyHz) {
    text += checkLine(
        "Frequency of the loop",
        frequencyFigure(*d.predictedFrequencyHz) + ", " + signedPercent(d.predictedErrorPercent) +
            " % from " + askedFrequencyFigure(p.frequencyHz) + " with the " +
            report.engineering->opAmp.name + "'s lag and the diodes, which call for a bridge of " +
            frequencyFigure(p.frequencyHz * d.frequencyHz / *d.predictedFrequencyHz));
  }
  text += checkLine("Tolerance's share",
                    "the tolerances spread it by +-" + fixed(d.toleranceSpreadPercent, 2) + " %: " +
                        fixed(d.toleranceSharePercent, 1) + " % of error and spread together");
  text += checkLine("Bridge bounds", "R " + siFigure(d.bridgeOhmsMin, "Ω", 4) + " to " +
                                         siFigure(d.bridgeOhmsMax, "Ω", 4) +
                                         " (the op-amp's output and bias current), C " +
                                         report.capacitorSeries + " from 100 pF to 10 µF" +
                                         (d.equalBridge ? "" : "; R1, R2 or C1, C2 differ"));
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
  text += checkLine("Start-up setting", trimmerSettingFigure(d.trimmerSetting) + " for a gain of " +
                                            fixed(d.startUpGain, 4) + " (the required gain + " +
                                            fixed(startUpMargin * 100, 0) + " %)");
  // The tolerance analysis's prediction, where there is one, allows for
  // the op-amp's lag; the search's own assumes an ideal amplifier.
  const double peak = report.tolerance && report.tolerance->predictedPeakVolts
                          ? *report.tolerance->predictedPeakVolts
                          : d.predictedPeakVolts;
  text += checkLine("Predicted peak",
                    keptDigits(peak, 2) + " V (asked " + fixed(report.amplitudeVolts, 3) + " V)");
  text += checkLine("Peak output current",
                    siFigure(d.peakCurrentAmps, "A") + " into the bridge and the gain network");
  if (report.tolerance) text += toleranceText(*report.tolerance);
  if (report.engineering) text += engineeringText(*report.engineering);
  if (report.simulation) text += simulationText(*report.simulation, d.frequencyHz);
  return text;
}

void writeImproved(JsonWriter& out, const ImprovedReview& report, const DesignState& fixedDesign) {
  out.beginObject();
  if (!report.found()) {
    out.textMember("reason", report.reason());
    if (report.design.fixed) writeFixedPartMember(out, *report.design.fixed);
    if (report.opAmpShortfall) {
      out.textMember("opAmpShortfall", *report.opAmpShortfall);
      out.member("suggestedOpAmp",
                 report.suggestedOpAmp.empty() ? Json(nullptr) : Json(report.suggestedOpAmp));
    }
    out.endObject();
    return;
  }
  const ImprovedDesign& d = report.design;
  const Circuit& p = report.circuit;
  // The calculated design's shape, with this design's own inputs, targets
  // and parts.
  out.beginObject("inputs");
  out.member("frequencyHz", singleNumber(fixedDesign.frequencyHz));
  out.member("supplyVolts", singleNumber(fixedDesign.supplyVolts));
  out.member("tolerancePercent", singleNumber(fixedDesign.tolerancePercent));
  // The panel's peak is a single: its seven digits, not the double it
  // widens to (1.4140000343322754).
  out.member("amplitudeVolts", significantNumber(report.amplitudeVolts, 7));
  out.textMember("capacitorSeries", report.capacitorSeries);
  out.endObject();
  out.beginObject("targets");
  out.member("outputPeakVolts", significantNumber(report.amplitudeVolts, 7));
  out.member("frequencyHz", wide(fixedDesign.frequencyHz));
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
  out.textMember("diodePart", p.diodePart);
  out.textMember("opAmpPart", p.opAmpPart);
  out.endObject();
  if (d.fixed) writeFixedPartMember(out, *d.fixed);
  writePartsMember(out, improvedBoardBill(report));
  out.beginObject("check");
  writeDesignCheckMembers(out, report.check);
  out.member("errorPercent", d.errorPercent);
  // Both figures: the bridge's own frequency, aimed above the asked one,
  // and the loop's, which the aim is for.
  out.member("bridgeFrequencyHz", significantNumber(d.frequencyHz, 7));
  out.member("predictedErrorPercent", d.predictedFrequencyHz
                                          ? significantNumber(d.predictedErrorPercent, 4)
                                          : Json(nullptr));
  out.member("toleranceSpreadPercent", d.toleranceSpreadPercent);
  // The share weighs the spread against the loop's predicted error, and
  // has that error's digits.
  out.member("toleranceSharePercent", d.predictedFrequencyHz
                                          ? significantNumber(d.toleranceSharePercent, 4)
                                          : Json(d.toleranceSharePercent));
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
  out.member("peakCurrentAmps", significantNumber(d.peakCurrentAmps, 7));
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

}  // namespace korvanis
