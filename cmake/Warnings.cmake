# Warning flags travel on an interface target that every target links privately.
# Warnings stop the build only where asked (the presets that CI and developers
# use): a plain build with another compiler's new warnings still builds.
option(KORVANIS_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_library(korvanis_warnings INTERFACE)
target_compile_options(korvanis_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  -Wimplicit-fallthrough $<$<BOOL:${KORVANIS_WARNINGS_AS_ERRORS}>:-Werror>)
