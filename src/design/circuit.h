// The built oscillator, as every report and analysis after the calculation
// reads it: R1 and C1 in series and R2 and C2 in shunt in the Wien bridge;
// R3 bridged by the two limiting diodes, R6 and the trimmer R5 from the
// output, R4 from the - input to ground; the op-amp IC1; and what the
// reports need of the design it was built for. Values in ohms, farads,
// hertz and volts.
#pragma once

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "shell/design_state.h"

namespace korvanis {

// The op-amp on the results panel, which the parts list keeps unless
// another is chosen.
inline constexpr std::string_view panelOpAmpPart = "NE531N";

struct Circuit {
  double r1 = 0;
  double r2 = 0;
  double r3 = 0;
  double r4 = 0;
  double r5 = 0;  // the trimmer's whole track
  double r6 = 0;
  double c1 = 0;
  double c2 = 0;
  double trimmerSetting = 0;  // x, the part of R5's track in the feedback path
  std::string diodePart;      // D1 and D2
  std::string opAmpPart;      // IC1, as the parts list shows it
  std::optional<double> loadOhms;

  double frequencyHz = 0;      // asked for
  double supplyVolts = 0;      // each rail, ±
  double outputPeakVolts = 0;  // the design's peak, as the parts list shows it
  // The tolerance of the resistor series the resistors come from.
  double resistorTolerancePercent = 1;
};

// The circuit of a calculated design: R1 = R2 = R4 the bridge resistor,
// C1 = C2 the capacitor, the trimmer at x = 0 until it is set.
Circuit circuitOf(const DesignState& state, std::string_view opAmpPart = panelOpAmpPart);

// The gain that an equal bridge needs.
inline constexpr double bridgeLoss = 3.0;

// The gain the amplifier needs for the bridge's loss at its centre
// frequency: 1 + R1/R2 + C2/C1.
inline double requiredGain(double r1, double r2, double c1, double c2) {
  return 1 + r1 / r2 + c2 / c1;
}
inline double requiredGain(const Circuit& circuit) {
  return requiredGain(circuit.r1, circuit.r2, circuit.c1, circuit.c2);
}

// The bridge's centre frequency, 1/(2π·√(R1·R2·C1·C2)).
inline double bridgeFrequency(double r1, double r2, double c1, double c2) {
  return 1 / (2 * std::numbers::pi * std::sqrt(r1 * r2 * c1 * c2));
}
inline double bridgeFrequency(const Circuit& circuit) {
  return bridgeFrequency(circuit.r1, circuit.r2, circuit.c1, circuit.c2);
}

// The amplifier's gain with the trimmer's track in the feedback path from
// x = 0 to x = 1: 1 + (R3 + R6)/R4 to 1 + (R3 + R6 + R5)/R4.
inline double trimmerLowGain(double r3, double r4, double r6) {
  return 1 + (r3 + r6) / r4;
}
inline double trimmerHighGain(double r3, double r4, double r5, double r6) {
  return 1 + (r3 + r6 + r5) / r4;
}

// 1 + (R3 + R6 + x·R5) / R4, with x the part of the trimmer's track in the
// feedback path (0 to 1).
double amplifierGain(const Circuit& circuit, double x);
// The same with R3 bridged by conducting diodes: 1 + (R6 + x·R5) / R4.
double diodeConductingGain(const Circuit& circuit, double x);
// The trimmer setting x that gives `gain` (not limited to 0..1).
double trimmerSettingForGain(const Circuit& circuit, double gain);
// The same kept within the trimmer's travel.
double trimmerSettingWithinTravel(const Circuit& circuit, double gain);
// f = 1 / (2π·R·C).
double wienFrequency(double ohms, double farads);
// The bridge's resistance and capacitance as one R and one C: √(R1·R2)
// and √(C1·C2), R and C themselves for an equal bridge.
double bridgeOhms(const Circuit& circuit);
double bridgeFarads(const Circuit& circuit);

}  // namespace korvanis
