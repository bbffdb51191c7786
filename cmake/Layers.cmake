# One static library per layer. korvanis_layer(NAME DIRECTORIES ... SOURCES ...
# EXCLUDE ... LINKS ... USES ...) makes NAME from the *.cpp files directly in
# each DIRECTORY (tests, fuzz targets and benchmarks excluded, and the files
# listed in EXCLUDE, which another layer compiles) and the SOURCES, and links it to LINKS (layers it builds
# on, seen by its users) and USES (libraries kept to itself: their headers do
# not reach the layers above) and nothing else, so a layer that reaches for
# a library it was not given fails to build.
function(korvanis_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DIRECTORIES;SOURCES;EXCLUDE;LINKS;USES")
  set(sources ${layer_SOURCES})
  foreach(directory IN LISTS layer_DIRECTORIES)
    file(GLOB found CONFIGURE_DEPENDS ${directory}/*.cpp)
    list(FILTER found EXCLUDE REGEX "(_test|_fuzzer|_bench|_module)\\.cpp$")
    foreach(excluded IN LISTS layer_EXCLUDE)
      list(REMOVE_ITEM found ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC korvanis_sanitizers ${layer_LINKS} PRIVATE korvanis_warnings ${layer_USES})
endfunction()

# The presenters that show a display are modules, loaded with dlopen only
# when they are shown: NAME.so in the module directory, made of its entry
# (SOURCE, a *_module.cpp) and its layer, which brings the static layers
# below it. Their symbols stay inside the module; only the entry is
# exported. The module is built with the same flags as the rest.
# On Debian the modules live in the multiarch library directory for every
# prefix (a private directory, so ldconfig never needs to see them).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KORVANIS_MODULE_SUBDIRECTORY lib/${CMAKE_LIBRARY_ARCHITECTURE}/korvanis)
else()
  set(KORVANIS_MODULE_SUBDIRECTORY ${CMAKE_INSTALL_LIBDIR}/korvanis)
endif()
set(KORVANIS_MODULE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${KORVANIS_MODULE_SUBDIRECTORY})
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
function(korvanis_presenter_module name layer source component)
  set(target korvanis_${name}_module)
  add_library(${target} MODULE ${source})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${KORVANIS_MODULE_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${layer} korvanis_warnings)
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
  install(TARGETS ${target} LIBRARY DESTINATION ${KORVANIS_MODULE_SUBDIRECTORY}
          COMPONENT ${component})
  set_property(GLOBAL APPEND PROPERTY KORVANIS_PRESENTER_MODULES ${target})
endfunction()
