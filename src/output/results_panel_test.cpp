#include "output/results_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/headless/headless_presenter.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr std::uint8_t ohmSign = 234;

class ResultsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.graphics.openGraphicsScreen();
    session.graphics.drawBox(475, 190, 630, 420);  // the panel's outline
    DesignState& state = session.state;
    state.bridgeResistor = 47.0F;
    state.r3 = 68.0F;
    state.pot = 10.0F;
    state.r6 = 20.0F;
    state.capacitor = 3.3E-06F;
    state.diodePart = "1N914";
    state.frequencyHz = 1000.0F;
    state.supplyVolts = 15.0F;
    state.outputPeak = 1.414F;
  }

  // Shows the panel and answers Y.
  void showAndAnswerYes() {
    console.pushKey(Key::ordinary('Y'));
    showResults(session);
  }

  // What was printed on a row of the grid from a column on, in UTF-8 with
  // "Ω" for the ohm sign and "_" for a cell nothing was printed in; cells
  // after the last printed one are left out.
  [[nodiscard]] std::string printed(int row, int firstColumn = 1) const {
    std::string text;
    std::size_t end = 0;
    for (int column = firstColumn; column <= Console::columns; ++column) {
      const GridCell cell = console.gridCell(row, column);
      if (cell.foreground < 0) {
        text += '_';
        continue;
      }
      if (cell.code == ohmSign) {
        text += "Ω";
      } else {
        text += static_cast<char>(cell.code);
      }
      end = text.size();
    }
    return text.substr(0, end);
  }

  Console console;
  Session session{console, testing::shippedTables()};
};

TEST_F(ResultsPanelTest, PrintsTheWholePanelInYellow) {
  showAndAnswerYes();

  EXPECT_EQ(printed(1),
            "                           ZUVO - KORVANIS OSCILLATOR                           ");
  const std::vector<std::string> panel = {
      "R1_____ 47 Ω",   "R2_____ 47 Ω",   "R3_____ 68 Ω",      "R4_____ 47 Ω",      "R5_____ 10 Ω",
      "R6_____ 20 Ω",   "C1_____ 3.3 uf", "C2_____ 3.3 uf",    "D1______1N914",     "D2______1N914",
      "IC1_____NE531N", "Freq___ 1 KHz",  "Vcc/ee__+- 15 Vdc", "Vout___ 1.414 Vpk",
  };
  for (int row = 13; row <= 26; ++row) {
    EXPECT_EQ(printed(row, 62), panel[static_cast<std::size_t>(row - 13)]) << "row " << row;
  }
  EXPECT_EQ(printed(28, 60), "Do another <Y> / <N>");
  EXPECT_EQ(printed(28), std::string(59, '_') + "Do another <Y> / <N>");

  // Nothing outside those rows, and every printed cell is yellow.
  for (int row = 1; row <= Console::graphicsRows; ++row) {
    const bool used = row == 1 || (row >= 13 && row <= 26) || row == 28;
    if (!used) {
      EXPECT_EQ(printed(row), "") << "row " << row;
    }
    for (int column = 1; column <= Console::columns; ++column) {
      const GridCell cell = console.gridCell(row, column);
      if (cell.foreground >= 0) {
        EXPECT_EQ(cell.foreground, 14) << row << "," << column;
      }
    }
  }
  EXPECT_EQ(console.mode(), ScreenMode::graphics);
  EXPECT_EQ(console.cursorRow(), 29);
  EXPECT_EQ(console.cursorColumn(), 1);
}

// Each case sets one value; the text printed from the value's column on.
struct PanelCase {
  const char* name;
  std::function<void(DesignState&)> set;
  int row;
  int column;
  std::string text;
};

void bridge(DesignState& state, float ohms) {
  state.bridgeResistor = ohms;
}

