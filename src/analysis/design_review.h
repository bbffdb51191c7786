// The engineer's review of a built circuit, in one call: the design check,
// the tolerance analysis with its Monte Carlo run, the peak the loop
// settles at, the engineer's check against the op-amp with its warnings,
// the improved design with its own review, and the netlist and its
// simulation where they are asked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/engineering_check.h"
#include "analysis/improved_review.h"
#include "analysis/opamp.h"
#include "analysis/spice/simulation.h"
#include "analysis/tolerance_analysis.h"
#include "design/circuit.h"
#include "design/design_check.h"

namespace korvanis {

struct ReviewOptions {
  AnalysisOptions analysis;
  ImproveOptions improvement;
  // The engineer's check and the netlist with the idealised amplifier in
  // place of the op-amp's figures.
  bool idealOpAmp = false;
  bool netlist = false;   // write the netlist
  bool simulate = false;  // run it in ngspice's library
  // The engineer's check gives its warnings (a report that shows none,
  // such as a batch's CSV summary row, is spared their texts).
  bool warnings = true;
  // The peak's band and the start-up and THD estimates, which a batch's
  // rows leave out (null) for their cost, some hundred microseconds.
  bool estimates = true;
  // Without --improve: design the improved oscillator all the same, to say
  // where it would do clearly better.
  bool pointToImprove = false;
  // Where the chosen op-amp fails the check, look for one of the table that
  // passes (some tens of microseconds an op-amp).
  bool suggestOpAmp = false;
};

// Where the improved design would do clearly better than the calculated
// one: a nominal frequency error under half of one above 1 %; every build
// trimmable at the worst case where the calculated design's are not; under
// half of an output current above 5 mA. Each with both figures.
struct ImprovePointer {
  std::vector<std::string> codes;  // "frequency-error", "yield", "output-current"
  std::string message;             // the one line that says which, with the figures
};

// What else the review reads: the op-amp table (for a faster part when
// the improved design cannot use this one) and the series tables the
// improved design searches: through `tables`, the run's own table service
// (which may hold them in memory), or where that is null from a service
// of the review's own on `dataDirectory`.
struct ReviewSources {
  const std::vector<OpAmp>* opAmps = nullptr;
  std::filesystem::path dataDirectory;
  StandardValueTable* tables = nullptr;
};

// Whether a warning of the engineer's check is the op-amp's: the circuit
// asks more of it than its figures give (its bandwidth, slew rate, output
// current, swing, supply range or kind), rather than of the parts.
bool isOpAmpWarning(std::string_view code);

struct DesignReview {
  // The circuit as reviewed: the trimmer set for the start-up gain.
  Circuit circuit;
  // Its op-amp, IC1, with the figures the options replace (also where the
  // check takes the idealised amplifier).
  OpAmp opAmp;
  DesignCheck check;
  ToleranceAnalysis tolerance;
  EngineeringCheck engineering;  // against the op-amp (or the idealised one)
  std::optional<ImprovedReview> improved;
  // Without --improve, where the improved design would do clearly better.
  std::optional<ImprovePointer> improvePointer;
  // Where the check against the chosen op-amp fails (any of its op-amp
  // warnings), the slowest voltage-feedback op-amp of the table whose check
  // of this circuit gives none; empty when none of them passes.
  std::optional<std::string> suggestedOpAmp;

  // The netlist and the simulation of the design the files are about: the
  // improved one where one was found (its simulation is improved's own),
  // else the calculated one. A simulation that failed leaves its message.
  std::optional<std::string> netlist;
  std::optional<SimulationResult> simulation;
  std::optional<std::string> simulationFailure;

  [[nodiscard]] bool improvedFound() const { return improved && improved->found(); }
};

// An option the circuit cannot honour (a start-up gain out of the
// trimmer's reach): one line of text.
struct ReviewOptionError {
  std::string message;
};

// The plan of the simulation of the design the netlist is about (the
// improved one where one was found): the frequency it is expected at and
// the peak it is measured against, as --simulate runs it.
SimulationPlan simulationPlanOf(const DesignReview& review);

// Where `improved`, the improved design of `review`'s circuit, does
// clearly better than it: the pointer reviewDesign gives without --improve.
std::optional<ImprovePointer> improvePointerTo(const DesignReview& review,
                                               const ImprovedReview& improved);

// Throws ReviewOptionError, and RuntimeError where the improved design's
// tables fail.
DesignReview reviewDesign(const Circuit& circuit, const OpAmp& opAmp, const ReviewOptions& options,
                          const ReviewSources& sources);

// The review reviewDesign makes with options.improvement.improve, from
// `calculated`, its review of the same circuit with the same options but
// that one: the improved design is added and the netlist made anew (of the
// improved design where one is found), the rest kept. Throws as
// reviewDesign does.
DesignReview withImprovedDesign(DesignReview calculated, const OpAmp& opAmp,
                                const ReviewOptions& options, const ReviewSources& sources);

}  // namespace korvanis
