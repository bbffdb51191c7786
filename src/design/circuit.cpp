#include "design/circuit.h"

#include <algorithm>

#include "design/component_values.h"
#include "shell/single_precision.h"

namespace korvanis {

Circuit circuitOf(const DesignState& state, std::string_view opAmpPart) {
  Circuit circuit;
  circuit.r1 = circuit.r2 = circuit.r4 = wide(state.bridgeResistor);
  circuit.c1 = circuit.c2 = wide(state.capacitor);
  circuit.r3 = wide(state.r3);
  circuit.r5 = wide(state.pot);
  circuit.r6 = wide(state.r6);
  circuit.diodePart = state.diodePart;
  circuit.opAmpPart = std::string(opAmpPart);
  circuit.frequencyHz = wide(state.frequencyHz);
  circuit.supplyVolts = wide(state.supplyVolts);
  circuit.outputPeakVolts = wide(state.outputPeak);
  circuit.resistorTolerancePercent =
      wide(resistorSeriesFor(state.tolerancePercent).tolerancePercent);
  return circuit;
}

double amplifierGain(const Circuit& circuit, double x) {
  return 1 + (circuit.r3 + circuit.r6 + x * circuit.r5) / circuit.r4;
}

double diodeConductingGain(const Circuit& circuit, double x) {
  return 1 + (circuit.r6 + x * circuit.r5) / circuit.r4;
}

double trimmerSettingForGain(const Circuit& circuit, double gain) {
  return ((gain - 1) * circuit.r4 - circuit.r3 - circuit.r6) / circuit.r5;
}

double trimmerSettingWithinTravel(const Circuit& circuit, double gain) {
  return std::clamp(trimmerSettingForGain(circuit, gain), 0.0, 1.0);
}

double wienFrequency(double ohms, double farads) {
  return 1 / (2 * std::numbers::pi * ohms * farads);
}

double bridgeOhms(const Circuit& circuit) {
  return std::sqrt(circuit.r1 * circuit.r2);
}

double bridgeFarads(const Circuit& circuit) {
  return std::sqrt(circuit.c1 * circuit.c2);
}

}  // namespace korvanis
