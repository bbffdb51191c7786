// What `korvanis design` prints for a calculated design: the text report
// (parts list and design check), the JSON object and the CSV bill of
// materials.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/design_check.h"
#include "shell/design_state.h"

namespace korvanis {

// One part of the bill of materials. `value` is the SI number (ohms,
// farads) or the part number; `unit` is empty for a part number.
struct BomLine {
  std::string reference;
  std::string value;
  std::string unit;
  std::string tolerance;  // "5%" for the resistors of the series, else empty
  std::string description;
};

std::vector<BomLine> billOfMaterials(const DesignState& state);

// The parts list in the panel's values and units (UTF-8), then the check.
std::string designText(const DesignState& state, const DesignCheck& check);
// One JSON object: inputs, targets, chosen, parts and check.
std::string designJson(const DesignState& state, const DesignCheck& check);
// The bill of materials as CSV with a header row (RFC 4180, CRLF).
std::string designCsv(const DesignState& state);

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote, a CR or an LF (or begins or ends with a blank); as it is otherwise.
std::string csvField(std::string_view text);

// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);

// The shortest decimal text that reads back as the same single.
std::string singleText(float value);

}  // namespace korvanis
