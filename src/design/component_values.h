// The design equations: diode choice, output amplitude, the five ideal
// values, and their replacement by preferred values from the tables.
#pragma once

#include <string_view>

#include "design/fixed_part.h"
#include "design/standard_value_table.h"
#include "shell/design_state.h"

namespace korvanis {

// The whole calculation of a pass, from the form's `frequencyHz`,
// `tolerancePercent` and `amplitudeLimit`: the diode part, the output peak,
// the five ideal values, and the preferred values scanned from `tables`
// (the resistor table of the tolerance, then the capacitor and the pot
// table). Failures of the tables are raised as the interactive pass
// raises them.
void calculateDesign(DesignState& state, StandardValueTable& tables);

// The same calculation with one bridge part fixed at `value` (ohms or
// farads): the part is first taken to the nearest value of its table (the
// resistor table of the tolerance, or the capacitor table), then the other
// follows from f = 1/(2π·R·C), and the gain network from the bridge
// resistor as the calculation derives it, with the design current the
// output peak sets in that resistor, I = Vpk / (3·R): R3 = 0.7 V / I, the
// trimmer and R6 shares of 2·R − R3. At the calculation's own R of
// Vpk / 0.03 A this is the calculation itself. Returns the choice. Table
// failures are raised as the calculation raises them, a derived value
// beyond its table included.
FixedPartChoice calculateDesign(DesignState& state, StandardValueTable& tables, BridgePart part,
                                float value);

// The series name of a resistor tolerance: E96, E24 or E12.
std::string_view resistorSeriesName(float tolerancePercent);

// The calculation without the tables: the diode part, the output peak and
// the five ideal values, from `frequencyHz` and `amplitudeLimit`.
void computeTargets(DesignState& state);

// The resistor series a tolerance entry selects, by exact comparison: 5 and
// 10 their own tables, every other entry (0 from an empty one included) the
// 1 % table.
struct ResistorSeries {
  std::string_view tablePath;
  float tolerancePercent;
};
ResistorSeries resistorSeriesFor(float tolerancePercent);

}  // namespace korvanis
