# What a Debian system gets besides the program and its tables: the manual
# pages, the desktop entry with its icons, the AppStream metainfo, the bash
# completion and the package's own documents, and the CPack settings that
# turn the install tree into .deb packages (cpack -G DEB, or the `package`
# presets).
#
# Install components, one package each:
#   core     -> korvanis           the program, the tables, the manual pages
#   window   -> korvanis-window    the window presenter's module (SDL2), the
#                                  desktop entry, the icons, the metainfo
#   terminal -> korvanis-terminal  the terminal presenter's module
#   plot     -> korvanis-plot      the plot module (PLplot) for design --plot
# so that a server installs the core without any display library.
set(KORVANIS_MAINTAINER "KORVANIS maintainers <maintainers@users.noreply.c-seed-6088f030.example>"
    CACHE STRING "Maintainer of the Debian packages, Name <address>")
set(KORVANIS_HOMEPAGE "https://c-seed-6088f030.example/korvanis"
    CACHE STRING "The project's web site, in the packages and the AppStream metainfo")
set(KORVANIS_APP_ID org.korvanis.korvanis)

set(korvanis_packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(korvanis_docs_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${korvanis_docs_dir})

find_program(KORVANIS_SCDOC scdoc)
find_program(KORVANIS_GZIP gzip)
find_program(KORVANIS_RSVG_CONVERT rsvg-convert)
if(NOT KORVANIS_SCDOC OR NOT KORVANIS_GZIP OR NOT KORVANIS_RSVG_CONVERT)
  message(WARNING "scdoc, gzip or rsvg-convert not found: no manual pages or icons "
                  "(install scdoc and librsvg2-bin)")
  return()
endif()

# The manual pages, from scdoc sources, compressed as Debian ships them.
# scdoc turns hyphenation off before .TH, which turns it on again: it is
# turned off after .TH, so that no option, command or file name is broken
# at a line's end.
set(korvanis_man_pages)
foreach(page korvanis.1 korvanis-design.1)
  set(source ${korvanis_packaging_dir}/${page}.scd)
  set(output ${korvanis_docs_dir}/${page}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$1\" < \"$2\" | sed '/^\\.TH /a .nh' | \"$3\" -9n > \"$4\"" sh
            ${KORVANIS_SCDOC} ${source} ${KORVANIS_GZIP} ${output}
    DEPENDS ${source}
    COMMENT "Rendering the manual page ${page}"
    VERBATIM)
  list(APPEND korvanis_man_pages ${output})
endforeach()

# The icon: the SVG as drawn, and PNGs at the sizes desktops look for.
set(korvanis_icon_sizes 16 22 24 32 48 64 128 256)
set(korvanis_icons)
foreach(size IN LISTS korvanis_icon_sizes)
  set(output ${korvanis_docs_dir}/icons/${size}x${size}/korvanis.png)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${korvanis_docs_dir}/icons/${size}x${size}
    COMMAND ${KORVANIS_RSVG_CONVERT} --width=${size} --height=${size}
            --output=${output} ${korvanis_packaging_dir}/korvanis.svg
    DEPENDS ${korvanis_packaging_dir}/korvanis.svg
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND korvanis_icons ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT window)
endforeach()

