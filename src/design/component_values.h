// The design equations: diode choice, output amplitude, the five ideal
// values, and their replacement by preferred values from the tables.
#pragma once

#include <string_view>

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
