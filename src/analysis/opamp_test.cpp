#include "analysis/opamp.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr std::string_view twoRows =
    "# name | GBW | slew | Iout | swing+ | swing- | Vs min | Vs max | Ibias | comp | sheet\n"
    "\n"
    "NE5534 | 10 | 13 | 38 | 2 | 1.5 | 5 | 15 | 500 | internal | TI, SLOS070, rev. D\n"
    "  NE531 | 1 | 35 | 20 | 2 | 2 | 5 | 22 | 0 | Cc = 30 pF | Philips, 1994  \n";

std::string errorOf(std::string_view text) {
  try {
    OpAmpTable::parse(text, "t.txt");
    return "";
  } catch (const OpAmpTableError& error) {
    return error.message;
  }
}

TEST(OpAmpTable, RowsAreReadInSiUnits) {
  const OpAmpTable table = OpAmpTable::parse(twoRows, "t.txt");
  ASSERT_EQ(table.entries().size(), 2U);
  const OpAmp& fast = table.entries()[0];
  EXPECT_EQ(fast.name, "NE5534");
  EXPECT_DOUBLE_EQ(fast.gbwHz, 10e6);
  EXPECT_DOUBLE_EQ(fast.slewRateVoltsPerSecond, 13e6);
  EXPECT_DOUBLE_EQ(fast.outputCurrentAmps, 38e-3);
  EXPECT_DOUBLE_EQ(fast.swingToPositiveRailVolts, 2);
  EXPECT_DOUBLE_EQ(fast.swingToNegativeRailVolts, 1.5);
  EXPECT_DOUBLE_EQ(fast.supplyMinVolts, 5);
  EXPECT_DOUBLE_EQ(fast.supplyMaxVolts, 15);
  EXPECT_DOUBLE_EQ(fast.inputBiasAmps, 500e-9);
  EXPECT_EQ(fast.compensation, "internal");
  EXPECT_EQ(fast.source, "TI, SLOS070, rev. D");
  EXPECT_EQ(table.entries()[1].compensation, "Cc = 30 pF");
  EXPECT_EQ(table.entries()[1].source, "Philips, 1994");
  EXPECT_EQ(table.names(), "NE5534, NE531");
}

TEST(OpAmpTable, NamesMatchIgnoringCaseAndGradeOrPackageLetters) {
  const OpAmpTable table = OpAmpTable::parse(twoRows, "t.txt");
  const struct {
    std::string_view asked;
    const char* found;  // null: none
  } cases[] = {
      {"NE5534", "NE5534"}, {"ne5534", "NE5534"}, {"NE5534AN", "NE5534"}, {"NE531N", "NE531"},
      {"ne531", "NE531"},   {"NE53", nullptr},    {"NE5531", nullptr},    {"NE531-1", nullptr},
      {"", nullptr},        {"TL071", nullptr},
  };
  for (const auto& c : cases) {
    const OpAmp* opAmp = table.find(c.asked);
    if (c.found == nullptr) {
      EXPECT_EQ(opAmp, nullptr) << c.asked;
    } else {
      ASSERT_NE(opAmp, nullptr) << c.asked;
      EXPECT_EQ(opAmp->name, c.found) << c.asked;
    }
  }
}

TEST(OpAmpTable, FaultsNameTheLineAndColumn) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"A | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | c\n",
       "t.txt:1: expected 11 columns separated by |, found 10"},
      {"\nA | x | 2 | 3 | 1 | 1 | 6 | 7 | 8 | c | s\n",
       "t.txt:2: column 2 (GBW MHz) 'x' is not a number"},
      {"A | 0 | 2 | 3 | 1 | 1 | 6 | 7 | 8 | c | s\n",
       "t.txt:1: column 2 (GBW MHz) '0' is out of range: it must be from 0.0001 to below 10000"},
      {"A | 1 | 2 | 3 | -4 | 1 | 6 | 7 | 8 | c | s\n",
       "t.txt:1: column 5 (swing+ V) '-4' is out of range: it must be from 0 to below 6"},
      {"A | 1 | 2 | 3 | 1 | 1 | 6 | 7 | 8e | c | s\n",
       "t.txt:1: column 9 (Ibias nA) '8e' is not a number"},
      {"A | 1 | 2 | 3 | 1 | 1 | 16 | 7 | 8 | c | s\n",
       "t.txt:1: column 8 (Vs max V) is below Vs min: the supply range runs backwards"},
      {"A | 1 | 2 | 3 | 1 | 1 | 6 | 7 | 8 |  | s\n",
       "t.txt:1: column 10 (compensation) is missing"},
      {"A | 1 | 2 | 3 | 1 | 1 | 6 | 7 | 8 | c | \n", "t.txt:1: column 11 (datasheet) is missing"},
      {"A B | 1 | 2 | 3 | 1 | 1 | 6 | 7 | 8 | c | s\n",
       "t.txt:1: column 1 (name) 'A B' must be one word of printable ASCII"},
      {"A | 1 | 2 | 3 | 1 | 1 | 6 | 7 | 8 | c | s\na | 1 | 2 | 3 | 1 | 1 | 6 | 7 | 8 | c | s\n",
       "t.txt:2: a is listed twice"},
      {"# nothing\n", "t.txt: no op-amps"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.text), c.message) << c.text;
}

