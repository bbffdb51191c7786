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
#include "cli/design_run.h"
#include "cli/progress_line.h"
#include "design/standard_value_table.h"
#include "shell/design_state.h"

namespace korvanis {

// `arguments` are those after "design". Returns the exit status.
int runDesignCommand(std::span<const std::string_view> arguments);

// The same, printing to `out` and `err` in place of stdout and stderr, and
// the progress of a long run to `progress` where one is given.
int runDesignCommand(std::span<const std::string_view> arguments, std::ostream& out,
                     std::ostream& err, ProgressLine* progress = nullptr);

// One design from its options, as `korvanis design` makes it: the
// reviewed design (design_run.h) and the files the options ask for. `opAmps` is the
// op-amp table of the tables' data directory, read into it when it is
// empty, so that a run of many designs reads it once. Throws RuntimeError
// (the tables), CommandFailure and DesignUsageError.
DesignOutcome runDesign(const DesignOptions& options, StandardValueTable& tables,
                        std::optional<OpAmpTable>& opAmps);

}  // namespace korvanis
