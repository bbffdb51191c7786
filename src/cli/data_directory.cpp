#include "cli/data_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace korvanis {

std::filesystem::path defaultDataDirectory() {
  // The program's own file, as the system names it.
  std::string directory(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", directory.data(), directory.size());
    if (length < 0) return KORVANIS_INSTALLED_DATA_DIR;
    if (static_cast<std::size_t>(length) < directory.size()) {
      directory.resize(static_cast<std::size_t>(length));
      break;
    }
    directory.resize(directory.size() * 2);
  }
  // Up from ".../bin/korvanis" to "...".
  for (int level = 0; level < 2; ++level) {
    const std::size_t slash = directory.rfind('/');
    directory.resize(slash == std::string::npos ? 0 : slash);
  }
  std::string beside = directory + "/share/korvanis";
  struct stat info {};
  if (::stat(beside.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return beside;
  return KORVANIS_INSTALLED_DATA_DIR;
}

}  // namespace korvanis
