#include "analysis/opamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/temporary_directory.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr std::string_view twoRows =
    "# name | GBW | slew | Iout | Rout | swing+ | swing- | load | Vs min | Vs max | Vs abs | Ibias "
    "| feedback | Cc | comp | sheet\n"
    "\n"
    "NE5534 | 10 | 13 | 38 | 10 | 2 | 1.5 | 600 | 5 | 15 | 22 | 500 | VFB | 0 | internal | TI, "
    "SLOS070, rev. D\n"
    "  AD811 | 240 | 2500 | 100 | 0 | 3 | 3 | 150 | 4.5 | 18 | 18 | 0 | CFB | 30 | Cc = 30 pF | "
    "Analog Devices  \n";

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
  EXPECT_DOUBLE_EQ(fast.outputOhms, 10);
  EXPECT_DOUBLE_EQ(fast.swingLoadOhms, 600);
  EXPECT_DOUBLE_EQ(fast.supplyMinVolts, 5);
  EXPECT_DOUBLE_EQ(fast.supplyMaxVolts, 15);
  EXPECT_DOUBLE_EQ(fast.supplyAbsoluteMaxVolts, 22);
  EXPECT_DOUBLE_EQ(fast.inputBiasAmps, 500e-9);
  EXPECT_FALSE(fast.currentFeedback);
  EXPECT_EQ(fast.compensationFarads, 0);
  EXPECT_EQ(fast.compensation, "internal");
  EXPECT_EQ(fast.source, "TI, SLOS070, rev. D");
  EXPECT_TRUE(table.entries()[1].currentFeedback);
  EXPECT_DOUBLE_EQ(table.entries()[1].compensationFarads, 30e-12);
  EXPECT_EQ(table.entries()[1].compensation, "Cc = 30 pF");
  EXPECT_EQ(table.entries()[1].source, "Analog Devices");
  EXPECT_EQ(table.names(), "NE5534, AD811");
}

