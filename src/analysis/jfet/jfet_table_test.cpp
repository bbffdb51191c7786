#include "analysis/jfet/jfet_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr std::string_view oneRow =
    "# name | Vp min | Vp max | IDSS min | IDSS max | rds | lambda | Cgs | Cgd | sheet\n"
    "J113 | 0.5 | 3 | 2 | 15 | 100 | 0.01 | 5 | 5 | onsemi\n";

std::string errorOf(std::string_view text) {
  try {
    JfetTable::parse(text, "j.txt");
    return "";
  } catch (const JfetTableError& error) {
    return error.message;
  }
}

TEST(JfetTable, ShippedTableHoldsTheCommonParts) {
  const JfetTable table = JfetTable::load(testing::shippedTables() / jfetTableFile);
  for (std::string_view name : {"J113", "J201", "2N3819", "2N5457", "BF245"}) {
    const Jfet* jfet = table.find(name);
    ASSERT_NE(jfet, nullptr) << name;
    EXPECT_LT(jfet->pinchOffMinVolts, jfet->pinchOffMaxVolts) << name;
    EXPECT_LT(jfet->idssMinAmps, jfet->idssMaxAmps) << name;
    EXPECT_FALSE(jfet->source.empty()) << name;
  }
  // A grade letter finds its part; another name does not.
  EXPECT_EQ(table.find("bf245b")->name, "BF245");
  EXPECT_EQ(table.find("J1130"), nullptr);
  EXPECT_EQ(table.names(), "J113, J201, 2N3819, 2N5457, BF245");
}

// The corners: Vp and IDSS together at the ends, geometric means between;
// BETA = IDSS/Vp^2, so the on-resistance is Vp/(2*IDSS).
TEST(JfetTable, CornersAndTheirModels) {
  const JfetTable table = JfetTable::parse(oneRow, "j.txt");
  const Jfet& jfet = table.entries().front();
  const JfetChannel low = channelAt(jfet, PinchOffCorner::minimum);
  const JfetChannel typical = channelAt(jfet, PinchOffCorner::typical);
  const JfetChannel high = channelAt(jfet, PinchOffCorner::maximum);
  EXPECT_DOUBLE_EQ(low.onResistanceOhms(), 0.5 / (2 * 2e-3));
  EXPECT_DOUBLE_EQ(high.onResistanceOhms(), 3 / (2 * 15e-3));
  EXPECT_NEAR(typical.pinchOffVolts, std::sqrt(1.5), 1e-12);
  // The sheet's 100 ohm is below the 125 ohm of the minimum corner.
  EXPECT_DOUBLE_EQ(worstOnResistanceOhms(jfet), 125);
  // The channel's resistance at a gate voltage, and back.
  EXPECT_NEAR(typical.gateVoltsFor(typical.resistanceAt(-0.4)), -0.4, 1e-12);
  EXPECT_TRUE(std::isinf(typical.resistanceAt(-2)));
  EXPECT_EQ(jfetModelLine(jfet, PinchOffCorner::maximum, "JQ1"),
            ".model JQ1 NJF(VTO=-3 BETA=0.00166667 LAMBDA=0.01 CGS=5e-12 CGD=5e-12 IS=1e-14)");
}

TEST(JfetTable, BadRowsNameTheirLineAndField) {
  struct Case {
    std::string row;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"J113 | 0.5 | 3 | 2 | 15 | 100 | 0.01 | 5 | 5", "expected 10 columns"},
           {"J113 | 3 | 0.5 | 2 | 15 | 100 | 0.01 | 5 | 5 | s", "column 3 (Vp max V)"},
           {"J113 | 0.5 | 3 | 20 | 15 | 100 | 0.01 | 5 | 5 | s", "column 5 (IDSS max mA)"},
           {"J113 | 0.5 | inf | 2 | 15 | 100 | 0.01 | 5 | 5 | s", "column 3 (Vp max V) 'inf'"},
           {"J113 | 0.5 | 3 | 2 | 15 | 0.5 | 0.01 | 5 | 5 | s", "column 6 (rds on ohm)"},
           {"J113 | 0.5 | 3 | 2 | 15 | 100 | x | 5 | 5 | s", "'x' is not a number"},
           {"J 113 | 0.5 | 3 | 2 | 15 | 100 | 0.01 | 5 | 5 | s", "one word"},
           {"J113 | 0.5 | 3 | 2 | 15 | 100 | 0.01 | 5 | 5 | ",
            "column 10 (datasheet) is missing"}}) {
    const std::string message = errorOf("# header\n" + c.row + "\n");
    EXPECT_EQ(message.rfind("j.txt:2: ", 0), 0U) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_NE(errorOf(std::string(oneRow) + "j113 | 1 | 2 | 1 | 2 | 0 | 0 | 0 | 0 | s\n")
                .find("listed twice"),
            std::string::npos);
  EXPECT_NE(errorOf("# nothing\n").find("no JFETs"), std::string::npos);
}

}  // namespace
}  // namespace korvanis