// Every figure of a row is a finite number within its plausible range, and
// the texts are safe to print: a bad one is the row's error, naming the
// field, whatever the rest of the row.
TEST(OpAmpTable, EveryMalformedFieldIsRefusedByName) {
  using namespace std::string_literals;
  // A good row, then the field to replace and its text.
  const std::string_view good[] = {"A", "1", "2", "3", "1", "1", "5", "15", "8", "c", "s"};
  const struct {
    std::size_t column;
    std::string text;
  } cases[] = {
      {1, "inf"},
      {1, "infinity"},
      {1, "1e308"},
      {1, "nan"},
      {1, "10000"},
      {1, "-1"},
      {1, "0.00001"},
      {1, "1e999"},
      {1, "0x10"},
      {1, ""},
      {2, "inf"},
      {2, "0"},
      {2, "10001"},
      {2, "1e-7"},
      {2, "-nan"},
      {3, "inf"},
      {3, "0"},
      {3, "10001"},
      {3, "1 0"},
      {4, "100"},
      {4, "5"},
      {4, "-0.1"},
      {4, "inf"},
      {5, "100"},
      {5, "nan"},
      {6, "inf"},
      {6, "0.1"},
      {6, "16"},
      {7, "inf"},
      {7, "501"},
      {7, "4"},
      {8, "inf"},
      {8, "-1"},
      {8, "100001"},
      {0, "A\x1b[2J"},
      {0, "A\0B"s},
      {0, "\xce\xa9"},
      {0, std::string(33, 'N')},
      {9, "c\x1b]0;x\x07"},
      {4, "1e-320"},
      {8, "1e-999"},
      {10, "s\xff"},
      {10, std::string(1001, 's')},
  };
  static_assert(std::size(cases) >= 40);
  for (const auto& c : cases) {
    std::string row;
    for (std::size_t column = 0; column < std::size(good); ++column) {
      if (column > 0) row += " | ";
      row += column == c.column ? c.text : std::string(good[column]);
    }
    const std::string message = errorOf(row + "\n");
    SCOPED_TRACE(row);
    // Vs max against Vs min is the row's range; a swing's range is Vs min.
    const std::size_t named = c.column == 6 && c.text == "16" ? 7 : c.column;
    EXPECT_EQ(message.rfind("t.txt:1: column " + std::to_string(named + 1) + " (", 0), 0U)
        << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
    EXPECT_EQ(message.find('\0'), std::string::npos);
    EXPECT_EQ(message.find('\xff'), std::string::npos);
  }
  // The edges of the ranges are in them.
  EXPECT_EQ(errorOf("A | 9999.99 | 10000 | 10000 | 0 | 4.99 | 5 | 500 | 100000 | c | s\n"), "");
  EXPECT_EQ(errorOf("A | 0.0001 | 0.001 | 0.1 | 0 | 0 | 0.5 | 0.5 | 0 | c | s\n"), "");
}

TEST(OpAmpTable, OverridesReplaceSingleFigures) {
  const OpAmp table = OpAmpTable::parse(twoRows, "t.txt").entries()[1];
  const OpAmp same = withOverrides(table, {});
  EXPECT_EQ(same.gbwHz, table.gbwHz);
  OpAmpOverrides overrides;
  overrides.gbwHz = 10e6;
  overrides.outputCurrentAmps = 38e-3;
  const OpAmp changed = withOverrides(table, overrides);
  EXPECT_EQ(changed.gbwHz, 10e6);
  EXPECT_EQ(changed.slewRateVoltsPerSecond, table.slewRateVoltsPerSecond);
  EXPECT_EQ(changed.outputCurrentAmps, 38e-3);
}

// The shipped table holds the parts the parts list and the README name,
// each with its datasheet, and the externally compensated ones say how.
TEST(OpAmpTable, ShippedTableHasTheCommonParts) {
  const OpAmpTable table = OpAmpTable::load(testing::shippedTables() / opAmpTableFile);
  for (std::string_view name :
       {"NE531N", "NE5534", "TL071", "LM741", "OP27", "LM318", "OPA134", "AD811"}) {
    const OpAmp* opAmp = table.find(name);
    ASSERT_NE(opAmp, nullptr) << name;
    EXPECT_GE(opAmp->source.size(), 20U) << name;
    EXPECT_LT(opAmp->swingToPositiveRailVolts, opAmp->supplyMinVolts) << name;
  }
  EXPECT_NE(table.find("NE531")->compensation.find("external"), std::string::npos);
  EXPECT_NE(table.find("LM318")->compensation.find("external"), std::string::npos);
  EXPECT_THROW(OpAmpTable::load("/nonexistent/opamps.txt"), OpAmpTableError);
}

}  // namespace
}  // namespace korvanis
