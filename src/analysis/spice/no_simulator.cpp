// The shared library's runs in a build without it (the web page's): every
// run fails with a message, as one does where the library is missing. The
// page runs its simulations through OscillatorRun over ngspice compiled to
// WebAssembly instead.
#include "analysis/spice/ngspice.h"

namespace korvanis {

std::string ngspiceLibraryName() {
  return "ngspice's shared library";
}

TransientSamples runTransient(std::string_view, std::string_view, double, double,
                              const TransientProgress&) {
  throw SimulationError{"this build has no simulator (ngspice)"};
}

}  // namespace korvanis
