// The analysis of a simulated oscillator output: its cycles between rising
// zero crossings, whether the amplitude has settled, the settled frequency
// and peak, the spectrum of the settled cycles and its total harmonic
// distortion, and the start-up time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvanis {

// One cycle of the output, from one rising zero crossing to the next.
struct Cycle {
  double start = 0;  // s
  double end = 0;    // s
  double high = 0;   // V, the most positive sample
  double low = 0;    // V, the most negative sample

  [[nodiscard]] double peak() const { return (high - low) / 2; }
};

// Finds the cycles of a waveform fed to it one sample at a time. A rising
// crossing counts once the output has gone below -hysteresis since the last
// one, so that numerical noise around 0 V makes no cycles.
class CycleTracker {
 public:
  explicit CycleTracker(double hysteresisVolts) : hysteresis_(hysteresisVolts) {}

  void add(double seconds, double volts);

  [[nodiscard]] const std::vector<Cycle>& cycles() const { return cycles_; }
  // The time of the last rising crossing, if there was one.
  [[nodiscard]] std::optional<double> lastRisingCrossing() const { return lastCrossing_; }

 private:
  double hysteresis_;
  bool havePrevious_ = false;
  double previousSeconds_ = 0;
  double previousVolts_ = 0;
  bool armed_ = false;  // went below -hysteresis since the last crossing
  std::optional<double> lastCrossing_;
  double high_ = 0;
  double low_ = 0;
  std::vector<Cycle> cycles_;
};

// The amplitude has settled when the peak of the last whole cycle differs by
// less than `settleChange` (relative) from the peak `settleCycles` cycles
// before it, and, where the peak still creeps steadily towards its final
// value (as it does slowly near a gain of 3), the rest of the way there,
// extrapolated from the last two stretches of `settleCycles` cycles as a
// geometric approach, is below `settleChange` too.
inline constexpr int settleCycles = 10;
inline constexpr double settleChange = 0.005;
// A change below this part of the peak over `settleCycles` is flat (the
// rest of a geometric approach this slow would take thousands of cycles).
inline constexpr double flatChange = 1e-5;
bool amplitudeSettled(std::span<const Cycle> cycles);

// The spectrum of whole cycles of a waveform: the samples between `from` and
// `to` (which hold `cycles` whole cycles) are resampled onto a uniform grid
// and transformed (fourier.h). Bin k·cycles is harmonic k.
struct Spectrum {
  double fundamentalHz = 0;
  // The peak amplitude of each harmonic, index 1 the fundamental (index 0 is
  // the DC level, as an amplitude).
  std::vector<double> harmonicVolts;
  // Every bin up to `highestHarmonic` of the fundamental: its frequency and
  // its peak amplitude.
  std::vector<double> binHz;
  std::vector<double> binVolts;
};
inline constexpr int highestHarmonic = 20;
inline constexpr int samplesPerCycle = 256;

Spectrum spectrumOfCycles(std::span<const double> seconds, std::span<const double> volts,
                          double from, double to, int cycles);

// THD in percent: the root sum of squares of harmonics 2 to 10 over the
// fundamental.
double totalHarmonicDistortionPercent(const Spectrum& spectrum);

// What a simulated run shows.
struct WaveformFigures {
  bool oscillates = false;
  bool settled = false;
  // Why the output does not oscillate, or that it has not settled; empty
  // for a settled oscillation.
  std::string remark;
  std::optional<double> frequencyHz;
  std::optional<double> peakVolts;
  std::optional<double> thdPercent;
  std::optional<double> startupSeconds;  // to 90 % of the settled peak

  std::vector<Cycle> cycles;  // the envelope, one entry per cycle
  double measuredFrom = 0;    // the settled cycles measured, s
  double measuredTo = 0;
  Spectrum spectrum;
};

// The figures of a run ending at the last sample. `settled` says whether the
// run was stopped because the amplitude settled; `predictedPeakVolts` is the
// peak the design predicts: a peak below 10 % of it is no oscillation.
WaveformFigures analyseWaveform(std::span<const double> seconds, std::span<const double> volts,
                                const std::vector<Cycle>& cycles, bool settled,
                                double predictedPeakVolts);

}  // namespace korvanis