# The Debian changelog, compressed without a time stamp.
configure_file(${korvanis_packaging_dir}/changelog.in ${korvanis_docs_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${korvanis_docs_dir}/changelog.gz
  COMMAND sh -c "\"$1\" -9nc < \"$2\" > \"$3\"" sh
          ${KORVANIS_GZIP} ${korvanis_docs_dir}/changelog ${korvanis_docs_dir}/changelog.gz
  DEPENDS ${korvanis_docs_dir}/changelog
  VERBATIM)

add_custom_target(korvanis_docs ALL
  DEPENDS ${korvanis_man_pages} ${korvanis_icons} ${korvanis_docs_dir}/changelog.gz)

install(FILES ${korvanis_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT core)
install(FILES ${korvanis_packaging_dir}/korvanis.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME korvanis COMPONENT core)
install(FILES ${korvanis_packaging_dir}/korvanis.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
install(FILES ${korvanis_packaging_dir}/${KORVANIS_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
# The metainfo names the web site; its screenshots are the PNGs in
# packaging/screenshots, which the package also holds.
configure_file(${korvanis_packaging_dir}/${KORVANIS_APP_ID}.metainfo.xml.in
               ${korvanis_docs_dir}/${KORVANIS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${korvanis_docs_dir}/${KORVANIS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
install(FILES ${korvanis_packaging_dir}/screenshots/parts-list.png
              ${korvanis_packaging_dir}/screenshots/form.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/korvanis/screenshots COMPONENT window)
install(FILES ${korvanis_packaging_dir}/korvanis.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korvanis COMPONENT core)
install(FILES ${korvanis_packaging_dir}/korvanis-window.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korvanis-window
        COMPONENT window)
install(FILES ${korvanis_packaging_dir}/korvanis-terminal.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korvanis-terminal
        COMPONENT terminal)
set(korvanis_components core window terminal plot)
set(korvanis_packages korvanis korvanis-window korvanis-terminal korvanis-plot)
foreach(component package IN ZIP_LISTS korvanis_components korvanis_packages)
  install(FILES ${korvanis_packaging_dir}/copyright ${korvanis_docs_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The packages. Their dependencies are what dpkg-shlibdeps finds in their
# binaries; the core only recommends the presenters.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvanis)
set(CPACK_PACKAGE_VENDOR "KORVANIS developers")
set(CPACK_PACKAGE_CONTACT ${KORVANIS_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL core window terminal plot)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVANIS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KORVANIS_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_CORE_PACKAGE_NAME korvanis)
# The first line of each description is the package's synopsis.
set(CPACK_COMPONENT_CORE_DESCRIPTION
    "design calculator for a Wien-bridge sine oscillator
KORVANIS designs one circuit: a sine-wave oscillator around an operational
amplifier, with a Wien bridge in its positive feedback path, limiting diodes
in its negative feedback path and a dual supply. From the frequency, the
supply voltage and the resistor tolerance it computes the bridge, gain and
trim values, replaces them by preferred values from its E12, E24 and E96
tables, picks the diodes, and draws the schematic with the parts list on a
PC-style 640x480 16-colour screen.
.
This package holds the program, its standard-value tables and its manual
pages. It runs headless for scripts, and its design command prints a design
as text, JSON or a CSV bill of materials, or writes a SPICE netlist.")
# ngspice's library is opened with dlopen for design --simulate, so
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_CORE_PACKAGE_RECOMMENDS "korvanis-window, korvanis-terminal, libngspice0")
set(CPACK_DEBIAN_CORE_PACKAGE_SUGGESTS "korvanis-plot")
# libpng, FFTW and libcsv are opened with dlopen when a run first needs them
# (cmake/Dependencies.cmake): the core depends on their packages by name.
get_property(korvanis_opened_packages GLOBAL PROPERTY KORVANIS_OPENED_PACKAGES)
list(JOIN korvanis_opened_packages ", " CPACK_DEBIAN_CORE_PACKAGE_DEPENDS)

# The presenters' and the plot module's descriptions open with the same
# paragraph.
set(korvanis_module_description_intro
    "KORVANIS designs a Wien-bridge sine oscillator around an op-amp and draws its
schematic with the parts list on a PC-style screen.
.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME korvanis-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "korvanis (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "Wien-bridge oscillator design calculator - desktop window
${korvanis_module_description_intro}
This package holds the window presenter (SDL2), loaded when the program
shows a window, the desktop entry that starts it, its icon and its
AppStream metainfo.")

set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME korvanis-terminal)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_DEPENDS "korvanis (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_TERMINAL_DESCRIPTION
    "Wien-bridge oscillator design calculator - terminal
${korvanis_module_description_intro}
This package holds the terminal presenter, loaded when the program runs
inside a terminal: the screens in the terminal's own characters and the
schematic as a sixel or kitty picture, or in symbols.")

set(CPACK_DEBIAN_PLOT_PACKAGE_NAME korvanis-plot)
# PLplot loads its cairo driver as a plug-in, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PLOT_PACKAGE_DEPENDS "korvanis (= ${PROJECT_VERSION}), plplot-driver-cairo")
set(CPACK_COMPONENT_PLOT_DESCRIPTION
    "Wien-bridge oscillator design calculator - plots
${korvanis_module_description_intro}
This package holds the plot module (PLplot with its cairo driver), loaded
when korvanis design --plot draws a simulation as a PNG or SVG figure.")

include(CPack)
