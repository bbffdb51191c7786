# Every layer is built with libFuzzer's coverage instrumentation and the
# sanitizers; they travel on korvanis_sanitizers, which every layer links.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (use the fuzz preset)")
endif()

set(KORVANIS_FUZZ_SECONDS 20 CACHE STRING "How long CTest runs each fuzz target")

target_compile_options(korvanis_sanitizers INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
target_link_options(korvanis_sanitizers INTERFACE -fsanitize=address,undefined)

# Each src/**/*_fuzzer.cpp becomes a libFuzzer executable, run by CTest for
# a short fixed time under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each links the command-line layer, which brings every layer below it, and
# the presenters, which the command line loads as modules instead of linking.
enable_testing()
file(GLOB_RECURSE korvanis_fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_fuzzer.cpp)
foreach(source IN LISTS korvanis_fuzzers)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE korvanis_cli korvanis_window korvanis_terminal
    korvanis_web_keys korvanis_warnings)
  # The tests' support (a temporary directory) for those that write files.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Those that run designs read the built tables.
  target_compile_definitions(${name} PRIVATE KORVANIS_FUZZ_DATA_DIR="${korvanis_data_dir}")
  add_dependencies(${name} korvanis_tables)
  # New inputs go to the build's corpus; the committed seeds, if any, are
  # read from tests/fuzz_seeds/NAME.
  set(corpus ${CMAKE_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz_seeds/${name})
  if(NOT IS_DIRECTORY ${seeds})
    set(seeds)
  endif()
  # Run with a temporary directory of its own that must be empty at the end.
  add_test(NAME fuzz.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.sh $<TARGET_FILE:${name}> -max_total_time=${KORVANIS_FUZZ_SECONDS} -timeout=10
                   -rss_limit_mb=2048 -print_final_stats=1 ${corpus} ${seeds})
  set_tests_properties(fuzz.${name} PROPERTIES
    TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1;ASAN_OPTIONS=abort_on_error=1")
endforeach()
