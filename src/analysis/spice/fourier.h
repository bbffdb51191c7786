// The discrete Fourier transform of real samples that the spectra use:
// FFTW in the native build (opened with dlopen on the first transform),
// KISS FFT's C++ header in the web build, where FFTW is not built.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace korvanis {

// Bins 0 to n/2 of the unscaled forward transform of n samples:
// X[k] = sum of x[j]·exp(-2·pi·i·j·k/n). Throws SimulationError where the
// library cannot be opened.
std::vector<std::complex<double>> realTransform(std::span<const double> samples);

}  // namespace korvanis
