#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

namespace korvanis {

// n / d as std::complex<double>'s operator/ gives it with GCC, to the bit,
// without its call into the runtime: Smith's method, scaled by the larger
// of d's parts. The runtime's quotient is the same method with its guards
// for infinities, NaNs and parts near the ends of the range (scalings by
// powers of two that change no bit while every part and product stays
// normal, and another order for a ratio below the smallest normal, which
// gives the same bits for a ratio of exactly 0). Here the parts of both
// are 0 or between 1e-70 and 1e70 in magnitude, and d's larger part is
// above 1e-15: then no product underflows or overflows, and the method
// alone gives the runtime's bits. Anything else, a zero divisor and every
// infinity and NaN included, goes to std::complex's quotient as it is.
inline std::complex<double> complexQuotient(std::complex<double> n, std::complex<double> d) {
  const double a = n.real();
  const double b = n.imag();
  const double c = d.real();
  const double e = d.imag();
  const auto moderate = [](double x) {
    const double m = std::abs(x);
    return x == 0 || (m >= 1e-70 && m <= 1e70);
  };
  if (!(moderate(a) && moderate(b) && moderate(c) && moderate(e) &&
        std::max(std::abs(c), std::abs(e)) > 1e-15))
    return n / d;
  if (std::abs(c) < std::abs(e)) {
    const double ratio = c / e;
    const double denominator = c * ratio + e;
    return {(a * ratio + b) / denominator, (b * ratio - a) / denominator};
  }
  const double ratio = e / c;
  const double denominator = e * ratio + c;
  return {(b * ratio + a) / denominator, (b - a * ratio) / denominator};
}

}  // namespace korvanis
