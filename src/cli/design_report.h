// What `korvanis design` prints for a calculated design: the text report
// (parts list and design check), the JSON object and the CSV bill of
// materials.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/opamp.h"
#include "cli/json_writer.h"
#include "design/circuit.h"
#include "design/design_check.h"
#include "design/fixed_part.h"
#include "shell/design_state.h"

namespace korvanis {

// One part of the bill of materials. `value` is the SI number (ohms,
// farads) or the part number; `unit` is empty for a part number.
struct BomLine {
  std::string reference;
  std::string value;
  std::string unit;
  std::string tolerance;  // "5%", or empty where the part has none to give
  std::string description;
};

// What a board needs beside the panel's parts: the bridge capacitors'
// tolerance, and the supply and op-amp that the decoupling and the
// compensation capacitor are chosen for.
struct BoardParts {
  double capacitorTolerancePercent = 0;
  double supplyVolts = 0;
  std::string opAmpName;
  double compensationFarads = 0;  // the op-amp's external Cc; 0: none
};
BoardParts boardPartsOf(const Circuit& circuit, const OpAmp& opAmp,
                        double capacitorTolerancePercent);

// The decoupling and compensation parts, C3 on: 100 nF ceramic from each
// rail to ground at the op-amp's supply pins, 10 uF electrolytic from each
// rail to ground where the supply enters the board, each rated for the
// first standard voltage at or above 1.5 times the rail, and the op-amp's
// external compensation capacitor where its figures assume one.
std::vector<BomLine> supportParts(const BoardParts& board);
// The standard voltage rating the support capacitors take on a rail.
double capacitorRatingVolts(double railVolts);
// Those parts as lines after the text parts list, with the bridge
// capacitors' tolerance first.
std::string supportPartsText(const BoardParts& board);

// The bill of materials of a circuit: its values as singles, the
// resistors of the series with its tolerance, the bridge capacitors with
// theirs, then the support parts.
// A fixed bridge part says so in its description.
std::vector<BomLine> billOfMaterials(const Circuit& circuit, const BoardParts& board,
                                     const FixedPartChoice* fixed = nullptr);
// The description of the fixed parts among `lines` completed.
void noteFixedPart(std::vector<BomLine>& lines, const FixedPartChoice& fixed);

// The parts list in the panel's values and units (UTF-8), then the check.
// With a fixed bridge part, the check's first line says what it took.
std::string designText(const Circuit& circuit, const BoardParts& board, const DesignCheck& check,
                       const FixedPartChoice* fixed = nullptr);
// A design's JSON, every value in SI units with the unit in the key name:
// the members up to "check", that is "inputs" and "targets" (the
// calculation's `state`), "chosen" and "parts" (its `circuit`), with
// "fixedPart" before "parts" where a bridge part was fixed.
void writeDesignMembers(JsonWriter& out, const DesignState& state, const Circuit& circuit,
                        const BoardParts& board, const FixedPartChoice* fixed = nullptr);
// "parts": the bill of materials, a part number as a string and a value as
// its number.
void writePartsMember(JsonWriter& out, const std::vector<BomLine>& bill);
// The design check's members of "check". The engineering check and the
// analyses add theirs after them.
void writeDesignCheckMembers(JsonWriter& out, const DesignCheck& check);
// The printed form: indented by two, ended by a line feed.
std::string designJson(const Json& design);
// The bill of materials as CSV with a header row (RFC 4180, CRLF).
std::string designCsv(const Circuit& circuit, const BoardParts& board,
                      const FixedPartChoice* fixed = nullptr);
// Any bill of materials so.
std::string bomCsv(const std::vector<BomLine>& lines);

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote, a CR or an LF (or begins or ends with a blank); as it is otherwise.
std::string csvField(std::string_view raw);

// The shortest decimal text that reads back as the same single.
std::string singleText(float value);
// The same appended to `text`.
void appendSingleText(std::string& text, float value);
// A figure to `significant` digits as the JSON number of that text; null
// when it is not finite. For a figure that an iteration through exp and log
// finds: their last bits differ between maths libraries (glibc's and the
// browser's), and so would its last digits.
Json significantNumber(double value, int significant);
// A single as the JSON number of that text, so that 3.3e-06 stays 3.3e-06
// rather than the double's 3.2999999e-06; null when it is not finite.
Json singleNumber(float value);

}  // namespace korvanis
