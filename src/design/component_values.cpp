#include "design/component_values.h"

#include <string_view>

#include "design/value_selection.h"
#include "shell/program_errors.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

// The constants of the design, single precision like every field.
constexpr float designCurrentAmps = 0.01f;
constexpr float maximumOutputPeakVolts = 1.414f;
constexpr float diodeSwitchFrequencyHz = 2000000.0f;
constexpr float bridgeGain = 3.0f;
constexpr float doubling = 2.0f;
constexpr float diodeDropVolts = 0.7f;
constexpr float potShare = 0.4f;
constexpr float r6Share = 0.8f;
constexpr float oneOverTwoPi = 0.159f;
constexpr float onePercent = 1.0f;
constexpr float fivePercent = 5.0f;
constexpr float tenPercent = 10.0f;

constexpr std::string_view onePercentTable = "C:\\KORVANIS\\1RESARY.DAT";
constexpr std::string_view fivePercentTable = "C:\\KORVANIS\\5RESARY.DAT";
constexpr std::string_view tenPercentTable = "C:\\KORVANIS\\10RESARY.DAT";

// A quotient in double precision; a zero divisor is "Division by zero".
double quotient(double dividend, double divisor) {
  if (divisor == 0) raiseError(ErrorCode::divisionByZero);
  return dividend / divisor;
}

}  // namespace

ResistorSeries resistorSeriesFor(float tolerancePercent) {
  if (tolerancePercent == fivePercent) return {fivePercentTable, fivePercent};
  if (tolerancePercent == tenPercent) return {tenPercentTable, tenPercent};
  return {onePercentTable, onePercent};  // 1 and every other entry
}

void computeTargets(DesignState& state) {
  // Both diodes carry the same design current; only the part number
  // depends on the frequency.
  state.diodePart = state.frequencyHz <= diodeSwitchFrequencyHz ? "1N914" : "1N4727";
  const float designCurrent = designCurrentAmps;

  state.outputPeak =
      state.amplitudeLimit < maximumOutputPeakVolts ? state.amplitudeLimit : maximumOutputPeakVolts;

  // Each formula in double precision, rounded to single when stored; the
  // working values are stored, and so rounded, before they are used.
  state.bridgeResistorTarget =
      toSingle(quotient(wide(state.outputPeak), wide(bridgeGain) * wide(designCurrent)));
  const float doubledBridgeResistance = toSingle(wide(doubling) * wide(state.bridgeResistorTarget));
  state.r3Target = toSingle(quotient(wide(diodeDropVolts), wide(designCurrent)));
  const float remainderResistance = toSingle(wide(doubledBridgeResistance) - wide(state.r3Target));
  state.potTarget = toSingle(wide(remainderResistance) * wide(potShare));
  state.r6Target = toSingle(wide(remainderResistance) * wide(r6Share));
  state.capacitorTarget = toSingle(
      quotient(wide(oneOverTwoPi), wide(state.bridgeResistorTarget) * wide(state.frequencyHz)));
}

void calculateDesign(DesignState& state, StandardValueTable& tables) {
  computeTargets(state);
  selectResistorValues(state, tables, resistorSeriesFor(state.tolerancePercent).tablePath);
  selectCapacitorValue(state, tables);
  selectPotValue(state, tables);
}

}  // namespace korvanis
