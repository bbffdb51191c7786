// The tolerance analysis and the amplitude prediction of a design, for the
// design command: computed from the parts, printed as a text section and
// added to the JSON object.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis/engineering_check.h"
#include "analysis/limiter_amplitude.h"
#include "analysis/opamp.h"
#include "analysis/oscillator_parts.h"
#include "analysis/tolerance.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "shell/design_state.h"

namespace korvanis {

// The warnings take their start-up verdict from `worst` and `monteCarlo`
// (startUpWarning in analysis/tolerance.h) and the amplitude for the
// slew-rate, current and headroom figures from `predictedPeakVolts`.
struct ToleranceAnalysis {
  PartTolerances tolerances;
  WorstCase worst;
  std::optional<MonteCarloResult> monteCarlo;

  // The trimmer's setting for the start-up gain, and the peak the
  // describing function predicts there: the rail less the op-amp's swing
  // limit when the diodes would allow more, nothing when the loop cannot
  // start.
  double trimGain = 0;
  double trimmerSetting = 0;
  std::optional<double> predictedPeakVolts;
  bool peakAtTheRail = false;
};

// The parts of a design of the interactive calculation: R1 = R2 = R4 and
// C1 = C2.
OscillatorParts partsOf(const DesignState& state);

// The trimmer's gain range over its travel, and whether it reaches `gain`.
ValueRange trimmerGainRange(const OscillatorParts& parts);

ToleranceAnalysis analyseTolerances(const OscillatorParts& parts, double resistorTolerancePercent,
                                    std::string_view diodePart, double supplyVolts,
                                    const OpAmp& opAmp, const AnalysisOptions& options);

// The peak the describing function predicts with the trimmer at the
// analysis's start-up setting, where the amplifier's gain has fallen to
// `gain`: the rail less the op-amp's swing limit when the diodes would
// allow more, nothing when the loop cannot start.
void predictPeak(ToleranceAnalysis& analysis, const OscillatorParts& parts,
                 std::string_view diodePart, double supplyVolts, const OpAmp& opAmp, double gain);

// The engineer's check (`check` run with `inputs`) at the peak the loop
// settles at. analyseTolerances predicts the peak where the gain has
// fallen to the bridge's 1 + R1/R2 + C2/C1; with the op-amp's lag the loop
// needs a little more, so the diodes hold a smaller peak. The peak is
// predicted again at the loop's required gain, and the check, whose slope,
// current and slew ratio follow the peak, is run once more at it.
EngineeringCheck checkAtTheLoopsPeak(
    ToleranceAnalysis& tolerance, const OscillatorParts& parts, std::string_view diodePart,
    double supplyVolts, const OpAmp& opAmp, EngineeringInputs inputs,
    const std::function<EngineeringCheck(const EngineeringInputs&)>& check);

// The "Tolerances and amplitude" section of the text report.
std::string toleranceText(const ToleranceAnalysis& analysis);

// The trimmer's setting and the predicted peak among the members of
// "check".
void writeToleranceCheckMembers(JsonWriter& out, const ToleranceAnalysis& analysis);
// "tolerance" and, when sampled, "monteCarlo".
void writeToleranceMembers(JsonWriter& out, const ToleranceAnalysis& analysis);

}  // namespace korvanis
