// A whole design pass, from the title screen to the parts list waiting for
// "Do another <Y> / <N>", against the reviewed picture of that screen.
#include <gtest/gtest.h>

#include <string>

#include "console/snapshot.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

// 1000 Hz, 15 V, 5 %: the example pass, which stops at the question.
testing::HeadlessResult runExamplePass() {
  return testing::runHeadless("{ENTER}1000{ENTER}15{ENTER}5{ENTER}");
}

TEST(GoldenPass, PanelListsThePreferredValuesOfTheExamplePass) {
  const testing::HeadlessResult result = runExamplePass();
  ASSERT_FALSE(result.exitStatus.has_value()) << result.dump;
  ASSERT_EQ(result.console.mode(), ScreenMode::graphics);

  // Columns 62 to 80 of a panel row, trailing blanks left out. Columns 1 to
  // 61 hold one byte each here; the ohm sign is several in UTF-8.
  const auto panelRow = [&result](int row) {
    std::string text = result.row(row).substr(61);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  EXPECT_EQ(panelRow(13), "R1      47 Ω");
  EXPECT_EQ(panelRow(14), "R2      47 Ω");
  EXPECT_EQ(panelRow(15), "R3      68 Ω");
  EXPECT_EQ(panelRow(16), "R4      47 Ω");
  EXPECT_EQ(panelRow(17), "R5      10 Ω");
  EXPECT_EQ(panelRow(18), "R6      20 Ω");
  EXPECT_EQ(panelRow(19), "C1      3.3 uf");
  EXPECT_EQ(panelRow(20), "C2      3.3 uf");
  EXPECT_EQ(panelRow(21), "D1      1N914");
  EXPECT_EQ(panelRow(22), "D2      1N914");
  EXPECT_EQ(panelRow(23), "IC1     NE531N");
  EXPECT_EQ(panelRow(24), "Freq    1 KHz");
  EXPECT_EQ(panelRow(25), "Vcc/ee  +- 15 Vdc");
  EXPECT_EQ(panelRow(26), "Vout    1.414 Vpk");
}

TEST(GoldenPass, WholeScreenMatchesTheReviewedImage) {
  const testing::HeadlessResult result = runExamplePass();
  ASSERT_FALSE(result.exitStatus.has_value()) << result.dump;
  EXPECT_TRUE(testing::matchesGoldenImage(renderScreen(result.console), "pass_1000_15_5"))
      << result.dump;
}

}  // namespace
}  // namespace korvanis
