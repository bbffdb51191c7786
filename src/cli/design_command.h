// `korvanis design`: the design without the screens, for scripts and BOMs.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/design_review.h"
#include "analysis/opamp.h"
#include "cli/design_options.h"
#include "cli/json_writer.h"
#include "design/standard_value_table.h"
#include "shell/design_state.h"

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

// One design: the calculation's record and the review of its circuit.
struct DesignOutcome {
  DesignState state;
  DesignReview review;
};

// One design from its options, as `korvanis design` makes it: the
// interactive pass's calculation on `tables`, the review of its circuit
// against the op-amp, and the files the options ask for. `opAmps` is the
// op-amp table of the tables' data directory, read into it when it is
// empty, so that a run of many designs reads it once. Throws RuntimeError
// (the tables), CommandFailure and DesignUsageError.
DesignOutcome runDesign(const DesignOptions& options, StandardValueTable& tables,
                        std::optional<OpAmpTable>& opAmps);

// The JSON object of a design, as --format json prints it: the design and
// its check, "warnings", "opAmp", "simulation" when there is one and
// `withSimulation`, the tolerance analysis, and "improved" with --improve.
void writeDesignJson(JsonWriter& out, const DesignOutcome& outcome, bool withSimulation);

}  // namespace korvanis
