// `korvanis design --limiter jfet` through the command's entry point.
#include "cli/jfet_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/design_command.h"
#include "cli/design_options.h"
#include "cli/design_run.h"
#include "cli/jfet_report.h"
#include "console/png/png_file.h"
#include "support/temporary_directory.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

Result run(std::vector<std::string> arguments, const std::string& frequency = "1k") {
  std::vector<std::string> all = {"--frequency", frequency, "--supply",
                                  "15",          "--data",  testing::shippedTables().string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::vector<std::string_view> views(all.begin(), all.end());
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.status = runDesignCommand(views, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

TEST(JfetCommand, UsageErrorsAreOneLineWithStatus2) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--limiter", "jfet", "--jfet", "BF999"},
                                             {"--limiter", "jfet", "--amplitude", "12"},
                                             {"--limiter", "jfet", "--amplitude", "0.5"},
                                             {"--limiter", "triode"},
                                             {"--jfet", "J113"},
                                             {"--pinch-off", "typical"},
                                             {"--limiter", "jfet", "--pinch-off", "most"},
                                             {"--limiter", "jfet", "--trim-gain", "3.1"},
                                             {"--limiter", "jfet", "--capacitor", "10n"}}) {
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("korvanis: ", 0), 0U) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_NE(run({"--limiter", "jfet", "--jfet", "BF999"}).err.find("known: J113, J201"),
            std::string::npos);
}

// The options the JFET circuit refuses are the ones the designer page
// sets aside for it: each, given alone, is refused, its message beginning
// with its name; the page's other options it takes.
TEST(JfetCommand, RefusedOptionsAreTheListedOnes) {
  const std::map<std::string_view, std::vector<std::string>> samples = {
      {"--trim-gain", {"--trim-gain", "3.1"}},
      {"--capacitor", {"--capacitor", "10n"}},
      {"--resistor", {"--resistor", "10k"}}};
  ASSERT_EQ(samples.size(), optionsRefusedWithJfet.size());
  for (std::string_view option : optionsRefusedWithJfet) {
    ASSERT_TRUE(samples.contains(option)) << option;
    std::vector<std::string> arguments = {"--limiter", "jfet"};
    const std::vector<std::string>& sample = samples.at(option);
    arguments.insert(arguments.end(), sample.begin(), sample.end());
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_EQ(result.err.rfind("korvanis: " + std::string(option) + " ", 0), 0U) << result.err;
    EXPECT_NE(result.err.find("--limiter jfet"), std::string::npos) << result.err;
  }
  for (const std::vector<std::string>& taken : std::vector<std::vector<std::string>>{
           {"--monte-carlo", "10", "--seed", "3"},
           {"--load", "10k", "--capacitor-tolerance", "2", "--trimmer-tolerance", "10"},
           {"--gbw", "10M", "--slew-rate", "5", "--output-current", "20m"}}) {
    std::vector<std::string> arguments = {"--limiter", "jfet", "--format", "csv"};
    arguments.insert(arguments.end(), taken.begin(), taken.end());
    EXPECT_EQ(run(arguments).status, 0) << taken[0];
  }
}

