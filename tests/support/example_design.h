// For the tests of the design command's outputs and of the analyses: the
// design record as the calculation leaves it for 1000 Hz, 15 V and the 5 %
// series, and circuits of given parts.
#pragma once

#include "design/circuit.h"
#include "shell/design_state.h"

namespace korvanis {

inline DesignState exampleDesign() {
  DesignState state;
  state.frequencyHz = 1000;
  state.supplyVolts = 15;
  state.tolerancePercent = 5;
  state.amplitudeLimit = 42;
  state.diodePart = "1N914";
  state.outputPeak = 1.414F;
  state.bridgeResistorTarget = 47.133335F;
  state.r3Target = 70;
  state.potTarget = 9.706667F;
  state.r6Target = 19.413334F;
  state.capacitorTarget = 3.3734e-06F;
  state.bridgeResistor = 47;
  state.r3 = 68;
  state.pot = 10;
  state.r6 = 20;
  state.capacitor = 3.3e-6F;
  return state;
}

// A circuit of these parts, in ohms and farads, and nothing else.
inline Circuit circuitOfParts(double r1, double r2, double r3, double r4, double r5, double r6,
                              double c1, double c2) {
  Circuit circuit;
  circuit.r1 = r1;
  circuit.r2 = r2;
  circuit.r3 = r3;
  circuit.r4 = r4;
  circuit.r5 = r5;
  circuit.r6 = r6;
  circuit.c1 = c1;
  circuit.c2 = c2;
  return circuit;
}

// Its circuit, with the parts list's op-amp.
inline Circuit exampleCircuit() {
  return circuitOf(exampleDesign());
}

}  // namespace korvanis
