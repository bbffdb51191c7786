// What the reports say of a bridge part fixed with --capacitor or
// --resistor: the value taken and, where the asked one is not in the
// series, that it was taken to the nearest.
#pragma once

#include <string>

#include "cli/json_writer.h"
#include "design/fixed_part.h"

namespace korvanis {

// The line of a design check: "C1, C2 at 10 nF, as asked (E12)", or with
// the asked value and the series it is not in.
std::string fixedPartText(const FixedPartChoice& fixed);

// The bill of materials' words for the fixed parts' description.
std::string fixedPartNote(const FixedPartChoice& fixed);

// "fixedPart": {"part", "unit", "asked", "chosen", "series", "snapped"}.
void writeFixedPartMember(JsonWriter& out, const FixedPartChoice& fixed);

}  // namespace korvanis
