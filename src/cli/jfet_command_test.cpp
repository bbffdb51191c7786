// `korvanis design --limiter jfet` through the command's entry point.
#include "cli/jfet_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/design_command.h"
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
                                             {"--limiter", "jfet", "--improve"},
                                             {"--limiter", "jfet", "--monte-carlo", "10"}}) {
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

}  // namespace
}  // namespace korvanis