TEST(OpAmpTable, NamesMatchIgnoringCaseAndGradeOrPackageLetters) {
  const OpAmpTable table = OpAmpTable::parse(twoRows, "t.txt");
  const struct {
    std::string_view asked;
    const char* found;  // null: none
  } cases[] = {
      {"NE5534", "NE5534"}, {"ne5534", "NE5534"}, {"NE5534AN", "NE5534"}, {"AD811AN", "AD811"},
      {"ad811", "AD811"},   {"NE53", nullptr},    {"NE5531", nullptr},    {"AD811-1", nullptr},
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
  // A good row's fields from the second on, with one replaced.
  const auto row = [](std::size_t column, std::string_view text) {
    const std::string_view good[] = {"A", "1", "2", "3", "50",  "1", "1", "2000",
                                     "6", "7", "9", "8", "VFB", "0", "c", "s"};
    std::string line;
    for (std::size_t i = 0; i < std::size(good); ++i)
      line += (i > 0 ? " | " : "") + std::string(i == column ? text : good[i]);
    return line + "\n";
  };
  const struct {
    std::string text;
    std::string_view message;
  } cases[] = {
      {"A | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | c\n",
       "t.txt:1: expected 16 columns separated by |, found 10"},
      {"\n" + row(1, "x"), "t.txt:2: column 2 (GBW MHz) 'x' is not a number"},
      {row(1, "0"),
       "t.txt:1: column 2 (GBW MHz) '0' is out of range: it must be from 0.0001 to below 10000"},
      {row(4, "-1"),
       "t.txt:1: column 5 (Rout ohm) '-1' is out of range: it must be from 0 to 10000"},
      {row(5, "-4"),
       "t.txt:1: column 6 (swing+ V) '-4' is out of range: it must be from 0 to below 6"},
      {row(7, "1"),
       "t.txt:1: column 8 (load ohm) '1' is out of range: it must be from 10 to 1e+07"},
      {row(11, "8e"), "t.txt:1: column 12 (Ibias nA) '8e' is not a number"},
      {row(8, "16"),
       "t.txt:1: column 10 (Vs max V) is below Vs min: the supply range runs backwards"},
      {row(10, "6.5"),
       "t.txt:1: column 11 (Vs abs V) is below Vs max: the absolute maximum is the highest supply "
       "of all"},
      {row(12, "vfb"),
       "t.txt:1: column 13 (feedback) 'vfb' is neither VFB (voltage feedback) nor CFB (current "
       "feedback)"},
      {row(13, "-1"),
       "t.txt:1: column 14 (Cc pF) '-1' is out of range: it must be from 0 to 10000"},
      {row(13, "inf"),
       "t.txt:1: column 14 (Cc pF) 'inf' is out of range: it must be from 0 to 10000"},
      {row(14, ""), "t.txt:1: column 15 (compensation) is missing"},
      {row(15, ""), "t.txt:1: column 16 (datasheet) is missing"},
      {row(0, "A B"), "t.txt:1: column 1 (name) 'A B' must be one word of printable ASCII"},
      {row(0, "A") + row(0, "a"), "t.txt:2: a is listed twice"},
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
  const std::string_view good[] = {"A", "1",  "2",  "3", "50",  "1", "1", "2000",
                                   "5", "15", "22", "8", "VFB", "0", "c", "s"};
  const struct {
    std::size_t column;
    std::string text;
  } cases[] = {
      {1, "inf"},      {1, "infinity"},
      {1, "1e308"},    {1, "nan"},
      {1, "10000"},    {1, "-1"},
      {1, "0.00001"},  {1, "1e999"},
      {1, "0x10"},     {1, ""},
      {2, "inf"},      {2, "0"},
      {2, "10001"},    {2, "1e-7"},
      {2, "-nan"},     {3, "inf"},
      {3, "0"},        {3, "10001"},
      {3, "1 0"},      {5, "100"},
      {5, "5"},        {5, "-0.1"},
      {5, "inf"},      {6, "100"},
      {6, "nan"},      {8, "inf"},
      {8, "0.1"},      {8, "16"},
      {9, "inf"},      {9, "501"},
      {9, "4"},        {11, "inf"},
      {11, "-1"},      {11, "100001"},
      {0, "A\x1b[2J"}, {0, "A\0B"s},
      {0, "\xce\xa9"}, {0, std::string(33, 'N')},
      {13, "inf"},     {13, "10001"},
      {13, "-0.5"},    {14, "c\x1b]0;x\x07"},
      {15, "s\xff"},   {15, std::string(1001, 's')},
      {4, "-1"},       {4, "10001"},
      {4, "nan"},      {7, "0"},
      {7, "9"},        {7, "inf"},
      {10, "14"},      {10, "501"},
      {12, "vfb"},     {12, ""},
      {12, "voltage"},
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
    const std::size_t named = c.column == 8 && c.text == "16" ? 9 : c.column;
    EXPECT_EQ(message.rfind("t.txt:1: column " + std::to_string(named + 1) + " (", 0), 0U)
        << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
    EXPECT_EQ(message.find('\0'), std::string::npos);
    EXPECT_EQ(message.find('\xff'), std::string::npos);
  }
  // The edges of the ranges are in them.
  EXPECT_EQ(errorOf("A | 9999.99 | 10000 | 10000 | 10000 | 0 | 4.99 | 1e7 | 5 | 500 | 500 | 100000 "
                    "| CFB | 10000 | c | s\n"),
            "");
  EXPECT_EQ(errorOf("A | 0.0001 | 0.001 | 0.1 | 0 | 0 | 0 | 10 | 0.5 | 0.5 | 0.5 | 0 | VFB | 0 | "
                    "c | s\n"),
            "");
}

// The gain stage behind the output resistance swings closer to the rails
// than the output does at the swing figures' load: the drop across Rout is
// taken back, and a swing figure without a load stands as it is.
TEST(OpAmpTable, InternalSwingTakesBackTheDropAcrossTheOutputResistance) {
  OpAmp opAmp;
  opAmp.swingToPositiveRailVolts = 3;
  opAmp.swingToNegativeRailVolts = 2;
  opAmp.outputOhms = 100;
  opAmp.swingLoadOhms = 2000;
  const InternalSwing inner = internalSwing(opAmp);
  // 12 V at the output across 2 kohm is 6 mA, 0.6 V across 100 ohm.
  EXPECT_DOUBLE_EQ(inner.positiveVolts, 3 - 12.0 * 100 / 2000);
  EXPECT_DOUBLE_EQ(inner.negativeVolts, 2 - 13.0 * 100 / 2000);
  opAmp.outputOhms = 10000;  // more drop than swing: the stage reaches the rail
  EXPECT_EQ(internalSwing(opAmp).positiveVolts, 0);
  opAmp.swingLoadOhms = 0;
  EXPECT_EQ(internalSwing(opAmp).positiveVolts, 3);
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

// The file is read to its end, however many reads that takes, and a table
// written with tabs and CRLF line ends reads as one with spaces and LF.
TEST(OpAmpTable, LoadReadsTheWholeFile) {
  const testing::TemporaryDirectory dir("korvanis-opamps");
  const std::filesystem::path file = dir.path() / "opamps.txt";
  constexpr int rows = 400;  // some 40 kB
  {
    std::ofstream out(file, std::ios::binary);
    out << "# a table edited elsewhere\r\n";
    for (int i = 0; i < rows; ++i) {
      out << "P" << i << "\t| 10 | 13 | 38 | 10 | 2 | 1.5 | 600 | 5 | 15 | 22 |\t" << i
          << " | VFB | 0 | internal | maker, document " << i << ", rev. D\t\r\n";
    }
  }
  const OpAmpTable table = OpAmpTable::load(file);
  ASSERT_EQ(table.entries().size(), static_cast<std::size_t>(rows));
  const OpAmp& last = table.entries().back();
  EXPECT_EQ(last.name, "P399");
  EXPECT_DOUBLE_EQ(last.inputBiasAmps, 399e-9);
  EXPECT_EQ(last.source, "maker, document 399, rev. D");

  // Where the file cannot be opened the table cannot be read; a directory
  // in its place opens and reads as empty, a table of no op-amps.
  const auto messageOf = [](const std::filesystem::path& path) {
    try {
      OpAmpTable::load(path);
      return std::string();
    } catch (const OpAmpTableError& error) {
      return error.message;
    }
  };
  EXPECT_EQ(messageOf(dir.path() / "none.txt"),
            "cannot read the op-amp table " + (dir.path() / "none.txt").string());
  std::filesystem::create_directory(dir.path() / "folder.txt");
  EXPECT_EQ(messageOf(dir.path() / "folder.txt"),
            (dir.path() / "folder.txt").string() + ": no op-amps");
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
  EXPECT_NE(table.find("LM318")->compensation.find("internal"), std::string::npos);
  // Each part says what kind of feedback it is made for, and each figure
  // the loop needs is there.
  for (const OpAmp& opAmp : table.entries()) {
    EXPECT_EQ(opAmp.currentFeedback, opAmp.name == "AD811") << opAmp.name;
    EXPECT_GT(opAmp.outputOhms, 0) << opAmp.name;
    EXPECT_GT(opAmp.swingLoadOhms, 0) << opAmp.name;
    EXPECT_GE(opAmp.supplyAbsoluteMaxVolts, opAmp.supplyMaxVolts) << opAmp.name;
  }
  EXPECT_THROW(OpAmpTable::load("/nonexistent/opamps.txt"), OpAmpTableError);
}

}  // namespace
}  // namespace korvanis
