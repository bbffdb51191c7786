// Random lines into the number conversion. Its only way out other than a
// value is the run-time error of a type mark or an overflow.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entry/text_to_number.h"
#include "shell/program_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanis;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  try {
    const double value = textToNumber(line);
    // A value is always finite, and never minus zero.
    if (!std::isfinite(value)) __builtin_trap();
    if (value == 0.0 && std::signbit(value)) __builtin_trap();
  } catch (const RuntimeError& error) {
    if (error.code != ErrorCode::overflow && error.code != ErrorCode::typeMismatch)
      __builtin_trap();
  }
  return 0;
}
