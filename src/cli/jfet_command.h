// `korvanis design --limiter jfet`: the oscillator whose amplitude a JFET
// holds, designed on the calculation's bridge, checked, and written out.
#pragma once

#include <iosfwd>

#include "cli/design_options.h"
#include "cli/jfet_report.h"

namespace korvanis {

// Returns the exit status, as runDesignCommand does.
int runJfetDesignCommand(const DesignOptions& options, std::ostream& out, std::ostream& err);

}  // namespace korvanis
