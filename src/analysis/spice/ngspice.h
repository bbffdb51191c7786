// Transient runs in ngspice's shared library (libngspice, Debian package
// libngspice0), loaded with dlopen on the first run, so that a program that
// never simulates never loads it. The library holds one circuit at a time:
// runs are serialised.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvanis {

// A failed simulation: the library cannot be loaded, rejects the circuit,
// stops, or the run does not converge. One line of text.
struct SimulationError {
  std::string message;
};

// The library loaded: KORVANIS_NGSPICE_LIBRARY when it is set (a path or
// a library name), else libngspice.so.0.
std::string ngspiceLibraryName();

// The samples of one node over a transient run, copied out of the library.
struct TransientSamples {
  std::vector<double> seconds;
  std::vector<double> volts;
};

// Called after each stretch of the run with the whole run so far (each
// stretch is a fresh run from time 0); it returns where the next stretch
// ends, or nothing to end the run there.
using TransientProgress = std::function<std::optional<double>(const TransientSamples&)>;

// Loads `netlist`, whose .tran card stops at `stopSeconds`, and runs it
// to `stretchSeconds`, then to where `progress` says after each stretch,
// until it says nothing or the analysis reaches its stop time. Returns the samples of
// `vectorName` (as ngspice names it, e.g. "v(vout)") and of time. Throws
// SimulationError.
TransientSamples runTransient(std::string_view netlist, std::string_view vectorName,
                              double stretchSeconds, double stopSeconds,
                              const TransientProgress& progress);

}  // namespace korvanis
