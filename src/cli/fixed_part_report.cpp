#include "cli/fixed_part_report.h"

#include "analysis/number_text.h"
#include "cli/design_report.h"
#include "cli/report_text.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

std::string_view unitOf(const FixedPartChoice& fixed) {
  return fixed.part == BridgePart::resistor ? "Ω" : "F";
}

std::string partsOf(const FixedPartChoice& fixed) {
  return fixed.part == BridgePart::resistor ? "R1, R2" : "C1, C2";
}

// Four significant digits: enough for an E96 value and an asked one that
// is off the series by less than a step.
std::string valueOf(const FixedPartChoice& fixed, double value) {
  return siFigure(value, unitOf(fixed), 4);
}

}  // namespace

std::string fixedPartText(const FixedPartChoice& fixed) {
  const std::string chosen = partsOf(fixed) + " at " + valueOf(fixed, fixed.chosenValue);
  if (!fixed.snapped())
    return checkLine("Fixed part", chosen + ", as asked (" + fixed.series + ")");
  return checkLine("Fixed part", chosen + ": " + valueOf(fixed, fixed.askedValue) +
                                     " is not in the " + fixed.series +
                                     " series, taken to its nearest value");
}

std::string fixedPartNote(const FixedPartChoice& fixed) {
  if (!fixed.snapped()) return "fixed at the asked value";
  return "fixed: " + valueOf(fixed, fixed.askedValue) + " asked, the nearest " + fixed.series +
         " value";
}

void writeFixedPartMember(JsonWriter& out, const FixedPartChoice& fixed) {
  out.beginObject("fixedPart");
  out.textMember("part", std::string(bridgePartName(fixed.part)));
  out.textMember("unit", fixed.part == BridgePart::resistor ? "ohm" : "F");
  // To single precision, as the tables and the options keep the values.
  out.member("asked", singleNumber(single(fixed.askedValue)));
  out.member("chosen", singleNumber(single(fixed.chosenValue)));
  out.textMember("series", fixed.series);
  out.member("snapped", fixed.snapped());
  out.endObject();
}

}  // namespace korvanis
