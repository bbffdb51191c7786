#include "entry/amplitude_bands.h"

namespace korvanis {

const std::array<AmplitudeBand, 38> amplitudeBands{};

void lookUpAmplitudeLimit(DesignState& state) { (void)state; }

}  // namespace korvanis
