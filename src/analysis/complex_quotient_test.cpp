#include "analysis/complex_quotient.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>

namespace korvanis {
namespace {

using Complex = std::complex<double>;

// Bit for bit, a NaN matching any NaN.
bool same(double x, double y) {
  return (std::isnan(x) && std::isnan(y)) ||
         std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

void expectStdQuotient(Complex n, Complex d) {
  const Complex q = complexQuotient(n, d);
  const Complex expected = n / d;
  EXPECT_TRUE(same(q.real(), expected.real()) && same(q.imag(), expected.imag()))
      << n << " / " << d << ": " << q << " against " << expected;
}

// The quotients the output's loading takes (1/(j w C), R/(1 + j w R C), a
// complex impedance's inverse) and those about either part's larger size,
// signs and zeros, against std::complex's to the bit; outside the range the
// written-out method keeps to (tiny, huge, infinite, NaN, a zero divisor)
// std::complex's own answer.
TEST(ComplexQuotient, GivesStdComplexQuotientToTheBit) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Complex n, d;
  } cases[] = {
      {1.0, {0, 2 * 3.141592653589793 * 1e3 * 10e-9}},
      {4700.0, {1, 0.7}},
      {4700.0, {1, 3.3}},
      {1.0, {4700, -3386.27}},
      {1.0, {3.0001 * 47, -2.1e-4 * 47}},
      {1.0, {3.0 * 47, 0}},
      {1.0, {3.0 * 47, -0.0}},
      {{-2.5, 7.25}, {-3, 3}},
      {{0.1, -0.3}, {0.7, -0.7}},
      {{1e-69, 1e69}, {1e-14, 1e69}},
      {{-0.0, 0.0}, {-2, 5}},
      // Outside the written-out range.
      {{1, 1}, {1e-16, 1e-17}},
      {{1e-300, 1}, {1, 1}},
      {{1, 1}, {1e300, 1e299}},
      {{1, 1}, {5e-324, 1}},
      {{1, 1}, {0, 0}},
      {{1, 1}, {inf, 1}},
      {{inf, 0}, {1, 1}},
      {{nan, 1}, {1, 1}},
      {{1, 1}, {1, nan}},
  };
  for (const auto& c : cases) expectStdQuotient(c.n, c.d);

  // Parts of every size within the range, either sign, zeros among them.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-69, 69);
  std::uniform_int_distribution<int> kind(0, 9);
  const auto part = [&] {
    const int k = kind(random);
    if (k == 0) return 0.0;
    const double size = std::pow(10.0, exponent(random));
    return k % 2 ? -size : size;
  };
  for (int i = 0; i < 20000; ++i) expectStdQuotient({part(), part()}, {part(), part()});
}

}  // namespace
}  // namespace korvanis
