// The engineer's check of a calculated design against a real op-amp: the
// frequency the loop really settles at, the slope, current and swing the
// output must deliver, and the warnings where a figure passes its limit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/opamp.h"
#include "analysis/oscillator_loop.h"
#include "analysis/tolerance.h"
#include "design/circuit.h"
#include "design/design_check.h"

namespace korvanis {

// One warning: a code for programs ("bandwidth", "slew-rate", ...) and a
// sentence naming the figure and the limit.
struct Warning {
  std::string code;
  std::string message;
};

// The thresholds, as the README's table gives them.
namespace threshold {
// bandwidth: the predicted shift of the frequency, in percent.
inline constexpr double gbwShiftPercent = 1;
// slew-rate: 2*pi*f*Vpk as a share of the slew rate.
inline constexpr double slewShare = 0.5;
// output-current: the peak current as a share of the output current.
inline constexpr double currentShare = 0.8;
// capacitor: above this an electrolytic, below it stray capacitance matters.
inline constexpr double largestFilmCapacitorFarads = 10e-6;
inline constexpr double smallestCapacitorFarads = 100e-12;
}  // namespace threshold

struct EngineeringInputs {
  OpAmp opAmp;
  double peakVolts = 0;               // the settled output peak
  double startGain = 0;               // the gain the netlist's trimmer is set to
  double diodeCapacitanceFarads = 0;  // both limiting diodes, across R3
  double diodeTransitSeconds = 0;     // their transit time
  // The tolerance analysis's worst case (with the bridge) and Monte Carlo
  // run, for the start-up warning; without them, the design check's worst
  // case of the resistor tolerance.
  const WorstCase* worstCase = nullptr;
  const MonteCarloResult* monteCarlo = nullptr;
  // Whether the check gives its warnings: with false, `warnings` is left
  // empty, for a report that shows none.
  bool warnings = true;
  // Whether the settled peak's band and estimates follow (see
  // checkAtTheSettledPeak).
  bool estimates = true;
  // Whether the bridge was aimed at the loop's frequency, above the asked
  // one by the fall the op-amp's lag and the diodes bring (the improved
  // design): the fall is then allowed for, and neither it nor the bridge's
  // own distance from the asked frequency is a warning. The designer
  // judges how close the loop comes.
  bool aimedAtTheLoop = false;
};

// The idealised op-amp of the netlist's --ideal-opamp: 10 GHz, no slew
// limit to speak of, a stiff output, swinging to the rails.
OpAmp idealOpAmp();

// The loop of a circuit with an op-amp, the trimmer set for `startGain`.
LoopParts loopParts(const Circuit& circuit, const OpAmp& opAmp, double peakVolts, double startGain,
                    double diodeCapacitanceFarads, double diodeTransitSeconds);

// The highest peak the output can reach at its load: the gain stage's
// swing (the table's figure at its own load, see internalSwing) over
// |1 + Rout*Y| (`loadingMagnitude`), and the output current over |Y|
// (`admittanceMagnitude`).
struct OutputSwing {
  double positiveVolts = 0;      // the highest the output reaches
  double negativeVolts = 0;      // the lowest (negative)
  double currentLimitVolts = 0;  // the output current over |Y|
};
OutputSwing outputSwingAtLoad(const OpAmp& opAmp, double supplyVolts, double loadingMagnitude,
                              double admittanceMagnitude);

struct EngineeringCheck {
  OpAmp opAmp;  // the figures checked against
  LoopPrediction loop;
  // The trimmer can set the gain above what the loop needs (x = 1).
  bool trimmerCanStart = false;
  // The netlist's setting is above it.
  bool startGainStarts = false;
  // The frequency the loop settles at, when it can oscillate.
  std::optional<double> predictedFrequencyHz;
  double frequencyShiftPercent = 0;  // from 1/(2*pi*R*C) of the chosen parts
  double gbwShiftPercent = 0;        // the op-amp's part of it
  double diodeShiftPercent = 0;      // the diodes' part of it
  double slopeVoltsPerSecond = 0;    // 2*pi*f*Vpk
  double peakCurrentAmps = 0;        // into the bridge, the gain network and the load
  double positiveSwingVolts = 0;     // the highest the output can reach at its load
  double negativeSwingVolts = 0;     // the lowest (negative)
  double currentLimitPeakVolts = 0;  // the peak at which the output current runs out
  // Near the output current's limit the output stage stiffens, and the
  // loop follows the limit more than the diodes.
  bool currentBound = false;
  std::vector<Warning> warnings;
};

// The check of `circuit` (its bridge's own R1, R2, C1 and C2, its load)
// whose design check is `check`.
EngineeringCheck checkEngineering(const Circuit& circuit, const DesignCheck& check,
                                  const EngineeringInputs& inputs);
// The same in two steps, for a search that tries many inputs and keeps one
// check: its figures alone, then the warnings of figures worked out from
// the same inputs.
EngineeringCheck engineeringFigures(const Circuit& circuit, const DesignCheck& check,
                                    const EngineeringInputs& inputs);
void addEngineeringWarnings(EngineeringCheck& result, const Circuit& circuit,
                            const DesignCheck& check, const EngineeringInputs& inputs);

// The peak current the output drives at `frequencyHz` and `peakVolts`:
// into the bridge (R1 + C1 in series, then R2 || C2), into the gain network
// (the - input follows the output at 1/G, so R4 carries Vpk/(G*R4) and the
// feedback the same) and into the load.
double outputPeakCurrent(double bridgeOhms, double capacitorFarads, double frequencyHz,
                         double amplifierGain, double peakVolts, std::optional<double> loadOhms,
                         std::optional<double> gainResistorOhms = std::nullopt);
// The same with the circuit's own bridge, gain network and load.
double outputPeakCurrent(const Circuit& circuit, double frequencyHz, double amplifierGain,
                         double peakVolts);

}  // namespace korvanis
