// Key scripts are outside input: any text either parses or is refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/headless/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)korvanis::parseKeyScript(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const korvanis::KeyScriptError&) {
  }
  return 0;
}
