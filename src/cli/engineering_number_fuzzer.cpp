// Random command-line values into the engineering-number reader. A value
// it gives is always finite and never minus zero, and the same text gives
// the same value with a "+" before it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/engineering_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanis;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> value = parseEngineeringNumber(text);
  if (!value) return 0;
  if (!std::isfinite(*value)) __builtin_trap();
  if (*value == 0.0 && std::signbit(*value)) __builtin_trap();
  if (!text.empty() && text.front() != '+' && text.front() != '-') {
    const std::optional<double> plus = parseEngineeringNumber("+" + std::string(text));
    if (!plus || *plus != *value) __builtin_trap();
  }
  return 0;
}