const PanelCase panelCases[] = {
    // Resistor units: ohms below 999, K from 999 up to 999,999, M below 22.1 M.
    {"470", [](DesignState& s) { bridge(s, 470.0F); }, 13, 69, " 470 Ω"},
    {"998.9", [](DesignState& s) { bridge(s, 998.9F); }, 13, 69, " 998.9 Ω"},
    {"999", [](DesignState& s) { bridge(s, 999.0F); }, 13, 69, " .9990001 KΩ"},
    {"1000", [](DesignState& s) { bridge(s, 1000.0F); }, 13, 69, " 1 KΩ"},
    {"4700", [](DesignState& s) { bridge(s, 4700.0F); }, 13, 69, " 4.7 KΩ"},
    {"7150", [](DesignState& s) { bridge(s, 7150.0F); }, 13, 69, " 7.150001 KΩ"},
    {"750000", [](DesignState& s) { bridge(s, 750'000.0F); }, 13, 69, " 750.0001 KΩ"},
    {"999999", [](DesignState& s) { bridge(s, 999'999.0F); }, 13, 69, " 999.999 KΩ"},
    {"1e6", [](DesignState& s) { bridge(s, 1'000'000.0F); }, 13, 69, " 1 MΩ"},
    {"2.2e6", [](DesignState& s) { bridge(s, 2'200'000.0F); }, 13, 69, " 2.2 MΩ"},
    {"22.1e6", [](DesignState& s) { bridge(s, 22'100'000.0F); }, 13, 69, " 2.21E+07 Ω"},
    {"R2 and R4 repeat R1", [](DesignState& s) { bridge(s, 4700.0F); }, 16, 69, " 4.7 KΩ"},
    {"R3", [](DesignState& s) { s.r3 = 1500.0F; }, 15, 69, " 1.5 KΩ"},
    {"R5", [](DesignState& s) { s.pot = 5000.0F; }, 17, 69, " 5 KΩ"},
    {"R6", [](DesignState& s) { s.r6 = 390.0F; }, 18, 69, " 390 Ω"},
    // Capacitor units: pf up to 9E-09, uf up to 0.01, farads above.
    {"4.7e-9", [](DesignState& s) { s.capacitor = 4.7E-09F; }, 19, 69, " 4700 pf"},
    {"9e-9", [](DesignState& s) { s.capacitor = 9E-09F; }, 19, 69, " 9000 pf"},
    {"1e-8", [](DesignState& s) { s.capacitor = 1E-08F; }, 19, 69, " .01 uf"},
    {"1e-6", [](DesignState& s) { s.capacitor = 1E-06F; }, 20, 69, " 1 uf"},
    {"8.2e-7", [](DesignState& s) { s.capacitor = static_cast<float>(8.2E-07); }, 19, 69,
     " .8200001 uf"},
    {"0.01", [](DesignState& s) { s.capacitor = 0.01F; }, 19, 69, " 10000 uf"},
    {"0.022", [](DesignState& s) { s.capacitor = 0.022F; }, 19, 69, " .022 farads"},
    // Frequency units.
    {"999 Hz", [](DesignState& s) { s.frequencyHz = 999.0F; }, 24, 69, " 999 Hz"},
    {"1000 Hz", [](DesignState& s) { s.frequencyHz = 1000.0F; }, 24, 69, " 1 KHz"},
    {"1234 Hz", [](DesignState& s) { s.frequencyHz = 1234.0F; }, 24, 69, " 1.234 KHz"},
    {"2e6 Hz", [](DesignState& s) { s.frequencyHz = 2'000'000.0F; }, 24, 69, " 2 MHz"},
    // Supply and output.
    {"supply", [](DesignState& s) { s.supplyVolts = 15.0F; }, 25, 70, "+- 15 Vdc"},
    {"output", [](DesignState& s) { s.outputPeak = 1.414F; }, 26, 69, " 1.414 Vpk"},
    {"diode", [](DesignState& s) { s.diodePart = "1N4148"; }, 22, 70, "1N4148"},
};

TEST_F(ResultsPanelTest, ScalesEachValueToItsUnit) {
  for (const PanelCase& panelCase : panelCases) {
    SCOPED_TRACE(panelCase.name);
    console.setMode(ScreenMode::text);
    SetUp();
    panelCase.set(session.state);
    showAndAnswerYes();
    EXPECT_EQ(printed(panelCase.row, panelCase.column), panelCase.text);
  }
}

// 22.1 M is printed unscaled; its ohm sign lands on the panel's right edge
// (x = 630) and its black cell replaces that stretch of the outline.
TEST_F(ResultsPanelTest, OhmSignOfAnUnscaledValueCoversThePanelEdge) {
  session.state.bridgeResistor = 22'100'000.0F;
  showAndAnswerYes();
  EXPECT_EQ(console.gridCell(13, 79).code, ohmSign);
  for (int y = 12 * 16; y < 13 * 16; ++y) EXPECT_NE(console.pixel(630, y), 15) << "y " << y;
  EXPECT_EQ(console.pixel(630, 12 * 16 - 1), 15);
  EXPECT_EQ(console.pixel(630, 14 * 16), 15);                     // R3's row
  EXPECT_EQ(printed(14, 1).substr(0, 61), std::string(61, '_'));  // nothing wrapped
}

// A number longer than the twelve columns left from column 69 moves to the
// start of the next row; R3, printed after R4, lands on R4's row.
TEST_F(ResultsPanelTest, NumberTooLongForTheRowMovesToTheNextRow) {
  session.state.r3 = 23'456'780.0F;
  showAndAnswerYes();
  EXPECT_EQ(printed(15, 62), "R3");
  EXPECT_EQ(printed(16), " 2.345678E+07 Ω" + std::string(46, '_') + "R4_____ 47 Ω");
}

TEST_F(ResultsPanelTest, StartingOverPrintsNothingAndReadsNoKey) {
  session.state.startOver = "TRUE";
  console.pushKey(Key::ordinary('N'));
  showResults(session);
  for (int row = 1; row <= Console::graphicsRows; ++row) EXPECT_EQ(printed(row), "");
  EXPECT_TRUE(console.keyWaiting());
}

// Keys typed before the question are read like any other; everything up
// to the first Y or N, either case, is swallowed.
TEST_F(ResultsPanelTest, SwallowsEveryKeyButYesOrNo) {
  for (const Key key :
       {keys::enter, keys::escape, Key::ordinary('5'), keys::left, keys::function(1),
        Key::extended(0x15), Key::extended('Y'), Key::ordinary('x'), keys::ctrlC}) {
    console.pushKey(key);
  }
  console.pushKey(Key::ordinary('y'));
  console.pushKey(Key::ordinary('Z'));
  showResults(session);
  ASSERT_TRUE(console.keyWaiting());
  EXPECT_EQ(console.pollKey(), Key::ordinary('Z'));
  EXPECT_EQ(console.mode(), ScreenMode::graphics);
}

TEST_F(ResultsPanelTest, WaitsThroughOtherKeysTypedWhileTheQuestionIsShown) {
  HeadlessHost host({keys::enter, Key::ordinary('q'), keys::down, Key::ordinary(' ')});
  console.setHost(&host);
  EXPECT_THROW(showResults(session), KeyboardExhausted);
  EXPECT_EQ(host.keysLeft(), 0U);
  console.setHost(nullptr);
}

TEST_F(ResultsPanelTest, NoEndsTheProgramOnABlankTextScreen) {
  for (const char answer : {'N', 'n'}) {
    SCOPED_TRACE(answer);
    console.setMode(ScreenMode::text);
    session.graphics.openGraphicsScreen();
    console.pushKey(Key::ordinary(static_cast<std::uint8_t>(answer)));
    try {
      showResults(session);
      ADD_FAILURE() << "showResults returned";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(console.mode(), ScreenMode::text);
    for (int row = 1; row <= Console::textRows; ++row) {
      for (int column = 1; column <= Console::columns; ++column) {
        ASSERT_EQ(console.textCell(row, column), (TextCell{' ', 0x07}));
      }
    }
  }
}

}  // namespace
}  // namespace korvanis
