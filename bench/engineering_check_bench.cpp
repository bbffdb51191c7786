// The engineer's check of one design without a simulation: the loop's
// prediction with the op-amp and the diodes, and every warning. It must add
// well under a millisecond to a design.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "analysis/engineering_check.h"
#include "support/example_design.h"

namespace korvanis {
namespace {

OpAmp classic() {
  OpAmp opAmp;
  opAmp.name = "NE5534";
  opAmp.gbwHz = 10e6;
  opAmp.slewRateVoltsPerSecond = 13e6;
  opAmp.outputCurrentAmps = 38e-3;
  opAmp.outputOhms = 10;
  opAmp.swingLoadOhms = 600;
  opAmp.swingToPositiveRailVolts = 2;
  opAmp.swingToNegativeRailVolts = 2;
  opAmp.supplyMinVolts = 5;
  opAmp.supplyMaxVolts = 15;
  opAmp.supplyAbsoluteMaxVolts = 22;
  return opAmp;
}

// The example design at 1 kHz, or at 100 kHz (the example's parts with a
// hundredth of the capacitance) where the op-amp's lag and slope matter.
Circuit designAt(std::int64_t kilohertz) {
  Circuit design = exampleCircuit();
  if (kilohertz == 100) design.c1 = design.c2 = static_cast<double>(3.3e-8F);
  return design;
}

// The check of a design asked for the first time: the loop's verdict is
// kept for a question asked again, so each check is asked at a peak a
// little apart from the last one's.
void engineeringCheck(benchmark::State& state) {
  const Circuit design = designAt(state.range(0));
  const DesignCheck check = checkDesign(design);
  EngineeringInputs inputs{classic(), 1.414, 3.05, 8e-12, 5.8e-9};
  for (auto _ : state) {
    inputs.peakVolts = std::nextafter(inputs.peakVolts, 2.0);
    benchmark::DoNotOptimize(checkEngineering(design, check, inputs));
  }
}
BENCHMARK(engineeringCheck)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// The same check asked again, as a batch asks it for the same circuit: the
// loop's verdict is the one kept, and the rest of the check is worked out.
void engineeringCheckAgain(benchmark::State& state) {
  const Circuit design = designAt(state.range(0));
  const DesignCheck check = checkDesign(design);
  const EngineeringInputs inputs{classic(), 1.414, 3.05, 8e-12, 5.8e-9};
  for (auto _ : state) benchmark::DoNotOptimize(checkEngineering(design, check, inputs));
}
BENCHMARK(engineeringCheckAgain)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvanis
