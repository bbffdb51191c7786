#include "analysis/spice/waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace korvanis {
namespace {

constexpr double pi = std::numbers::pi;

// A waveform on the uneven time grid of a transient run: steps that vary
// between 0.3 and 1 of `largestStep`.
struct Waveform {
  std::vector<double> seconds;
  std::vector<double> volts;
};

template <typename Function>
Waveform sampled(Function v, double stop, double largestStep) {
  Waveform w;
  double t = 0;
  int i = 0;
  while (t <= stop) {
    w.seconds.push_back(t);
    w.volts.push_back(v(t));
    t += largestStep * (0.65 + 0.35 * std::sin(1.7 * i++));
  }
  return w;
}

std::vector<Cycle> cyclesOf(const Waveform& w, double hysteresis = 1e-6) {
  CycleTracker tracker(hysteresis);
  for (std::size_t i = 0; i < w.seconds.size(); ++i) tracker.add(w.seconds[i], w.volts[i]);
  return tracker.cycles();
}

// The amplitude of harmonic k over [from, to] by direct integration of the
// samples (trapezoids), without resampling or FFT: an independent check.
double directHarmonic(const Waveform& w, double from, double to, double fundamentalHz, int k) {
  double a = 0;
  double b = 0;
  const double omega = 2 * pi * fundamentalHz * k;
  for (std::size_t i = 1; i < w.seconds.size(); ++i) {
    const double t0 = w.seconds[i - 1];
    const double t1 = w.seconds[i];
    if (t1 <= from || t0 >= to) continue;
    const double lo = std::max(t0, from);
    const double hi = std::min(t1, to);
    const auto at = [&](double t) {
      return w.volts[i - 1] + (w.volts[i] - w.volts[i - 1]) * (t - t0) / (t1 - t0);
    };
    const double h = hi - lo;
    a += h / 2 * (at(lo) * std::cos(omega * lo) + at(hi) * std::cos(omega * hi));
    b += h / 2 * (at(lo) * std::sin(omega * lo) + at(hi) * std::sin(omega * hi));
  }
  return 2 / (to - from) * std::hypot(a, b);
}

double directThd(const Waveform& w, double from, double to, double fundamentalHz) {
  double sum = 0;
  for (int k = 2; k <= 10; ++k) sum += std::pow(directHarmonic(w, from, to, fundamentalHz, k), 2);
  return 100 * std::sqrt(sum) / directHarmonic(w, from, to, fundamentalHz, 1);
}

TEST(Waveform, SpectrumOfWholeCyclesGivesTheHarmonicsAndTheirThd) {
  // 1.2 V at 1 kHz with 2 % of the third and 1 % of the fifth harmonic, a
  // little DC, and a phase that starts it off a crossing: THD = √5 %.
  const double f = 1000;
  const auto v = [&](double t) {
    const double phase = 2 * pi * f * t + 0.3;
    return 0.05 + 1.2 * std::sin(phase) + 0.024 * std::sin(3 * phase + 1) +
           0.012 * std::sin(5 * phase - 0.4);
  };
  const Waveform w = sampled(v, 0.03, 1 / f / 200);
  const std::vector<Cycle> cycles = cyclesOf(w);
  ASSERT_GE(cycles.size(), 20U);
  const double from = cycles[5].start;
  const double to = cycles[14].end;
  EXPECT_NEAR(10 / (to - from), f, 1e-3 * f);

  const Spectrum spectrum = spectrumOfCycles(w.seconds, w.volts, from, to, 10);
  EXPECT_NEAR(spectrum.fundamentalHz, f, 1e-3 * f);
  ASSERT_EQ(spectrum.harmonicVolts.size(), highestHarmonic + 1U);
  EXPECT_NEAR(spectrum.harmonicVolts[0], 0.05, 1e-3);
  EXPECT_NEAR(spectrum.harmonicVolts[1], 1.2, 1e-3);
  EXPECT_NEAR(spectrum.harmonicVolts[3], 0.024, 2e-4);
  EXPECT_NEAR(spectrum.harmonicVolts[5], 0.012, 2e-4);
  EXPECT_LT(spectrum.harmonicVolts[2], 1e-4);
  const double thd = totalHarmonicDistortionPercent(spectrum);
  EXPECT_NEAR(thd, 100 * std::sqrt(0.02 * 0.02 + 0.01 * 0.01), 0.02);
  EXPECT_NEAR(thd, directThd(w, from, to, f), 0.25 * thd);
  // The plotted bins reach harmonic 20, and harmonic k sits at bin 10k.
  ASSERT_EQ(spectrum.binVolts.size(), highestHarmonic * 10 + 1U);
  EXPECT_NEAR(spectrum.binHz[30], 3 * f, 3e-3 * f);
  EXPECT_DOUBLE_EQ(spectrum.binVolts[30], spectrum.harmonicVolts[3]);
}

TEST(Waveform, CyclesIgnoreNoiseAroundZeroAndMeasureEachSwing) {
  const Waveform noise = sampled([](double t) { return 1e-9 * std::sin(7e5 * t); }, 0.01, 1e-6);
  EXPECT_TRUE(cyclesOf(noise, 1e-6).empty());

  // An envelope growing 10 % a cycle.
  const Waveform growing = sampled(
      [](double t) {
        return 0.01 * std::exp(std::log(1.1) * 100 * t) * std::sin(2 * pi * 100 * t);
      },
      0.2, 1e-5);
  const std::vector<Cycle> cycles = cyclesOf(growing);
  ASSERT_GE(cycles.size(), 18U);
  for (std::size_t i = 1; i < cycles.size(); ++i) {
    EXPECT_NEAR(cycles[i].end - cycles[i].start, 0.01, 1e-4);
    EXPECT_NEAR(cycles[i].peak() / cycles[i - 1].peak(), 1.1, 0.01);
  }
}

TEST(Waveform, SettledOnlyWhenThePeakHasStoppedMoving) {
  // The peak approaching 1 V geometrically, off by `gap` at the last cycle
  // and shrinking by `ratio` a cycle; or growing without end (ratio > 1).
  struct Case {
    double gap;
    double ratio;
    bool settled;
  };
  for (const Case c : {
           Case{0.0, 1.0, true},        // flat
           Case{0.0002, 0.9, true},     // nearly there
           Case{-0.0002, 0.9, true},    // from above
           Case{0.003, 0.7, false},     // 0.3 % to go, but 0.3 % of change in 10 cycles
           Case{0.02, 0.99, false},     // 0.2 % in 10 cycles, 2 % still to come
           Case{0.008, 0.995, false},   // slow creep: 0.04 % in 10 cycles, 0.8 % to come
           Case{0.004, 0.995, true},    // 0.4 % to come
           Case{0.0, 1.0004, false},    // growing 0.4 % per 10 cycles
           Case{0.0, 1.00004, false},   // growing 0.04 % per 10 cycles
           Case{0.0, 1.0000005, true},  // flat
       }) {
    std::vector<Cycle> cycles;
    for (int i = 0; i < 25; ++i) {
      const double peak =
          c.ratio > 1 ? std::pow(c.ratio, i - 24) : 1 - c.gap * std::pow(c.ratio, i - 24);
      cycles.push_back({i * 1e-3, (i + 1) * 1e-3, peak, -peak});
    }
    EXPECT_EQ(amplitudeSettled(cycles), c.settled) << c.gap << " " << c.ratio;
    EXPECT_FALSE(amplitudeSettled(std::span(cycles).first(20)));
  }
}

TEST(Waveform, FiguresOfASettledRunAndStartUpToNinetyPercent) {
  // 1 V at 500 Hz, rising as 1 - exp(-t/5 ms): 90 % at 5 ms * ln 10.
  const double tau = 5e-3;
  const Waveform w = sampled(
      [&](double t) { return (1 - std::exp(-t / tau)) * std::sin(2 * pi * 500 * t); }, 0.2, 1e-5);
  const WaveformFigures figures = analyseWaveform(w.seconds, w.volts, cyclesOf(w), true, 1.0);
  ASSERT_TRUE(figures.oscillates);
  EXPECT_TRUE(figures.remark.empty()) << figures.remark;
  EXPECT_NEAR(*figures.frequencyHz, 500, 0.05);
  EXPECT_NEAR(*figures.peakVolts, 1.0, 1e-4);
  EXPECT_LT(*figures.thdPercent, 0.01);
  // The first sample reaching 0.9 V, near a crest just after tau*ln(10).
  EXPECT_GT(*figures.startupSeconds, tau * std::log(10));
  EXPECT_LT(*figures.startupSeconds, tau * std::log(10) + 2e-3);
  EXPECT_NEAR(figures.measuredTo - figures.measuredFrom, 10 / 500.0, 1e-5);
}

TEST(Waveform, NoOscillationGivesNoFrequency) {
  struct Case {
    double amplitude;  // V, against a predicted 1.2 V
    const char* remark;
  };
  for (const Case c :
       {Case{0.1, "below 10 % of the predicted 1.2 V"}, Case{0.0, "never crosses 0 V"}}) {
    const Waveform w = sampled(
        [&](double t) {
          return c.amplitude * std::sin(2 * pi * 1e3 * t) + (c.amplitude == 0 ? 0.5 : 0);
        },
        0.05, 2e-6);
    const WaveformFigures figures = analyseWaveform(w.seconds, w.volts, cyclesOf(w), true, 1.2);
    EXPECT_FALSE(figures.oscillates);
    EXPECT_FALSE(figures.frequencyHz);
    EXPECT_FALSE(figures.peakVolts);
    EXPECT_FALSE(figures.thdPercent);
    EXPECT_FALSE(figures.startupSeconds);
    EXPECT_NE(figures.remark.find(c.remark), std::string::npos) << figures.remark;
  }
}

TEST(Waveform, AnUnsettledOscillationHasNoStartUpTime) {
  const Waveform w =
      sampled([](double t) { return (0.5 + 10 * t) * std::sin(2 * pi * 1e3 * t); }, 0.05, 5e-6);
  const WaveformFigures figures = analyseWaveform(w.seconds, w.volts, cyclesOf(w), false, 1.2);
  EXPECT_TRUE(figures.oscillates);
  EXPECT_FALSE(figures.settled);
  EXPECT_TRUE(figures.frequencyHz);
  EXPECT_FALSE(figures.startupSeconds);
  EXPECT_EQ(figures.remark, "the amplitude has not settled");
}

}  // namespace
}  // namespace korvanis
