#include "cli/frequency_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

using testing::TempDir;

// The range the capacitor table serves: its ends are served, the
// frequencies just outside them are not, and the message's rounded ends
// are served too.
TEST(FrequencyCoverage, TheRangeIsWhatTheCapacitorScanCanServe) {
  struct Case {
    const char* what;
    std::optional<std::vector<double>> capacitors;  // none: the shipped table
    std::string described;
  };
  const std::vector<Case> cases{
      {"the shipped table, 1 pF to 10 F", std::nullopt, "0.000338 to 31000000 Hz"},
      {"1 nF to 1 uF", std::vector<double>{1e-9, 1e-8, 1e-7, 1e-6}, "3380 to 3370000 Hz"},
      {"from 100 pF: the top bands are served", std::vector<double>{1e-10, 1e-3},
       "3.38 to 31000000 Hz"},
      {"from 1 F", std::vector<double>{1, 10}, "0.000338 to 0.00337 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::path data = testing::shippedTables();
    if (c.capacitors) {
      testing::writeTable(dir.path(), "CAPTRARY.DAT", *c.capacitors, 12);
      data = dir.path();
    }
    StandardValueTable tables(data);
    const FrequencyCoverage coverage = FrequencyCoverage::of(tables);
    EXPECT_FALSE(tables.isOpen());
    const std::optional<FrequencyRange> range = coverage.range();
    ASSERT_TRUE(range.has_value());
    EXPECT_TRUE(coverage.serves(range->lowestHz));
    EXPECT_FALSE(coverage.serves(std::nextafter(range->lowestHz, 0.0F)));
    EXPECT_TRUE(coverage.serves(range->highestHz));
    if (range->highestHz < 31'000'000.0F) {
      EXPECT_FALSE(coverage.serves(std::nextafter(range->highestHz, 1e9F)));
    }
    EXPECT_TRUE(coverage.serves(std::sqrt(range->lowestHz * range->highestHz)));
    EXPECT_EQ(describe(coverage, *range), c.described);
    EXPECT_TRUE(coverage.serves(std::stof(c.described)));
  }
}

TEST(FrequencyCoverage, ATableThatServesNoFrequencyHasNoRange) {
  TempDir dir;
  // One value: no target has a value at or below it and one above.
  testing::writeTable(dir.path(), "CAPTRARY.DAT", {1e-9}, 12);
  StandardValueTable tables(dir.path());
  const FrequencyCoverage coverage = FrequencyCoverage::of(tables);
  EXPECT_FALSE(coverage.range().has_value());
  EXPECT_FALSE(coverage.serves(1000));
}

}  // namespace
}  // namespace korvanis
