#include "design/component_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "design/design_pass.h"
#include "entry/amplitude_bands.h"
#include "shell/program_errors.h"
#include "shell/session.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

using testing::errorOf;
using testing::TempDir;
using testing::writeTable;

const std::filesystem::path shippedDir = KORVANIS_TEST_DATA_DIR;

// The targets worked out as the design states them: single-precision inputs
// and constants, each formula in double precision, each stored result
// rounded to single precision.
struct Targets {
  float bridgeResistor, r3, remainder, pot, r6, capacitor;
};

Targets statedTargets(float outputPeak, float frequencyHz) {
  const auto d = [](float value) { return static_cast<double>(value); };
  Targets t{};
  t.bridgeResistor = static_cast<float>(d(outputPeak) / (d(3.0f) * d(0.01f)));
  const auto doubled = static_cast<float>(d(2.0f) * d(t.bridgeResistor));
  t.r3 = static_cast<float>(d(0.7f) / d(0.01f));
  t.remainder = static_cast<float>(d(doubled) - d(t.r3));
  t.pot = static_cast<float>(d(t.remainder) * d(0.4f));
  t.r6 = static_cast<float>(d(t.remainder) * d(0.8f));
  t.capacitor = static_cast<float>(d(0.159f) / (d(t.bridgeResistor) * d(frequencyHz)));
  return t;
}

// Within the last of the six digits the values are given to.
void expectAbout(float value, double decimal) {
  EXPECT_NEAR(value, decimal, std::fabs(decimal) * 1e-5) << decimal;
}

TEST(ComputeComponentValues, GivesTheTargetsOfTheWorkedExamples) {
  struct Case {
    float frequencyHz;
    float amplitudeLimit;
    const char* diodePart;
    float outputPeak;
    double bridgeResistor, remainder, pot, r6, capacitor;  // as the design notes give them
  };
  const std::vector<Case> cases{
      {1000, 42, "1N914", 1.414f, 47.1333, 24.2667, 9.70667, 19.4133, 3.37341e-6},
      {31000000, 1.162f, "1N4727", 1.162f, 38.7333, 7.46667, 2.98667, 5.97333, 1.32419e-10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequencyHz);
    Console console;
    Session session(console, shippedDir);
    session.state.frequencyHz = c.frequencyHz;
    session.state.amplitudeLimit = c.amplitudeLimit;
    session.state.tolerancePercent = 5;
    computeComponentValues(session);
    const DesignState& s = session.state;
    const Targets stated = statedTargets(c.outputPeak, c.frequencyHz);

    EXPECT_EQ(s.diodePart, c.diodePart);
    EXPECT_EQ(s.outputPeak, c.outputPeak);
    EXPECT_EQ(s.bridgeResistorTarget, stated.bridgeResistor);
    EXPECT_EQ(s.r3Target, 70.0f);
    EXPECT_EQ(s.r3Target, stated.r3);
    EXPECT_EQ(s.potTarget, stated.pot);
    EXPECT_EQ(s.r6Target, stated.r6);
    EXPECT_EQ(s.capacitorTarget, stated.capacitor);

    expectAbout(s.bridgeResistorTarget, c.bridgeResistor);
    expectAbout(stated.remainder, c.remainder);
    expectAbout(s.potTarget, c.pot);
    expectAbout(s.r6Target, c.r6);
    expectAbout(s.capacitorTarget, c.capacitor);
  }
}

TEST(ComputeComponentValues, ChoosesTheDiodeAndTheOutputPeak) {
  struct Case {
    float frequencyHz;
    float amplitudeLimit;
    const char* diodePart;
    float outputPeak;
  };
  const std::vector<Case> cases{
      {2000000, 42, "1N914", 1.414f},     {2000001, 42, "1N4727", 1.414f},
      {1000, 1.414f, "1N914", 1.414f},    {1000, 1.435f, "1N914", 1.414f},
      {29500000, 1.23f, "1N4727", 1.23f}, {28500000, 1.298f, "1N4727", 1.298f},
      {0.5f, 42, "1N914", 1.414f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frequencyHz << " Hz, limit " << c.amplitudeLimit);
    Console console;
    Session session(console, shippedDir);
    session.state.frequencyHz = c.frequencyHz;
    session.state.amplitudeLimit = c.amplitudeLimit;
    computeComponentValues(session);
    EXPECT_EQ(session.state.diodePart, c.diodePart);
    EXPECT_EQ(session.state.outputPeak, c.outputPeak);
    EXPECT_EQ(session.state.bridgeResistorTarget,
              statedTargets(c.outputPeak, c.frequencyHz).bridgeResistor);
  }
}

