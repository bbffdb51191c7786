#include "cli/data_directory.h"

#include <system_error>

namespace korvanis {

std::filesystem::path defaultDataDirectory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = executable.parent_path().parent_path() / "share" / "korvanis";
    if (std::filesystem::is_directory(beside, error)) return beside;
  }
  return KORVANIS_INSTALLED_DATA_DIR;
}

}  // namespace korvanis
