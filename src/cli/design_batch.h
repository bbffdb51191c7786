// `korvanis design --batch FILE`: one design per row of a CSV file, for
// designing many oscillators in one run.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "cli/batch_input.h"
#include "cli/progress_line.h"

namespace korvanis {

// Whether the arguments after "design" ask for a batch run.
bool isBatchRun(std::span<const std::string_view> arguments);

// Runs the batch: the rows from the file named by --batch, or from `in` for
// "-" (standard input itself, under the batch file's checks, where
// `readStandardInput`). Returns the exit status: 0, 1 when any row failed,
// 2 for a usage error (of the command line, the batch file or its header
// row). The rows designed are counted on `progress` where one is given.
int runDesignBatch(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out,
                   std::ostream& err, bool readStandardInput = false,
                   ProgressLine* progress = nullptr);

}  // namespace korvanis
