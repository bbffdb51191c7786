#include "analysis/design_review.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/diode_models.h"
#include "analysis/number_text.h"
#include "analysis/oscillator_estimates.h"
#include "analysis/spice/netlist.h"
#include "shell/program_errors.h"

namespace korvanis {

namespace {

// The start-up gain the trimmer is set for: the one asked for, or 3.05 as
// far as the trimmer reaches; an asked one out of its reach is refused.
double startUpGainOf(const Circuit& circuit, const AnalysisOptions& options) {
  const ValueRange reach = trimmerGainRange(circuit);
  const double gain = options.trimGain.value_or(std::clamp(startUpGain, reach.low, reach.high));
  if (!reach.contains(gain)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--trim-gain %g is out of reach; the trimmer sets %.4f to %.4f", gain, reach.low,
                  reach.high);
    throw ReviewOptionError{text};
  }
  return gain;
}

// The engineer's check of the circuit the netlist simulates: the trimmer
// at the start-up gain, the settled peak the limiter's describing function
// predicts, the op-amp's figures (or the idealised amplifier's), the
// tolerance's worst case and sampled yield.
EngineeringCheck checkTheCircuit(DesignReview& review, const OpAmp& opAmp,
                                 const ReviewOptions& options) {
  const Circuit& circuit = review.circuit;
  ToleranceAnalysis& tolerance = review.tolerance;
  const DiodeModel& diode = diodeModelFor(circuit.diodePart);
  EngineeringInputs inputs;
  inputs.opAmp = options.idealOpAmp ? idealOpAmp() : opAmp;
  inputs.peakVolts = tolerance.predictedPeakVolts.value_or(circuit.outputPeakVolts);
  inputs.startGain = tolerance.trimGain;
  inputs.diodeCapacitanceFarads = 2 * diode.junctionCapacitance;
  inputs.diodeTransitSeconds = diode.transitTime;
  inputs.worstCase = &tolerance.worst;
  inputs.warnings = options.warnings;
  inputs.estimates = options.estimates;
  return checkAtTheSettledPeak(tolerance, circuit, review.check, opAmp, inputs);
}

// The netlist and its run, of the improved design where there is one:
// the trimmer at the circuit's setting, the run measured against the peak
// its review predicts (the design's own where none is predicted).
void netlistAndSimulation(DesignReview& review, const OpAmp& opAmp, const ReviewOptions& options) {
  if (!options.netlist && !options.simulate) return;
  const bool improved = review.improvedFound();
  NetlistOptions netlist;
  netlist.opAmp = options.idealOpAmp ? nullptr : &opAmp;
  if (improved) netlist.peakVolts = review.improved->netlistPeakVolts;
  SimulationPlan plan = simulationPlanOf(review);
  plan.progress = options.analysis.progress;
  netlist.runSeconds =
      improved ? review.improved->tolerance->runSeconds : review.tolerance.runSeconds;
  std::string text = spiceNetlist(improved ? review.improved->circuit : review.circuit, netlist);
  if (options.simulate) {
    try {
      (improved ? review.improved->simulation : review.simulation) = simulateOscillator(text, plan);
    } catch (const SimulationError& error) {
      review.simulationFailure =
          (improved ? "simulation of the improved design: " : "simulation: ") + error.message;
    }
  }
  if (options.netlist) review.netlist = std::move(text);
}

bool failsItsOpAmp(const EngineeringCheck& engineering) {
  return std::any_of(engineering.warnings.begin(), engineering.warnings.end(),
                     [](const Warning& warning) { return isOpAmpWarning(warning.code); });
}

// The slowest voltage-feedback op-amp of the table, other than the one the
// circuit was checked against, whose own check of the circuit gives no
// op-amp warning: the least demanding part that would do. The candidates
// are checked slowest first, without the Monte Carlo run or the estimates,
// which no op-amp warning depends on.
std::string slowestPassingOpAmp(const DesignReview& review, const OpAmp& chosen,
                                const std::vector<OpAmp>& table, const ReviewOptions& options,
                                const AnalysisOptions& analysis) {
  std::vector<const OpAmp*> candidates;
  for (const OpAmp& candidate : table) {
    if (candidate.name != chosen.name && !candidate.currentFeedback)
      candidates.push_back(&candidate);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const OpAmp* a, const OpAmp* b) {
    if (a->gbwHz != b->gbwHz) return a->gbwHz < b->gbwHz;
    return a->slewRateVoltsPerSecond < b->slewRateVoltsPerSecond;
  });
  AnalysisOptions quick = analysis;
  quick.monteCarloSamples.reset();
  quick.progress = nullptr;
  ReviewOptions checkOnly = options;
  checkOnly.warnings = true;
  checkOnly.estimates = false;
  checkOnly.idealOpAmp = false;
  for (const OpAmp* candidate : candidates) {
    DesignReview trial;
    trial.circuit = review.circuit;
    trial.check = review.check;
    trial.tolerance = analyseTolerances(trial.circuit, *candidate, quick);
    if (!failsItsOpAmp(checkTheCircuit(trial, *candidate, checkOnly))) return candidate->name;
  }
  return {};
}

}  // namespace

