// The tolerance analysis and the amplitude prediction of a circuit: its
// worst case and Monte Carlo run, the trimmer's start-up setting, and the
// peak the diodes hold there, found together with the engineer's check
// where the op-amp's lag makes the loop need more than the bridge's gain.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/engineering_check.h"
#include "analysis/opamp.h"
#include "analysis/progress.h"
#include "analysis/tolerance.h"
#include "design/circuit.h"
#include "design/design_check.h"

namespace korvanis {

// What the tolerance analysis and the amplitude prediction are asked.
struct AnalysisOptions {
  double capacitorTolerancePercent = defaultCapacitorTolerancePercent;
  double trimmerTolerancePercent = defaultTrimmerTolerancePercent;
  std::optional<std::uint64_t> monteCarloSamples;  // no sampling unless asked
  std::optional<std::uint64_t> seed;               // a fresh one when not given
  // The gain the trimmer is set for in the netlist and the prediction;
  // when not given, 3.05 as far as the trimmer reaches.
  std::optional<double> trimGain;
  // The temperature range of the predicted peak's band, in degC.
  double temperatureLowCelsius = 0;
  double temperatureHighCelsius = 50;
  // Where a long run (the Monte Carlo run, the simulation) reports how far
  // it is; none by default.
  ProgressSink* progress = nullptr;
};

// The warnings take their start-up verdict from `worst` and `monteCarlo`
// (startUpWarning in analysis/tolerance.h) and the amplitude for the
// slew-rate, current and headroom figures from `predictedPeakVolts`.
struct ToleranceAnalysis {
  PartTolerances tolerances;
  WorstCase worst;
  // The Monte Carlo run, through the loop of the engineer's check: asked
  // for by analyseTolerances (its builds and seed), run by
  // checkAtTheSettledPeak once the loop's settled peak is known.
  std::optional<MonteCarloResult> monteCarlo;
  std::optional<std::uint64_t> monteCarloSamples;
  std::uint64_t monteCarloSeed = 0;
  ProgressSink* progress = nullptr;

  // The trimmer's setting for the start-up gain, and the peak the
  // describing function predicts there: the rail less the op-amp's swing
  // limit when the diodes would allow more, nothing when the loop cannot
  // start.
  double trimGain = 0;
  double trimmerSetting = 0;
  std::optional<double> predictedPeakVolts;
  bool peakAtTheRail = false;

  // Where the loop settles: the band of the peak over the diodes' spread
  // (Is times or over diodeSaturationSpread) and the temperature range,
  // held to what the output reaches at its load (its swing and current);
  // the start-up time from the netlist's kick to 90 % of the peak; the
  // THD of the limiter; and how long the netlist and the simulation run
  // (the start-up, the settling and the measured cycles, at most
  // longestRunCycles).
  double temperatureLowCelsius = 0;
  double temperatureHighCelsius = 50;
  std::optional<ValueRange> peakBandVolts;
  std::optional<double> startUpSeconds;
  std::optional<double> thdPercent;
  std::optional<double> runSeconds;
};

// The kick the netlist starts the oscillation with, at the + input.
inline constexpr double startKickVolts = 0.01;

// The trimmer's gain range over its travel.
ValueRange trimmerGainRange(const Circuit& circuit);

// The worst case of the circuit's parts (the resistors at the circuit's
// series tolerance), the Monte Carlo run's builds and seed where one is
// asked for, and the peak predicted where the diodes bring the gain down
// to the bridge's 1 + R1/R2 + C2/C1, with the trimmer set for
// `options.trimGain` (3.05 when not given).
ToleranceAnalysis analyseTolerances(const Circuit& circuit, const OpAmp& opAmp,
                                    const AnalysisOptions& options);

// The loop of the engineer's check with `inputs` (its op-amp, the settled
// peak, the trimmer's start-up gain, the diodes) in every build of
// `circuit` within `tolerances` (see BuildLoop): the loop solved at the
// nominal and with each part alone at either end of its tolerance (nearer
// its nominal, halved up to four times, where the loop does not settle at
// an end), the peak held at the nominal's, the trimmer set again for the
// start-up gain.
BuildLoop buildLoopOf(const Circuit& circuit, const PartTolerances& tolerances,
                      const EngineeringInputs& inputs);

// The Monte Carlo run of `circuit`'s builds through that loop: the builds'
// frequencies (for a histogram), their statistics and the trimmable yield.
MonteCarloResult monteCarloThroughTheLoop(const Circuit& circuit, const PartTolerances& tolerances,
                                          const EngineeringInputs& inputs, std::uint64_t samples,
                                          std::uint64_t seed, ProgressSink* progress = nullptr);

// The peak the describing function predicts with the trimmer at the
// analysis's start-up setting, where the amplifier's gain has fallen to
// `gain`: the rail less the op-amp's swing limit when the diodes would
// allow more, nothing when the loop cannot start.
void predictPeak(ToleranceAnalysis& analysis, const Circuit& circuit, const OpAmp& opAmp,
                 double gain);

// The engineer's check of `circuit` (with `inputs`) at the peak the loop
// settles at. analyseTolerances predicts the peak where the gain has
// fallen to the bridge's 1 + R1/R2 + C2/C1; with the op-amp's lag the loop
// needs a little more, so the diodes hold a smaller peak. The peak is
// predicted again at the loop's required gain, and the check, whose slope,
// current and slew ratio follow the peak, is run once more at it. The
// analysis's predicted peak is left at the one the check was run at, held
// to what the output reaches at its load; the band, the start-up, the THD
// and the run follow it, and a start-up-time warning joins the check's
// where the start-up is long. Where the analysis asks for a Monte Carlo
// run, it runs through the loop at that peak before the warnings, whose
// start-up verdict takes its yield (`inputs.monteCarlo` is then set to it).
EngineeringCheck checkAtTheSettledPeak(ToleranceAnalysis& tolerance, const Circuit& circuit,
                                       const DesignCheck& check, const OpAmp& opAmp,
                                       const EngineeringInputs& inputs);

}  // namespace korvanis
