// Storing a computed value in a single-precision field: round to nearest,
// and "Overflow" where the magnitude does not fit.
#pragma once

#include <cmath>

#include "shell/program_errors.h"

namespace korvanis {

inline float toSingle(double value, CodeLocation where = here()) {
  const auto single = static_cast<float>(value);
  if (std::isinf(single) && !std::isinf(value)) raiseError(ErrorCode::overflow, where);
  return single;
}

}  // namespace korvanis
