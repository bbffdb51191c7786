#include "design/value_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "design/design_pass.h"
#include "shell/program_errors.h"
#include "shell/session.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

using testing::errorOf;
using testing::TempDir;
using testing::writeBytes;
using testing::writeTable;

const std::vector<double> fixtureValues{10, 20, 30, 50, 100};

// The outcome of one scan: a value, or the error that ends the program.
struct Outcome {
  std::optional<float> value;
  std::optional<ErrorCode> error;
};

// A table read from its file, or held in memory (where a scan starts by
// bisection): the outcomes must be the same.
template <typename Scan>
Outcome scanOutcome(const std::vector<double>& values, float target, Scan scan, bool held) {
  TempDir dir;
  writeTable(dir.path(), "1RESARY.DAT", values);
  StandardValueTable table(dir.path());
  if (held) table.holdTablesInMemory();
  table.openTable("C:\\KORVANIS\\1RESARY.DAT", 8);
  Outcome outcome;
  try {
    outcome.value = scan(table, target);
  } catch (const RuntimeError& error) {
    outcome.error = error.code;
  }
  return outcome;
}

struct ScanCase {
  const char* what;
  std::vector<double> values;
  float target;
  std::optional<float> expected;
  std::optional<ErrorCode> error = std::nullopt;
};

void expectOutcome(const ScanCase& c, const Outcome& outcome) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(outcome.error, c.error);
  ASSERT_EQ(outcome.value.has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(*outcome.value, *c.expected);
  }
}

template <typename Scan>
void expectOutcomes(const ScanCase& c, Scan scan) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held in memory" : "read from the file");
    expectOutcome(c, scanOutcome(c.values, c.target, scan, held));
  }
}

// A table long enough for the bisection to take many steps: 1 to 1000.
std::vector<double> countingValues() {
  std::vector<double> values;
  for (int value = 1; value <= 1000; ++value) values.push_back(value);
  return values;
}

TEST(NearestTableValue, TakesTheNearerNeighbourAndTheLowerOneOnATie) {
  const std::vector<ScanCase> cases{
      {"70 lies 20 above 50 and 30 below 100", fixtureValues, 70, 50},
      {"80 lies nearer 100", fixtureValues, 80, 100},
      {"75 is half-way", fixtureValues, 75, 50},
      {"25 is half-way", fixtureValues, 25, 20},
      {"an equal value", fixtureValues, 20, 20},
      {"the first value", fixtureValues, 10, 10},
      {"just below the last value", fixtureValues, 99.5f, 100},
      {"below the first value reads record 0", fixtureValues, 9.5f, std::nullopt,
       ErrorCode::badRecordNumber},
      {"the last value is not passed", fixtureValues, 100, std::nullopt,
       ErrorCode::inputPastEndOfFile},
      {"above every value", fixtureValues, 150, std::nullopt, ErrorCode::inputPastEndOfFile},
      // The kept values are single precision: 9.9999997 and 13.9999997 are
      // kept as 10 and 14, so 12 lies exactly half-way and goes to the lower
      // value.
      {"kept lower value rounded to single", {9.9999997, 14}, 12, 10},
      {"kept upper value rounded to single", {10, 13.9999997}, 12, 10},
      // Distances are single precision: 16777220 - 3 rounds to 2^24, the same
      // as 33554436 - 16777220, so the tie goes to the lower value.
      {"distances rounded to single", {3, 33554436}, 16777220, 3},
      // The full value is compared: 20 + 1e-7 exceeds 20 but is kept as 20,
      // which does not end the scan.
      {"a value above the target kept equal to it", {10, 20 + 1e-7, 30}, 20, 20},
      {"a run of equal values", {10, 20, 20, 20, 30}, 20, 20},
      {"above a run of equal values", {10, 20, 20, 20, 30}, 24, 20},
      {"in a long table", countingValues(), 500.4f, 500},
      {"near the start of a long table", countingValues(), 1.6f, 2},
      {"past the end of a long table", countingValues(), 1000.5f, std::nullopt,
       ErrorCode::inputPastEndOfFile},
  };
  for (const auto& c : cases) expectOutcomes(c, nearestTableValue);
}

TEST(NextTableValueAbove, TakesTheFirstValueStrictlyAbove) {
  const std::vector<ScanCase> cases{
      {"between two values", fixtureValues, 25, 30},
      {"an equal value is passed over", fixtureValues, 30, 50},
      {"below the first value", fixtureValues, 2, 10},
      {"just below the last value", fixtureValues, 99.5f, 100},
      {"the last value is not passed", fixtureValues, 100, std::nullopt,
       ErrorCode::inputPastEndOfFile},
      {"a value above the target kept equal to it", {10, 20 + 1e-7, 30}, 20, 30},
      {"a run of equal values is passed over", {10, 20, 20, 20, 30}, 20, 30},
      {"in a long table", countingValues(), 500, 501},
  };
  for (const auto& c : cases) expectOutcomes(c, nextTableValueAbove);
}