TEST(JfetCommand, ReportJsonAndBillOfMaterials) {
  const Result text = run({"--limiter", "jfet", "--jfet", "2N5457", "--opamp", "OP27"});
  ASSERT_EQ(text.status, 0) << text.err;
  for (std::string_view line :
       {"Parts list (JFET amplitude control)", "Q1      2N5457", "IC2     OP27",
        "Channel, maximum Vp", "THD estimate", "Start-up, typical Vp", "Warnings"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line;
  }
  const Result json = run({"--limiter", "jfet", "--format", "json", "--amplitude", "3"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["limiter"], "jfet");
  EXPECT_EQ(j["parts"]["Q1"], "J113");
  // Series values as the series has them.
  EXPECT_EQ(j["parts"]["R8"].dump(), "750000.0");
  EXPECT_EQ(j["parts"]["C3"].dump(), "5.6e-07");
  EXPECT_NEAR(j["check"]["predictedPeakVolts"].get<double>(), 3, 0.06);
  EXPECT_EQ(j["check"]["corners"].size(), 3U);
  EXPECT_TRUE(j["warnings"].is_array());
  const Result csv = run({"--limiter", "jfet", "--format", "csv"});
  ASSERT_EQ(csv.status, 0);
  EXPECT_NE(csv.out.find("Q1,J113"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("R9,"), std::string::npos);
}

// Each resistor's tolerance in the bill of materials, the parts list and the
// JSON: the tolerance's own where the design takes its series, 1 % with its
// reason for the E96 values the frequency, the amplitude and the limiter's
// threshold need, 5 % for the E24 values at 10 %. With R8 and R9 at 1 %, the
// check's amplitude band stays near 2 % of the amplitude at 5 and 10 %
// parts (it was 8 and 16 % with them at the circuit's tolerance).
TEST(JfetCommand, EachResistorHasTheToleranceItIsDesignedFor) {
  struct Expected {
    std::string reference;
    std::string percent;
    std::string reason;  // empty: none given
  };
  const struct {
    std::string tolerance;
    bool improve;  // the bridge from the tolerance's series
    std::vector<Expected> resistors;
  } cases[] = {
      {"1",
       false,
       {{"R1", "1", ""}, {"R3", "1", ""}, {"R4", "1", ""}, {"R8", "1", ""}, {"R13", "1", ""}}},
      {"5",
       false,
       {{"R1", "1", "sets the frequency"},
        {"R2", "1", "sets the frequency"},
        {"R3", "5", ""},
        {"R4", "5", ""},
        {"R7", "5", ""},
        {"R8", "1", "sets the amplitude"},
        {"R9", "1", "sets the amplitude"},
        {"R12", "1", "sets the limiter's threshold"},
        {"R15", "1", "sets the limiter's threshold"}}},
      {"5", true, {{"R1", "5", ""}, {"R3", "5", ""}, {"R9", "1", "sets the amplitude"}}},
      {"10",
       false,
       {{"R1", "1", "sets the frequency"},
        {"R3", "10", ""},
        {"R4", "5", "an E24 value"},
        {"R11", "5", "an E24 value"},
        {"R8", "1", "sets the amplitude"},
        {"R14", "1", "sets the limiter's threshold"}}},
      {"10", true, {{"R1", "10", ""}, {"R10", "5", "an E24 value"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"--limiter", "jfet", "--tolerance", c.tolerance};
    if (c.improve) words.emplace_back("--improve");
    const std::string what = "--tolerance " + c.tolerance + (c.improve ? " --improve" : "");
    const auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> all = words;
      all.insert(all.end(), more.begin(), more.end());
      const Result result = run(all);
      EXPECT_EQ(result.status, 0) << result.err;
      return result.out;
    };
    const std::string csv = with({"--format", "csv"});
    const std::string text = with({});
    const nlohmann::json json = nlohmann::json::parse(with({"--format", "json"}));
    const nlohmann::json& built = c.improve ? json["improved"] : json;
    std::map<std::string, std::string> csvRows;
    std::istringstream rows(csv);
    for (std::string row; std::getline(rows, row);) {
      csvRows[row.substr(0, row.find(','))] = row;
    }
    for (const Expected& e : c.resistors) {
      const std::string& row = csvRows[e.reference];
      EXPECT_NE(row.find(",ohm," + e.percent + "%,"), std::string::npos) << what << ": " << row;
      const bool reasoned = row.find(" (" + e.reason + ")") != std::string::npos;
      EXPECT_EQ(reasoned, !e.reason.empty()) << what << ": " << row;
      EXPECT_EQ(built["resistorTolerancesPercent"][e.reference].get<double>(), std::stod(e.percent))
          << what << " " << e.reference;
      // In the parts list, the reason with its tolerance.
      const std::size_t line =
          text.find("\n" + e.reference + std::string(8 - e.reference.size(), ' '));
      ASSERT_NE(line, std::string::npos) << what << " " << e.reference;
      const std::string listed = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
      EXPECT_EQ(listed.ends_with(" (" + e.percent + " %: " + e.reason + ")"), !e.reason.empty())
          << what << ": " << listed;
    }
    EXPECT_NE(text.find("\nR1-R15  " + c.tolerance + " % tolerance unless given beside them\n"),
              std::string::npos)
        << what;
    const nlohmann::json& check = built["check"];
    const double amplitude = check["amplitudeVolts"];
    for (const char* end : {"low", "high"}) {
      EXPECT_LT(std::abs(check["peakOverTolerancesVolts"][end].get<double>() / amplitude - 1),
                0.025)
          << what << " " << end;
    }
  }
}

// Each option of the diode design that means something for this circuit,
// in the text and in JSON.
TEST(JfetCommand, OptionsCoverTheCircuit) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // in the text report
    std::string member;              // a JSON pointer that must exist
  };
  const std::vector<Case> cases = {
      {{"--monte-carlo", "2000", "--seed", "5"},
       {"Tolerances and yield (JFET amplitude control)",
        "2000 builds, seed 5, through the loop with the NE531: 100.0 % start",
        "Frequency, Monte Carlo", "Gain margin, least"},
       "/monteCarlo/yieldPercent"},
      {{"--improve", "--capacitor-series", "E24"},
       {"Improved design (JFET amplitude control)", "(E96), C1 = C2 = ", "(E24)",
        "(this design -0.84 %)", "Yield"},
       "/improved/bridge/errorPercent"},
      {{"--load", "100"},
       {"output-current: the output drives about",
        "the bridge, the gain leg, the limiter and the load"},
       "/inputs/loadOhms"},
      {{"--ideal-opamp"}, {"Warnings"}, "/opAmp/name"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--limiter", "jfet"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result text = run(arguments);
    ASSERT_EQ(text.status, 0) << c.arguments[0] << ": " << text.err;
    for (const std::string& line : c.lines)
      EXPECT_NE(text.out.find(line), std::string::npos) << c.arguments[0] << ": " << line;
    arguments.insert(arguments.end(), {"--format", "json"});
    const Result json = run(arguments);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_TRUE(j.contains(nlohmann::json::json_pointer(c.member))) << c.member;
  }
  // The calculated design's error, which the improved design's line rounds
  // to two decimals, whole in JSON.
  const nlohmann::json plain =
      nlohmann::json::parse(run({"--limiter", "jfet", "--format", "json"}).out);
  EXPECT_NEAR(100 * (plain["check"]["actualFrequencyHz"].get<double>() / 1000 - 1), -0.838, 5e-4);
  // The idealised op-amp has no loop-gain shortfall at 50 kHz (the
  // limiter's capacitance alone lowers the frequency 0.5 %); the NE531 has.
  const auto warns = [](const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--limiter", "jfet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments, "50k").out.find("bandwidth:") != std::string::npos;
  };
  EXPECT_TRUE(warns({}));
  EXPECT_FALSE(warns({"--ideal-opamp"}));
}

// The improved design is the one the files show: its bridge in the
// netlist, its bill of materials.
TEST(JfetCommand, ImprovedDesignIsTheOneBuilt) {
  const testing::TemporaryDirectory directory;
  const std::filesystem::path netlist = directory.path() / "improved.cir";
  const Result csv =
      run({"--limiter", "jfet", "--improve", "--format", "csv", "--netlist", netlist.string()});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("R1,5900,"), std::string::npos) << csv.out;
  std::ifstream file(netlist);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("R1 c1_r1 inp 5900\n"), std::string::npos);
}

