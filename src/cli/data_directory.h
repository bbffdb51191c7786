// Where the shipped standard-value tables are: share/korvanis beside the
// program's bin directory (the build tree and an installed prefix alike),
// else the installed location the program was configured for.
#pragma once

#include <filesystem>

namespace korvanis {

std::filesystem::path defaultDataDirectory();

}  // namespace korvanis
