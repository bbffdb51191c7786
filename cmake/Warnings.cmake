# Warning flags travel on an interface target that every target links privately.
add_library(korvanis_warnings INTERFACE)
target_compile_options(korvanis_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  -Wimplicit-fallthrough -Werror)
