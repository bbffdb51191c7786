#include "loader/shared_library.h"

#include <dlfcn.h>

namespace korvanis {

SharedLibrary::SharedLibrary(const char* soname, const char* package)
    : soname_(soname), package_(package) {
  ::dlerror();
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = ::dlerror();
    fail(reason != nullptr ? reason : "not found");
  }
}

void* SharedLibrary::address(const char* name) const {
  ::dlerror();
  void* found = ::dlsym(handle_, name);
  if (found == nullptr) fail(std::string("no function ") + name);
  return found;
}

void SharedLibrary::fail(const std::string& what) const {
  std::string message = "cannot load " + soname_ + ": " + what;
  if (!package_.empty()) message += " (Debian package " + package_ + ")";
  throw LibraryError(message);
}

}  // namespace korvanis