namespace {

// What "clearly" is: a frequency error under half of one above 1 %; an
// output current under half of one above 5 mA.
constexpr double pointedErrorPercent = 1;
constexpr double pointedCurrentAmps = 5e-3;

// The calculated design's frequency error: where its loop runs with the
// op-amp, where that is predicted; the bridge's own frequency otherwise.
double frequencyErrorOf(const DesignReview& review) {
  return review.engineering.predictedFrequencyHz
             ? (*review.engineering.predictedFrequencyHz / review.circuit.frequencyHz - 1) * 100
             : review.check.deviationPercent;
}

// Whether any improved design could do clearly better than `review`'s:
// each count of the pointer asks first that this design falls short on it.
bool mayDoClearlyBetter(const DesignReview& review) {
  return std::abs(frequencyErrorOf(review)) > pointedErrorPercent ||
         !review.tolerance.worst.everyBuildTrimmable() ||
         review.engineering.peakCurrentAmps > pointedCurrentAmps;
}

}  // namespace

std::optional<ImprovePointer> improvePointerTo(const DesignReview& review,
                                               const ImprovedReview& improved) {
  if (!improved.found() || !improved.engineering || !improved.tolerance) return std::nullopt;
  ImprovePointer pointer;
  std::vector<std::string> better;
  const double error = frequencyErrorOf(review);
  const double improvedError = improved.design.predictedFrequencyHz
                                   ? improved.design.predictedErrorPercent
                                   : improved.design.errorPercent;
  if (std::abs(error) > pointedErrorPercent && std::abs(improvedError) < std::abs(error) / 2) {
    pointer.codes.emplace_back("frequency-error");
    better.push_back("a frequency error of " + signedSignificant(improvedError, 2) +
                     " % (this design " + signedSignificant(error, 3) + " %)");
  }
  if (!review.tolerance.worst.everyBuildTrimmable() &&
      improved.tolerance->worst.everyBuildTrimmable()) {
    pointer.codes.emplace_back("yield");
    std::string own = "not";
    if (review.tolerance.monteCarlo) {
      own = yieldFigure(review.tolerance.monteCarlo->trimmableYieldPercent) + " sampled";
    }
    better.push_back("every build trimmable at the worst case (this design " + own + ")");
  }
  const double current = review.engineering.peakCurrentAmps;
  const double improvedCurrent = improved.engineering->peakCurrentAmps;
  if (current > pointedCurrentAmps && improvedCurrent < current / 2) {
    pointer.codes.emplace_back("output-current");
    better.push_back(siFigure(improvedCurrent, "A") + " of output current (this design " +
                     siFigure(current, "A") + ")");
  }
  if (better.empty()) return std::nullopt;
  pointer.message = "--improve would do clearly better: " + better.front();
  for (std::size_t i = 1; i < better.size(); ++i) pointer.message += "; " + better[i];
  return pointer;
}

