// The design check: what the chosen parts really give. The frequency of the
// chosen R and C, the amplifier's gain over the trimmer's travel, with and
// without the diodes conducting, and whether that gain reaches the 3 that
// the bridge needs, at the nominal values and at the worst case of the
// resistor tolerance.
#pragma once

#include "design/circuit.h"

namespace korvanis {

// The tolerance of the resistor series a design was chosen from: 5 or 10
// when the entry is exactly that, 1 for every other entry, as the table
// choice does.
double resistorSeriesTolerance(float tolerancePercent);

struct GainRange {
  double low = 0;   // trimmer at x = 0
  double high = 0;  // trimmer at x = 1

  // Whether the trimmer can set the gain to 3 and above it, for start-up.
  [[nodiscard]] bool bracketsBridgeLoss() const { return low <= bridgeLoss && bridgeLoss < high; }
};

struct DesignCheck {
  double actualFrequencyHz = 0;
  double deviationPercent = 0;  // from the requested frequency

  GainRange gain;       // nominal values
  GainRange diodeGain;  // R3 bridged
  double tolerancePercent = 0;
  // The narrowest range the tolerance allows: R3, R5 and R6 high and R4
  // low for x = 0; R3, R5 and R6 low and R4 high for x = 1.
  GainRange worstCaseGain;

  double trimmerForGain3 = 0;  // x; outside 0..1 when the trimmer cannot reach it

  [[nodiscard]] bool bracketsNominal() const { return gain.bracketsBridgeLoss(); }
  [[nodiscard]] bool bracketsWorstCase() const { return worstCaseGain.bracketsBridgeLoss(); }
  // With the diodes conducting the gain falls below 3 over the whole travel,
  // so the diodes can hold the amplitude.
  [[nodiscard]] bool diodesLimit() const { return diodeGain.high < bridgeLoss; }
  [[nodiscard]] bool trimmerReachesGain3() const {
    return trimmerForGain3 >= 0 && trimmerForGain3 <= 1;
  }
};

// The check of a circuit's chosen values: the frequency of its bridge, as
// 1/(2π·R·C) of √(R1·R2) and √(C1·C2), against the frequency asked for,
// and the worst case of its resistor series' tolerance.
DesignCheck checkDesign(const Circuit& circuit);

}  // namespace korvanis
