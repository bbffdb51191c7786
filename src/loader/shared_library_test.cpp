#include "loader/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korvanis {
namespace {

TEST(SharedLibrary, GivesTheLibrarysOwnFunction) {
  const SharedLibrary libm("libm.so.6", "libc6");
  const auto cosine = libm.function<double (*)(double)>("cos");
  EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));
}

// Each failure is one line naming the library, and the package when it is
// known.
TEST(SharedLibrary, FailuresNameTheLibraryAndItsPackage) {
  struct Case {
    const char* soname;
    const char* package;
    const char* function;  // looked up once the library is open
    std::string expectedStart;
    bool namesPackage;
  };
  const Case cases[] = {
      {"libkorvanis-missing.so.9", "korvanis-missing", nullptr,
       "cannot load libkorvanis-missing.so.9: ", true},
      {"libkorvanis-missing.so.9", "", nullptr, "cannot load libkorvanis-missing.so.9: ", false},
      {"libm.so.6", "libc6", "korvanis_no_such_function",
       "cannot load libm.so.6: no function korvanis_no_such_function", true},
  };
  for (const Case& each : cases) {
    std::string message;
    try {
      const SharedLibrary library(each.soname, each.package);
      if (each.function != nullptr) (void)library.function<void (*)()>(each.function);
    } catch (const LibraryError& error) {
      message = error.what();
    }
    SCOPED_TRACE(each.soname);
    EXPECT_EQ(message.rfind(each.expectedStart, 0), 0U) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(message.find(" (Debian package ") != std::string::npos, each.namesPackage) << message;
    if (each.namesPackage) {
      EXPECT_TRUE(message.ends_with(std::string(" (Debian package ") + each.package + ")"))
          << message;
    }
  }
}

}  // namespace
}  // namespace korvanis