TEST(ComputeComponentValues, ChoosesTheResistorTableByTheExactTolerance) {
  // Each resistor table gives R3 (target 70) a value of its own.
  TempDir dir;
  writeTable(dir.path(), "1RESARY.DAT", {1, 1000});
  writeTable(dir.path(), "5RESARY.DAT", {2, 1000});
  writeTable(dir.path(), "10RESARY.DAT", {3, 1000});
  writeTable(dir.path(), "CAPTRARY.DAT", {1e-12, 10}, 12);
  writeTable(dir.path(), "POTARRAY.DAT", {10, 1e6});
  struct Case {
    float tolerancePercent;
    float r3;
  };
  const std::vector<Case> cases{
      {1, 1},
      {5, 2},
      {10, 3},
      {0, 1},
      {2, 1},
      {7.5f, 1},
      {-5, 1},
      {-1, 1},
      {std::nextafter(5.0f, 6.0f), 1},
      {std::nextafter(10.0f, 0.0f), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tolerancePercent);
    Console console;
    Session session(console, dir.path());
    session.state.frequencyHz = 1000;
    session.state.amplitudeLimit = 42;
    session.state.tolerancePercent = c.tolerancePercent;
    computeComponentValues(session);
    EXPECT_EQ(session.state.r3, c.r3);
    EXPECT_EQ(session.state.bridgeResistor, c.r3);
    EXPECT_EQ(session.state.r6, c.r3);
  }
}

TEST(ComputeComponentValues, TheRoadOfOnePassGivesThePreferredValues) {
  Console console;
  Session session(console, shippedDir);
  DesignState& s = session.state;
  s.frequencyHz = 1000;
  s.supplyVolts = 15;
  s.tolerancePercent = 5;
  s.amplitudeLimit = 42;
  computeComponentValues(session);
  EXPECT_EQ(s.diodePart, "1N914");
  EXPECT_EQ(s.outputPeak, 1.414f);
  // From the 5 % series: 70 lies nearer 68 than 75, 47.13 nearer 47 than
  // 51, 19.41 nearer 20 than 18; 3.373 uF nearer 3.3 uF than 3.9 uF; the
  // first trimmer above 9.71 ohm is 10 ohm.
  EXPECT_EQ(s.r3, 68.0f);
  EXPECT_EQ(s.bridgeResistor, 47.0f);
  EXPECT_EQ(s.r6, 20.0f);
  EXPECT_EQ(s.capacitor, static_cast<float>(3.3e-6));
  EXPECT_EQ(s.pot, 10.0f);
  EXPECT_EQ(s.supplyVolts, 15.0f);
  EXPECT_FALSE(session.tables.isOpen());
}

