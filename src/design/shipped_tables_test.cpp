// The five tables built with the program: their order, their ends, and the
// targets that the accepted entries produce, run through the real scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "design/component_values.h"
#include "design/design_pass.h"
#include "design/standard_value_table.h"
#include "design/value_selection.h"
#include "shell/program_errors.h"
#include "shell/session.h"

namespace korvanis {
namespace {

const std::filesystem::path shippedDir = KORVANIS_TEST_DATA_DIR;

std::vector<double> allValues(const std::string& name, int recordLength) {
  StandardValueTable table(shippedDir);
  table.openTable("C:\\KORVANIS\\" + name, recordLength);
  std::vector<double> values;
  for (std::int32_t record = 1; table.recordPresent(record); ++record) {
    values.push_back(table.readTableValue(record));
  }
  return values;
}

struct ShippedTable {
  const char* name;
  int recordLength;
  std::size_t count;
  double first;
  double last;
  // The decade's values, one decade up from the first.
  std::vector<double> secondDecade;
};

const std::vector<ShippedTable> shippedTables{
    {"10RESARY.DAT", 8, 7 * 12 + 1, 1, 1e7, {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82}},
    {"5RESARY.DAT", 8, 7 * 24 + 1, 1, 1e7, {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                            33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91}},
    {"1RESARY.DAT", 8, 7 * 96 + 1, 1, 1e7, {}},
    {"CAPTRARY.DAT",
     12,
     13 * 12 + 1,
     1e-12,
     10,
     {10e-12, 12e-12, 15e-12, 18e-12, 22e-12, 27e-12, 33e-12, 39e-12, 47e-12, 56e-12, 68e-12,
      82e-12}},
    {"POTARRAY.DAT", 8, 5 * 3 + 2, 10, 2e6, {100, 200, 500}},
    {"CAP6ARY.DAT", 12, 13 * 6 + 1, 1e-12, 10, {10e-12, 15e-12, 22e-12, 33e-12, 47e-12, 68e-12}},
    {"CAP24ARY.DAT", 12, 13 * 24 + 1, 1e-12, 10, {10e-12, 11e-12, 12e-12, 13e-12, 15e-12, 16e-12,
                                                  18e-12, 20e-12, 22e-12, 24e-12, 27e-12, 30e-12,
                                                  33e-12, 36e-12, 39e-12, 43e-12, 47e-12, 51e-12,
                                                  56e-12, 62e-12, 68e-12, 75e-12, 82e-12, 91e-12}},
};

TEST(ShippedTables, AreAscendingWithTheirSeriesAndEnds) {
  for (const auto& t : shippedTables) {
    SCOPED_TRACE(t.name);
    const auto values = allValues(t.name, t.recordLength);
    ASSERT_EQ(values.size(), t.count);
    EXPECT_EQ(values.front(), t.first);
    EXPECT_EQ(values.back(), t.last);
    for (std::size_t i = 1; i < values.size(); ++i) {
      EXPECT_LT(values[i - 1], values[i]) << "record " << i + 1;
    }
    // The values are the doubles nearest to their decimals (10e-12 written as
    // a literal is such a double, like 4.7e3).
    const std::size_t perDecade = t.secondDecade.size();
    for (std::size_t i = 0; i < perDecade; ++i) {
      EXPECT_EQ(values[perDecade + i], t.secondDecade[i]);
    }
  }
}

TEST(ShippedTables, TheOnePercentTableHoldsTheE96Values) {
  const auto values = allValues("1RESARY.DAT", 8);
  // A few values spread over the decades, each the double nearest to its
  // decimal.
  for (const double expected :
       {1.0, 1.02, 1.05, 4.99, 9.76, 10.2, 49.9, 97.6, 4.99e3, 1.02e4, 1.05e6, 9.76e6}) {
    EXPECT_NE(std::find(values.begin(), values.end(), expected), values.end()) << expected;
  }
}

// The largest and smallest targets that the accepted entries give, with the
// scan each table is used with.
TEST(ShippedTables, CoverTheTargetsOfEveryAmplitudeBand) {
  struct Band {
    float frequencyHz;
    float amplitudeLimit;
  };
  // One frequency in each band of the output amplitude, the ends included;
  // 28 MHz gives the smallest capacitor, 1 Hz a large one.
  const std::vector<Band> bands{{1, 42},
                                {1000, 42},
                                {27000000, 1.435f},
                                {28000000, 1.367f},
                                {28500000, 1.367f},
                                {29000000, 1.298f},
                                {30000000, 1.23f},
                                {31000000, 1.162f},
                                {0.001f, 42}};
  for (const float tolerance : {1.0f, 5.0f, 10.0f}) {
    for (const auto& band : bands) {
      SCOPED_TRACE(::testing::Message() << band.frequencyHz << " Hz, " << tolerance << " %");
      Console console;
      Session session(console, shippedDir);
      session.state.frequencyHz = band.frequencyHz;
      session.state.amplitudeLimit = band.amplitudeLimit;
      session.state.tolerancePercent = tolerance;
      try {
        computeComponentValues(session);
      } catch (const RuntimeError& error) {
        FAIL() << "error " << static_cast<int>(error.code);
      }
      const DesignState& s = session.state;
      // A preferred value lies within one step of its series of the target.
      const float step = tolerance == 10 ? 1.22f : tolerance == 5 ? 1.11f : 1.03f;
      for (const auto& [target, chosen] :
           {std::pair{s.r3Target, s.r3}, std::pair{s.bridgeResistorTarget, s.bridgeResistor},
            std::pair{s.r6Target, s.r6}}) {
        EXPECT_GT(chosen, target / step) << target;
        EXPECT_LT(chosen, target * step) << target;
      }
      EXPECT_GT(s.capacitor, s.capacitorTarget / 1.22f);
      EXPECT_LT(s.capacitor, s.capacitorTarget * 1.22f);
      EXPECT_GT(s.pot, s.potTarget);
      EXPECT_EQ(s.pot, 10.0f);
    }
  }
}

}  // namespace
}  // namespace korvanis