TEST(JfetCommand, SchematicIsTheCircuitsOwnScreenWithItsPartsList) {
  const testing::TemporaryDirectory directory;
  const std::filesystem::path file = directory.path() / "jfet.png";
  const Result result =
      run({"--limiter", "jfet", "--opamp", "NE5534", "--schematic", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const IndexedImage written = readPng(file);
  EXPECT_EQ(written.width, 640);
  EXPECT_EQ(written.height, 480);
  // The panel along the bottom: its outline and black inside.
  EXPECT_EQ(written.at(12, 400), 15);
  EXPECT_EQ(written.at(20, 318), 0);
  // The diode circuit's screen has the blue field there.
  const std::filesystem::path diodes = directory.path() / "diodes.png";
  ASSERT_EQ(run({"--schematic", diodes.string()}).status, 0);
  EXPECT_EQ(readPng(diodes).at(20, 318), 1);
}

// The simulation's object as a member of the report, where the report
// with a simulation has it: the last of the top object, written at its
// depth, so that a report written without the simulation and the member
// make the report with it, byte for byte (the web page's simulation adds
// it so). The section and the object say the corner of the plan.
TEST(JfetCommand, SimulationMemberCompletesTheReport) {
  const std::vector<std::string> words = {"--frequency",
                                          "1k",
                                          "--supply",
                                          "15",
                                          "--limiter",
                                          "jfet",
                                          "--pinch-off",
                                          "maximum",
                                          "--improve",
                                          "--data",
                                          testing::shippedTables().string()};
  const std::vector<std::string_view> arguments(words.begin(), words.end());
  const DesignOptions options = parseDesignOptions(arguments);
  StandardValueTable tables(*options.dataDirectory);
  std::optional<OpAmpTable> opAmps;
  std::optional<JfetTable> jfets;
  JfetOutcome outcome = designJfet(options, tables, opAmps, jfets);
  const JfetSimulationPlan plan = jfetSimulationPlanOf(outcome);
  EXPECT_EQ(plan.corner, PinchOffCorner::maximum);
  EXPECT_EQ(plan.frequencyHz, outcome.improved->check.actualFrequencyHz);
  EXPECT_EQ(plan.stopSeconds, jfetRunSeconds(outcome.improved->circuit, outcome.improved->check,
                                             PinchOffCorner::maximum));
  JfetSimulation s;
  s.run.oscillates = true;
  s.run.frequencyHz = 1003.25;
  s.run.peakVolts = 5.0125;
  s.run.thdPercent = 7.5e-3;
  s.run.simulatedSeconds = 0.6875;
  s.settled = true;
  s.overshootPercent = 17.5;
  s.settlingSeconds = 0.4375;
  outcome.simulation = s;
  const std::string without = jfetReport(DesignFormat::json, outcome, false);
  const std::string with = jfetReport(DesignFormat::json, outcome, true);
  ASSERT_EQ(without.substr(without.size() - 3), "\n}\n");
  EXPECT_EQ(without.substr(0, without.size() - 3) +
                ",\n  \"simulation\": " + jfetSimulationMember(s, plan) + "\n}\n",
            with);
  EXPECT_EQ(nlohmann::json::parse(jfetSimulationMember(s, plan)),
            nlohmann::json::parse(jfetSimulationJson(s, plan).dump()));
  EXPECT_NE(with.find("\"pinchOff\": \"maximum\""), std::string::npos);
  const std::string text = jfetSimulationText(s, plan);
  EXPECT_EQ(text.rfind("\nSimulation (ngspice, maximum pinch-off)\n", 0), 0U) << text;
  EXPECT_NE(jfetReport(DesignFormat::text, outcome, true).find(text), std::string::npos);
}

TEST(JfetCommand, PanelListsEveryPartInItsOrder) {
  JfetCircuit circuit;
  circuit.r1 = circuit.r2 = 10.7e3;
  circuit.r8 = 820e3;
  circuit.c1 = circuit.c2 = 15e-9;
  circuit.jfetPart = "J113";
  circuit.opAmpPart = "NE5534";
  circuit.integratorPart = "OP27";
  circuit.frequencyHz = 1000;
  circuit.supplyVolts = 15;
  circuit.amplitudeVolts = 5;
  const std::vector<JfetPanelLine> lines = jfetPanelLines(circuit);
  std::string references;
  for (const JfetPanelLine& line : lines) references += line.reference + " ";
  EXPECT_EQ(references,
            "R1 R2 R3 R4 R5 R6 R7 R8 R9 R10 R11 R12 R13 R14 R15 C1 C2 C3 C4 C5 C6 C7 Q1 D1 D2 D3 "
            "D4 IC1 IC2 Freq Vcc/ee Vout ");
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(jfetPanelCapacity));
  const std::string ohm(1, static_cast<char>(234));
  EXPECT_EQ(lines[7].value, " 820 K" + ohm);
  EXPECT_EQ(lines[15].value, " .015 uf");
  EXPECT_EQ(lines[28].value, " OP27");
  EXPECT_EQ(lines[29].value, " 1 KHz");
  EXPECT_EQ(lines[30].value, "+- 15 Vdc");
  EXPECT_EQ(lines[31].value, " 5 Vpk");
}

// Each value on the panel is the series value the part is: the panel's
// units, and the number the value is over them. The panel's own scaling in
// single precision puts a one in the seventh digit of many of these.
TEST(JfetCommand, PanelValuesAreThePartsValues) {
  const std::string ohm(1, static_cast<char>(234));
  struct Case {
    double JfetCircuit::*part;
    const char* reference;
    double value;
    std::string text;
  };
  const Case cases[] = {
      {&JfetCircuit::r3, "R3", 8.87e3, " 8.87 K" + ohm},
      {&JfetCircuit::r1, "R1", 68.1e3, " 68.1 K" + ohm},
      {&JfetCircuit::r8, "R8", 820e3, " 820 K" + ohm},
      {&JfetCircuit::r2, "R2", 10.7e3, " 10.7 K" + ohm},
      {&JfetCircuit::r9, "R9", 4.99e6, " 4.99 M" + ohm},
      {&JfetCircuit::r12, "R12", 357, " 357 " + ohm},
      {&JfetCircuit::r13, "R13", 976, " 976 " + ohm},
      {&JfetCircuit::r4, "R4", 1e3, " 1 K" + ohm},
      {&JfetCircuit::r5, "R5", 4700, " 4.7 K" + ohm},
      {&JfetCircuit::r6, "R6", 2.2e6, " 2.2 M" + ohm},
      // From 22.1 MΩ the panel writes ohms.
      {&JfetCircuit::r7, "R7", 33e6, " 3.3E+07 " + ohm},
      {&JfetCircuit::c3, "C3", 8.2e-7, " .82 uf"},
      {&JfetCircuit::c7, "C7", 1.2e-6, " 1.2 uf"},
      {&JfetCircuit::c5, "C5", 10e-6, " 10 uf"},
      {&JfetCircuit::c1, "C1", 15e-9, " .015 uf"},
      {&JfetCircuit::c2, "C2", 9.1e-9, " .0091 uf"},
      // To 9 nF in picofarads.
      {&JfetCircuit::c4, "C4", 4.7e-9, " 4700 pf"},
      {&JfetCircuit::c6, "C6", 100e-12, " 100 pf"},
      // A table's capacitor, the single nearest 8.2 nF.
      {&JfetCircuit::c6, "C6", double{8.2e-9F}, " 8200 pf"},
  };
  for (const Case& c : cases) {
    JfetCircuit circuit;
    circuit.*c.part = c.value;
    circuit.frequencyHz = 1000;
    const std::vector<JfetPanelLine> lines = jfetPanelLines(circuit);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const JfetPanelLine& l) {
      return l.reference == c.reference;
    });
    ASSERT_NE(line, lines.end()) << c.reference;
    EXPECT_EQ(line->value, c.text) << c.reference << " = " << c.value;
  }

  const struct {
    double hertz;
    const char* text;
  } frequencies[] = {
      {1, " 1 Hz"},
      {887, " 887 Hz"},
      {1234, " 1.234 KHz"},
      {8870, " 8.87 KHz"},
      {68.1e3, " 68.1 KHz"},
      // An asked frequency, as its single field holds it.
      {double{16651.4F}, " 16.6514 KHz"},
      {820e3, " 820 KHz"},
      {1.5e6, " 1.5 MHz"},
  };
  for (const auto& f : frequencies) {
    JfetCircuit circuit;
    circuit.frequencyHz = f.hertz;
    const std::vector<JfetPanelLine> lines = jfetPanelLines(circuit);
    ASSERT_EQ(lines[29].reference, "Freq");
    EXPECT_EQ(lines[29].value, f.text) << f.hertz;
  }
}

