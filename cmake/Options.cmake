include(GNUInstallDirs)

option(KORVANIS_BUILD_TESTS "Build the GoogleTest suite" ON)
option(KORVANIS_BUILD_BENCHMARKS "Build the Google Benchmark programs" OFF)
option(KORVANIS_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
option(KORVANIS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
