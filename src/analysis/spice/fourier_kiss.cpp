// KISS FFT's C++ template (Debian's libkissfft-dev), a header of its own:
// it builds with emscripten as it is.
#include <kissfft.hh>

#include "analysis/spice/fourier.h"

namespace korvanis {

std::vector<std::complex<double>> realTransform(std::span<const double> samples) {
  const std::size_t count = samples.size();
  if (count == 0) return {};
  const std::vector<std::complex<double>> input(samples.begin(), samples.end());
  std::vector<std::complex<double>> output(count);
  kissfft<double>(count, false).transform(input.data(), output.data());
  output.resize(count / 2 + 1);
  return output;
}

}  // namespace korvanis
