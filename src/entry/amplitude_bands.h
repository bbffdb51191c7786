// The largest output amplitude the design may assume, by frequency band.
#pragma once

#include <array>

#include "shell/design_state.h"

namespace korvanis {

struct AmplitudeBand {
  float upperEdgeHz;  // inclusive
  float amplitudeVolts;
};

extern const std::array<AmplitudeBand, 38> amplitudeBands;

// Stores the amplitude of the first band whose edge is at or above
// frequencyHz in amplitudeLimit; above the last edge nothing changes.
void lookUpAmplitudeLimit(DesignState& state);

}  // namespace korvanis
