#include "analysis/spice/waveform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <stdexcept>

#include "analysis/spice/fourier.h"

namespace korvanis {

void CycleTracker::add(double seconds, double volts) {
  if (havePrevious_ && seconds <= previousSeconds_) return;  // a repeated time point
  if (volts < -hysteresis_) armed_ = true;
  if (havePrevious_ && armed_ && previousVolts_ < 0 && volts >= 0) {
    const double crossing = previousSeconds_ + (seconds - previousSeconds_) * (-previousVolts_) /
                                                   (volts - previousVolts_);
    if (lastCrossing_) cycles_.push_back({*lastCrossing_, crossing, high_, low_});
    lastCrossing_ = crossing;
    armed_ = false;
    high_ = volts;
    low_ = volts;
  }
  high_ = std::max(high_, volts);
  low_ = std::min(low_, volts);
  havePrevious_ = true;
  previousSeconds_ = seconds;
  previousVolts_ = volts;
}

bool amplitudeSettled(std::span<const Cycle> cycles) {
  if (cycles.size() < 2 * settleCycles + 1) return false;
  const std::size_t last = cycles.size() - 1;
  const double now = cycles[last].peak();
  const double middle = cycles[last - settleCycles].peak();
  const double before = cycles[last - 2 * settleCycles].peak();
  if (!(now > 0)) return false;
  const double recent = now - middle;
  const double earlier = middle - before;
  if (std::abs(recent) >= settleChange * now) return false;
  if (std::abs(recent) < flatChange * now) return true;
  // Changes of opposite signs: no steady approach, only ripple.
  if (recent * earlier <= 0) return true;
  // A steady approach: the change shrinks by q each stretch, so the rest of
  // the way is recent·q/(1 - q). Not shrinking: still growing (or falling).
  const double q = recent / earlier;
  if (q >= 1) return false;
  return std::abs(recent * q / (1 - q)) < settleChange * now;
}

namespace {

// The samples as a function of time: cubic Hermite interpolation with
// three-point slopes on the uneven time grid of a transient run. Samples
// at a repeated time are dropped.
class Interpolant {
 public:
  Interpolant(std::span<const double> seconds, std::span<const double> volts) {
    for (std::size_t i = 0; i < seconds.size() && i < volts.size(); ++i) {
      if (!t_.empty() && seconds[i] <= t_.back()) continue;
      t_.push_back(seconds[i]);
      v_.push_back(volts[i]);
    }
    if (t_.size() < 2) throw std::invalid_argument("too few samples to resample");
    slope_.resize(t_.size());
    const std::size_t last = t_.size() - 1;
    slope_[0] = (v_[1] - v_[0]) / (t_[1] - t_[0]);
    slope_[last] = (v_[last] - v_[last - 1]) / (t_[last] - t_[last - 1]);
    for (std::size_t i = 1; i < last; ++i) {
      const double hl = t_[i] - t_[i - 1];
      const double hr = t_[i + 1] - t_[i];
      const double dl = (v_[i] - v_[i - 1]) / hl;
      const double dr = (v_[i + 1] - v_[i]) / hr;
      slope_[i] = (dl * hr + dr * hl) / (hl + hr);
    }
  }

  // Values at increasing times only (the search goes forward).
  double at(double t) {
    while (segment_ + 2 < t_.size() && t_[segment_ + 1] <= t) ++segment_;
    const std::size_t i = segment_;
    const double h = t_[i + 1] - t_[i];
    const double s = std::clamp((t - t_[i]) / h, 0.0, 1.0);
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * v_[i] + (s3 - 2 * s2 + s) * h * slope_[i] +
           (-2 * s3 + 3 * s2) * v_[i + 1] + (s3 - s2) * h * slope_[i + 1];
  }

