// The simulation in a build without ngspice and FFTW (the web page's):
// every run fails with a message, as one does where the library is
// missing.
#include "analysis/spice/simulation.h"

namespace korvanis {

SimulationResult simulateOscillator(std::string_view, const SimulationPlan&) {
  throw SimulationError{"this build has no simulator (ngspice)"};
}

}  // namespace korvanis
