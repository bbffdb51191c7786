#include "output/format_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace korvanis {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

// The panel's worked examples, then the forms and carries around them.
const FormatCase formatCases[] = {
    {4700.0F, " 4700 "},
    {0.01F, " .01 "},
    {15'000'000.0F, " 1.5E+07 "},
    {1.5E-08F, " 1.5E-08 "},
    {4.7F, " 4.7 "},
    {0.999F, " .999 "},
    {999'999.0F, " 999999 "},
    {1'000'000.0F, " 1000000 "},
    {22'100'000.0F, " 2.21E+07 "},
    {0.0000001F, " .0000001 "},
    {0.001234567F, " 1.234567E-03 "},
    {12'345'678.0F, " 1.234568E+07 "},
    {-2.5F, "-2.5 "},
    {0.0F, " 0 "},
    // Negative zero is not negative.
    {-0.0F, " 0 "},
    // Products of the unit scaling, a single step above the round value.
    {0.9990001F, " .9990001 "},
    {7.150001F, " 7.150001 "},
    {750.0001F, " 750.0001 "},
    {0.8200001F, " .8200001 "},
    {1.414F, " 1.414 "},
    {15.0F, " 15 "},
    // Plain form up to seven digits before the point, E form beyond.
    {1'234'567.0F, " 1234567 "},
    {10'000'000.0F, " 1E+07 "},
    {0.1234567F, " .1234567 "},
    {1.234567E-07F, " 1.234567E-07 "},
    {1E-08F, " 1E-08 "},
    {123.4567F, " 123.4567 "},
    {-0.5F, "-.5 "},
    {-1E+20F, "-1E+20 "},
    // Seven nines round up into a one a place higher: the singles nearest
    // 0.01 (above) and 1E+11 lie just below them.
    {1E+11F, " 1E+11 "},
    {0.99999994F, " .9999999 "},
    {9'999'999.0F, " 9999999 "},
    // The extremes of the single format.
    {std::numeric_limits<float>::max(), " 3.402823E+38 "},
    {std::numeric_limits<float>::min(), " 1.175494E-38 "},
    {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
};

TEST(FormatNumber, GivesTheTextOfEachCase) {
  for (const auto& [value, text] : formatCases) {
    EXPECT_EQ(formatNumber(value), text) << "value " << std::hexfloat << value;
  }
}

// Rounds the exact value of the single: the eighth digit decides, and an
// exact half goes upwards.
TEST(FormatNumber, RoundsTheExactValueOfTheSingle) {
  // 8388609 x 2^-23 = 1.00000011920928955078125: the eighth digit is 1.
  EXPECT_EQ(formatNumber(std::bit_cast<float>(0x3F800001U)), " 1 ");
  // 1.000000476837158... (eighth digit 4) stays; 1.000000596046447... rounds up.
  EXPECT_EQ(formatNumber(std::bit_cast<float>(0x3F800004U)), " 1 ");
  EXPECT_EQ(formatNumber(std::bit_cast<float>(0x3F800005U)), " 1.000001 ");
  // An exact half of a whole number of eight digits goes upwards.
  EXPECT_EQ(formatNumber(12'345'675.0F), " 1.234568E+07 ");
  EXPECT_EQ(formatNumber(10'000'005.0F), " 1.000001E+07 ");
  EXPECT_EQ(formatNumber(1'229'476.5F), " 1229477 ");
}

// Away from exact halves, seven digits rounded from the exact value agree
// with the C library's correctly rounded conversion.
TEST(FormatNumber, AgreesWithCorrectlyRoundedConversionOverAllMagnitudes) {
  std::mt19937 random(20240611U);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7F7F'FFFFU);
  for (int i = 0; i < 50'000; ++i) {
    const float value = std::bit_cast<float>(bits(random));
    // Exact halves (eight digits ending in 5, as 1229476.5) go upwards here
    // and to even in the C library.
    char eightDigits[32];
    std::snprintf(eightDigits, sizeof eightDigits, "%.7e", static_cast<double>(value));
    const bool exactHalf =
        eightDigits[8] == '5' && std::strtod(eightDigits, nullptr) == static_cast<double>(value);
    if (exactHalf) continue;
    char reference[32];
    std::snprintf(reference, sizeof reference, "%.6e", static_cast<double>(value));
    const std::string text = formatNumber(value);
    ASSERT_EQ(text.front(), ' ');
    ASSERT_EQ(text.back(), ' ');
    ASSERT_LE(text.size(), 14U);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(reference, nullptr))
        << "value " << std::hexfloat << value << " text '" << text << "'";
  }
}

}  // namespace
}  // namespace korvanis
