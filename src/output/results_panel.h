// The parts list in the schematic's panel, and "Do another <Y> / <N>".
#pragma once

#include <string>

#include "design/circuit.h"
#include "shell/session.h"

namespace korvanis {

void showResults(Session& session);

// The same panel and question with the parts list of `circuit` (the
// design command's drawing of the calculated or the improved design), each
// value printed as the single it rounds to.
void showResults(Session& session, const Circuit& circuit);

// A value as the panel prints it: the number given to formatNumber and the
// unit text after it, in code page 437 (the ohm sign is code 234).
struct ScaledValue {
  float number = 0;
  std::string unit;
};

// The panel's unit scaling of resistances (ohms), capacitances (farads)
// and the frequency (hertz).
ScaledValue resistorValue(float ohms);
ScaledValue capacitorValue(float farads);
ScaledValue frequencyValue(float hertz);

}  // namespace korvanis
