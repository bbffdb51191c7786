// `korvanis design`: the design without the screens, for scripts and BOMs.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace korvanis {

// `arguments` are those after "design". Returns the exit status.
int runDesignCommand(std::span<const std::string_view> arguments);

// The same, printing to `out` and `err` in place of stdout and stderr.
int runDesignCommand(std::span<const std::string_view> arguments, std::ostream& out,
                     std::ostream& err);

}  // namespace korvanis
