#include "analysis/engineering_check.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/number_text.h"

namespace korvanis {

namespace {

double wide(float value) {
  return static_cast<double>(value);
}

// A figure to three significant digits with an SI prefix: "10 MHz",
// "4.7 uF", "38 mA".
std::string figure(double value, std::string_view unit) {
  constexpr struct {
    double scale;
    const char* prefix;
  } prefixes[] = {{1e9, "G"},  {1e6, "M"},  {1e3, "k"},  {1, ""},
                  {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}};
  const double magnitude = std::abs(value);
  for (const auto& p : prefixes) {
    if (magnitude >= p.scale * 0.9995 || p.scale == 1e-12) {
      return significant(value / p.scale, 3) + " " + p.prefix + std::string(unit);
    }
  }
  return "0 " + std::string(unit);
}

// A percentage to `digits` significant digits, its sign written with
// `signed`.
std::string percent(double value, int digits = 2, bool withSign = false) {
  return (withSign ? signedSignificant(value, digits) : significant(value, digits)) + " %";
}

void warn(EngineeringCheck& result, std::string code, std::string message) {
  result.warnings.push_back({std::move(code), std::move(message)});
}

// What lags in the loop: the op-amp, and the diodes where they add a
// tenth of a percent or more.
std::string lagCauses(const EngineeringCheck& result, const OpAmp& opAmp) {
  std::string causes = "the " + opAmp.name + "'s gain-bandwidth of " + figure(opAmp.gbwHz, "Hz");
  if (result.predictedFrequencyHz && std::abs(result.diodeShiftPercent) >= 0.1) {
    causes += " (" + percent(result.gbwShiftPercent, 2, true) +
              ") and of the limiting diodes' capacitance and stored charge across R3 (" +
              percent(result.diodeShiftPercent, 2, true) + ")";
  } else if (!result.predictedFrequencyHz && result.diodeShiftPercent <= -0.1) {
    causes += " and the limiting diodes' capacitance and stored charge across R3";
  }
  return causes;
}

void bandwidthWarning(EngineeringCheck& result, const DesignCheck& check, const OpAmp& opAmp,
                      double startGain) {
  const std::string causes = lagCauses(result, opAmp);
  if (!result.loop.settles) {
    warn(result, "bandwidth",
         "will not oscillate: at " + figure(check.actualFrequencyHz, "Hz") + " the lag of " +
             causes + " is more than the bridge can lead, at any gain");
    return;
  }
  const std::string needed = fixed(result.loop.requiredGain, 3);
  if (!result.trimmerCanStart) {
    warn(result, "bandwidth",
         "will not oscillate: with the lag of " + causes + " the loop needs a gain of " + needed +
             ", the trimmer reaches " + fixed(check.gain.high, 3) + " at most");
    return;
  }
  if (!result.startGainStarts) {
    warn(result, "bandwidth",
         "will not oscillate at the trimmer setting for a gain of " + fixed(startGain, 2) +
             ": with the lag of " + causes + " the loop needs " + needed +
             " (the trimmer reaches " + fixed(check.gain.high, 3) +
             "), and trimmed to start it runs " + percent(-result.frequencyShiftPercent) + " low");
    return;
  }
  if (std::abs(result.frequencyShiftPercent) > threshold::gbwShiftPercent) {
    warn(result, "bandwidth",
         "the frequency falls " + percent(-result.frequencyShiftPercent) + " to " +
             figure(*result.predictedFrequencyHz, "Hz") + " (limit " +
             percent(threshold::gbwShiftPercent, 3) + ") through the lag of " + causes +
             "; the loop needs a gain of " + needed);
  }
}

}  // namespace

OpAmp idealOpAmp() {
  OpAmp opAmp;
  opAmp.name = "ideal op-amp";
  opAmp.gbwHz = 10e9;
  opAmp.slewRateVoltsPerSecond = 1e15;
  opAmp.outputCurrentAmps = 1e3;
  opAmp.supplyMinVolts = 0;
  opAmp.supplyMaxVolts = 1e3;
  opAmp.compensation = "none: an idealised amplifier";
  opAmp.source = "the netlist's idealised amplifier (--ideal-opamp)";
  return opAmp;
}

CheckedCircuit checkedCircuitOf(const DesignState& state) {
  return {wide(state.frequencyHz), wide(state.supplyVolts), wide(state.bridgeResistor),
          wide(state.capacitor), chosenGainNetwork(state)};
}

LoopParts loopParts(const DesignState& state, const OpAmp& opAmp, double peakVolts,
                    double startGain, double diodeCapacitanceFarads, double diodeTransitSeconds) {
  return loopParts(checkedCircuitOf(state), opAmp, peakVolts, startGain, diodeCapacitanceFarads,
                   diodeTransitSeconds);
}

LoopParts loopParts(const CheckedCircuit& circuit, const OpAmp& opAmp, double peakVolts,
                    double startGain, double diodeCapacitanceFarads, double diodeTransitSeconds) {
  LoopParts parts;
  parts.wienHz = wienFrequency(circuit.bridgeOhms, circuit.capacitorFarads);
  parts.gbwHz = opAmp.gbwHz;
  parts.slewRateVoltsPerSecond = opAmp.slewRateVoltsPerSecond;
  parts.peakVolts = peakVolts;
  parts.network = circuit.network;
  parts.trimmerSetting = std::clamp(trimmerSettingForGain(parts.network, startGain), 0.0, 1.0);
  parts.diodeCapacitanceFarads = diodeCapacitanceFarads;
  parts.diodeTransitSeconds = diodeTransitSeconds;
  return parts;
}

double outputPeakCurrent(double bridgeOhms, double capacitorFarads, double frequencyHz,
                         double amplifierGain, double peakVolts, std::optional<double> loadOhms,
                         std::optional<double> gainResistorOhms) {
  using Complex = std::complex<double>;
  const double omega = 2 * std::numbers::pi * frequencyHz;
  const Complex capacitor = 1.0 / Complex(0, omega * capacitorFarads);
  const Complex series = bridgeOhms + capacitor;
  const Complex shunt = bridgeOhms * capacitor / (bridgeOhms + capacitor);
  Complex admittance =
      1.0 / (series + shunt) + 1.0 / (amplifierGain * gainResistorOhms.value_or(bridgeOhms));
  if (loadOhms) admittance += 1.0 / *loadOhms;
  return std::abs(admittance) * peakVolts;
}

EngineeringCheck checkEngineering(const DesignState& state, const DesignCheck& check,
                                  const EngineeringInputs& inputs) {
  return checkEngineering(checkedCircuitOf(state), check, inputs);
}

EngineeringCheck checkEngineering(const CheckedCircuit& circuit, const DesignCheck& check,
                                  const EngineeringInputs& inputs) {
  EngineeringCheck result;
  result.opAmp = inputs.opAmp;
  const OpAmp& opAmp = inputs.opAmp;
  const double supply = circuit.supplyVolts;
  const double wien = check.actualFrequencyHz;
  const double peak = inputs.peakVolts;

  // The op-amp's part of the shift: the same loop without the diodes'
  // capacitance and stored charge.
  const LoopPair loops =
      predictLoopAndOpAmpPart(loopParts(circuit, opAmp, peak, inputs.startGain,
                                        inputs.diodeCapacitanceFarads, inputs.diodeTransitSeconds));
  result.loop = loops.loop;
  result.trimmerCanStart = result.loop.settles && check.gain.high > result.loop.requiredGain;
  result.startGainStarts = result.loop.settles && inputs.startGain > result.loop.requiredGain;
  result.frequencyShiftPercent = (result.loop.frequencyRatio - 1) * 100;
  {
    const LoopPrediction& lag = loops.opAmpOnly;
    result.gbwShiftPercent = lag.settles ? (lag.frequencyRatio - 1) * 100 : 0;
    result.diodeShiftPercent =
        lag.settles ? result.frequencyShiftPercent - result.gbwShiftPercent : -100;
  }
  if (result.trimmerCanStart) result.predictedFrequencyHz = wien * result.loop.frequencyRatio;

  const double frequency = result.predictedFrequencyHz.value_or(wien);
  const double gain = result.loop.settles ? result.loop.requiredGain : bridgeLoss;
  result.slopeVoltsPerSecond = 2 * std::numbers::pi * frequency * peak;
  result.peakCurrentAmps = outputPeakCurrent(circuit.bridgeOhms, circuit.capacitorFarads, frequency,
                                             gain, peak, inputs.loadOhms, circuit.network.r4);
  result.positiveSwingVolts = supply - opAmp.swingToPositiveRailVolts;
  result.negativeSwingVolts = -supply + opAmp.swingToNegativeRailVolts;

  bandwidthWarning(result, check, opAmp, inputs.startGain);

  const double slewLimit = threshold::slewShare * opAmp.slewRateVoltsPerSecond;
  if (result.slopeVoltsPerSecond > slewLimit) {
    warn(result, "slew-rate",
         "the output's slope 2*pi*f*Vpk = " + figure(result.slopeVoltsPerSecond / 1e6, "V/us") +
             " at " + figure(peak, "V") + " peak is more than " +
             percent(threshold::slewShare * 100, 3) + " of the " + opAmp.name + "'s slew rate of " +
             figure(opAmp.slewRateVoltsPerSecond / 1e6, "V/us"));
  }

  const double currentLimit = threshold::currentShare * opAmp.outputCurrentAmps;
  if (result.peakCurrentAmps > currentLimit) {
    warn(result, "output-current",
         "the output drives " + figure(result.peakCurrentAmps, "A") + " peak into the bridge" +
             (inputs.loadOhms ? ", the gain network and the load" : " and the gain network") +
             ", more than " + percent(threshold::currentShare * 100, 3) + " of the " + opAmp.name +
             "'s output current of " + figure(opAmp.outputCurrentAmps, "A"));
  }

  if (peak > result.positiveSwingVolts || -peak < result.negativeSwingVolts) {
    const bool positive = peak > result.positiveSwingVolts;
    warn(result, "headroom",
         "the peak of " + figure(peak, "V") + " plus the " + opAmp.name + "'s swing limit of " +
             figure(positive ? opAmp.swingToPositiveRailVolts : opAmp.swingToNegativeRailVolts,
                    "V") +
             " is beyond the " + figure(supply, "V") + " rail: the output clips at " +
             figure(positive ? result.positiveSwingVolts : -result.negativeSwingVolts, "V"));
  }

  if (supply < opAmp.supplyMinVolts || supply > opAmp.supplyMaxVolts) {
    warn(result, "supply",
         "the supply of +-" + figure(supply, "V") + " is outside the " + opAmp.name +
             "'s rated +-" + figure(opAmp.supplyMinVolts, "V") + " to +-" +
             figure(opAmp.supplyMaxVolts, "V"));
  }

  if (std::abs(check.deviationPercent) > check.tolerancePercent) {
    warn(result, "frequency-error",
         "the chosen parts give 1/(2*pi*R*C) = " + figure(wien, "Hz") + ", " +
             percent(check.deviationPercent, 3, true) + " from the " +
             figure(circuit.frequencyHz, "Hz") + " asked for, more than the resistors' " +
             percent(check.tolerancePercent, 3) + " tolerance");
  }

  if (inputs.worstCase != nullptr) {
    if (const std::optional<std::string> shortfall =
            startUpWarning(*inputs.worstCase, inputs.monteCarlo))
      warn(result, "start-up", *shortfall);
  } else if (!check.bracketsWorstCase()) {
    warn(result, "start-up",
         "at the worst case of the " + percent(check.tolerancePercent, 3) +
             " resistor tolerance the trimmer's range " + fixed(check.worstCaseGain.low, 3) +
             " to " + fixed(check.worstCaseGain.high, 3) +
             " does not bracket a gain of 3: some builds cannot be trimmed to oscillate");
  }

  const double capacitor = circuit.capacitorFarads;
  if (capacitor > threshold::largestFilmCapacitorFarads) {
    warn(result, "capacitor",
         "C1 and C2 of " + figure(capacitor, "F") + " are above " +
             figure(threshold::largestFilmCapacitorFarads, "F") +
             ": an electrolytic, polarised, leaky and loose in value, in place of a film part");
  } else if (capacitor < threshold::smallestCapacitorFarads) {
    warn(result, "capacitor",
         "C1 and C2 of " + figure(capacitor, "F") + " are below " +
             figure(threshold::smallestCapacitorFarads, "F") +
             ": the few pF of stray and input capacitance shift the frequency");
  }
  return result;
}

}  // namespace korvanis
