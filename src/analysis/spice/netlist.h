// A SPICE netlist of the designed oscillator that ngspice runs as it is:
// the bridge, the gain network with the trimmer set a little above the
// gain of 3 so that the oscillation starts, the limiting diodes, the op-amp
// (from its datasheet figures, or idealised), and a transient analysis
// long enough for the amplitude to settle, with measurements of the
// frequency and the peak over its last cycles.
//
// The structure, for programs that run the netlist themselves:
//   - the output node is `vout`; the + input `inp`, the - input `inn`, the
//     rails `vcc` and `vee`, the trimmer's wiper `wiper`;
//   - the op-amp is the subcircuit KORVANIS_OPAMP (inp inn out vcc vee),
//     instantiated once as XIC1 on inp inn vout vcc vee;
//   - the start is `.ic V(inp)=0.01`: the + input held at 10 mV for the
//     operating point and released at time 0;
//   - the analysis is one line beginning ".tran " (step, stop, 0, maximum
//     step), which may be replaced; then the `.meas tran` lines vout_max,
//     vout_min, ten_periods and frequency over the last 20 cycles, then
//     ".end". ten_periods triggers on rising crossings of a tenth of the
//     design's peak, so where nothing oscillates it, and the frequency from
//     it, fail.
#pragma once

#include <optional>
#include <string>

#include "analysis/opamp.h"
#include "design/circuit.h"

namespace korvanis {

// The gain the trimmer is set for in the netlist unless another is asked
// for (--trim-gain).
inline constexpr double startUpGain = 3.05;

struct NetlistOptions {
  // The op-amp modelled from its figures; null for the idealised
  // amplifier (10 GHz, no slew limit, a stiff output).
  const OpAmp* opAmp = nullptr;
  // The peak the run is measured against (its header and the frequency
  // measurement's level); the circuit's output peak when not given.
  std::optional<double> peakVolts;
  // How long the transient runs, from the predicted start-up and settling;
  // without it, from the loop's margin alone.
  std::optional<double> runSeconds;
};

// The op-amp's subcircuit KORVANIS_OPAMP (inp inn out vcc vee), from its
// figures as the netlist models it.
std::string opAmpSubcircuit(const OpAmp& opAmp);

// The netlist of a circuit: each part its own value, the trimmer at the
// circuit's setting, its load when it has one.
std::string spiceNetlist(const Circuit& circuit, const NetlistOptions& options = {});

}  // namespace korvanis