// The panel's text of a value, " 8.87 K" with the ohm sign, read back: the
// number, its significant digits and the unit's power of ten.
struct PanelFigure {
  double value = 0;
  int digits = 0;
};

std::optional<PanelFigure> readPanelValue(const std::string& text) {
  const std::string ohm(1, static_cast<char>(234));
  const std::size_t blank = text.find(' ', 1);
  if (text.size() < 2 || text[0] != ' ' || blank == std::string::npos) return std::nullopt;
  const std::string number = text.substr(1, blank - 1);
  const std::string unit = text.substr(blank + 1);
  const std::map<std::string, double> scales = {
      {ohm, 1},  {"K" + ohm, 1e3}, {"M" + ohm, 1e6}, {"pf", 1e-12}, {"uf", 1e-6},
      {"Hz", 1}, {"KHz", 1e3},     {"MHz", 1e6},     {"farads", 1},
  };
  const auto scale = scales.find(unit);
  if (scale == scales.end()) return std::nullopt;
  std::string mantissa = number.substr(0, number.find('E'));
  std::erase(mantissa, '.');
  mantissa.erase(0, mantissa.find_first_not_of('0'));
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  return PanelFigure{std::strtod(number.c_str(), nullptr) * scale->second,
                     static_cast<int>(mantissa.size())};
}

