#include "cli/design_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "console/cp437.h"
#include "output/format_number.h"
#include "output/results_panel.h"

namespace korvanis {

namespace {

constexpr std::string_view opAmpPart = "NE531N";

double wide(float value) {
  return static_cast<double>(value);
}

// A double to `significant` digits, for the check (JSON-safe: no inf/nan
// can arise from a calculated design, but they would print as null).
std::string decimal(double value, int significant) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", significant, value);
  return text;
}

std::string fixed(double value, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string signedFixed(double value, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%+.*f", decimals, value);
  return text;
}

std::string boolText(bool value) {
  return value ? "true" : "false";
}

// The parts list lines as the panel prints them: the label in columns 62
// to 68, the number from column 69 (its sign position) with the unit after
// it, a part number from column 70.
std::string panelLabel(std::string_view label) {
  std::string text(label);
  text.resize(7, ' ');
  return text;
}

std::string panelLine(std::string_view label, const ScaledValue& value) {
  return panelLabel(label) + formatNumber(value.number) + cp437ToUtf8(value.unit) + "\n";
}

std::string panelTextLine(std::string_view label, std::string_view text) {
  return panelLabel(label) + " " + std::string(text) + "\n";
}

std::string checkLine(std::string_view label, const std::string& text) {
  std::string line(label);
  line.resize(26, ' ');
  return line + text + "\n";
}

std::string rangeText(const GainRange& range) {
  return fixed(range.low, 4) + " to " + fixed(range.high, 4);
}

// Whether the range brackets 3, with the range and, when it does not, why.
std::string bracketText(const GainRange& range, const std::string& rangeDescription) {
  if (range.bracketsBridgeLoss()) return "bracketed, " + rangeDescription;
  std::string text = "NOT bracketed, " + rangeDescription + ":";
  if (range.high <= bridgeLoss) text += " too little gain to start";
  if (range.high <= bridgeLoss && range.low > bridgeLoss) text += ";";
  if (range.low > bridgeLoss) text += " cannot be trimmed down to 3";
  return text;
}

std::string jsonRange(const GainRange& range) {
  return "{\"low\": " + decimal(range.low, 7) + ", \"high\": " + decimal(range.high, 7) + "}";
}

}  // namespace

std::string singleText(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string csvField(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string jsonString(std::string_view text) {
  std::string literal = "\"";
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (code < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
      literal += escape;
    } else {
      literal += c;
    }
  }
  literal += '"';
  return literal;
}

std::vector<BomLine> billOfMaterials(const DesignState& state) {
  const std::string series =
      singleText(static_cast<float>(resistorSeriesTolerance(state.tolerancePercent))) + "%";
  const std::string r = singleText(state.bridgeResistor);
  const std::string c = singleText(state.capacitor);
  return {
      {"R1", r, "ohm", series, "Wien bridge series resistor, with C1"},
      {"R2", r, "ohm", series, "Wien bridge shunt resistor, with C2"},
      {"R3", singleText(state.r3), "ohm", series, "Feedback resistor, bridged by D1 and D2"},
      {"R4", r, "ohm", series, "Gain resistor, - input to ground"},
      {"R5", singleText(state.pot), "ohm", "", "Trimmer potentiometer, sets the gain"},
      {"R6", singleText(state.r6), "ohm", series, "Feedback resistor"},
      {"C1", c, "F", "", "Wien bridge series capacitor"},
      {"C2", c, "F", "", "Wien bridge shunt capacitor"},
      {"D1", state.diodePart, "", "", "Limiting diode across R3"},
      {"D2", state.diodePart, "", "", "Limiting diode across R3, opposite direction"},
      {"IC1", std::string(opAmpPart), "", "",
       "Operational amplifier, +-" + singleText(state.supplyVolts) + " V supply"},
  };
}

std::string designText(const DesignState& state, const DesignCheck& check) {
  std::string text = "Parts list\n";
  text += panelLine("R1", resistorValue(state.bridgeResistor));
  text += panelLine("R2", resistorValue(state.bridgeResistor));
  text += panelLine("R3", resistorValue(state.r3));
  text += panelLine("R4", resistorValue(state.bridgeResistor));
  text += panelLine("R5", resistorValue(state.pot));
  text += panelLine("R6", resistorValue(state.r6));
  text += panelLine("C1", capacitorValue(state.capacitor));
  text += panelLine("C2", capacitorValue(state.capacitor));
  text += panelTextLine("D1", state.diodePart);
  text += panelTextLine("D2", state.diodePart);
  text += panelTextLine("IC1", opAmpPart);
  text += panelLine("Freq", frequencyValue(state.frequencyHz));
  text += panelLabel("Vcc/ee") + " +-" + formatNumber(state.supplyVolts) + "Vdc\n";
  text += panelLine("Vout", {state.outputPeak, "Vpk"});

  const std::string tolerance = decimal(check.tolerancePercent, 3);
  text += "\nDesign check\n";
  text += checkLine("Frequency of R1, C1", "1/(2*pi*R*C) = " + decimal(check.actualFrequencyHz, 6) +
                                               " Hz, " + signedFixed(check.deviationPercent, 2) +
                                               " % from " + decimal(wide(state.frequencyHz), 7) +
                                               " Hz");
  text += checkLine("Gain, x = 0 to 1", "1 + (R3 + R6 + x*R5)/R4 = " + rangeText(check.gain));
  text += checkLine("Gain, diodes conducting",
                    "1 + (R6 + x*R5)/R4 = " + rangeText(check.diodeGain) +
                        (check.diodesLimit() ? " (below 3: the diodes limit)"
                                             : " (NOT below 3: the diodes cannot limit)"));
  text += checkLine("Gain 3, nominal", bracketText(check.gain, rangeText(check.gain)));
  text += checkLine("Gain 3, worst case " + tolerance + " %",
                    bracketText(check.worstCaseGain,
                                "x = 0 up to " + fixed(check.worstCaseGain.low, 4) +
                                    ", x = 1 down to " + fixed(check.worstCaseGain.high, 4)));
  text += checkLine("Trimmer for gain 3",
                    "x = " + fixed(check.trimmerForGain3, 3) +
                        (check.trimmerReachesGain3() ? "" : " (beyond the trimmer's travel)"));
  return text;
}

std::string designJson(const DesignState& state, const DesignCheck& check) {
  std::string j = "{\n";
  j += "  \"inputs\": {\"frequencyHz\": " + singleText(state.frequencyHz) +
       ", \"supplyVolts\": " + singleText(state.supplyVolts) +
       ", \"tolerancePercent\": " + singleText(state.tolerancePercent) + "},\n";
  j += "  \"targets\": {\"amplitudeLimitVolts\": " + singleText(state.amplitudeLimit) +
       ", \"outputPeakVolts\": " + singleText(state.outputPeak) +
       ", \"bridgeResistorOhms\": " + singleText(state.bridgeResistorTarget) +
       ", \"r3Ohms\": " + singleText(state.r3Target) +
       ", \"potOhms\": " + singleText(state.potTarget) +
       ", \"r6Ohms\": " + singleText(state.r6Target) +
       ", \"capacitorFarads\": " + singleText(state.capacitorTarget) + "},\n";
  j += "  \"chosen\": {\"bridgeResistorOhms\": " + singleText(state.bridgeResistor) +
       ", \"r3Ohms\": " + singleText(state.r3) + ", \"potOhms\": " + singleText(state.pot) +
       ", \"r6Ohms\": " + singleText(state.r6) +
       ", \"capacitorFarads\": " + singleText(state.capacitor) +
       ", \"diodePart\": " + jsonString(state.diodePart) +
       ", \"opAmpPart\": " + jsonString(opAmpPart) + "},\n";
  j += "  \"parts\": [\n";
  const std::vector<BomLine> parts = billOfMaterials(state);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const BomLine& part = parts[i];
    const bool number = !part.unit.empty();
    j += "    {\"reference\": " + jsonString(part.reference) +
         ", \"value\": " + (number ? part.value : jsonString(part.value)) +
         ", \"unit\": " + jsonString(part.unit) + ", \"tolerance\": " + jsonString(part.tolerance) +
         ", \"description\": " + jsonString(part.description) + "}" +
         (i + 1 < parts.size() ? ",\n" : "\n");
  }
  j += "  ],\n";
  j += "  \"check\": {\"actualFrequencyHz\": " + decimal(check.actualFrequencyHz, 7) +
       ", \"deviationPercent\": " + decimal(check.deviationPercent, 5) +
       ",\n            \"gain\": " + jsonRange(check.gain) +
       ", \"diodeGain\": " + jsonRange(check.diodeGain) +
       ", \"diodesLimit\": " + boolText(check.diodesLimit()) +
       ",\n            \"bracketsNominal\": " + boolText(check.bracketsNominal()) +
       ", \"worstCaseTolerancePercent\": " + decimal(check.tolerancePercent, 3) +
       ", \"worstCaseGain\": " + jsonRange(check.worstCaseGain) +
       ", \"bracketsWorstCase\": " + boolText(check.bracketsWorstCase()) +
       ",\n            \"trimmerForGain3\": " + decimal(check.trimmerForGain3, 7) +
       ", \"trimmerReachesGain3\": " + boolText(check.trimmerReachesGain3()) + "}\n";
  j += "}\n";
  return j;
}

std::string designCsv(const DesignState& state) {
  std::string csv = "reference,value,unit,tolerance,description\r\n";
  for (const BomLine& part : billOfMaterials(state)) {
    csv += csvField(part.reference) + "," + csvField(part.value) + "," + csvField(part.unit) + "," +
           csvField(part.tolerance) + "," + csvField(part.description) + "\r\n";
  }
  return csv;
}

}  // namespace korvanis
