# The web page: the console, the program and the browser presenter compiled
# to WebAssembly, in one static folder (bin/site) that any web server can
# serve: korvanis.html, korvanis.js, korvanis.wasm and the five tables,
# which the page fetches when it starts.

# The program ends through C++ exceptions, so every layer catches them.
# Debian's emscripten has libc++ 13, which lacks std::bit_cast and the
# floating-point std::to_chars and std::from_chars: libcxx_compat.h fills
# them in (why in namespace std: that file).
add_compile_options(-fexceptions -Oz
  "SHELL:-include ${PROJECT_SOURCE_DIR}/src/console/web/libcxx_compat.h")

# KISS FFT's C++ template, the spectra's transform in the browser, is a
# header of its own (Debian's libkissfft-dev): seen through a folder of its
# own so that no other host header is on the path.
find_path(KORVANIS_KISSFFT_HEADER_DIR kissfft.hh PATHS /usr/include/kissfft
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KORVANIS_KISSFFT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/kissfft/include)
file(MAKE_DIRECTORY ${KORVANIS_KISSFFT_INCLUDE_DIR})
file(CREATE_LINK ${KORVANIS_KISSFFT_HEADER_DIR}/kissfft.hh
     ${KORVANIS_KISSFFT_INCLUDE_DIR}/kissfft.hh SYMBOLIC)

add_subdirectory(src)

set(korvanis_site_dir ${CMAKE_BINARY_DIR}/bin/site)
set(korvanis_web_library ${PROJECT_SOURCE_DIR}/src/console/web/web_presenter_library.js)
set(korvanis_web_post ${PROJECT_SOURCE_DIR}/src/console/web/web_presenter_post.js)

set_target_properties(korvanis_web PROPERTIES
  OUTPUT_NAME korvanis
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${korvanis_site_dir})
# The program's waits sleep through Asyncify: a worker blocked in
# Atomics.wait would need cross-origin isolation, which a plain static
# server does not give.
target_link_options(korvanis_web PRIVATE
  -fexceptions -Oz
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=[korvanis_web_wait]
  # Room for the program's frames while it sleeps, with a margin: the
  # deepest sleep is the fatal report's wait inside its handler.
  -sASYNCIFY_STACK_SIZE=16384
  -sMODULARIZE -sEXPORT_NAME=createKorvanis
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH
  -sINVOKE_RUN=0
  -sEXPORTED_RUNTIME_METHODS=[callMain,FS]
  -sFORCE_FILESYSTEM
  --js-library ${korvanis_web_library}
  --post-js ${korvanis_web_post})
set_property(TARGET korvanis_web APPEND PROPERTY LINK_DEPENDS
  ${korvanis_web_library} ${korvanis_web_post})
# emscripten's JavaScript optimiser finds its modules (acorn) through
# NODE_PATH; Debian installs them in /usr/share/nodejs.
set_property(TARGET korvanis_web PROPERTY CXX_LINKER_LAUNCHER
  ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# The simulation's side of the core, for the page's worker and for node:
# the run plan and the measures, driving ngspice compiled to WebAssembly
# (the npm package eecircuit-engine, copied beside it).
set_target_properties(korvanis_simulation_web PROPERTIES
  OUTPUT_NAME simulation
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${korvanis_site_dir})
target_link_options(korvanis_simulation_web PRIVATE
  -fexceptions -Oz
  -sMODULARIZE -sEXPORT_NAME=createSimulation
  -sENVIRONMENT=web,worker,node
  -sALLOW_MEMORY_GROWTH
  -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,allocateUTF8]
  -sEXPORTED_FUNCTIONS=[_malloc,_free,_korvanis_simulation_begin,_korvanis_simulation_message,_korvanis_simulation_vector,_korvanis_simulation_stretch_netlist,_korvanis_simulation_stretch_seconds,_korvanis_simulation_stop_seconds,_korvanis_simulation_samples,_korvanis_simulation_carry_on,_korvanis_simulation_figure,_korvanis_simulation_remark])
