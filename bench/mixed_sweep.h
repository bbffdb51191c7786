// The rows of a mixed sweep for `korvanis design --batch`, as an engineer
// might ask for many designs at once: frequencies log-uniform from 1 Hz to
// 25 MHz, supplies uniform from 5 to 22 V, and the three tolerances, in a
// random order that is the same at every run.
#pragma once

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace korvanis {

inline std::string mixedSweep(int rows) {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> logFrequency(0.0, std::log(25e6));
  std::uniform_real_distribution<double> supply(5.0, 22.0);
  constexpr const char* tolerances[] = {"1", "5", "10"};
  std::string text = "frequency,supply,tolerance\n";
  char row[64];
  for (int i = 0; i < rows; ++i) {
    const double frequency = std::exp(logFrequency(random));
    const double volts = supply(random);
    const char* tolerance = tolerances[random() % 3];
    std::snprintf(row, sizeof row, "%.6g,%.2f,%s\n", frequency, volts, tolerance);
    text += row;
  }
  return text;
}

}  // namespace korvanis
