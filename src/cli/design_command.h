// `korvanis design`: the design without the screens, for scripts and BOMs.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/engineering_check.h"
#include "analysis/opamp.h"
#include "analysis/simulation.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "cli/engineering_report.h"
#include "cli/improve_report.h"
#include "cli/tolerance_report.h"
#include "design/design_check.h"
#include "shell/session.h"

namespace korvanis {

// `arguments` are those after "design". Returns the exit status.
int runDesignCommand(std::span<const std::string_view> arguments);

// The same, printing to `out` and `err` in place of stdout and stderr.
int runDesignCommand(std::span<const std::string_view> arguments, std::ostream& out,
                     std::ostream& err);

// A failure of one design that is not a usage error (a file, a table, the
// simulator): exit status 1.
struct CommandFailure {
  std::string message;
};

// What one design gives besides the design record it fills.
struct DesignOutcome {
  DesignCheck check;
  std::string opAmpPart;                       // IC1's part number in the parts list
  EngineeringCheck engineering;                // with the op-amp it is checked against
  std::optional<SimulationResult> simulation;  // with --simulate or --plot
  ToleranceAnalysis tolerance;
  std::optional<ImprovedReport> improved;  // with --improve
};

// One design from its options, as `korvanis design` makes it: the
// interactive pass's calculation on `session` (its design record reset
// first, then filled), the check, the op-amp, the files and the simulation
// the options ask for. `opAmps` is the op-amp table of the session's data
// directory, read into it when it is empty, so that a run of many designs
// reads it once. Throws RuntimeError (the tables), CommandFailure and
// DesignUsageError.
DesignOutcome runDesign(const DesignOptions& options, Session& session,
                        std::optional<OpAmpTable>& opAmps);

// The JSON object of a design, as --format json prints it: the design and
// its check, "warnings", "opAmp", "simulation" when there is one and
// `withSimulation`, the tolerance analysis, and "improved" with --improve.
void writeDesignJson(JsonWriter& out, const DesignState& state, const DesignOutcome& outcome,
                     bool withSimulation);

}  // namespace korvanis
