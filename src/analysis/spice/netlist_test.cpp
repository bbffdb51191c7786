#include "analysis/spice/netlist.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/example_design.h"

namespace korvanis {
namespace {

// The example design's circuit at another frequency and diode, on 12 V,
// the trimmer set for the start-up gain.
Circuit design(double frequencyHz, std::string_view diode) {
  Circuit circuit = exampleCircuit();
  circuit.frequencyHz = frequencyHz;
  circuit.supplyVolts = 12;
  circuit.diodePart = std::string(diode);
  circuit.trimmerSetting = trimmerSettingWithinTravel(circuit, startUpGain);
  return circuit;
}

bool holds(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(Netlist, HoldsEveryPartOfTheSchematicOnItsNodes) {
  const Circuit circuit = design(1000, "1N914");
  const std::string netlist = spiceNetlist(circuit);
  for (std::string_view line :
       {"\nVcc vcc 0 DC 12\n", "\nVee vee 0 DC -12\n", "\nC1 vout c1_r1 3.3e-06\n",
        "\nR1 c1_r1 inp 47\n", "\nR2 inp 0 47\n", "\nC2 inp 0 3.3e-06\n", "\nR6 vout r6_r5 20\n",
        "\nR5 r6_r5 wiper 8.35\n", "\nR3 wiper inn 68\n", "\nR4 inn 0 47\n",
        "\nD1 wiper inn D1N914\n", "\nD2 inn wiper D1N914\n", "\n.model D1N914 D(",
        "\nXIC1 inp inn vout vcc vee KORVANIS_OPAMP\n", "\n.ic V(inp)=0.01\n", "\n.end\n",
        // Periods timed at a tenth of the 1.414 V peak: no swing, no frequency.
        ("\n.meas tran ten_periods TRIG v(vout) VAL=0.1414 TD=0.0974522 RISE=1 TARG v(vout) "
         "VAL=0.1414 TD=0.0974522 RISE=11\n")}) {
    EXPECT_TRUE(holds(netlist, line)) << line << netlist;
  }
  for (std::string_view name : {"* R1:", "* R2:", "* R3:", "* R4:", "* R5:", "* R6:", "* C1:",
                                "* C2:", "* D1, D2:", "* IC1:"}) {
    EXPECT_TRUE(holds(netlist, name)) << name;
  }
  // 120 cycles of the chosen parts' frequency, 1026.14 Hz.
  EXPECT_TRUE(holds(netlist, "\n.tran 4.87261e-06 0.116943 0 4.87261e-06\n")) << netlist;
  // No scale suffixes, which SPICE reads its own way (M is milli there).
  EXPECT_FALSE(holds(netlist, "3.3u"));
}

TEST(Netlist, DiodeModelFollowsThePart) {
  const std::string netlist = spiceNetlist(design(3e6, "1N4727"));
  EXPECT_TRUE(holds(netlist, "\nD1 wiper inn D1N4727\n"));
  EXPECT_TRUE(holds(netlist, "\n.model D1N4727 D("));
  EXPECT_FALSE(holds(netlist, "D1N914"));
}

TEST(Netlist, TrimmerIsSetALittleAboveThreeWithinItsTravel) {
  const Circuit example = design(1000, "1N914");  // R3 = 68, R4 = 47, R5 = 10, R6 = 20
  EXPECT_NEAR(example.trimmerSetting, 0.835, 1e-9);
  EXPECT_NEAR(amplifierGain(example, example.trimmerSetting), startUpGain, 1e-9);
  Circuit weak = example;
  weak.r5 = 2;  // R3 + R5 + R6 = 90 < 2 * R4: never above 3
  EXPECT_EQ(trimmerSettingWithinTravel(weak, startUpGain), 1.0);  // cannot reach it
  Circuit high = example;
  high.r3 = 90;
  EXPECT_EQ(trimmerSettingWithinTravel(high, startUpGain), 0.0);

  weak.trimmerSetting = 1;
  EXPECT_TRUE(holds(spiceNetlist(weak), "this circuit will not start"));
}

// The op-amp from its figures: the NE5534's 10 MHz, 13 V/us, 38 mA and
// 2 V of swing become the input stage's saturating current, the gain
// node's capacitor and resistor, the swing clamp and the current limit.
TEST(Netlist, RealisticOpAmpFromItsFigures) {
  const OpAmp opAmp{.name = "NE5534",
                    .gbwHz = 10e6,
                    .slewRateVoltsPerSecond = 13e6,
                    .outputCurrentAmps = 38e-3,
                    .swingToPositiveRailVolts = 2,
                    .swingToNegativeRailVolts = 1.5,
                    .supplyMinVolts = 5,
                    .supplyMaxVolts = 15,
                    .inputBiasAmps = 500e-9,
                    .compensation = "internal",
                    .source = "TI"};
  const Circuit circuit = design(1000, "1N914");
  NetlistOptions options;
  options.opAmp = &opAmp;
  const std::string netlist = spiceNetlist(circuit, options);
  const std::string_view outputStage =
      "\nBout 0 out I = 0.038*((V(gain)-V(out))/0.038)/"
      "pow(1+pow(((V(gain)-V(out))/0.038)*((V(gain)-V(out))/0.038),4),0.125)\n";
  for (std::string_view line : std::initializer_list<std::string_view>{
           "\nXIC1 inp inn vout vcc vee KORVANIS_OPAMP\n",
           // gm = 1 mS: Cp = gm/(2 pi GBW), Is = SR Cp, Vs = Is/gm, Rp = 1e5/gm
           "\nBin 0 gain I = 0.000206901*tanh((V(inp)-V(inn))/0.206901)\n", "\nRp gain 0 1e+08\n",
           "\nCp gain 0 1.59155e-11\n",
           "\nBswing gain 0 I = 10*(max(V(gain)-V(vcc)+2,0) + min(V(gain)-V(vee)-1.5,0))\n",
           outputStage, "\n.ends KORVANIS_OPAMP\n"}) {
    EXPECT_TRUE(holds(netlist, line)) << line << netlist;
  }
  // With an output resistance the output follows the gain node through it,
  // and the gain node swings the drop across it nearer the rails than the
  // swing figure at its load: 13 V at 600 ohm through 50 ohm is 1.08 V.
  OpAmp behindResistance = opAmp;
  behindResistance.outputOhms = 50;
  behindResistance.swingLoadOhms = 600;
  const std::string resistive = spiceNetlist(circuit, {&behindResistance, {}, {}});
  for (std::string_view line :
       {"\nBswing gain 0 I = 10*(max(V(gain)-V(vcc)+0.916667,0) + min(V(gain)-V(vee)-0.375,0))\n",
        "\nBout 0 out I = 0.038*((V(gain)-V(out))/1.9)/"}) {
    EXPECT_TRUE(holds(resistive, line)) << line << resistive;
  }
  EXPECT_FALSE(holds(netlist, "Rload"));
  EXPECT_FALSE(holds(netlist, "Gin 0 pole"));  // not the idealised amplifier

  Circuit loaded = circuit;
  loaded.loadOhms = 150;
  EXPECT_TRUE(holds(spiceNetlist(loaded, options), "\nRload vout 0 150\n"));
}

// The frequency is timed at a tenth of the design's peak, so that ngspice
// fails the measurement where nothing oscillates.
TEST(Netlist, FrequencyMeasurementNeedsASwing) {
  const Circuit circuit = design(1000, "1N914");
  const std::string netlist = spiceNetlist(circuit);
  EXPECT_TRUE(holds(netlist, " VAL=0.1414 TD=0.0974522 RISE=1 TARG v(vout) VAL=0.1414 "))
      << netlist;
  EXPECT_TRUE(holds(netlist, "\n.meas tran frequency PARAM='10/ten_periods'\n.end\n"));
}

// Where the loop's margin over the gain it needs is small, the run is
// longer, so that the oscillation has grown and settled when it is
// measured; where it cannot start, the usual 120 cycles show that.
TEST(Netlist, RunLastsUntilTheAmplitudeCanSettle) {
  const Circuit circuit = design(1000, "1N914");  // 1026 Hz
  OpAmp opAmp;
  opAmp.name = "SLOW";
  opAmp.slewRateVoltsPerSecond = 1e9;
  opAmp.outputCurrentAmps = 1;
  NetlistOptions options;
  options.opAmp = &opAmp;
  const auto cycles = [&](double gbwHz) {
    opAmp.gbwHz = gbwHz;
    const std::string netlist = spiceNetlist(circuit, options);
    const std::size_t line = netlist.find(" cycles; the last 20 are measured");
    EXPECT_NE(line, std::string::npos);
    const std::size_t start = netlist.rfind("* ", line) + 2;
    return std::stoi(netlist.substr(start, line - start));
  };
  EXPECT_EQ(cycles(1e9), 120);
  const int slow = cycles(2.2e4);  // needs about 3.045 of the 3.05 set
  EXPECT_GT(slow, 200);
  EXPECT_LE(slow, 1000);
  EXPECT_EQ(cycles(1e4), 120);  // cannot start
}

}  // namespace
}  // namespace korvanis
