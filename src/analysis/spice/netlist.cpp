#include "analysis/spice/netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "analysis/diode_models.h"
#include "analysis/engineering_check.h"
#include "analysis/oscillator_loop.h"

namespace korvanis {

namespace {

// The simulated run: cycles of the designed frequency, the last of them
// measured, each cycle in at least this many time steps.
constexpr int simulatedCycles = 120;
constexpr int longestSimulatedCycles = 1000;
constexpr int measuredCycles = 20;
constexpr int stepsPerCycle = 200;
// The start: the "+" input held at a small voltage for the operating point
// and released at time 0.
constexpr double kickVolts = 0.01;

// A number as SPICE reads it: no scale suffix (SPICE reads "M" as milli),
// so plain decimal or exponent form only.
std::string spiceNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The limiting diodes. Is, N, Rs, Cjo and M are the 1N914 model of
// LTspice's standard.dio library (made by onsemi); its transit time of
// 20 ns would recover three times slower than the onsemi 1N914/1N4148 data
// sheet allows (trr at most 4 ns for IF = IR = 10 mA to 1 mA), so Tt is
// derived from that figure: the storage time Tt*ln(1 + IF/IR) = 4 ns gives
// Tt = 4 ns / ln 2 = 5.8 ns, an upper bound. No model or data sheet of the
// 1N4727 was to hand: it is modelled as the 1N914-class switching diode it
// replaces above 2 MHz, with the same figures.
std::string diodeModel(std::string_view part) {
  const DiodeModel& model = diodeModelFor(part);
  std::string text = "* " + std::string(model.part) + ": " + std::string(model.description) + "\n";
  if (!model.source.empty()) text += "* " + std::string(model.source) + "\n";
  return text + spiceModelLine(model) + "\n";
}

std::string idealOpAmpModel() {
  std::string n;
  n += "* An idealised amplifier: open-loop gain 100 dB with one pole at 100 kHz\n";
  n += "* (gain-bandwidth 10 GHz, so that the bridge alone sets the frequency),\n";
  n += "* a stiff output, and the swing limited to the rails.\n";
  n += ".subckt KORVANIS_OPAMP inp inn out vcc vee\n";
  n += "Gin 0 pole inp inn 1m\n";
  n += "Rgain pole 0 100Meg\n";
  n += "Cpole pole 0 1.59155e-14\n";
  n += "Brails pole 0 I = 10*(max(V(pole)-V(vcc),0) + min(V(pole)-V(vee),0))\n";
  n += "Eout out 0 pole 0 1\n";
  n += ".ends KORVANIS_OPAMP\n";
  return n;
}

// The op-amp from its figures. The input stage is a transconductance gm
// that saturates as a differential pair does, I = Is*tanh(vd/Vs), into the
// gain node's Cp and Rp: gm/(2*pi*Cp) is the gain-bandwidth, gm*Rp the DC
// gain, Is/Cp the slew rate. The gain node is held within the rails less
// the swing the gain stage has behind the output resistance (the table's
// swing at its load with the drop across the resistance taken back), and
// the output follows it through the open-loop output resistance, its
// current limited to the op-amp's output current.
std::string realisticOpAmp(const OpAmp& opAmp) {
  constexpr double gm = 1e-3;
  const double cp = gm / (2 * std::numbers::pi * opAmp.gbwHz);
  const double rp = openLoopGain / gm;
  const double is = opAmp.slewRateVoltsPerSecond * cp;
  const double vs = is / gm;
  // The output resistance: the table's open-loop figure, at least an ohm
  // for the current limit's slope.
  const double ro = std::max(opAmp.outputOhms, 1.0);
  const double imax = opAmp.outputCurrentAmps;
  const InternalSwing swing = internalSwing(opAmp);
  std::string n;
  n += "* " + opAmp.name + " from its figures: gain-bandwidth " + spiceNumber(opAmp.gbwHz) +
       " Hz over a DC gain of 100 dB,\n";
  n += "* slew rate " + spiceNumber(opAmp.slewRateVoltsPerSecond / 1e6) + " V/us, output current " +
       spiceNumber(imax) + " A, output resistance " + spiceNumber(ro) + " ohm,\n";
  n += "* output swing to " + spiceNumber(opAmp.swingToPositiveRailVolts) + " V below V+ and " +
       spiceNumber(opAmp.swingToNegativeRailVolts) + " V above V- at " +
       spiceNumber(opAmp.swingLoadOhms) + " ohm\n";
  n += "* (" + opAmp.source + ").\n";
  n += "* Input stage: gm = 1 mS saturating at Is = SR*Cp, I = Is*tanh(vd/Vs);\n";
  n += "* gain node: Cp = gm/(2*pi*GBW), Rp = 100 dB / gm, held " +
       spiceNumber(swing.positiveVolts) + " V and " + spiceNumber(swing.negativeVolts) +
       " V from the rails\n";
  n += "* (the swing at its load less the drop across the output resistance);\n";
  n += "* output: the output resistance, limited at the output current.\n";
  n += ".subckt KORVANIS_OPAMP inp inn out vcc vee\n";
  n += "Bin 0 gain I = " + spiceNumber(is) + "*tanh((V(inp)-V(inn))/" + spiceNumber(vs) + ")\n";
  n += "Rp gain 0 " + spiceNumber(rp) + "\n";
  n += "Cp gain 0 " + spiceNumber(cp) + "\n";
  n += "Bswing gain 0 I = 10*(max(V(gain)-V(vcc)+" + spiceNumber(swing.positiveVolts) +
       ",0) + min(V(gain)-V(vee)-" + spiceNumber(swing.negativeVolts) + ",0))\n";
  // Linear through the output resistance up to the current limit, with a
  // knee there, I = Imax * x/(1 + x^8)^(1/8), x = (V(gain) - V(out))/(Ro*Imax):
  // within 1.5 % of the linear current up to 0.77 of the limit.
  const std::string x = "((V(gain)-V(out))/" + spiceNumber(ro * imax) + ")";
  n += "Bout 0 out I = " + spiceNumber(imax) + "*" + x + "/pow(1+pow(" + x + "*" + x +
       ",4),0.125)\n";
  n += ".ends KORVANIS_OPAMP\n";
  return n;
}

// How many cycles the transient runs: long enough for the oscillation to
// grow from the kick to its peak at the loop's margin over the gain it
// needs, e^(pi*margin) a cycle, and then to settle.
int simulatedCyclesFor(const Circuit& circuit, double peak, double startGain,
                       const NetlistOptions& options) {
  if (options.opAmp == nullptr) return simulatedCycles;
  const DiodeModel& diode = diodeModelFor(circuit.diodePart);
  const LoopPrediction loop = predictLoop(loopParts(
      circuit, *options.opAmp, peak, startGain, 2 * diode.junctionCapacitance, diode.transitTime));
  const double margin = startGain - loop.requiredGain;
  if (!loop.settles || margin <= 0) return simulatedCycles;
  const double growth = std::log(peak / kickVolts) / (std::numbers::pi * margin);
  return std::clamp(static_cast<int>(std::ceil(1.5 * growth)) + 2 * measuredCycles, simulatedCycles,
                    longestSimulatedCycles);
}

// What the netlist's parts are set to: the trimmer's track in the path for
// the circuit's setting, the gain that gives, and the peak to measure.
struct Settings {
  double x = 0;
  double trackInPath = 0;
  double startGain = 0;
  double bridgeHz = 0;
  double peakVolts = 0;
};

Settings settingsOf(const Circuit& circuit, const NetlistOptions& options) {
  Settings settings;
  settings.x = circuit.trimmerSetting;
  // SPICE takes no resistor of 0 ohms: a trimmer turned fully down is a
  // milliohm of track.
  settings.trackInPath = std::max(settings.x * circuit.r5, 1e-3);
  settings.startGain = amplifierGain(circuit, settings.x);
  settings.bridgeHz = bridgeFrequency(circuit);
  settings.peakVolts = options.peakVolts.value_or(circuit.outputPeakVolts);
  return settings;
}

std::string heading(const Circuit& circuit, const Settings& settings) {
  std::string n;
  n += "* KORVANIS Wien-bridge oscillator, designed for " + spiceNumber(circuit.frequencyHz) +
       " Hz\n";
  n += "* Chosen R and C give 1/(2*pi*R*C) = " + spiceNumber(settings.bridgeHz) +
       " Hz; design output " + spiceNumber(settings.peakVolts) + " V peak. Output node: vout.\n";
  n += "* Run: ngspice -b this-file.cir\n";
  n += "\n* +Vcc and -Vee: the supply rails\n";
  n += "Vcc vcc 0 DC " + spiceNumber(circuit.supplyVolts) + "\n";
  n += "Vee vee 0 DC " + spiceNumber(-circuit.supplyVolts) + "\n";
  return n;
}

std::string wienBridge(const Circuit& circuit) {
  std::string n;
  n += "\n* Wien bridge (positive feedback)\n";
  n += "* C1: series capacitor, from the output\n";
  n += "C1 vout c1_r1 " + spiceNumber(circuit.c1) + "\n";
  n += "* R1: series resistor, to the + input\n";
  n += "R1 c1_r1 inp " + spiceNumber(circuit.r1) + "\n";
  n += "* R2: shunt resistor, + input to ground\n";
  n += "R2 inp 0 " + spiceNumber(circuit.r2) + "\n";
  n += "* C2: shunt capacitor, + input to ground\n";
  n += "C2 inp 0 " + spiceNumber(circuit.c2) + "\n";
  return n;
}

std::string gainNetwork(const Circuit& circuit, const Settings& settings) {
  std::string n;
  n += "\n* Gain network (negative feedback): gain 1 + (R3 + R6 + x*R5)/R4\n";
  n += "* R6: feedback resistor, from the output\n";
  n += "R6 vout r6_r5 " + spiceNumber(circuit.r6) + "\n";
  n += "* R5: trimmer of " + spiceNumber(circuit.r5) +
       " ohms, set to x = " + spiceNumber(settings.x) + " for a start-up gain of " +
       spiceNumber(settings.startGain) +
       "; the track past the wiper is shorted by the wiper link\n";
  if (settings.startGain <= bridgeLoss) {
    n += "* (the trimmer cannot reach a gain above 3: this circuit will not start)\n";
  }
  n += "R5 r6_r5 wiper " + spiceNumber(settings.trackInPath) + "\n";
  n += "* R3: feedback resistor, bridged by D1 and D2\n";
  n += "R3 wiper inn " + spiceNumber(circuit.r3) + "\n";
  n += "* R4: - input to ground\n";
  n += "R4 inn 0 " + spiceNumber(circuit.r4) + "\n";
  return n;
}

std::string limitingDiodes(const Circuit& circuit) {
  const std::string model(diodeModelFor(circuit.diodePart).modelName);
  std::string n;
  n += "* D1, D2: " + circuit.diodePart + " limiting diodes across R3, in opposite directions\n";
  n += "* (D1 points to the - input, D2 away from it)\n";
  n += "D1 wiper inn " + model + "\n";
  n += "D2 inn wiper " + model + "\n";
  n += diodeModel(circuit.diodePart);
  return n;
}

std::string opAmpAndLoad(const Circuit& circuit, const NetlistOptions& options) {
  std::string n;
  n += "\n* IC1: the op-amp, as a behavioural model\n";
  n += "XIC1 inp inn vout vcc vee KORVANIS_OPAMP\n";
  n += options.opAmp == nullptr ? idealOpAmpModel() : realisticOpAmp(*options.opAmp);
  if (circuit.loadOhms) {
    n += "\n* The load on the output\n";
    n += "Rload vout 0 " + spiceNumber(*circuit.loadOhms) + "\n";
  }
  return n;
}

// The kick, the transient and its measurements over the last cycles.
std::string analysis(const Settings& settings, int cycles) {
  const double period = 1 / settings.bridgeHz;
  const double stop = cycles * period;
  const double measureFrom = stop - measuredCycles * period;
  const double step = period / stepsPerCycle;
  const std::string from = spiceNumber(measureFrom);
  const std::string to = spiceNumber(stop);

  std::string n;
  n += "\n* Start: the + input held at " + spiceNumber(kickVolts) +
       " V for the operating point, then let go\n";
  n += ".ic V(inp)=" + spiceNumber(kickVolts) + "\n";
  n += "* " + std::to_string(cycles) + " cycles; the last " + std::to_string(measuredCycles) +
       " are measured\n";
  n += ".tran " + spiceNumber(step) + " " + to + " 0 " + spiceNumber(step) + "\n";
  n += ".meas tran vout_max MAX v(vout) FROM=" + from + " TO=" + to + "\n";
  n += ".meas tran vout_min MIN v(vout) FROM=" + from + " TO=" + to + "\n";
  // Ten periods between rising crossings of a tenth of the design's peak:
  // where the output never reaches it, nothing oscillates and the
  // measurement (and the frequency from it) fails.
  const std::string level = spiceNumber(0.1 * settings.peakVolts);
  n += "* The frequency from ten periods of rising crossings of " + level +
       " V, a tenth of the\n* design's peak: where nothing oscillates it fails.\n";
  n += ".meas tran ten_periods TRIG v(vout) VAL=" + level + " TD=" + from +
       " RISE=1 TARG v(vout) VAL=" + level + " TD=" + from + " RISE=11\n";
  n += ".meas tran frequency PARAM='10/ten_periods'\n";
  n += ".end\n";
  return n;
}

}  // namespace

std::string opAmpSubcircuit(const OpAmp& opAmp) {
  return realisticOpAmp(opAmp);
}

std::string spiceNetlist(const Circuit& circuit, const NetlistOptions& options) {
  const Settings settings = settingsOf(circuit, options);
  int cycles = simulatedCyclesFor(circuit, settings.peakVolts, settings.startGain, options);
  if (options.runSeconds && *options.runSeconds > 0) {
    // The predicted run, counted in whole periods of the bridge's for the
    // time steps.
    cycles = std::max(static_cast<int>(std::ceil(*options.runSeconds * settings.bridgeHz)),
                      2 * measuredCycles + 2);
  }
  return heading(circuit, settings) + wienBridge(circuit) + gainNetwork(circuit, settings) +
         limitingDiodes(circuit) + opAmpAndLoad(circuit, options) + analysis(settings, cycles);
}

}  // namespace korvanis
