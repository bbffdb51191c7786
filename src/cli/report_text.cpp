#include "cli/report_text.h"

#include "console/cp437.h"
#include "output/format_number.h"
#include "shell/single_precision.h"

namespace korvanis {

std::string checkLine(std::string_view label, const std::string& text) {
  std::string line(label);
  line.resize(26, ' ');
  return line + text + "\n";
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

std::string panelTextLine(std::string_view label, std::string_view text) {
  return panelLabel(label) + " " + std::string(text) + "\n";
}

std::string partsListText(const Circuit& c) {
  std::string text;
  text += panelLine("R1", resistorValue(single(c.r1)));
  text += panelLine("R2", resistorValue(single(c.r2)));
  text += panelLine("R3", resistorValue(single(c.r3)));
  text += panelLine("R4", resistorValue(single(c.r4)));
  text += panelLine("R5", resistorValue(single(c.r5)));
  text += panelLine("R6", resistorValue(single(c.r6)));
  text += panelLine("C1", capacitorValue(single(c.c1)));
  text += panelLine("C2", capacitorValue(single(c.c2)));
  text += panelTextLine("D1", c.diodePart);
  text += panelTextLine("D2", c.diodePart);
  text += panelTextLine("IC1", c.opAmpPart);
  text += panelLine("Freq", frequencyValue(single(c.frequencyHz)));
  text += panelLabel("Vcc/ee") + " +-" + formatNumber(single(c.supplyVolts)) + "Vdc\n";
  text += panelLine("Vout", {single(c.outputPeakVolts), "Vpk"});
  return text;
}

}  // namespace korvanis
