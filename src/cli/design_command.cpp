// Placeholder until the design command lands.
#include "cli/design_command.h"

namespace korvanis {

int runDesignCommand(std::span<const std::string_view>) { return 2; }

}  // namespace korvanis
