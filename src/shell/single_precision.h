// Storing a computed value in a single-precision field: round to nearest,
// and "Overflow" where the magnitude does not fit. And the two plain
// conversions between a field and a double: widening (exact), and
// narrowing a double that came from a field, or is shown as one.
#pragma once

#include <cmath>

#include "shell/program_errors.h"

namespace korvanis {

inline float toSingle(double value, CodeLocation where = here()) {
  const auto single = static_cast<float>(value);
  if (std::isinf(single) && !std::isinf(value)) raiseError(ErrorCode::overflow, where);
  return single;
}

// A single-precision field as the double a formula works in.
inline double wide(float value) {
  return static_cast<double>(value);
}

// A double as the single it rounds to, for values printed as the fields
// are (exact for a double widened from a single).
inline float single(double value) {
  return static_cast<float>(value);
}

}  // namespace korvanis
