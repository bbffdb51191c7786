#include "design/design_check.h"

#include "design/component_values.h"

namespace korvanis {

double resistorSeriesTolerance(float tolerancePercent) {
  return static_cast<double>(resistorSeriesFor(tolerancePercent).tolerancePercent);
}

DesignCheck checkDesign(const Circuit& circuit) {
  DesignCheck check;
  check.actualFrequencyHz = wienFrequency(bridgeOhms(circuit), bridgeFarads(circuit));
  check.deviationPercent =
      (check.actualFrequencyHz - circuit.frequencyHz) / circuit.frequencyHz * 100;

  check.gain = {amplifierGain(circuit, 0), amplifierGain(circuit, 1)};
  check.diodeGain = {diodeConductingGain(circuit, 0), diodeConductingGain(circuit, 1)};

  // The narrowest range: R3, R5 and R6 high and R4 low at x = 0, the other
  // way round at x = 1.
  check.tolerancePercent = circuit.resistorTolerancePercent;
  const double up = 1 + check.tolerancePercent / 100;
  const double down = 1 - check.tolerancePercent / 100;
  check.worstCaseGain = {
      trimmerLowGain(circuit.r3 * up, circuit.r4 * down, circuit.r6 * up),
      trimmerHighGain(circuit.r3 * down, circuit.r4 * up, circuit.r5 * down, circuit.r6 * down)};

  check.trimmerForGain3 = trimmerSettingForGain(circuit, bridgeLoss);
  return check;
}

}  // namespace korvanis
