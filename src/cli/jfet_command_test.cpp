// `korvanis design --limiter jfet` through the command's entry point.
#include "cli/jfet_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/design_command.h"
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

Result run(std::vector<std::string> arguments) {
  std::vector<std::string> all = {"--frequency", "1k",     "--supply",
                                  "15",          "--data", testing::shippedTables().string()};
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
                                             {"--limiter", "jfet", "--trim-gain", "3.1"}}) {
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("korvanis: ", 0), 0U) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_NE(run({"--limiter", "jfet", "--jfet", "BF999"}).err.find("known: J113, J201"),
            std::string::npos);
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
  EXPECT_NEAR(j["check"]["predictedPeakVolts"].get<double>(), 3, 0.06);
  EXPECT_EQ(j["check"]["corners"].size(), 3U);
  EXPECT_TRUE(j["warnings"].is_array());
  const Result csv = run({"--limiter", "jfet", "--format", "csv"});
  ASSERT_EQ(csv.status, 0);
  EXPECT_NE(csv.out.find("Q1,J113"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("R9,"), std::string::npos);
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
  EXPECT_EQ(lines[7].value, " 820.0001 K" + ohm);
  EXPECT_EQ(lines[15].value, " .015 uf");
  EXPECT_EQ(lines[28].value, " OP27");
  EXPECT_EQ(lines[29].value, " 1 KHz");
  EXPECT_EQ(lines[30].value, "+- 15 Vdc");
  EXPECT_EQ(lines[31].value, " 5 Vpk");
}

}  // namespace
}  // namespace korvanis
