#include "cli/report_text.h"

#include "console/cp437.h"
#include "output/format_number.h"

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

std::string panelLine(std::string_view label, const ScaledValue& value) {
  return panelLabel(label) + formatNumber(value.number) + cp437ToUtf8(value.unit) + "\n";
}

std::string panelTextLine(std::string_view label, std::string_view text) {
  return panelLabel(label) + " " + std::string(text) + "\n";
}

std::string partsListText(const PartsListValues& v) {
  std::string text;
  text += panelLine("R1", resistorValue(v.r1));
  text += panelLine("R2", resistorValue(v.r2));
  text += panelLine("R3", resistorValue(v.r3));
  text += panelLine("R4", resistorValue(v.r4));
  text += panelLine("R5", resistorValue(v.r5));
  text += panelLine("R6", resistorValue(v.r6));
  text += panelLine("C1", capacitorValue(v.c1));
  text += panelLine("C2", capacitorValue(v.c2));
  text += panelTextLine("D1", v.diodePart);
  text += panelTextLine("D2", v.diodePart);
  text += panelTextLine("IC1", v.opAmpPart);
  text += panelLine("Freq", frequencyValue(v.frequencyHz));
  text += panelLabel("Vcc/ee") + " +-" + formatNumber(v.supplyVolts) + "Vdc\n";
  text += panelLine("Vout", {v.outputPeak, "Vpk"});
  return text;
}

}  // namespace korvanis
