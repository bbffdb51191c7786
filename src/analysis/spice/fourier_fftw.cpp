#include <fftw3.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "analysis/spice/fourier.h"
#include "analysis/spice/ngspice.h"
#include "loader/shared_library.h"

namespace korvanis {

namespace {

// The few functions of FFTW that a spectrum uses, opened on the first one.
// A library that cannot be opened fails the simulation.
struct Fftw {
  decltype(&fftw_alloc_real) allocReal;
  decltype(&fftw_alloc_complex) allocComplex;
  decltype(&fftw_free) free;
  decltype(&fftw_plan_dft_r2c_1d) planR2c;
  decltype(&fftw_execute) execute;
  decltype(&fftw_destroy_plan) destroyPlan;
};

Fftw openFftw() {
  try {
    const SharedLibrary library(KORVANIS_FFTW3_SONAME, KORVANIS_FFTW3_PACKAGE);
    return Fftw{library.function<decltype(&fftw_alloc_real)>("fftw_alloc_real"),
                library.function<decltype(&fftw_alloc_complex)>("fftw_alloc_complex"),
                library.function<decltype(&fftw_free)>("fftw_free"),
                library.function<decltype(&fftw_plan_dft_r2c_1d)>("fftw_plan_dft_r2c_1d"),
                library.function<decltype(&fftw_execute)>("fftw_execute"),
                library.function<decltype(&fftw_destroy_plan)>("fftw_destroy_plan")};
  } catch (const LibraryError& error) {
    throw SimulationError{std::string("the spectrum: ") + error.what()};
  }
}

const Fftw& fftw() {
  static const Fftw functions = openFftw();
  return functions;
}

// FFTW's planner is not thread-safe; its plans are.
std::mutex plannerMutex;

struct FftwFree {
  void operator()(void* memory) const { fftw().free(memory); }
};
struct PlanDestroy {
  void operator()(fftw_plan plan) const {
    const std::lock_guard lock(plannerMutex);
    fftw().destroyPlan(plan);
  }
};

}  // namespace

std::vector<std::complex<double>> realTransform(std::span<const double> samples) {
  const std::size_t count = samples.size();
  if (count == 0) return {};
  const Fftw& library = fftw();
  const std::unique_ptr<double, FftwFree> input(library.allocReal(count));
  const std::unique_ptr<fftw_complex, FftwFree> output(library.allocComplex(count / 2 + 1));
  if (!input || !output) throw std::bad_alloc();
  std::unique_ptr<fftw_plan_s, PlanDestroy> plan;
  {
    const std::lock_guard lock(plannerMutex);
    plan.reset(library.planR2c(static_cast<int>(count), input.get(), output.get(), FFTW_ESTIMATE));
  }
  if (!plan) throw std::runtime_error("FFTW could not plan the transform");
  for (std::size_t i = 0; i < count; ++i) input.get()[i] = samples[i];
  library.execute(plan.get());
  std::vector<std::complex<double>> bins(count / 2 + 1);
  for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = {output.get()[k][0], output.get()[k][1]};
  return bins;
}

}  // namespace korvanis