 private:
  std::vector<double> t_;
  std::vector<double> v_;
  std::vector<double> slope_;
  std::size_t segment_ = 0;
};

}  // namespace

Spectrum spectrumOfCycles(std::span<const double> seconds, std::span<const double> volts,
                          double from, double to, int cycles) {
  if (cycles < 1 || !(to > from)) throw std::invalid_argument("no whole cycles to transform");
  const int n = cycles * samplesPerCycle;
  const auto count = static_cast<std::size_t>(n);
  Interpolant waveform(seconds, volts);
  std::vector<double> samples(count);
  const double step = (to - from) / n;
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = waveform.at(from + static_cast<double>(i) * step);
  }
  const std::vector<std::complex<double>> bins = realTransform(samples);

  const auto amplitude = [&](std::size_t bin) {
    return (bin == 0 ? 1.0 : 2.0) * std::abs(bins[bin]) / n;
  };
  Spectrum spectrum;
  spectrum.fundamentalHz = cycles / (to - from);
  const auto perHarmonic = static_cast<std::size_t>(cycles);
  for (std::size_t k = 0; k <= highestHarmonic; ++k) {
    spectrum.harmonicVolts.push_back(amplitude(k * perHarmonic));
  }
  for (std::size_t bin = 0; bin <= highestHarmonic * perHarmonic; ++bin) {
    spectrum.binHz.push_back(static_cast<double>(bin) / (to - from));
    spectrum.binVolts.push_back(amplitude(bin));
  }
  return spectrum;
}

double totalHarmonicDistortionPercent(const Spectrum& spectrum) {
  if (spectrum.harmonicVolts.size() < 11 || !(spectrum.harmonicVolts[1] > 0)) return NAN;
  double sum = 0;
  for (std::size_t k = 2; k <= 10; ++k)
    sum += spectrum.harmonicVolts[k] * spectrum.harmonicVolts[k];
  return 100 * std::sqrt(sum) / spectrum.harmonicVolts[1];
}

namespace {

std::string volts(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g V", value);
  return text;
}

}  // namespace

WaveformFigures analyseWaveform(std::span<const double> seconds, std::span<const double> volts_,
                                const std::vector<Cycle>& cycles, bool settled,
                                double predictedPeakVolts) {
  WaveformFigures figures;
  figures.cycles = cycles;
  if (cycles.size() < settleCycles) {
    double high = 0;
    for (double v : volts_) high = std::max(high, std::abs(v));
    figures.remark = cycles.empty() ? "no oscillation: the output never crosses 0 V"
                                    : "no oscillation: the output crosses 0 V only " +
                                          std::to_string(cycles.size() + 1) + " times";
    figures.remark += " (largest excursion " + volts(high) + ")";
    return figures;
  }
  // The last whole cycles measured.
  const std::span<const Cycle> measured(cycles.data() + (cycles.size() - settleCycles),
                                        settleCycles);
  figures.measuredFrom = measured.front().start;
  figures.measuredTo = measured.back().end;
  double high = measured.front().high;
  double low = measured.front().low;
  for (const Cycle& cycle : measured) {
    high = std::max(high, cycle.high);
    low = std::min(low, cycle.low);
  }
  const double peak = (high - low) / 2;
  if (peak < 0.1 * predictedPeakVolts) {
    figures.remark = "no oscillation: the peak of the last cycles is " + volts(peak) +
                     ", below 10 % of the predicted " + volts(predictedPeakVolts);
    return figures;
  }
  figures.oscillates = true;
  figures.settled = settled;
  figures.peakVolts = peak;
  figures.frequencyHz = settleCycles / (figures.measuredTo - figures.measuredFrom);
  figures.spectrum =
      spectrumOfCycles(seconds, volts_, figures.measuredFrom, figures.measuredTo, settleCycles);
  figures.thdPercent = totalHarmonicDistortionPercent(figures.spectrum);
  if (settled) {
    // The first time the output reaches 90 % of the settled peak.
    for (std::size_t i = 0; i < seconds.size() && i < volts_.size(); ++i) {
      if (std::abs(volts_[i]) >= 0.9 * peak) {
        figures.startupSeconds = seconds[i];
        break;
      }
    }
  } else {
    figures.remark = "the amplitude has not settled";
  }
  return figures;
}

}  // namespace korvanis
