#include "cli/plot_file.h"

#include <algorithm>
#include <cmath>

#include "analysis/plot/plot_module.h"
#include "cli/module_loader.h"

namespace korvanis {

namespace {

// The start-up panel needs no more points than it has pixels (some 430
// across, in the PNG and in an SVG at its own size): each run of samples
// is drawn as its lowest and highest, in their order, two runs a pixel.
constexpr std::size_t plottedPoints = 2000;
// The settled panel shows this many of the last cycles.
constexpr std::size_t shownCycles = 3;

struct Points {
  std::vector<double> x;
  std::vector<double> y;

  [[nodiscard]] korvanis_plot_series series() const { return {x.data(), y.data(), x.size()}; }
};

Points thinned(const std::vector<double>& seconds, const std::vector<double>& volts) {
  Points points;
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

void collect(void* context, const unsigned char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

std::string plotSimulation(const SimulationResult& simulation, PlotFormat format,
                           const std::string& title, const FrequencyHistogram* histogram) {
  if (simulation.seconds.size() < 2 ||
      (simulation.oscillates && simulation.cycles.size() < shownCycles)) {
    throw PlotError{"nothing to plot: " + simulation.remark};
  }
  const Points waveform = thinned(simulation.seconds, simulation.volts);
  Points envelope;
  for (const Cycle& cycle : simulation.cycles) {
    envelope.x.push_back(cycle.end);
    envelope.y.push_back(cycle.peak());
  }
  Points settled;
  if (simulation.oscillates) {
    const double from = simulation.cycles[simulation.cycles.size() - shownCycles].start;
    const double to = simulation.cycles.back().end;
    for (std::size_t i = 0; i < simulation.seconds.size(); ++i) {
      if (simulation.seconds[i] >= from && simulation.seconds[i] <= to) {
        settled.x.push_back(simulation.seconds[i]);
        settled.y.push_back(simulation.volts[i]);
      }
    }
  }
  const Spectrum& spectrum = simulation.spectrum;

  std::string bytes;
  char error[512] = "";
  korvanis_plot_request request{};
  request.abi = KORVANIS_PLOT_ABI;
  request.svg = format == PlotFormat::svg ? 1 : 0;
  request.title = title.c_str();
  request.oscillates = simulation.oscillates ? 1 : 0;
  request.remark = simulation.remark.c_str();
  request.waveform = waveform.series();
  request.envelope = envelope.series();
  request.startupSeconds = simulation.startupSeconds.value_or(-1);
  request.settledPeakVolts = simulation.peakVolts.value_or(0);
  request.settled = settled.series();
  request.spectrum = {spectrum.binHz.data(), spectrum.binVolts.data(),
                      std::min(spectrum.binHz.size(), spectrum.binVolts.size())};
  request.fundamentalHz = spectrum.fundamentalHz;
  request.thdPercent = simulation.thdPercent.value_or(NAN);
  if (histogram) {
    request.monteCarloHz = histogram->frequenciesHz.data();
    request.monteCarloCount = histogram->frequenciesHz.size();
    request.nominalHz = histogram->nominalHz;
    request.bandLowHz = histogram->bandLowHz;
    request.bandHighHz = histogram->bandHighHz;
    request.trimmableYieldPercent = histogram->trimmableYieldPercent;
  }
  request.sink = collect;
  request.sinkContext = &bytes;
  request.error = error;
  request.errorSize = sizeof error;

  const std::string file = (moduleDirectory() / "plot.so").string();
  try {
    const LoadedModule module = loadModule(file);
    const auto write = module.symbol<int(const korvanis_plot_request*)>(KORVANIS_PLOT_FUNCTION);
    if (write(&request) != 0) throw PlotError{std::string("cannot plot: ") + error};
  } catch (const ModuleError& failure) {
    throw PlotError{"the plot module cannot be loaded (" + std::string(failure.what()) +
                    "); install the Debian packages " + plotPackages};
  }
  return bytes;
}

}  // namespace korvanis
