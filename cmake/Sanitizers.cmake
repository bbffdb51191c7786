add_library(korvanis_sanitizers INTERFACE)
if(KORVANIS_SANITIZE)
  target_compile_options(korvanis_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(korvanis_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
