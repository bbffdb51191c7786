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

std::string_view resistorSeriesName(float tolerancePercent) {
  const float series = resistorSeriesFor(tolerancePercent).tolerancePercent;
  if (series == fivePercent) return "E24";
  if (series == tenPercent) return "E12";
  return "E96";
}

FixedPartChoice calculateDesign(DesignState& state, StandardValueTable& tables, BridgePart part,
                                float value) {
  const std::string_view resistorTable = resistorSeriesFor(state.tolerancePercent).tablePath;
  state.diodePart = state.frequencyHz <= diodeSwitchFrequencyHz ? "1N914" : "1N4727";
  state.outputPeak =
      state.amplitudeLimit < maximumOutputPeakVolts ? state.amplitudeLimit : maximumOutputPeakVolts;

  // The fixed part at the nearest value of its table, by the table's own
  // scan; the other bridge part from it.
  FixedPartChoice choice{part, wide(value), 0, ""};
  DesignState probe;
  if (part == BridgePart::resistor) {
    probe.r3Target = probe.bridgeResistorTarget = probe.r6Target = value;
    selectResistorValues(probe, tables, resistorTable);
    state.bridgeResistorTarget = probe.bridgeResistor;
    state.capacitorTarget = toSingle(
        quotient(wide(oneOverTwoPi), wide(state.bridgeResistorTarget) * wide(state.frequencyHz)));
    choice.chosenValue = wide(probe.bridgeResistor);
    choice.series = resistorSeriesName(state.tolerancePercent);
  } else {
    probe.capacitorTarget = value;
    selectCapacitorValue(probe, tables);
    state.capacitorTarget = probe.capacitor;
    state.bridgeResistorTarget = toSingle(
        quotient(wide(oneOverTwoPi), wide(state.capacitorTarget) * wide(state.frequencyHz)));
    choice.chosenValue = wide(probe.capacitor);
    choice.series = "E12";
  }

  // The gain network as the calculation has it, for the current the output
  // peak drives through this bridge resistor.
  const float designCurrent = toSingle(
      quotient(wide(state.outputPeak), wide(bridgeGain) * wide(state.bridgeResistorTarget)));
  const float doubledBridgeResistance = toSingle(wide(doubling) * wide(state.bridgeResistorTarget));
  state.r3Target = toSingle(quotient(wide(diodeDropVolts), wide(designCurrent)));
  const float remainderResistance = toSingle(wide(doubledBridgeResistance) - wide(state.r3Target));
  state.potTarget = toSingle(wide(remainderResistance) * wide(potShare));
  state.r6Target = toSingle(wide(remainderResistance) * wide(r6Share));

  selectResistorValues(state, tables, resistorTable);
  selectCapacitorValue(state, tables);
  selectPotValue(state, tables);
  return choice;
}

void calculateDesign(DesignState& state, StandardValueTable& tables) {
  computeTargets(state);
  selectResistorValues(state, tables, resistorSeriesFor(state.tolerancePercent).tablePath);
  selectCapacitorValue(state, tables);
  selectPotValue(state, tables);
}

}  // namespace korvanis
