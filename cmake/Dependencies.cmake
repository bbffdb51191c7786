find_package(PkgConfig REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Xlib, for the window's X error handler (SDL's X11 driver opens the display).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
# Each of these is linked by the one layer that uses it (src/**/CMakeLists.txt).

# The simulation's spectra. ngspice itself is opened with dlopen when a
# simulation is asked for: only its header is needed to build.
pkg_check_modules(FFTW3 REQUIRED fftw3)
find_library(KORVANIS_FFTW3_LIBRARY fftw3 HINTS ${FFTW3_LIBRARY_DIRS} REQUIRED)
find_path(NGSPICE_INCLUDE_DIR ngspice/sharedspice.h REQUIRED)

# libcsv reads the rows of `korvanis design --batch`; it has no pkg-config file.
find_path(KORVANIS_CSV_INCLUDE_DIR csv.h REQUIRED)
find_library(KORVANIS_CSV_LIBRARY csv REQUIRED)

# The libraries that only some runs need are opened with dlopen on first use
# (loader/shared_library.h) rather than linked, so that the other runs never
# map them. korvanis_opened_library(TARGET LIBRARY FILE INCLUDES DIRS... MACRO NAME)
# makes TARGET, which gives the library's headers and two definitions,
# NAME_SONAME (what dlopen opens: the soname of FILE) and NAME_PACKAGE (the
# Debian package that holds it, empty when dpkg does not know it). The core
# package depends on those packages by name, as dpkg-shlibdeps cannot see a
# library that is not linked (the global property KORVANIS_OPENED_PACKAGES).
function(korvanis_opened_library target)
  cmake_parse_arguments(PARSE_ARGV 1 opened "" "LIBRARY;MACRO" "INCLUDES;DEFINITIONS")
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${opened_LIBRARY}
                  OUTPUT_VARIABLE headers RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "${opened_LIBRARY}: no soname found by ${CMAKE_OBJDUMP} -p")
  endif()
  set(soname ${CMAKE_MATCH_1})
  # dpkg knows each file under one of /lib and /usr/lib (merged /usr).
  file(REAL_PATH ${opened_LIBRARY} file)
  string(REGEX REPLACE "^/usr/lib/" "/lib/" other ${file})
  if(other STREQUAL file)
    string(REGEX REPLACE "^/lib/" "/usr/lib/" other ${file})
  endif()
  set(package "")
  foreach(candidate IN ITEMS ${file} ${other})
    execute_process(COMMAND dpkg-query -S ${candidate}
                    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      set(package ${CMAKE_MATCH_1})
      break()
    endif()
  endforeach()
  if(package)
    set_property(GLOBAL APPEND PROPERTY KORVANIS_OPENED_PACKAGES ${package})
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${opened_INCLUDES})
  target_compile_definitions(${target} INTERFACE ${opened_DEFINITIONS}
    ${opened_MACRO}_SONAME="${soname}" ${opened_MACRO}_PACKAGE="${package}")
endfunction()

korvanis_opened_library(korvanis_opened_libpng LIBRARY ${PNG_LIBRARY}
  INCLUDES ${PNG_INCLUDE_DIRS} DEFINITIONS ${PNG_DEFINITIONS} MACRO KORVANIS_LIBPNG)
korvanis_opened_library(korvanis_opened_fftw3 LIBRARY ${KORVANIS_FFTW3_LIBRARY}
  INCLUDES ${FFTW3_INCLUDE_DIRS} MACRO KORVANIS_FFTW3)
korvanis_opened_library(korvanis_opened_libcsv LIBRARY ${KORVANIS_CSV_LIBRARY}
  INCLUDES ${KORVANIS_CSV_INCLUDE_DIR} MACRO KORVANIS_LIBCSV)
