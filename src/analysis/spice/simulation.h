// `korvanis design --simulate`: the design's netlist run in-process through
// ngspice's shared library, until the output's amplitude has settled or the
// run reaches its cap, and the figures of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/spice/ngspice.h"
#include "analysis/spice/waveform.h"

namespace korvanis {

struct SimulationPlan {
  double expectedFrequencyHz = 0;  // the chosen parts' 1/(2*pi*R*C)
  double predictedPeakVolts = 0;   // below 10 % of it is no oscillation
  // The run stops once the amplitude has settled, and at the latest after
  // this many cycles of the expected frequency.
  int cycleCap = 2000;
  int stepsPerCycle = 200;  // the largest time step, per expected cycle
  std::string outputVector = "v(vout)";
};

struct SimulationResult : WaveformFigures {
  double simulatedSeconds = 0;
  // The whole run of the output, for the plots.
  std::vector<double> seconds;
  std::vector<double> volts;
};

// The netlist as the simulation runs it: its .tran card's stop moved to the
// cap (its steps kept, the largest no coarser than stepsPerCycle gives, the
// start at 0), a card added where there is none, and its .meas cards left
// out (the run measures itself).
std::string simulationNetlist(std::string_view netlist, const SimulationPlan& plan);

// Runs the netlist. Throws SimulationError.
SimulationResult simulateOscillator(std::string_view netlist, const SimulationPlan& plan);

}  // namespace korvanis
