#include "analysis/jfet/jfet_simulation.h"

#include <algorithm>
#include <cmath>

namespace korvanis {

JfetSimulation simulateJfetOscillator(std::string_view netlist, double frequencyHz,
                                      double predictedPeakVolts, double stopSeconds,
                                      double railVolts) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = frequencyHz;
  plan.predictedPeakVolts = predictedPeakVolts;
  plan.cycleCap = std::max(20, static_cast<int>(std::ceil(stopSeconds * frequencyHz)));
  plan.stepsPerCycle = 100;
  // One stretch: the envelope is judged on the whole planned run.
  TransientSamples samples =
      runTransient(simulationNetlist(netlist, plan), plan.outputVector, stopSeconds, stopSeconds,
                   [](const TransientSamples&) { return true; });
  CycleTracker tracker(1e-6 * predictedPeakVolts);
  double extreme = 0;
  for (std::size_t i = 0; i < samples.seconds.size(); ++i) {
    tracker.add(samples.seconds[i], samples.volts[i]);
    extreme = std::max(extreme, std::abs(samples.volts[i]));
  }
  JfetSimulation out;
  const std::vector<Cycle>& cycles = tracker.cycles();
  out.reachesRail = extreme >= railVolts - 0.05;
  if (cycles.size() > 40) {
    const double last = cycles.back().peak();
    out.finalPeakVolts = last;
    bool steady = true;
    for (std::size_t i = cycles.size() - 20; i < cycles.size(); ++i)
      steady = steady && std::abs(cycles[i].peak() / last - 1) < 0.002;
    out.settled = steady;
    for (const Cycle& cycle : cycles) {
      out.highestPeakVolts = std::max(out.highestPeakVolts, cycle.peak());
      if (std::abs(cycle.peak() / last - 1) >= 0.01) out.settlingSeconds = cycle.end;
    }
    out.overshootPercent = 100 * (out.highestPeakVolts / last - 1);
  }
  static_cast<WaveformFigures&>(out.run) =
      analyseWaveform(samples.seconds, samples.volts, cycles, out.settled, predictedPeakVolts);
  out.run.simulatedSeconds = samples.seconds.empty() ? 0 : samples.seconds.back();
  out.run.seconds = std::move(samples.seconds);
  out.run.volts = std::move(samples.volts);
  return out;
}

}  // namespace korvanis
