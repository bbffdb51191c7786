// A system library opened with dlopen when a run first needs it, rather
// than linked, so that the runs that never need it never map it (nor the
// libraries it links): libpng for pictures, FFTW for a simulation's
// spectrum, libcsv for a batch. Only the library's header is used to build;
// its functions are looked up by name once it is open.
#pragma once

#include <bit>
#include <stdexcept>
#include <string>

namespace korvanis {

// A library that cannot be opened, or lacks a function: one line naming
// the library and the Debian package that holds it.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An opened library. It stays open for the life of the process, so the
// functions taken from it stay valid.
class SharedLibrary {
 public:
  // Opens `soname` (as dlopen looks it up) with all its symbols bound now
  // and kept to itself. `package` names the Debian package that holds it in
  // the error, unless it is empty. Throws LibraryError.
  SharedLibrary(const char* soname, const char* package);

  // The function `name` as a pointer of the given type: write the type
  // from the library's own declaration, `decltype(&png_image_free)`.
  // Throws LibraryError when the library has none.
  template <typename Pointer>
  [[nodiscard]] Pointer function(const char* name) const {
    return std::bit_cast<Pointer>(address(name));
  }

 private:
  [[nodiscard]] void* address(const char* name) const;
  [[noreturn]] void fail(const std::string& what) const;

  void* handle_ = nullptr;
  std::string soname_;
  std::string package_;
};

}  // namespace korvanis
