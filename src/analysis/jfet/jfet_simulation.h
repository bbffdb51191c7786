// The JFET oscillator's netlist run in ngspice's library from a
// discharged loop, for the planned time, and what its envelope shows.
#pragma once

#include <string_view>

#include "analysis/spice/simulation.h"

namespace korvanis {

struct JfetSimulation {
  SimulationResult run;  // the figures of the last ten cycles, the waveform
  double finalPeakVolts = 0;
  double highestPeakVolts = 0;
  double overshootPercent = 0;
  // The last time the cycle's peak is 1 % or more from the final peak.
  double settlingSeconds = 0;
  bool settled = false;  // the last 20 cycles within 0.2 % of each other
  bool reachesRail = false;
};

// Throws SimulationError.
JfetSimulation simulateJfetOscillator(std::string_view netlist, double frequencyHz,
                                      double predictedPeakVolts, double stopSeconds,
                                      double railVolts);

}  // namespace korvanis