// A session on a temporary data directory holding the given tables.
struct SessionFixture {
  TempDir dir;
  Console console;
  Session session{console, dir.path()};
};

TEST(ValueSelection, ResistorTargetsEachScanTheTableFromTheStart) {
  SessionFixture f;
  writeTable(f.dir.path(), "10RESARY.DAT", fixtureValues);
  DesignState& state = f.session.state;
  state.r3Target = 70;
  state.bridgeResistorTarget = 12;
  state.r6Target = 26;
  selectResistorValues(f.session, "C:\\KORVANIS\\10RESARY.DAT");
  EXPECT_EQ(state.r3, 50.0f);
  EXPECT_EQ(state.bridgeResistor, 10.0f);
  EXPECT_EQ(state.r6, 30.0f);
  EXPECT_FALSE(f.session.tables.isOpen());
}

TEST(ValueSelection, CapacitorTableHasTwelveByteRecords) {
  SessionFixture f;
  writeBytes(f.dir.path() / "CAPTRARY.DAT",
             testing::tableBytes({1e-9, 2.2e-9, 4.7e-9}, 12, '\xFF', true));
  f.session.state.capacitorTarget = 3e-9f;
  selectCapacitorValue(f.session);
  EXPECT_EQ(f.session.state.capacitor, static_cast<float>(2.2e-9));
  f.session.state.capacitorTarget = 4e-9f;
  selectCapacitorValue(f.session);
  EXPECT_EQ(f.session.state.capacitor, static_cast<float>(4.7e-9));
  EXPECT_FALSE(f.session.tables.isOpen());
}

TEST(ValueSelection, PotGetsTheNextValueAbove) {
  SessionFixture f;
  writeTable(f.dir.path(), "POTARRAY.DAT", fixtureValues);
  f.session.state.potTarget = 30;
  selectPotValue(f.session);
  EXPECT_EQ(f.session.state.pot, 50.0f);
  EXPECT_FALSE(f.session.tables.isOpen());
}

TEST(ValueSelection, AFailedScanLeavesNoTableOpen) {
  SessionFixture f;
  writeTable(f.dir.path(), "5RESARY.DAT", fixtureValues);
  f.session.state.r3Target = 70;
  f.session.state.bridgeResistorTarget = 5;  // below the first value
  EXPECT_EQ(errorOf([&] { selectResistorValues(f.session, "C:\\KORVANIS\\5RESARY.DAT"); }),
            ErrorCode::badRecordNumber);
  EXPECT_EQ(f.session.state.r3, 50.0f);
  EXPECT_FALSE(f.session.tables.isOpen());
}

TEST(ValueSelection, MissingTablesEndTheProgram) {
  struct Case {
    const char* what;
    bool directoryExists;
    ErrorCode expected;
  };
  for (const Case& c : {Case{"missing directory", false, ErrorCode::pathNotFound},
                        Case{"missing file", true, ErrorCode::fileNotFound}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Console console;
    Session session(console, c.directoryExists ? dir.path() : dir.path() / "KORVANIS");
    session.state.r3Target = session.state.bridgeResistorTarget = session.state.r6Target = 47;
    session.state.capacitorTarget = 1e-6f;
    session.state.potTarget = 5;
    EXPECT_EQ(errorOf([&] { selectResistorValues(session, "C:\\KORVANIS\\1RESARY.DAT"); }),
              c.expected);
    EXPECT_EQ(errorOf([&] { selectCapacitorValue(session); }), c.expected);
    EXPECT_EQ(errorOf([&] { selectPotValue(session); }), c.expected);
  }
}

TEST(ValueSelection, StartingOverOpensNothingAndChangesNothing) {
  TempDir dir;
  Console console;
  Session session(console, dir.path() / "missing");
  DesignState& state = session.state;
  state.startOver = "TRUE";
  state.r3Target = state.bridgeResistorTarget = state.r6Target = 47;
  state.capacitorTarget = 1e-6f;
  state.potTarget = 5;
  state.r3 = state.bridgeResistor = state.r6 = state.capacitor = state.pot = -1;
  EXPECT_EQ(errorOf([&] {
              selectResistorValues(session, "C:\\KORVANIS\\1RESARY.DAT");
              selectCapacitorValue(session);
              selectPotValue(session);
            }),
            std::nullopt);
  for (const float chosen :
       {state.r3, state.bridgeResistor, state.r6, state.capacitor, state.pot}) {
    EXPECT_EQ(chosen, -1.0f);
  }
  EXPECT_FALSE(session.tables.isOpen());
}

}  // namespace
}  // namespace korvanis