bool sameFigure(double a, double b) {
  return std::fabs(a - b) <= 1e-12 * std::fabs(b);
}

// Across frequencies from 1 Hz to beyond what the circuit reaches, the
// supplies, tolerances, op-amps, JFETs, peaks and improved designs, every
// resistor and capacitor on the panel is written with the three digits of
// E96 at most and reads back as the part's value, and the frequency, the
// supply and the peak as asked.
TEST(JfetCommand, PanelWritesEveryDesignsPartsAsTheirValues) {
  const char* const frequencies[] = {"1",     "2.7",      "13.3", "47",   "330",
                                     "887",   "1k",       "2512", "8870", "16651.4",
                                     "68.1k", "123.456k", "820k", "2.2M"};
  const char* const supplies[] = {"5", "12", "15", "22"};
  const char* const tolerances[] = {"1", "5", "10"};
  const char* const opAmps[] = {"NE531", "NE5534", "TL071",  "LM741",
                                "OP27",  "LM318",  "OPA134", "AD811"};
  const char* const jfets[] = {"J113", "J201", "2N3819", "2N5457", "BF245"};
  const char* const amplitudes[] = {"", "1", "2.3"};
  StandardValueTable tables(testing::shippedTables());
  std::optional<OpAmpTable> opAmpTable;
  std::optional<JfetTable> jfetTable;
  int designed = 0;
  int refused = 0;
  std::size_t turn = 0;
  for (const char* frequency : frequencies) {
    for (const char* supply : supplies) {
      for (const char* tolerance : tolerances) {
        ++turn;
        std::vector<std::string> words = {"--frequency", frequency,
                                          "--supply",    supply,
                                          "--tolerance", tolerance,
                                          "--limiter",   "jfet",
                                          "--opamp",     opAmps[turn % std::size(opAmps)],
                                          "--jfet",      jfets[turn % std::size(jfets)],
                                          "--data",      testing::shippedTables().string()};
        const char* amplitude = amplitudes[turn % std::size(amplitudes)];
        if (*amplitude != '\0') words.insert(words.end(), {"--amplitude", amplitude});
        if (turn % 2 == 0) words.emplace_back("--improve");
        std::string where;
        for (const std::string& word : words) where += word + " ";
        const std::vector<std::string_view> arguments(words.begin(), words.end());
        std::optional<JfetOutcome> outcome;
        try {
          outcome = designJfet(parseDesignOptions(arguments), tables, opAmpTable, jfetTable);
        } catch (const DesignUsageError&) {
          ++refused;
          continue;
        } catch (const CommandFailure&) {
          ++refused;
          continue;
        }
        ++designed;
        const JfetCircuit& circuit = outcome->built();
        const std::vector<JfetPanelLine> lines = jfetPanelLines(circuit);
        const std::map<std::string, double> values = {
            {"R1", circuit.r1},   {"R2", circuit.r2},   {"R3", circuit.r3},   {"R4", circuit.r4},
            {"R5", circuit.r5},   {"R6", circuit.r6},   {"R7", circuit.r7},   {"R8", circuit.r8},
            {"R9", circuit.r9},   {"R10", circuit.r10}, {"R11", circuit.r11}, {"R12", circuit.r12},
            {"R13", circuit.r13}, {"R14", circuit.r14}, {"R15", circuit.r15}, {"C1", circuit.c1},
            {"C2", circuit.c2},   {"C3", circuit.c3},   {"C4", circuit.c4},   {"C5", circuit.c5},
            {"C6", circuit.c6},   {"C7", circuit.c7}};
        for (const JfetPanelLine& line : lines) {
          if (line.reference == "Freq") {
            const std::optional<PanelFigure> figure = readPanelValue(line.value);
            ASSERT_TRUE(figure) << where << line.value;
            EXPECT_TRUE(sameFigure(figure->value, std::strtod(frequency, nullptr) *
                                                      (std::strchr(frequency, 'M')   ? 1e6
                                                       : std::strchr(frequency, 'k') ? 1e3
                                                                                     : 1)))
                << where << line.value;
            continue;
          }
          const auto value = values.find(line.reference);
          if (value == values.end()) continue;
          const std::optional<PanelFigure> figure = readPanelValue(line.value);
          ASSERT_TRUE(figure) << where << line.reference << line.value;
          EXPECT_LE(figure->digits, 3) << where << line.reference << line.value;
          // To single precision: a table's value is a single.
          EXPECT_LE(std::fabs(figure->value - value->second), 1e-7 * value->second)
              << where << line.reference << line.value;
        }
        EXPECT_EQ(lines[30].value, "+- " + std::string(supply) + " Vdc") << where;
        if (*amplitude != '\0') {
          EXPECT_EQ(lines[31].value, " " + std::string(amplitude) + " Vpk") << where;
        }
      }
    }
  }
  EXPECT_GT(designed, 2 * refused);
}

// A circuit whose start-up limiter's threshold falls below zero (the
// AD811 at 5 % tolerance) has no dead zone: its envelope is stepped to the
// end rather than read outside the limiter's table, and the run ends with
// its report or its message.
TEST(JfetCommand, ALimiterThresholdBelowZeroIsNoDeadZone) {
  for (const char* frequency : {"100", "1k", "16651.4"}) {
    const Result result =
        run({"--limiter", "jfet", "--opamp", "AD811", "--tolerance", "5"}, frequency);
    EXPECT_TRUE(result.status == 0 ? !result.out.empty() : !result.err.empty()) << frequency;
  }
}

}  // namespace
}  // namespace korvanis
