/*
 * Checks the amplitude look-up at the seams of its table. A fresh design record goes through
 * lookUpAmplitudeLimit for each probe, and the stored limit is compared exactly, because the
 * look-up copies a table entry without arithmetic. Further checks hold the table to its order and
 * end points, on which the first-match search depends.
 */
#include "entry/amplitude_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanis {
namespace {

// The default for before is an amplitude that no band holds, so a look-up that stores nothing
// shows up as -1.
float limitFor(float frequency, float before = -1.0F) {
  DesignState state;
  state.frequencyHz = frequency;
  state.amplitudeLimit = before;
  lookUpAmplitudeLimit(state);
  return state.amplitudeLimit;
}

// The gap to the next single grows with the value: 1/32 at 500,000 but 2 at 27,000,000, so adding
// a fixed amount would not serve every edge.
float nextAbove(float value) {
  return std::nextafter(value, std::numeric_limits<float>::infinity());
}

struct BandCase {
  float frequency;
  float limit;
};

TEST(AmplitudeBands, EdgesBelongToTheLowerBand) {
  const BandCase cases[] = {
      {1.0F, 42.0F},           {1E-30F, 42.0F},
      {500'000.0F, 42.0F},     {nextAbove(500'000.0F), 41.0F},
      {562'500.0F, 41.0F},     {750'000.0F, 38.5F},
      {812'500.0F, 37.6F},     {875'000.0F, 36.7F},
      {875'001.0F, 35.0F},     {1'000'000.0F, 35.0F},
      {1'000'001.0F, 17.5F},   {4'999'999.5F, 7.656F},
      {27'000'000.0F, 1.435F}, {nextAbove(27'000'000.0F), 1.367F},
      {31'000'000.0F, 1.162F},
  };
  for (const BandCase& c : cases) {
    EXPECT_EQ(limitFor(c.frequency), c.limit) << "frequency " << c.frequency;
  }
  EXPECT_EQ(nextAbove(27'000'000.0F), 27'000'002.0F);
}

TEST(AmplitudeBands, AboveTheLastEdgeTheLimitIsLeftAsItWas) {
  EXPECT_EQ(limitFor(nextAbove(31'000'000.0F), 0.0F), 0.0F);
  EXPECT_EQ(limitFor(nextAbove(31'000'000.0F), 3.5F), 3.5F);
}

TEST(AmplitudeBands, TableHoldsTheNearestSinglesInAscendingOrder) {
  // The amplitudes are the singles nearest their decimals.
  EXPECT_EQ(amplitudeBands[5].amplitudeVolts, static_cast<float>(37.6));
  EXPECT_EQ(static_cast<double>(amplitudeBands[5].amplitudeVolts), 37.599998474121094);
  EXPECT_EQ(static_cast<double>(amplitudeBands[11].amplitudeVolts), 7.6560001373291016);
  // The search stops at the first edge that is high enough, so a band whose edge did not exceed
  // the one before it could never be reached.
  for (std::size_t i = 1; i < amplitudeBands.size(); ++i) {
    EXPECT_LT(amplitudeBands[i - 1].upperEdgeHz, amplitudeBands[i].upperEdgeHz) << "band " << i + 1;
    EXPECT_GT(amplitudeBands[i - 1].amplitudeVolts, amplitudeBands[i].amplitudeVolts)
        << "band " << i + 1;
  }
  EXPECT_EQ(amplitudeBands.front().upperEdgeHz, 500'000.0F);
  EXPECT_EQ(amplitudeBands[7].upperEdgeHz, 1'000'000.0F);
  EXPECT_EQ(amplitudeBands.back().upperEdgeHz, 31'000'000.0F);
  EXPECT_EQ(amplitudeBands.back().amplitudeVolts, 1.162F);
}

}  // namespace
}  // namespace korvanis