TEST(ComputeComponentValues, PrintsTheNoticeOnACleanScreen) {
  Console console;
  Session session(console, shippedDir);
  session.screen.setColours(7, 0);
  session.screen.moveCursor(3, 5);
  session.screen.printText("left over from the form");
  session.screen.setColours(15, 1);
  session.state.frequencyHz = 1000;
  session.state.amplitudeLimit = 42;
  computeComponentValues(session);

  const std::string notice = "COMPUTING VALUES";
  for (int row = 1; row <= Console::textRows; ++row) {
    for (int column = 1; column <= Console::columns; ++column) {
      const TextCell cell = console.textCell(row, column);
      const bool inNotice =
          row == 12 && column >= 32 && column < 32 + static_cast<int>(notice.size());
      const char expected = inNotice ? notice[static_cast<std::size_t>(column - 32)] : ' ';
      ASSERT_EQ(cell.code, static_cast<std::uint8_t>(expected)) << row << "," << column;
      ASSERT_EQ(cell.attribute, 0x1F) << row << "," << column;
    }
  }
  EXPECT_EQ(console.cursorRow(), 13);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(ComputeComponentValues, StartingOverLeavesScreenAndFieldsAlone) {
  TempDir dir;
  Console console;
  Session session(console, dir.path() / "missing");  // no tables at all
  session.screen.setColours(15, 1);
  session.screen.moveCursor(5, 10);
  session.screen.printText("form");
  const Console::TextGrid screenBefore = console.text();
  DesignState& s = session.state;
  s.startOver = "TRUE";
  s.frequencyHz = 1000;
  s.amplitudeLimit = 42;
  EXPECT_EQ(errorOf([&] { computeComponentValues(session); }), std::nullopt);
  EXPECT_EQ(console.text(), screenBefore);
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(console.cursorColumn(), 14);
  EXPECT_EQ(s.diodePart, "");
  for (const float field :
       {s.outputPeak, s.bridgeResistorTarget, s.r3Target, s.potTarget, s.r6Target,
        s.capacitorTarget, s.r3, s.bridgeResistor, s.r6, s.capacitor, s.pot}) {
    EXPECT_EQ(field, 0.0f);
  }
}

TEST(ComputeComponentValues, FailuresEndThePass) {
  struct Case {
    const char* what;
    float frequencyHz;
    bool tablesPresent;
    ErrorCode expected;
  };
  const std::vector<Case> cases{
      // 0.159 / (47.13 x 1E-44) does not fit a single-precision field.
      {"capacitor too large to store", 1e-44f, true, ErrorCode::overflow},
      // 3.4E+27 F is stored, but no capacitor in the table is that large.
      {"capacitor beyond the table", 1e-30f, true, ErrorCode::inputPastEndOfFile},
      {"no data directory", 1000, false, ErrorCode::pathNotFound},
      {"frequency of zero", 0, true, ErrorCode::divisionByZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Console console;
    Session session(console, c.tablesPresent ? shippedDir : dir.path() / "missing");
    session.state.frequencyHz = c.frequencyHz;
    session.state.amplitudeLimit = 42;
    EXPECT_EQ(errorOf([&] { computeComponentValues(session); }), c.expected);
    EXPECT_FALSE(session.tables.isOpen());
  }
}

}  // namespace
}  // namespace korvanis

namespace korvanis {
namespace {

// The calculation as the command line runs it, without a session and on
// tables held in memory, gives exactly the record of the interactive step,
// which reads the files a record at a time, and leaves no table open: over
// frequencies from 1 Hz to 31 MHz and the three series.
TEST(CalculateDesign, OnHeldTablesIsTheInteractiveStep) {
  StandardValueTable tables(shippedDir);
  tables.holdTablesInMemory();
  for (const float tolerance : {1.0F, 5.0F, 10.0F}) {
    for (const float frequency : {1.0F, 47.0F, 1000.0F, 33'000.0F, 2'000'000.0F, 31e6F}) {
      DesignState state;
      state.frequencyHz = frequency;
      state.supplyVolts = 15;
      state.tolerancePercent = tolerance;
      lookUpAmplitudeLimit(state);
      DesignState alone = state;
      calculateDesign(alone, tables);
      EXPECT_FALSE(tables.isOpen());

      Console console;
      Session session(console, shippedDir);
      session.state = state;
      computeComponentValues(session);
      const DesignState& interactive = session.state;
      EXPECT_EQ(alone.diodePart, interactive.diodePart) << frequency;
      EXPECT_EQ(alone.outputPeak, interactive.outputPeak) << frequency;
      EXPECT_EQ(alone.capacitorTarget, interactive.capacitorTarget) << frequency;
      EXPECT_EQ(alone.bridgeResistor, interactive.bridgeResistor) << frequency << " " << tolerance;
      EXPECT_EQ(alone.r3, interactive.r3) << frequency;
      EXPECT_EQ(alone.pot, interactive.pot) << frequency;
      EXPECT_EQ(alone.r6, interactive.r6) << frequency;
      EXPECT_EQ(alone.capacitor, interactive.capacitor) << frequency;
      EXPECT_GT(alone.capacitor, 0) << frequency;
    }
  }
}

}  // namespace
}  // namespace korvanis
