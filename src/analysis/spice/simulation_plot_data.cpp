#include "analysis/spice/simulation_plot_data.h"

#include <algorithm>
#include <cmath>

namespace korvanis {

namespace {

PlotPoints thinned(const std::vector<double>& seconds, const std::vector<double>& volts) {
  PlotPoints points;
  const std::size_t n = std::min(seconds.size(), volts.size());
  if (n <= plottedPoints) {
    points.x.assign(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(n));
    points.y.assign(volts.begin(), volts.begin() + static_cast<std::ptrdiff_t>(n));
    return points;
  }
  const std::size_t buckets = plottedPoints / 2;
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t from = b * n / buckets;
    const std::size_t to = (b + 1) * n / buckets;
    std::size_t low = from;
    std::size_t high = from;
    for (std::size_t i = from; i < to; ++i) {
      if (volts[i] < volts[low]) low = i;
      if (volts[i] > volts[high]) high = i;
    }
    for (std::size_t i : {std::min(low, high), std::max(low, high)}) {
      points.x.push_back(seconds[i]);
      points.y.push_back(volts[i]);
    }
  }
  return points;
}

}  // namespace

SimulationPlotData plotDataOf(const SimulationResult& simulation) {
  SimulationPlotData data;
  data.waveform = thinned(simulation.seconds, simulation.volts);
  for (const Cycle& cycle : simulation.cycles) {
    data.envelope.x.push_back(cycle.end);
    data.envelope.y.push_back(cycle.peak());
  }
  if (simulation.oscillates && simulation.cycles.size() >= shownCycles) {
    const double from = simulation.cycles[simulation.cycles.size() - shownCycles].start;
    const double to = simulation.cycles.back().end;
    for (std::size_t i = 0; i < simulation.seconds.size() && i < simulation.volts.size(); ++i) {
      if (simulation.seconds[i] >= from && simulation.seconds[i] <= to) {
        data.settled.x.push_back(simulation.seconds[i]);
        data.settled.y.push_back(simulation.volts[i]);
      }
    }
  }
  const Spectrum& spectrum = simulation.spectrum;
  const double fundamental = spectrum.harmonicVolts.size() > 1 ? spectrum.harmonicVolts[1] : 0;
  const std::size_t bins = std::min(spectrum.binHz.size(), spectrum.binVolts.size());
  for (std::size_t i = 0; i < bins; ++i) {
    const double volts = spectrum.binVolts[i];
    const double db =
        fundamental > 0 && volts > 0 ? 20 * std::log10(volts / fundamental) : spectrumFloorDb;
    data.spectrum.x.push_back(spectrum.binHz[i]);
    data.spectrum.y.push_back(std::max(db, spectrumFloorDb));
    const double k = spectrum.binHz[i] / spectrum.fundamentalHz;
    if (k > 0.5 && std::abs(k - std::round(k)) < 1e-6) {
      data.harmonics.x.push_back(data.spectrum.x.back());
      data.harmonics.y.push_back(data.spectrum.y.back());
    }
  }
  return data;
}

}  // namespace korvanis
