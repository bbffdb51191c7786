/*
 * Turns a request for a JFET-stabilised oscillator into a checked design and renders it as text,
 * JSON, a CSV parts bill or a schematic screen. designJfet does the work in a fixed order: size
 * the circuit, check it, count Monte Carlo builds and look for another bridge when asked, write
 * the netlist, simulate it when asked. It gathers the results in one JfetOutcome, which the
 * rendering functions read without changing. The partLines table feeds the parts of the text,
 * JSON, CSV and panel alike, so a part added there reaches them all. Errors caught on the way
 * leave as DesignUsageError when the request cannot be met, or as CommandFailure when the JFET
 * table or the simulation fails.
 */
#include "cli/jfet_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "analysis/engineering_check.h"
#include "analysis/jfet/jfet_loop.h"
#include "analysis/number_text.h"
#include "analysis/series_values.h"
#include "cli/design_report.h"
#include "cli/design_run.h"
#include "cli/json_writer.h"
#include "cli/report_text.h"
#include "design/circuit.h"
#include "design/component_values.h"
#include "output/format_number.h"
#include "output/results_panel.h"
#include "shell/program_errors.h"
#include "shell/single_precision.h"
#include "shell/text_screen.h"

namespace korvanis {

namespace {

// Used when --jfet is absent. It goes through the same table lookup as a name the user gives, so
// it must stay in the JFET table or every run without --jfet ends in a usage error.
constexpr std::string_view defaultJfet = "J113";
// The peak without --amplitude, or the highest the supply allows.
constexpr double defaultAmplitudeVolts = 5;

// The pattern must hold exactly one conversion for a double; literal text may surround it, with %%
// for a per cent sign. snprintf cuts the result to 47 characters and a terminating null, so a long
// phrase in the pattern leaves less room for the number. For example, "%.0f %% overshoot;" with
// 12.3 gives "12 % overshoot;".
std::string format(const char* pattern, double value) {
  char text[48];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// One row of the parts table. The strings are literals, so copying a row copies pointers that stay
// valid. The first letter of the reference is what tells resistors from capacitors throughout, so
// a new row must begin with R or C; semiconductors are added separately by each renderer.
struct PartLine {
  const char* reference;
  double value;
  const char* unit;
  const char* role;
};

// Values are in plain ohms and farads, and each renderer does its own scaling and rounding. The
// text and the bill of materials keep this order, while the panel regroups it. The table is built
// afresh from the circuit at each call, so it cannot go stale when a circuit changes.
std::vector<PartLine> partLines(const JfetCircuit& c) {
  return {{"R1", c.r1, "Ω", "bridge, series"},
          {"R2", c.r2, "Ω", "bridge, shunt"},
          {"C1", c.c1, "F", "bridge, series"},
          {"C2", c.c2, "F", "bridge, shunt"},
          {"R3", c.r3, "Ω", "feedback, output to - input"},
          {"R4", c.r4, "Ω", "gain leg, - input to Q1's drain"},
          {"R5", c.r5, "Ω", "drain to gate, through C3"},
          {"R6", c.r6, "Ω", "control to gate"},
          {"C3", c.c3, "F", "drain coupling"},
          {"C4", c.c4, "F", "peak hold"},
          {"R7", c.r7, "Ω", "peak hold's bleed"},
          {"R8", c.r8, "Ω", "hold to the integrator"},
          {"R9", c.r9, "Ω", "reference, integrator's sum to V-"},
          {"R10", c.r10, "Ω", "integrator, proportional"},
          {"C5", c.c5, "F", "integrator"},
          {"C6", c.c6, "F", "integrator's roll-off"},
          {"R11", c.r11, "Ω", "control filter"},
          {"C7", c.c7, "F", "control filter"},
          {"R12", c.r12, "Ω", "start-up limiter, positive peaks"},
          {"R13", c.r13, "Ω", "start-up limiter's bias to V-"},
          {"R14", c.r14, "Ω", "start-up limiter, negative peaks"},
          {"R15", c.r15, "Ω", "start-up limiter's bias to V+"}};
}

// A part's value to the seven digits a series value has at most, without
// the last bit of the arithmetic that made it (820000, not 819999.9999999999).
double partValue(double value) {
  // Going through decimal text and back gives the double nearest to the short decimal, which then
  // prints without stray digits. Multiplying, rounding and dividing in binary could bring the last
  // bit back.
  return std::strtod(significant(value, 7).c_str(), nullptr);
}

// A figure of the check to the seven significant digits the diode
// circuit's check gives, without the last bit of the arithmetic (the
// browser's maths library against glibc's).
double checkFigure(double value) {
  return std::strtod(significant(value, 7).c_str(), nullptr);
}

// A start-up figure of the envelope to the two significant digits it
// supports, as the text gives it: its model steps through the limiter and
// the rail, where the last bit of the maths library moves the digits after.
double startUpFigure(double value) {
  // With two digits, 0.4567 becomes 0.46 and 12.7 becomes 13. The result is a number again, so the
  // JSON holds a figure and not a string.
  return std::strtod(significant(value, 2).c_str(), nullptr);
}

// Each resistor's tolerance, per cent (see jfetResistorTolerance).
Json resistorTolerancesJson(const JfetCircuit& c) {
  Json percent = Json::object();
  for (const PartLine& line : partLines(c)) {
    // Capacitors are left out because they share one tolerance, which the outcome carries and
    // jfetJson writes under "tolerances".
    if (line.reference[0] == 'R') {
      percent[line.reference] = jfetResistorTolerance(c, line.reference).percent;
    }
  }
  return percent;
}

Json partsJson(const JfetCircuit& c) {
  Json parts = Json::object();
  // Resistors and capacitors go in as numbers in base units, the devices below as part names, so a
  // reader of this object meets both types. The diodes are written pairwise from one field each,
  // since D1 and D2 share a part, as do D3 and D4.
  for (const PartLine& line : partLines(c)) parts[line.reference] = partValue(line.value);
  parts["Q1"] = c.jfetPart;
  parts["D1"] = c.diodePart;
  parts["D2"] = c.diodePart;
  parts["D3"] = c.limiterDiodePart;
  parts["D4"] = c.limiterDiodePart;
  parts["IC1"] = c.opAmpPart;
  parts["IC2"] = c.integratorPart;
  return parts;
}

Json checkJson(const JfetCircuit& c, const JfetCheck& check) {
  Json j = Json::object();
  j["actualFrequencyHz"] = checkFigure(check.actualFrequencyHz);
  // A loop that does not settle has no predicted frequency or required gain. Both keys are still
  // written, with null, so a reader can tell "no oscillation predicted" from a number.
  j["predictedFrequencyHz"] =
      check.loopSettles ? Json(checkFigure(check.predictedFrequencyHz)) : Json(nullptr);
  j["predictedShiftPercent"] = checkFigure(check.predictedShiftPercent);
  j["loopRequiredGain"] =
      check.loopSettles ? Json(checkFigure(check.loopRequiredGain)) : Json(nullptr);
  j["requiredGain"] = {{"low", checkFigure(check.requiredGainLow)},
                       {"nominal", checkFigure(check.requiredGainNominal)},
                       {"high", checkFigure(check.requiredGainHigh)}};
  // The set peak comes from the circuit; the predicted peak beside it comes from the check. The
  // two can differ, so keep their sources apart.
  j["amplitudeVolts"] = checkFigure(c.amplitudeVolts);
  j["predictedPeakVolts"] = checkFigure(check.predictedPeakVolts);
  j["peakOverTolerancesVolts"] = {{"low", checkFigure(check.peakLowVolts)},
                                  {"high", checkFigure(check.peakHighVolts)}};
  j["limiterThresholdVolts"] = checkFigure(check.limiterThresholdVolts);
  j["loopNaturalHz"] = checkFigure(check.naturalHz);
  j["loopDamping"] = checkFigure(check.damping);
  j["thdPercent"] = checkFigure(check.thdPercent);
  j["thdSharesPercent"] = {{"gate", checkFigure(check.thdGateShare)},
                           {"ripple", checkFigure(check.thdRippleShare)},
                           {"limiter", checkFigure(check.thdLimiterShare)},
                           {"opAmp", checkFigure(check.thdOpAmpShare)}};
  j["gateRippleVolts"] = checkFigure(check.gateRippleVolts);
  Json corners = Json::array();
  // One object for each corner, in the check's order. The envelope's figures go through
  // startUpFigure for two digits and the others through checkFigure for seven; a new figure should
  // follow the same split, or its last digits may differ between maths libraries.
  for (const JfetCornerCheck& k : check.corners) {
    corners.push_back({{"corner", std::string(cornerName(k.corner))},
                       {"pinchOffVolts", checkFigure(k.pinchOffVolts)},
                       {"onResistanceOhms", checkFigure(k.onResistanceOhms)},
                       {"highestGain", checkFigure(k.highestGain)},
                       {"reachesGain", k.reachesGain},
                       {"gateVolts", checkFigure(k.gateVolts)},
                       {"channelShare", checkFigure(k.channelShare)},
                       {"settles", k.envelope.settles},
                       {"settlingSeconds", startUpFigure(k.envelope.settlingSeconds)},
                       {"overshootPercent", startUpFigure(k.envelope.overshootPercent)},
                       {"highestPeakVolts", startUpFigure(k.envelope.highestPeakVolts)},
                       {"thdPercent", checkFigure(k.thdPercent)}});
  }
  j["corners"] = corners;
  return j;
}

Json warningsJson(const JfetCheck& check) {
  Json warnings = Json::array();
  for (const JfetWarning& w : check.warnings)
    warnings.push_back({{"code", w.code}, {"message", w.message}});
  return warnings;
}

// Keeps the key in the object when the run measured nothing: an empty optional becomes JSON null,
// while a measured zero stays 0.
Json orNull(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The plan supplies the corner's name and nothing else here. The figures go out as measured,
// without the rounding that checkJson applies to the predictions.
Json jfetSimulationJson(const JfetSimulation& s, const JfetSimulationPlan& plan) {
  return {{"pinchOff", std::string(cornerName(plan.corner))},
          {"oscillates", s.run.oscillates},
          {"settled", s.settled},
          {"frequencyHz", orNull(s.run.frequencyHz)},
          {"peakVolts", orNull(s.run.peakVolts)},
          {"thdPercent", orNull(s.run.thdPercent)},
          {"overshootPercent", s.overshootPercent},
          {"settlingSeconds", s.settlingSeconds},
          {"reachesRail", s.reachesRail},
          {"simulatedSeconds", s.run.simulatedSeconds}};
}

// Gives the simulation object as text indented one level deeper, to stand as a member inside an
// object laid out with two spaces. The first line gets no extra spaces because it follows its key.
// A closing brace at column 0 moves to column 2, and a field at column 2 to column 4.
std::string jfetSimulationMember(const JfetSimulation& s, const JfetSimulationPlan& plan) {
  const std::string object = jfetSimulationJson(s, plan).dump(2);
  std::string member;
  for (const char c : object) {
    member += c;
    // JSON escapes a newline inside a string as a backslash and an n, so the raw newlines met here
    // are layout alone and no value is altered.
    if (c == '\n') member += "  ";
  }
  return member;
}

StartupMarks jfetStartupMarks(const JfetSimulation& s) {
  StartupMarks marks;
  // Overshoot and the 1 % band are both measured against the final peak, so without oscillation or
  // a positive final peak there is nothing to mark. The caller then gets default-constructed
  // marks.
  if (!s.run.oscillates || s.finalPeakVolts <= 0) return marks;
  marks.seconds = s.settlingSeconds;
  marks.levelVolts = s.highestPeakVolts;
  // The note holds two lines, split by the newline before "within". With a highest peak of 5.5 V,
  // 10 % overshoot and a final 5 V, the first reads "red: the highest peak 5.5 V, 10 %
  // overshoot;".
  marks.note = "red: the highest peak " + format("%.4g V", s.highestPeakVolts) + ", " +
               format("%.0f %% overshoot;", s.overshootPercent) + "\nwithin 1 % of the final " +
               format("%.4g V", s.finalPeakVolts) + " after " + format("%.2g s", s.settlingSeconds);
  return marks;
}

// Builds three sections in turn: parts list, design check, warnings. improvedText calls it again
// for the improved circuit, so whatever is added here appears twice in a report made with an
// improved design.
std::string jfetDesignText(const JfetCircuit& c, const JfetCheck& check) {
  std::string text = "Parts list (JFET amplitude control)\n";
  for (const PartLine& line : partLines(c)) {
    std::string reference = line.reference;
    // Pads the reference to eight columns, the width the fixed labels below ("Q1" and six spaces,
    // for instance) also take. resize would cut a longer reference, but the longest in the table
    // has three characters.
    reference.resize(8, ' ');
    text += reference + siFigure(line.value, line.unit) + "  " + line.role;
    if (line.reference[0] == 'R') {
      const JfetResistorTolerance tolerance = jfetResistorTolerance(c, line.reference);
      // A resistor with no reason of its own is covered by the general line after the list, so
      // only the exceptions carry a bracket.
      if (!tolerance.reason.empty()) {
        text +=
            " (" + significant(tolerance.percent, 3) + " %: " + std::string(tolerance.reason) + ")";
      }
    }
    text += "\n";
  }
  text += "R1-R15  " + significant(c.resistorTolerancePercent, 3) +
          " % tolerance unless given beside them\n";
  text += "Q1      " + c.jfetPart + "  N-channel JFET, the gain leg's variable resistance\n";
  text += "D1, D2  " + c.diodePart + "  peak rectifier, clamp\n";
  text += "D3, D4  " + c.limiterDiodePart +
          "  start-up limiter: transistors' base-emitter junctions, base and collector joined\n";
  text += "IC1     " + c.opAmpPart + "  oscillator\n";
  text += "IC2     " + c.integratorPart + "  amplitude integrator\n";
  text += "Freq    " + siFigure(c.frequencyHz, "Hz") + "\n";
  text += "Vcc/ee  +- " + significant(c.supplyVolts, 4) + " Vdc\n";
  text += "Vout    " + significant(c.amplitudeVolts, 4) + " Vpk\n";

  text += "\nDesign check (JFET amplitude control)\n";
  // The deviation is a ratio less one, in per cent: 1010 Hz from the parts against 1000 Hz asked
  // gives 100 * (1.01 - 1), or +1 %. It shows the effect of choosing standard values, before the
  // op-amp's own shift in the next line.
  text += checkLine("Frequency of R1, C1",
                    "1/(2*pi*R*C) = " + frequencyFigure(check.actualFrequencyHz) + ", " +
                        signedPercent(100 * (check.actualFrequencyHz / c.frequencyHz - 1)) +
                        " % from " + askedFrequencyFigure(c.frequencyHz));
  // The loop's frequency to five digits: its model meets ngspice within
  // 0.02 % but where the slew rate warns.
  text += checkLine("Predicted frequency",
                    check.loopSettles
                        ? siFigure(check.predictedFrequencyHz, "Hz", 5) + ", " +
                              signedPercent(check.predictedShiftPercent, 3) +
                              " % from 1/(2*pi*R*C) with the " + check.loopOpAmp +
                              format("; the loop needs a gain of %.4f", check.loopRequiredGain)
                        : "none: with the " + check.loopOpAmp + " it will not oscillate");
  if (c.bridgeResized) {
    text += checkLine("Bridge",
                      "R1, R2 and C1, C2 chosen anew for about 10 kΩ: the "
                      "calculation's resistors lie outside 2 to 100 kΩ, too "
                      "heavy a load for the op-amp or too high beside its input");
  }
  text += checkLine("Required gain", format("%.4f", check.requiredGainNominal) + ", " +
                                         format("%.4f", check.requiredGainLow) + " to " +
                                         format("%.4f", check.requiredGainHigh) +
                                         " over the tolerances");
  // One line for each corner. The gain printed after "covers" or "SHORT of" is the highest need
  // over the tolerances, not the nominal one. channelShare is a fraction, so 0.25 prints as 25 %.
  for (const JfetCornerCheck& k : check.corners) {
    text += checkLine(
        "Channel, " + std::string(cornerName(k.corner)) + " Vp",
        format("%.3g V", k.pinchOffVolts) + ": rds(on) " + siFigure(k.onResistanceOhms, "Ω") +
            ", gain up to " + format("%.4f", k.highestGain) +
            (k.reachesGain ? " (covers " : " (SHORT of ") + format("%.4f", check.requiredGainHigh) +
            "), VGS " + format("%.2f V", k.gateVolts) + ", " +
            format("%.0f %%", 100 * k.channelShare) + " of the leg");
  }
  text += checkLine("Amplitude", "set " + format("%.3g V", c.amplitudeVolts) + ", predicted " +
                                     format("%.3g V", check.predictedPeakVolts) +
                                     " at every pinch-off, " + format("%.3g", check.peakLowVolts) +
                                     " to " + format("%.3g V", check.peakHighVolts) +
                                     " over R8 and R9's tolerance");
  text += checkLine("Start-up limiter",
                    "conducts above " + format("%.3g V", check.limiterThresholdVolts) + " peak");
  text += checkLine("Amplitude loop", "natural frequency " + siFigure(check.naturalHz, "Hz", 2) +
                                          ", damping " + format("%.2g", check.damping));
  // The corners are walked a second time so that the start-up lines stand together below the
  // loop's figures. The settling time and overshoot are printed only where the envelope settles.
  for (const JfetCornerCheck& k : check.corners) {
    text += checkLine("Start-up, " + std::string(cornerName(k.corner)) + " Vp",
                      k.envelope.settles
                          ? "within 1 % after " + format("%.2g s", k.envelope.settlingSeconds) +
                                ", overshoot " + format("%.0f %%", k.envelope.overshootPercent)
                          : std::string("does not settle"));
  }
  // The shares to one digit, below a thousandth of a per cent as such.
  const auto share = [](double percent) {
    // Without the floor, %g would turn to exponents for very small shares: 0.00005 would print as
    // 5e-05. A share of 0.0234 prints as 0.02, and an exact zero also prints as <0.001.
    return percent < 0.001 ? std::string("<0.001") : format("%.1g", percent);
  };
  text += checkLine("THD estimate", format("%.2g %%", check.thdPercent) + " at the typical Vp" +
                                        " (channel " + share(check.thdGateShare) + ", ripple " +
                                        share(check.thdRippleShare) + ", limiter " +
                                        share(check.thdLimiterShare) + ", op-amp " +
                                        share(check.thdOpAmpShare) + " %)");
  text += "\nWarnings\n";
  // An explicit "none" tells the reader that the check ran and found nothing.
  if (check.warnings.empty()) text += "none\n";
  for (const JfetWarning& w : check.warnings) text += w.code + ": " + w.message + "\n";
  return text;
}

// Needs a plan that matches the run: its frequency and predicted peak are the bases the measured
// figures are compared with.
std::string jfetSimulationText(const JfetSimulation& s, const JfetSimulationPlan& plan) {
  std::string text =
      "\nSimulation (ngspice, " + std::string(cornerName(plan.corner)) + " pinch-off)\n";
  const double f = plan.frequencyHz;
  // Cycles are counted at the planned frequency, so the line can be printed even when nothing
  // oscillated and no frequency was measured. Half a second at 1000 Hz gives "0.5 s simulated (500
  // cycles)".
  const std::string run = format("%.4g s", s.run.simulatedSeconds) +
                          format(" simulated (%.0f cycles)", s.run.simulatedSeconds * f);
  // The early return guards the lines below, which dereference the run's optional frequency, peak
  // and THD without a test. A run marked as oscillating must therefore carry all three.
  if (!s.run.oscillates) {
    text += checkLine("Oscillates", "NO, " + s.run.remark);
    text += checkLine("Run", run);
    return text;
  }
  text += checkLine("Oscillates", s.settled
                                      ? std::string("yes, settled: the last 20 cycles within 0.2 %")
                                      : std::string("yes, NOT settled"));
  text += checkLine("Run", run);
  // The base is the plan's frequency, which jfetSimulationPlanOf takes from the chosen R1 and C1.
  // The figure thus shows what the amplifier and loop add, not the error of the standard values.
  text += checkLine("Frequency", siFigure(*s.run.frequencyHz, "Hz", 6) + ", " +
                                     signedPercent(100 * (*s.run.frequencyHz / f - 1)) +
                                     " % from 1/(2*pi*R*C)");
  // The deviation is taken from plan.predictedPeakVolts, the check's prediction: 5.1 V measured
  // against 5 V gives +2.0 %.
  text += checkLine("Peak", format("%.4g V", *s.run.peakVolts) +
                                format(", %+.1f %% from the set peak",
                                       100 * (*s.run.peakVolts / plan.predictedPeakVolts - 1)));
  text += checkLine("THD, harmonics 2 to 10", format("%.2g %%", *s.run.thdPercent));
  text += checkLine("Overshoot",
                    format("%.0f %%", s.overshootPercent) +
                        (s.reachesRail ? ", the output reaches a rail" : ", clear of the rails"));
  text += checkLine("Settled within 1 %", "after " + format("%.2g s", s.settlingSeconds));
  return text;
}

namespace {

// A value's text on the panel: the panel's unit for it, and the number the
// value is over that unit, as the diode circuit's text parts list takes it
// (8.87 K, where the panel's single-precision scaling gives 8.870001 K).
std::string panelValueText(double value, const ScaledValue& scaled) {
  // The qualifier selects the two-argument partValue declared in korvanis. The one-argument
  // partValue in the unnamed namespace above has the same name but only rounds to seven digits.
  const ScaledValue part = korvanis::partValue(value, scaled);
  return formatNumber(part.number) + part.unit;
}

}  // namespace

std::vector<JfetPanelLine> jfetPanelLines(const JfetCircuit& c) {
  std::vector<JfetPanelLine> lines;
  for (const PartLine& line : partLines(c)) {
    // The single-precision value serves to choose the unit and scale; the number shown is worked
    // out from the double in panelValueText.
    const float panelValue = single(line.value);
    const bool resistor = line.reference[0] == 'R';
    lines.push_back(
        {line.reference, panelValueText(line.value, resistor ? resistorValue(panelValue)
                                                             : capacitorValue(panelValue))});
  }
  // The resistors first, then the capacitors, as the results panel lists them.
  std::stable_partition(lines.begin(), lines.end(),
                        [](const JfetPanelLine& line) { return line.reference[0] == 'R'; });
  lines.push_back({"Q1", " " + c.jfetPart});
  for (const char* d : {"D1", "D2"}) lines.push_back({d, " " + c.diodePart});
  for (const char* d : {"D3", "D4"}) lines.push_back({d, " " + c.limiterDiodePart});
  lines.push_back({"IC1", " " + c.opAmpPart});
  lines.push_back({"IC2", " " + c.integratorPart});
  lines.push_back({"Freq", panelValueText(c.frequencyHz, frequencyValue(single(c.frequencyHz)))});
  lines.push_back({"Vcc/ee", "+-" + formatNumber(single(c.supplyVolts)) + "Vdc"});
  lines.push_back({"Vout", formatNumber(single(c.amplitudeVolts)) + "Vpk"});
  return lines;
}

IndexedImage jfetSchematicScreen(const JfetCircuit& circuit) {
  // Both screens write to this one console, so it is declared first and outlives them. Rendering
  // comes last because it takes whatever the picture, the labels and the parts list have left
  // there.
  Console console;
  GraphicsScreen graphics(console);
  TextScreen screen(console);
  drawJfetSchematicPicture(graphics);
  printJfetSchematicLabels(screen);
  const std::vector<JfetPanelLine> lines = jfetPanelLines(circuit);
  printJfetPartsList(graphics, screen, lines);
  return renderScreen(console);
}

std::vector<BomLine> jfetBillOfMaterials(const JfetCircuit& c) {
  std::vector<BomLine> lines;
  for (const PartLine& line : partLines(c)) {
    // Capacitor rows leave the tolerance column empty and carry the bare role. The continue keeps
    // them away from the resistor lookup below. Values stay in base units without a prefix, so
    // 820000 is written with "ohm" beside it.
    if (line.reference[0] != 'R') {
      lines.push_back({line.reference, significant(line.value, 4), "F", "", line.role});
      continue;
    }
    const JfetResistorTolerance tolerance = jfetResistorTolerance(c, line.reference);
    // The tolerance is given on every resistor row, unlike in the text, which names exceptions
    // only. A reason, where there is one, is put in brackets after the role.
    lines.push_back({line.reference, significant(line.value, 4), "ohm",
                     significant(tolerance.percent, 3) + "%",
                     tolerance.reason.empty()
                         ? std::string(line.role)
                         : std::string(line.role) + " (" + std::string(tolerance.reason) + ")"});
  }
  lines.push_back({"Q1", c.jfetPart, "", "", "N-channel JFET"});
  for (const char* d : {"D1", "D2"}) lines.push_back({d, c.diodePart, "", "", "diode"});
  for (const char* d : {"D3", "D4"}) {
    lines.push_back(
        {d, c.limiterDiodePart, "", "", "NPN transistor as a diode, base and collector joined"});
  }
  lines.push_back({"IC1", c.opAmpPart, "", "", "op-amp, oscillator"});
  lines.push_back({"IC2", c.integratorPart, "", "", "op-amp, amplitude integrator"});
  return lines;
}

std::string jfetBomCsv(const JfetCircuit& c) {
  return bomCsv(jfetBillOfMaterials(c));
}

namespace {

// The builds the improved design's yields are counted over without
// --monte-carlo, and their seed: the comparison is the same every run.
constexpr std::uint64_t improveSamples = 10000;
// A fixed seed is needed for that; freshSeed would give slightly different yields each time.
constexpr std::uint64_t improveSeed = 1;
// The share of builds that start below which the Monte Carlo run warns.
constexpr double startYieldThresholdPercent = 90;

// `samples` builds of a circuit from `seed`, each through the op-amp's loop.
JfetMonteCarloResult monteCarloOf(const JfetCircuit& circuit, const JfetCheck& check,
                                  const JfetOutcome& outcome, std::uint64_t samples,
                                  std::uint64_t seed, ProgressSink* progress = nullptr) {
  // The loop is built from the check's predicted peak and limiter capacitance, so the circuit must
  // have been checked first, with this same outcome's op-amp. The object lives on this stack frame
  // and is passed by address, which holds for the length of the call.
  const BuildLoop loop =
      jfetBuildLoop(circuit, outcome.opAmp, check.predictedPeakVolts,
                    check.limiterCapacitanceFarads, outcome.capacitorTolerancePercent);
  return runJfetMonteCarlo(circuit, outcome.jfet, outcome.capacitorTolerancePercent, samples, seed,
                           progress, &loop);
}

// Joins two 32-bit draws into 64 bits: the first becomes the high half, the second the low half,
// so draws of 1 and 2 give 0x100000002. The cast must come before the shift, since shifting a
// 32-bit value by 32 is undefined. The seed is printed with the results, so a random run can be
// repeated.
std::uint64_t freshSeed() {
  return (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
}

// The circuit on `bridge` and its check.
void designOn(const Circuit& bridge, const JfetOutcome& outcome, const OpAmp& designOpAmp,
              double amplitudeVolts, const DesignOptions& options, JfetCircuit& circuit,
              JfetCheck& check) {
  // Two amplifiers are in play: the parts are sized for designOpAmp, while the check below uses
  // outcome.opAmp, which is the idealised one under --ideal-opamp. The outcome must already hold
  // its JFET, op-amp and capacitor tolerance. The request keeps pointers to the caller's objects
  // and is dropped on return.
  JfetDesignRequest request;
  request.bridge = &bridge;
  request.jfet = &outcome.jfet;
  request.opAmp = &designOpAmp;
  request.amplitudeVolts = amplitudeVolts;
  request.capacitorTolerancePercent = outcome.capacitorTolerancePercent;
  try {
    circuit = designJfetCircuit(request);
  } catch (const JfetAmplitudeError& error) {
    // Both design errors become usage errors, because a different amplitude or different options
    // can cure them. The throw comes before the assignment, so circuit keeps its former value.
    throw DesignUsageError{error.message};
  } catch (const JfetDesignError& error) {
    throw DesignUsageError{error.message};
  }
  // The load is set after sizing and before the check: it does not influence the choice of parts,
  // but the check sees it.
  if (options.loadOhms) circuit.loadOhms = *options.loadOhms;
  check = checkJfetCircuit(circuit, outcome.jfet, outcome.opAmp, outcome.capacitorTolerancePercent);
  try {
    // This refusal needs the finished check, so it cannot be joined with the first try block.
    // Callers that get past it hold a circuit that was not refused.
    refuseUnworkableJfetDesign(circuit, check, outcome.jfet);
  } catch (const JfetDesignError& error) {
    throw DesignUsageError{error.message};
  }
}

// Adds to the check's own warning list, so it must run before a report is made from that check. It
// judges the share of builds that start, not the yield that also counts frequency. Exactly 90 %
// passes; 87.3 % adds "only 87.3 % of ...".
void warnOnYield(JfetCheck& check, const JfetMonteCarloResult& m, const std::string& jfetName) {
  if (m.coveredPercent >= startYieldThresholdPercent) return;
  check.warnings.push_back(
      {"start-up", "only " + fixed(m.coveredPercent, 1) + " % of " + std::to_string(m.samples) +
                       " random builds start: in the others the " + jfetName +
                       " fully on leaves less gain than the bridge needs (least margin " +
                       format("%+.4f", m.leastGainMargin) + ")"});
}

std::string monteCarloText(const JfetOutcome& o, const JfetMonteCarloResult& m) {
  const JfetCircuit& c = o.built();
  std::string text = "\nTolerances and yield (JFET amplitude control)\n";
  // The resistor tolerance comes from the circuit, the capacitor tolerance from the outcome, and
  // the pinch-off range from the JFET's table entry.
  text += checkLine("Tolerances", "R " + significant(c.resistorTolerancePercent, 3) + " %, C " +
                                      significant(o.capacitorTolerancePercent, 3) + " %, the " +
                                      o.jfet.name + "'s pinch-off " +
                                      significant(o.jfet.pinchOffMinVolts, 3) + " to " +
                                      significant(o.jfet.pinchOffMaxVolts, 3) + " V with its IDSS");
  text +=
      checkLine("Monte Carlo",
                std::to_string(m.samples) + " builds, seed " + std::to_string(m.seed) +
                    (m.loopOpAmp.empty() ? std::string(", of the bridge alone")
                                         : ", through the loop with the " + m.loopOpAmp) +
                    ": " + yieldFigure(m.coveredPercent) + " start, " +
                    yieldFigure(m.frequencyWithinPercent) + " within " +
                    significant(m.frequencyLimitPercent, 3) + " % of " +
                    siFigure(c.frequencyHz, "Hz") + ", " + yieldFigure(m.yieldPercent) + " both");
  text += checkLine("Frequency, Monte Carlo", monteCarloFrequencies(m.frequencyHz));
  text += checkLine("Gain margin, least", format("%+.4f", m.leastGainMargin) +
                                              " of the channel fully on over a build's need");
  return text;
}

std::string improvedText(const JfetOutcome& o) {
  // Dereferenced without a test: the caller must make sure that an improved design is there, as
  // jfetReport does. "This design" in the text means the calculated one in o.circuit, and i holds
  // the improved one.
  const JfetImprovement& i = *o.improved;
  const JfetCircuit& c = o.circuit;
  const double calculatedError = 100 * (o.check.actualFrequencyHz / c.frequencyHz - 1);
  std::string text = "\nImproved design (JFET amplitude control)\n";
  text +=
      checkLine("Bridge", "R1 = R2 = " + siFigure(i.bridge.ohms, "Ω") + " (" + i.resistorSeries +
                              "), C1 = C2 = " + siFigure(i.bridge.farads, "F") + " (" +
                              i.capacitorSeries + "): " + frequencyFigure(i.bridge.frequencyHz) +
                              ", " + signedPercent(i.bridge.errorPercent) + " % (this design " +
                              signedPercent(calculatedError) + " %)");
  text += checkLine(
      "Yield", yieldFigure(i.yield.yieldPercent) + " of " + std::to_string(i.yield.samples) +
                   " builds start and lie within " + significant(i.yield.frequencyLimitPercent, 3) +
                   " % (this design " + yieldFigure(i.calculatedYield.yieldPercent) + "); " +
                   yieldFigure(i.yield.coveredPercent) + " start (this design " +
                   yieldFigure(i.calculatedYield.coveredPercent) + ")");
  // The improved circuit's full parts list, check and warnings follow, in the same layout as the
  // calculated design's.
  text += "\n" + jfetDesignText(i.circuit, i.check);
  return text;
}

// The builds' frequencies and gain margins come through the loop, whose
// input stage is solved with tanh: to seven significant digits, as the
// check's figures, so that the browser's maths library gives the same.
Json monteCarloJson(const JfetMonteCarloResult& m) {
  // Sample count, seed and percentages go out unrounded; only the figures that depend on the
  // loop's solution are cut to seven digits. An empty loopOpAmp becomes null.
  return {{"samples", m.samples},
          {"seed", m.seed},
          {"startsPercent", m.coveredPercent},
          {"frequencyWithinPercent", m.frequencyWithinPercent},
          {"frequencyLimitPercent", m.frequencyLimitPercent},
          {"yieldPercent", m.yieldPercent},
          {"leastGainMargin", checkFigure(m.leastGainMargin)},
          {"loopOpAmp", m.loopOpAmp.empty() ? Json(nullptr) : Json(m.loopOpAmp)},
          {"frequencyHz",
           {{"mean", checkFigure(m.frequencyHz.mean)},
            {"stdev", checkFigure(m.frequencyHz.stdev)},
            {"p0_5", checkFigure(m.frequencyHz.p0_5)},
            {"p99_5", checkFigure(m.frequencyHz.p99_5)}}}};
}

}  // namespace

// The plan is not stored in the outcome: designJfet makes it for the run, and the reports make it
// again to describe that run. It must therefore depend on nothing but the outcome.
JfetSimulationPlan jfetSimulationPlanOf(const JfetOutcome& outcome) {
  const OpAmp& opAmp = outcome.opAmp;
  // The op-amp may stop at different distances from the two rails. The larger distance is taken
  // for both, so a 15 V supply with 1.5 V and 2 V lost gives a rail of 13 V.
  const double swing = std::max(opAmp.swingToPositiveRailVolts, opAmp.swingToNegativeRailVolts);
  const JfetCircuit& c = outcome.built();
  const JfetCheck& check = outcome.builtCheck();
  JfetSimulationPlan plan;
  plan.frequencyHz = check.actualFrequencyHz;
  plan.predictedPeakVolts = check.predictedPeakVolts;
  plan.stopSeconds = jfetRunSeconds(c, check, outcome.corner);
  plan.railVolts = c.supplyVolts - swing;
  plan.corner = outcome.corner;
  return plan;
}

// The outcome is filled step by step and later steps read earlier ones: JFET, op-amp and tolerance
// before designOn, the check before the Monte Carlo run, the improved design before the netlist.
// The two optional tables belong to the caller and can be passed again to a later call.
JfetOutcome designJfet(const DesignOptions& options, StandardValueTable& tables,
                       std::optional<OpAmpTable>& opAmps, std::optional<JfetTable>& jfets) {
  JfetOutcome outcome;
  const DesignState state = calculatedDesign(options, tables);
  const OpAmpTable& opAmpTable = opAmpTableOf(opAmps, tables.dataDirectory());
  const OpAmp designOpAmp = chosenOpAmp(options, opAmpTable);
  // The parts are the chosen op-amp's; --ideal-opamp checks and simulates
  // them with the idealised amplifier.
  outcome.opAmp = options.idealOpAmp ? idealOpAmp() : designOpAmp;
  Circuit bridge = circuitOf(state, opAmpPartNumber(options));
  // Loads the table on first use and leaves it with the caller. If loading throws, the optional
  // stays empty, so a later call tries again.
  if (!jfets) {
    try {
      jfets = JfetTable::load(tables.dataDirectory() / jfetTableFile);
    } catch (const JfetTableError& error) {
      throw CommandFailure{error.message};
    }
  }
  const std::string name = options.jfet.value_or(std::string(defaultJfet));
  const Jfet* jfet = jfets->find(name);
  if (jfet == nullptr) {
    // An unknown name is the user's to correct, so it is a usage error listing the known parts,
    // while a table that fails to load above is a command failure.
    throw DesignUsageError{"--jfet '" + name +
                           "' is not in the JFET table; known: " + jfets->names()};
  }
  // Copied out of the table, so the outcome stays valid whatever happens to the table later.
  outcome.jfet = *jfet;
  // The option is used directly as an index with no range test here, so it must already lie within
  // pinchOffCorners.
  outcome.corner = pinchOffCorners[static_cast<std::size_t>(options.pinchOffCorner)];
  outcome.capacitorTolerancePercent = options.analysis.capacitorTolerancePercent;
  // A given amplitude is passed on unchanged, for designJfetCircuit to accept or refuse. Otherwise
  // it is 5 V, or the highest possible amplitude rounded down to a tenth if that is lower: 3.47 V
  // becomes floor(34.7) / 10, or 3.4 V. Rounding to the nearest would give 3.5 V, above the limit.
  const double amplitude = options.improvement.amplitudeVolts.value_or(
      std::min(defaultAmplitudeVolts,
               std::floor(highestJfetAmplitude(bridge.supplyVolts, designOpAmp) * 10) / 10));
  designOn(bridge, outcome, designOpAmp, amplitude, options, outcome.circuit, outcome.check);

  const std::optional<std::uint64_t> samples = options.analysis.monteCarloSamples;
  // A given seed always wins. Without one, a requested Monte Carlo run draws a fresh seed, and an
  // improvement without --monte-carlo takes the fixed one.
  const std::uint64_t seed =
      options.analysis.seed ? *options.analysis.seed : (samples ? freshSeed() : improveSeed);
  if (samples) {
    // This is the run that reports progress; the yield runs for the improvement below pass no
    // sink.
    outcome.monteCarlo = monteCarloOf(outcome.circuit, outcome.check, outcome, *samples, seed,
                                      options.analysis.progress);
    warnOnYield(outcome.check, *outcome.monteCarlo, outcome.jfet.name);
  }
  if (options.improvement.improve) {
    JfetImprovement improved;
    const ResistorSeries resistors = resistorSeriesFor(single(bridge.resistorTolerancePercent));
    improved.resistorSeries = resistorSeriesName(single(bridge.resistorTolerancePercent));
    improved.capacitorSeries = options.improvement.capacitorSeries;
    // Starts from the second series, so there is a table to read even if no name matches; a match
    // in the loop replaces it.
    std::string_view capacitorTable = capacitorSeries[1].tablePath;
    for (const CapacitorSeries& series : capacitorSeries) {
      if (series.name == improved.capacitorSeries) capacitorTable = series.tablePath;
    }
    improved.bridge =
        chooseJfetBridge(bridge.frequencyHz, seriesValues(tables, resistors.tablePath, 8),
                         seriesValues(tables, capacitorTable, capacitorRecordLength));
    // The search can come back empty, and its fields must not be used then. The message names both
    // series and the frequency, which are what the user can change.
    if (!improved.bridge.found) {
      throw DesignUsageError{
          "--improve: the " + improved.resistorSeries + " and " + improved.capacitorSeries +
          " series hold no bridge of 2 to 100 kΩ for " + siFigure(bridge.frequencyHz, "Hz")};
    }
    // Only the bridge parts differ from the calculated design. Supply, tolerance, asked frequency
    // and amplitude carry over, so the two yields compare the bridges on equal terms.
    Circuit improvedBridge = bridge;
    improvedBridge.r1 = improvedBridge.r2 = improved.bridge.ohms;
    improvedBridge.c1 = improvedBridge.c2 = improved.bridge.farads;
    designOn(improvedBridge, outcome, designOpAmp, amplitude, options, improved.circuit,
             improved.check);
    // Both designs are counted over the same number of builds from the same seed. If --monte-carlo
    // already ran, its result for the calculated design is reused, since it had this count and
    // seed; otherwise that design is counted now.
    const std::uint64_t builds = samples.value_or(improveSamples);
    improved.yield = monteCarloOf(improved.circuit, improved.check, outcome, builds, seed);
    improved.calculatedYield =
        outcome.monteCarlo ? *outcome.monteCarlo
                           : monteCarloOf(outcome.circuit, outcome.check, outcome, builds, seed);
    warnOnYield(improved.check, improved.yield, outcome.jfet.name);
    // Stored before the netlist is written, because built() and builtCheck() below read the
    // outcome as it then stands. The local improved must not be used after the move.
    outcome.improved = std::move(improved);
  }

  JfetNetlistOptions netlistOptions;
  netlistOptions.corner = outcome.corner;
  // Points into the outcome itself, so the netlist takes the amplifier that was checked, idealised
  // or not.
  netlistOptions.opAmp = &outcome.opAmp;
  outcome.netlist =
      jfetNetlist(outcome.built(), outcome.jfet, outcome.builtCheck(), netlistOptions);
  // A plot needs the waveform too, so --plot alone also starts a simulation. Whether its figures
  // appear in the report is decided separately, by withSimulation.
  if (options.simulate || options.plotFile) {
    try {
      outcome.simulation = simulateJfetOscillator(outcome.netlist, jfetSimulationPlanOf(outcome));
    } catch (const SimulationError& error) {
      throw CommandFailure{"--simulate: " + error.message};
    }
  }
  return outcome;
}

// The top level describes the calculated design; an improved one goes into its own member and does
// not replace these figures.
Json jfetJson(const JfetOutcome& o, bool withSimulation) {
  const JfetCircuit& circuit = o.circuit;
  Json j = Json::object();
  j["limiter"] = "jfet";
  j["inputs"] = {{"frequencyHz", circuit.frequencyHz},
                 {"supplyVolts", circuit.supplyVolts},
                 {"tolerancePercent", circuit.resistorTolerancePercent},
                 {"amplitudeVolts", circuit.amplitudeVolts}};
  // The key appears only for a positive load, so its absence means that no load was set.
  if (circuit.loadOhms > 0) j["inputs"]["loadOhms"] = circuit.loadOhms;
  j["parts"] = partsJson(circuit);
  j["resistorTolerancesPercent"] = resistorTolerancesJson(circuit);
  j["check"] = checkJson(circuit, o.check);
  j["warnings"] = warningsJson(o.check);
  j["opAmp"] = {{"name", o.opAmp.name}, {"source", o.opAmp.source}};
  j["jfet"] = {{"name", o.jfet.name},
               {"pinchOffMinVolts", o.jfet.pinchOffMinVolts},
               {"pinchOffMaxVolts", o.jfet.pinchOffMaxVolts},
               {"idssMinAmps", o.jfet.idssMinAmps},
               {"idssMaxAmps", o.jfet.idssMaxAmps},
               {"source", o.jfet.source}};
  j["tolerances"] = {{"resistorPercent", circuit.resistorTolerancePercent},
                     {"capacitorPercent", o.capacitorTolerancePercent}};
  // Optional stages are left out altogether when they did not run, in contrast to the nulls used
  // for figures missing within a stage.
  if (o.monteCarlo) j["monteCarlo"] = monteCarloJson(*o.monteCarlo);
  if (o.improved) {
    const JfetImprovement& i = *o.improved;
    // Parts, check and warnings come from the same helpers as the top level, so a reader can
    // handle both designs with one routine. The two yields stand side by side for comparison.
    j["improved"] = {{"bridge",
                      {{"resistorSeries", i.resistorSeries},
                       {"capacitorSeries", i.capacitorSeries},
                       {"ohms", i.bridge.ohms},
                       {"farads", i.bridge.farads},
                       {"frequencyHz", i.bridge.frequencyHz},
                       {"errorPercent", i.bridge.errorPercent}}},
                     {"parts", partsJson(i.circuit)},
                     {"resistorTolerancesPercent", resistorTolerancesJson(i.circuit)},
                     {"check", checkJson(i.circuit, i.check)},
                     {"warnings", warningsJson(i.check)},
                     {"yield", monteCarloJson(i.yield)},
                     {"calculatedYield", monteCarloJson(i.calculatedYield)}};
  }
  // Both tests are needed: the flag may be set when no run was made, and a run made for a plot may
  // be in the outcome without being wanted here.
  if (withSimulation && o.simulation)
    j["simulation"] = jfetSimulationJson(*o.simulation, jfetSimulationPlanOf(o));
  return j;
}

std::string jfetReport(DesignFormat format, const JfetOutcome& o, bool withSimulation) {
  // Within this function the parameter hides the format() helper, so number formatting has to stay
  // in the functions it calls.
  switch (format) {
    case DesignFormat::json:
      return designJson(jfetJson(o, withSimulation));
    case DesignFormat::csv:
      // The bill lists one circuit, the one built() gives, and leaves out checks, yields and
      // simulation.
      return jfetBomCsv(o.built());
    case DesignFormat::text:
      // Text leaves the switch and is put together below, in the order design, yield, improvement,
      // simulation. Each part begins with its own blank line, so an absent one leaves no gap.
      break;
  }
  std::string text = jfetDesignText(o.circuit, o.check);
  if (o.monteCarlo) text += monteCarloText(o, *o.monteCarlo);
  if (o.improved) text += improvedText(o);
  if (withSimulation && o.simulation)
    text += jfetSimulationText(*o.simulation, jfetSimulationPlanOf(o));
  return text;
}

}  // namespace korvanis
