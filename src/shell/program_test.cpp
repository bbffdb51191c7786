#include "shell/program.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace korvanis {
namespace {

using testing::runHeadless;

// Cells of a row as a string of one letter per cell: the colour pair that
// each cell shows (see attributeLetter), so a row of the screen table reads
// like "cccc...bbbb".
char attributeLetter(std::uint8_t attribute) {
  switch (attribute) {
    case 0x31:
      return 'c';  // 1 on 3: the cyan background
    case 0x1F:
      return 'w';  // 15 on 1: bright white on blue
    case 0x1E:
      return 'y';  // 14 on 9: yellow frame on blue
    case 0x00:
      return 's';  // 0 on 0: shadow
    default:
      return '?';
  }
}

std::string colours(const Console& console, int row) {
  std::string letters;
  for (int column = 1; column <= 80; ++column)
    letters.push_back(attributeLetter(console.textCell(row, column).attribute));
  return letters;
}

std::string span(int from, int to, char letter) {
  return std::string(static_cast<std::size_t>(to - from + 1), letter);
}

TEST(TitleScreen, WaitingScreenMatchesTheLayoutCellForCell) {
  const auto result = runHeadless("");
  ASSERT_FALSE(result.exitStatus.has_value());
  const Console& console = result.console;

  const std::string edge(41 * 3, ' ');
  const std::string boxEdge = "╔" + [] {
    std::string s;
    for (int i = 0; i < 41; ++i) s += "═";
    return s;
  }() + "╗";
  const std::string boxFoot = "╚" + boxEdge.substr(3, boxEdge.size() - 6) + "╝";
  const std::string pad19(19, ' ');
  const std::string pad18(18, ' ');

  EXPECT_EQ(result.row(1), std::string(38, ' ') + "ZUVO" + std::string(38, ' '));
  EXPECT_EQ(result.row(4), pad19 + boxEdge + pad18);
  EXPECT_EQ(result.row(5), pad19 + "║           KORVANIS OSCILLATOR           ║" + pad18);
  EXPECT_EQ(result.row(7), pad19 + boxFoot + pad18);
  EXPECT_EQ(result.row(10), pad19 + boxEdge + pad18);
  EXPECT_EQ(result.row(11), pad19 + "║       This program computes the values  ║" + pad18);
  EXPECT_EQ(result.row(17), pad19 + "║ is fixed at 1.414 Vpk-pk maximum.       ║" + pad18);
  EXPECT_EQ(result.row(18), pad19 + boxFoot + pad18);
  EXPECT_EQ(result.row(24), std::string(80, ' '));
  EXPECT_EQ(result.row(25),
            std::string(28, ' ') + "Press <ENTER> to continue." + std::string(26, ' '));

  const std::string cyan = span(1, 80, 'c');
  const std::string boxRow =
      span(1, 19, 'c') + "y" + span(21, 61, 'w') + "y" + "ss" + span(65, 80, 'c');
  const std::string frameRow = span(1, 19, 'c') + span(20, 62, 'y') + "ss" + span(65, 80, 'c');
  const std::string shadowRow = span(1, 21, 'c') + span(22, 64, 's') + span(65, 80, 'c');
  const std::string expected[25] = {
      span(1, 80, 'w'),  // 1: heading bar
      cyan,
      cyan,                                                      // 2, 3
      span(1, 19, 'c') + span(20, 62, 'y') + span(63, 80, 'c'),  // 4: top edge, no shadow yet
      boxRow,
      boxRow,
      frameRow,
      shadowRow,                                                 // 5-8
      cyan,                                                      // 9
      span(1, 19, 'c') + span(20, 62, 'y') + span(63, 80, 'c'),  // 10
      boxRow,
      boxRow,
      boxRow,
      boxRow,
      boxRow,
      boxRow,
      boxRow,  // 11-17
      frameRow,
      shadowRow,  // 18, 19
      cyan,
      cyan,
      cyan,
      cyan,  // 20-23
      span(1, 80, 'w'),
      span(1, 80, 'w'),  // 24, 25
  };
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(colours(console, row), expected[row - 1]) << "row " << row;

  EXPECT_EQ(console.cursorRow(), 25);
  EXPECT_EQ(console.cursorColumn(), 55);
  EXPECT_TRUE(console.cursorVisible());
  EXPECT_EQ(console.foreground(), 15);
  EXPECT_EQ(console.background(), 1);
}

TEST(TitleScreen, AnyLineStartsTheFirstPassButACommaIsRefused) {
  const auto plain = runHeadless("{ENTER}");
  EXPECT_EQ(plain.row(1).substr(27, 26), "ZUVO - KORVANIS OSCILLATOR") << plain.dump;

  const auto typed = runHeadless("anything at all{ENTER}");
  EXPECT_EQ(typed.row(1).substr(27, 26), "ZUVO - KORVANIS OSCILLATOR");

  const auto comma = runHeadless("a,b{ENTER}");
  EXPECT_EQ(comma.row(23).substr(0, 15), "Redo from start");
  EXPECT_EQ(comma.console.cursorRow(), 24);
}

TEST(TitleScreen, BreakAtTheTitleEndsWithStatusZero) {
  const auto result = runHeadless("ab{CTRL-C}x");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.dump.find("ab*Break*"), std::string::npos);
  EXPECT_NE(result.dump.find("Hit any key to return to system"), std::string::npos);
}

}  // namespace
}  // namespace korvanis
