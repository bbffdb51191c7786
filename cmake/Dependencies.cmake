find_package(PkgConfig REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(TERMKEY REQUIRED IMPORTED_TARGET termkey)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)

# Only the presenters use these; the program logic never sees their types.
add_library(korvanis_presenter_deps INTERFACE)
target_link_libraries(korvanis_presenter_deps INTERFACE
  PNG::PNG PkgConfig::SDL2 PkgConfig::NCURSESW PkgConfig::TERMKEY PkgConfig::CHAFA)
