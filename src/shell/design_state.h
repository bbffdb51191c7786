// The one record of a design pass. Emptied at the top of every pass; every
// number is single precision, as the calculation and the limits require.
#pragma once

#include <string>

namespace korvanis {

struct DesignState {
  std::string startOver;  // "TRUE" after S at a prompt, else empty
  float frequencyHz = 0;
  float supplyVolts = 0;
  float tolerancePercent = 0;
  float amplitudeLimit = 0;
  std::string diodePart;
  float outputPeak = 0;

  // Ideal values from the equations.
  float bridgeResistorTarget = 0;  // R1, R2, R4
  float r3Target = 0;
  float potTarget = 0;  // R5, the trimmer
  float r6Target = 0;
  float capacitorTarget = 0;  // C1, C2

  // Preferred values chosen from the tables.
  float bridgeResistor = 0;
  float r3 = 0;
  float pot = 0;
  float r6 = 0;
  float capacitor = 0;

  [[nodiscard]] bool startingOver() const { return startOver == "TRUE"; }
};

}  // namespace korvanis
