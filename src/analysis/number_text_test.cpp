#include "analysis/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace korvanis {
namespace {

std::string printf1(const char* format, int precision, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

// The texts are printf's, to the byte, for the values the reports meet and
// for the awkward ones: rounding ties, carries into a new digit, tiny and
// huge values, zeros of both signs, and what is not finite.
TEST(NumberText, EveryFormIsPrintfsText) {
  const double values[] = {0.0,
                           -0.0,
                           1,
                           -1,
                           0.5,
                           2.5,
                           0.125,
                           9.995,
                           99.95,
                           999.5,
                           1e-300,
                           4.9e-324,
                           1e300,
                           1.7e308,
                           -3.2e-7,
                           1234567.0,
                           3.05,
                           -0.4589,
                           1.414,
                           2.8095238,
                           0.835,
                           7867.0,
                           1e21,
                           123456789012.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double value : values) {
    for (int precision = 0; precision <= 8; ++precision) {
      EXPECT_EQ(fixed(value, precision), printf1("%.*f", precision, value)) << value;
      EXPECT_EQ(significant(value, precision), printf1("%.*g", precision, value)) << value;
      EXPECT_EQ(signedSignificant(value, precision), printf1("%+.*g", precision, value)) << value;
    }
  }
}

// A fixed text too long for the fast path's buffer still comes out whole.
TEST(NumberText, LongFixedTextsComeOutWhole) {
  EXPECT_EQ(fixed(1e300, 2), printf1("%.*f", 2, 1e300));
  EXPECT_EQ(fixed(-1.7e308, 6), printf1("%.*f", 6, -1.7e308));
}

// Digits as the model supports them, trailing zeros kept.
TEST(NumberText, KeptDigits) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {{1.0, 2, "1.0"},  {1.2135, 2, "1.2"}, {0.954, 2, "0.95"},    {0.996, 2, "1.0"},
               {12.34, 2, "12"}, {123.4, 2, "120"},  {0.0016, 2, "0.0016"}, {-1.25, 2, "-1.3"},
               {2.7, 3, "2.70"}, {0, 2, "0"}};
  for (const auto& c : cases) EXPECT_EQ(keptDigits(c.value, c.digits), c.text) << c.value;
}

}  // namespace
}  // namespace korvanis
