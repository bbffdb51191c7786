// `korvanis design`: the design without the screens, for scripts and BOMs.
#pragma once

#include <span>
#include <string_view>

namespace korvanis {

// `arguments` are those after "design". Returns the exit status.
int runDesignCommand(std::span<const std::string_view> arguments);

}  // namespace korvanis
