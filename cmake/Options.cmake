include(GNUInstallDirs)

option(KORVANIS_BUILD_TESTS "Build the GoogleTest suite" ON)
option(KORVANIS_BUILD_BENCHMARKS "Build the Google Benchmark programs" OFF)
option(KORVANIS_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
option(KORVANIS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KORVANIS_CLANG_TIDY_TEST "Run clang-tidy over the sources as a test (.clang-tidy)" OFF)

# Debian's build flags, as dpkg-buildflags gives them with every hardening
# feature (DEB_BUILD_MAINT_OPTIONS=hardening=+all): fortified libc calls,
# the stack protector, format-string errors, and relocations made read-only
# after they are all bound at start-up (relro, bindnow). The binaries are
# then stripped of their compiler notes (.comment, .note) as dh_strip does.
# On in the dev and package presets: the packages are built so, and the
# tests run the same code.
option(KORVANIS_DEBIAN_BUILD_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" OFF)
if(KORVANIS_DEBIAN_BUILD_FLAGS)
  find_program(KORVANIS_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${KORVANIS_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      OUTPUT_VARIABLE korvanis_debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${korvanis_debian_CPPFLAGS} ${korvanis_debian_CXXFLAGS}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${korvanis_debian_LDFLAGS}")
  endforeach()
  set(korvanis_strip ${CMAKE_STRIP})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian-strip
       CONTENT "#!/bin/sh\nexec \"@korvanis_strip@\" --remove-section=.comment --remove-section=.note \"$@\"\n"
       @ONLY)
  file(CHMOD ${CMAKE_BINARY_DIR}/debian-strip
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)
  # The install rules (and so CPack) strip with it.
  set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/debian-strip)
endif()
