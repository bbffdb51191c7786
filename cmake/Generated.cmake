# Build-time data: the CP437 font as C++ source, and the five standard-value
# table files, both made by small host tools from readable sources.
set(korvanis_generated_dir ${CMAKE_BINARY_DIR}/generated)
set(korvanis_data_dir ${CMAKE_BINARY_DIR}/share/korvanis)
file(MAKE_DIRECTORY ${korvanis_generated_dir} ${korvanis_data_dir})

set(KORVANIS_FONT_FILE /usr/share/consolefonts/default8x16.psf.gz
    CACHE FILEPATH "PSF1 8x16 CP437 console font to embed")

if(CMAKE_CROSSCOMPILING)
  # The tools run here, not on the target: a build of tools/ of its own,
  # with the host's compiler, made before anything that needs them.
  include(ExternalProject)
  set(korvanis_host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(korvanis_host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
    BINARY_DIR ${korvanis_host_tools_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
               -DKORVANIS_WARNINGS_AS_ERRORS=${KORVANIS_WARNINGS_AS_ERRORS}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${korvanis_host_tools_dir}/korvanis_psf2cpp
                     ${korvanis_host_tools_dir}/korvanis_make_tables)
  foreach(tool korvanis_psf2cpp korvanis_make_tables)
    add_executable(${tool} IMPORTED)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${korvanis_host_tools_dir}/${tool})
    add_dependencies(${tool} korvanis_host_tools)
  endforeach()
else()
  add_subdirectory(${CMAKE_SOURCE_DIR}/tools ${CMAKE_BINARY_DIR}/tools)
endif()

set(korvanis_generated_sources ${korvanis_generated_dir}/font_8x16.cpp)
add_custom_command(
  OUTPUT ${korvanis_generated_dir}/font_8x16.cpp
  COMMAND korvanis_psf2cpp ${KORVANIS_FONT_FILE} ${korvanis_generated_dir}/font_8x16.cpp
  DEPENDS $<TARGET_FILE:korvanis_psf2cpp> ${KORVANIS_FONT_FILE}
  COMMENT "Converting ${KORVANIS_FONT_FILE} to C++"
  VERBATIM)
# The console layer (in its own folder) compiles the font through this target.
add_custom_target(korvanis_font DEPENDS ${korvanis_generated_sources})

set(korvanis_table_names 10RESARY.DAT 5RESARY.DAT 1RESARY.DAT CAPTRARY.DAT POTARRAY.DAT
                         CAP6ARY.DAT CAP24ARY.DAT)
set(korvanis_table_files)
foreach(name IN LISTS korvanis_table_names)
  list(APPEND korvanis_table_files ${korvanis_data_dir}/${name})
endforeach()
file(GLOB korvanis_table_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.txt)
add_custom_command(
  OUTPUT ${korvanis_table_files}
  COMMAND korvanis_make_tables ${CMAKE_SOURCE_DIR}/data ${korvanis_data_dir}
  DEPENDS $<TARGET_FILE:korvanis_make_tables> ${korvanis_table_sources}
  COMMENT "Generating the standard-value tables"
  VERBATIM)

# The op-amp table is read as it is: copied beside the value tables.
set(korvanis_opamp_table ${korvanis_data_dir}/opamps.txt)
add_custom_command(
  OUTPUT ${korvanis_opamp_table}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/opamps.txt ${korvanis_opamp_table}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/opamps.txt
  COMMENT "Copying the op-amp table"
  VERBATIM)
# So is the JFET table.
set(korvanis_jfet_table ${korvanis_data_dir}/jfets.txt)
add_custom_command(
  OUTPUT ${korvanis_jfet_table}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/jfets.txt ${korvanis_jfet_table}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/jfets.txt
  COMMENT "Copying the JFET table"
  VERBATIM)
add_custom_target(korvanis_tables DEPENDS ${korvanis_table_files} ${korvanis_opamp_table}
                                          ${korvanis_jfet_table})
