// Preferred values from the open table: the nearest value, or the next value
// above, scanned from record 1 one record at a time.
#pragma once

#include <string_view>

#include "design/standard_value_table.h"
#include "shell/design_state.h"

namespace korvanis {

// The capacitor table, which serves C1 and C2, and its record length.
inline constexpr std::string_view capacitorTablePath = "C:\\KORVANIS\\CAPTRARY.DAT";
inline constexpr int capacitorRecordLength = 12;

float nearestTableValue(StandardValueTable& table, float target);
float nextTableValueAbove(StandardValueTable& table, float target);

// The preferred values of `state`'s targets: R3, the bridge resistor and R6
// from the resistor table at `tablePath`, the capacitor from the capacitor
// table, the pot (the next value above) from the pot table. Each opens its
// table, scans it and closes it.
void selectResistorValues(DesignState& state, StandardValueTable& tables,
                          std::string_view tablePath);
void selectCapacitorValue(DesignState& state, StandardValueTable& tables);
void selectPotValue(DesignState& state, StandardValueTable& tables);

}  // namespace korvanis