bool isOpAmpWarning(std::string_view code) {
  constexpr std::string_view codes[] = {
      "bandwidth",     "trimmer",  "slew-rate", "slew-limit",     "output-current",
      "current-limit", "headroom", "supply",    "supply-maximum", "current-feedback"};
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

SimulationPlan simulationPlanOf(const DesignReview& review) {
  SimulationPlan plan;
  if (review.improvedFound()) {
    plan.expectedFrequencyHz = review.improved->design.frequencyHz;
    plan.predictedPeakVolts = review.improved->netlistPeakVolts;
  } else {
    plan.expectedFrequencyHz = review.check.actualFrequencyHz;
    plan.predictedPeakVolts =
        review.tolerance.predictedPeakVolts.value_or(review.circuit.outputPeakVolts);
  }
  // The simulation's cap: its own, or twice the predicted run where that is
  // longer.
  const std::optional<double> run =
      review.improvedFound() ? review.improved->tolerance->runSeconds : review.tolerance.runSeconds;
  if (run) {
    const double cycles = 2 * *run * plan.expectedFrequencyHz;
    plan.cycleCap = std::max(plan.cycleCap,
                             static_cast<int>(std::min(std::ceil(cycles), 2.0 * longestRunCycles)));
  }
  return plan;
}

namespace {

// The table service the improved design reads its series through: the
// run's own, or one of the review's own that holds what it reads.
class SeriesTables {
 public:
  explicit SeriesTables(const ReviewSources& sources) : tables_(sources.tables) {
    if (tables_ == nullptr) {
      own_.emplace(sources.dataDirectory);
      own_->holdTablesInMemory();
      tables_ = &*own_;
    }
  }
  StandardValueTable& operator*() const { return *tables_; }

 private:
  std::optional<StandardValueTable> own_;
  StandardValueTable* tables_;
};

}  // namespace

DesignReview reviewDesign(const Circuit& circuit, const OpAmp& opAmp, const ReviewOptions& options,
                          const ReviewSources& sources) {
  DesignReview review;
  review.circuit = circuit;
  review.opAmp = opAmp;
  review.check = checkDesign(circuit);

  AnalysisOptions analysis = options.analysis;
  analysis.trimGain = startUpGainOf(circuit, analysis);
  review.circuit.trimmerSetting = trimmerSettingWithinTravel(circuit, *analysis.trimGain);
  review.tolerance = analyseTolerances(review.circuit, opAmp, analysis);
  review.engineering = checkTheCircuit(review, opAmp, options);
  // Where the op-amp's lag keeps the loop from starting, no peak settles.
  if (!review.engineering.startGainStarts) review.tolerance.predictedPeakVolts.reset();
  // A single design's report names a part that would pass where this one
  // fails (a batch's rows are spared the search); the idealised amplifier
  // fails nothing.
  if (sources.opAmps && options.suggestOpAmp && !options.idealOpAmp &&
      failsItsOpAmp(review.engineering)) {
    review.suggestedOpAmp = slowestPassingOpAmp(review, opAmp, *sources.opAmps, options, analysis);
  }

  if (options.improvement.improve) {
    review.improved =
        reviewImprovedDesign(review.circuit, opAmp, options.idealOpAmp ? idealOpAmp() : opAmp,
                             sources.opAmps ? *sources.opAmps : std::vector<OpAmp>{},
                             options.analysis, options.improvement, *SeriesTables(sources));
  } else if (options.pointToImprove && mayDoClearlyBetter(review)) {
    // No sampling for the comparison: the worst case tells enough. Nor
    // the improved check's warnings and estimates, which it does not read.
    AnalysisOptions unsampled = options.analysis;
    unsampled.monteCarloSamples.reset();
    unsampled.progress = nullptr;
    ImproveOptions figures = options.improvement;
    figures.figuresOnly = true;
    // A series table the improved design would read but cannot is no
    // failure of this design: there is then no pointer.
    try {
      const ImprovedReview improved =
          reviewImprovedDesign(review.circuit, opAmp, options.idealOpAmp ? idealOpAmp() : opAmp, {},
                               unsampled, figures, *SeriesTables(sources));
      review.improvePointer = improvePointerTo(review, improved);
    } catch (const RuntimeError&) {
    }
  }
  netlistAndSimulation(review, opAmp, options);
  return review;
}

DesignReview withImprovedDesign(DesignReview calculated, const OpAmp& opAmp,
                                const ReviewOptions& options, const ReviewSources& sources) {
  DesignReview review = std::move(calculated);
  review.improvePointer.reset();
  review.netlist.reset();
  review.simulation.reset();
  review.simulationFailure.reset();
  review.improved =
      reviewImprovedDesign(review.circuit, opAmp, options.idealOpAmp ? idealOpAmp() : opAmp,
                           sources.opAmps ? *sources.opAmps : std::vector<OpAmp>{},
                           options.analysis, options.improvement, *SeriesTables(sources));
  netlistAndSimulation(review, opAmp, options);
  return review;
}

}  // namespace korvanis