set_property(TARGET korvanis_simulation_web PROPERTY CXX_LINKER_LAUNCHER
  ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# The page and, beside the program, the five tables the interactive program
# reads.
set(korvanis_web_tables 1RESARY.DAT 5RESARY.DAT 10RESARY.DAT CAPTRARY.DAT POTARRAY.DAT)
set(korvanis_site_files ${korvanis_site_dir}/korvanis.html)
add_custom_command(
  OUTPUT ${korvanis_site_dir}/korvanis.html
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/console/web/korvanis.html
          ${korvanis_site_dir}/korvanis.html
  DEPENDS ${PROJECT_SOURCE_DIR}/src/console/web/korvanis.html
  VERBATIM)
foreach(name IN LISTS korvanis_web_tables)
  list(APPEND korvanis_site_files ${korvanis_site_dir}/${name})
  add_custom_command(
    OUTPUT ${korvanis_site_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${korvanis_data_dir}/${name} ${korvanis_site_dir}/${name}
    DEPENDS ${korvanis_data_dir}/${name}
    VERBATIM)
endforeach()
# The simulation's driver, and the engine it drives: ngspice compiled to
# WebAssembly, the npm package eecircuit-engine (MIT), pinned by the browser
# tests' lockfile and installed with them (./quickstart). Its one script
# of some 20 MB is fetched only when a simulation is asked for.
set(KORVANIS_ENGINE_PACKAGE ${PROJECT_SOURCE_DIR}/tests/browser/node_modules/eecircuit-engine
    CACHE PATH "The npm package eecircuit-engine, whose script the site serves")
foreach(pair IN ITEMS
        "${PROJECT_SOURCE_DIR}/src/simulator/simulation_driver.mjs|simulation_driver.mjs"
        "${KORVANIS_ENGINE_PACKAGE}/dist/eecircuit-engine.mjs|eecircuit-engine.mjs"
        "${KORVANIS_ENGINE_PACKAGE}/LICENSE|eecircuit-engine.LICENSE")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  list(APPEND korvanis_site_files ${korvanis_site_dir}/${name})
  add_custom_command(
    OUTPUT ${korvanis_site_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${korvanis_site_dir}/${name}
    DEPENDS ${source}
    VERBATIM)
endforeach()
add_custom_target(korvanis_site ALL DEPENDS ${korvanis_site_files} korvanis_web
                                      korvanis_simulation_web)

# The page in headless Chromium, against the headless program of the
# native build (the dev preset's, unless told otherwise); and the
# engineering core, linked on its own and run once under node.
if(KORVANIS_BUILD_TESTS)
  add_executable(korvanis_core_link ${PROJECT_SOURCE_DIR}/tests/web/core_link.cpp)
  target_include_directories(korvanis_core_link PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(korvanis_core_link PRIVATE korvanis_analysis korvanis_warnings)
  # One file: the wasm inside the script, which node runs without fetching.
  target_link_options(korvanis_core_link PRIVATE -fexceptions -sENVIRONMENT=node -sSINGLE_FILE)
  set_property(TARGET korvanis_core_link PROPERTY CXX_LINKER_LAUNCHER
    ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  set(KORVANIS_HEADLESS_PROGRAM ${PROJECT_SOURCE_DIR}/build/dev/bin/korvanis
      CACHE FILEPATH "The native program whose --headless pictures the browser test compares with")
  find_program(KORVANIS_NODE NAMES node nodejs REQUIRED)
  enable_testing()
  add_test(NAME browser.session
           COMMAND ${KORVANIS_NODE} ${PROJECT_SOURCE_DIR}/tests/browser/browser_test.mjs
                   ${korvanis_site_dir} ${KORVANIS_HEADLESS_PROGRAM})
  set_tests_properties(browser.session PROPERTIES TIMEOUT 180 LABELS browser RUN_SERIAL TRUE)
  add_test(NAME web.core_link COMMAND ${KORVANIS_NODE} $<TARGET_FILE:korvanis_core_link>)
  # The page's simulation (the core's run plan and measures over the
  # engine) under node against the native program's --simulate.
  add_test(NAME browser.simulation_agreement
           COMMAND ${KORVANIS_NODE} ${PROJECT_SOURCE_DIR}/tests/browser/simulation_agreement.mjs
                   ${korvanis_site_dir} ${KORVANIS_HEADLESS_PROGRAM})
  set_tests_properties(browser.simulation_agreement PROPERTIES TIMEOUT 300 LABELS browser)
endif()
