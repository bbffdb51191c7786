#include "cli/report_text.h"

#include <cmath>

#include "console/cp437.h"
#include "output/format_number.h"
#include "shell/single_precision.h"

namespace korvanis {

std::string checkLine(std::string_view label, const std::string& text) {
  std::string line(label);
  line.resize(26, ' ');
  return line + text + "\n";
}

std::string frequencyFigure(double hertz) {
  if (!std::isfinite(hertz)) return "null Hz";
  return siFigure(hertz, "Hz", 4);
}

std::string askedFrequencyFigure(double hertz) {
  if (!std::isfinite(hertz)) return "null Hz";
  return siFigure(hertz, "Hz", 7);
}

std::string signedPercent(double percent, int decimals) {
  std::string text = fixed(percent, decimals);
  if (text.find_first_not_of("-0.") == std::string::npos) {
    if (text.front() == '-') text.erase(0, 1);
    return text;
  }
  return percent > 0 ? "+" + text : text;
}

std::string trimmerSettingFigure(double x) {
  return "x = " + fixed(x, 2);
}

std::string monteCarloFrequencies(const FrequencyStatistics& hertz) {
  return "mean " + frequencyFigure(hertz.mean) + ", stdev " + siFigure(hertz.stdev, "Hz", 2) +
         ", 0.5 % to 99.5 % " + frequencyFigure(hertz.p0_5) + " to " + frequencyFigure(hertz.p99_5);
}

std::string panelLabel(std::string_view label) {
  std::string text(label);
  text.resize(7, ' ');
  return text;
}

std::string siUnit(std::string_view panelUnit) {
  std::string unit = cp437ToUtf8(panelUnit);
  constexpr struct {
    std::string_view panel;
    std::string_view si;
  } spellings[] = {{"KΩ", "kΩ"}, {"KHz", "kHz"}, {"uf", "µF"}, {"pf", "pF"}, {"farads", "F"}};
  for (const auto& spelling : spellings) {
    if (unit == spelling.panel) return std::string(spelling.si);
  }
  return unit;
}

std::string panelLine(std::string_view label, const ScaledValue& value) {
  return panelLabel(label) + formatNumber(value.number) + siUnit(value.unit) + "\n";
}

namespace {

// The power of ten behind each of the panel's scaled units.
double unitScale(std::string_view panelUnit) {
  const std::string unit = cp437ToUtf8(panelUnit);
  constexpr struct {
    std::string_view panel;
    double scale;
  } scales[] = {{"KΩ", 1e3}, {"MΩ", 1e6}, {"KHz", 1e3}, {"MHz", 1e6}, {"uf", 1e-6}, {"pf", 1e-12}};
  for (const auto& entry : scales) {
    if (unit == entry.panel) return entry.scale;
  }
  return 1;
}

}  // namespace

ScaledValue partValue(double value, ScaledValue scaled) {
  const double scale = unitScale(scaled.unit);
  if (scale != 1 && std::isfinite(value)) scaled.number = single(value / scale);
  return scaled;
}

std::string panelTextLine(std::string_view label, std::string_view text) {
  return panelLabel(label) + " " + std::string(text) + "\n";
}

std::string partsListText(const Circuit& c) {
  std::string text;
  const auto resistor = [](double ohms) {
    return partValue(single(ohms), resistorValue(single(ohms)));
  };
  const auto capacitor = [](double farads) {
    return partValue(single(farads), capacitorValue(single(farads)));
  };
  text += panelLine("R1", resistor(c.r1));
  text += panelLine("R2", resistor(c.r2));
  text += panelLine("R3", resistor(c.r3));
  text += panelLine("R4", resistor(c.r4));
  text += panelLine("R5", resistor(c.r5));
  text += panelLine("R6", resistor(c.r6));
  text += panelLine("C1", capacitor(c.c1));
  text += panelLine("C2", capacitor(c.c2));
  text += panelTextLine("D1", c.diodePart);
  text += panelTextLine("D2", c.diodePart);
  text += panelTextLine("IC1", c.opAmpPart);
  text +=
      panelLine("Freq", partValue(single(c.frequencyHz), frequencyValue(single(c.frequencyHz))));
  text += panelLabel("Vcc/ee") + " +-" + formatNumber(single(c.supplyVolts)) + "Vdc\n";
  text += panelLine("Vout", {single(c.outputPeakVolts), "Vpk"});
  return text;
}

}  // namespace korvanis
