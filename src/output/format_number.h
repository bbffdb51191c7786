// The text of a printed single-precision number: sign position, up to 7
// significant digits, plain or E form, and a trailing blank.
#pragma once

#include <string>

namespace korvanis {

std::string formatNumber(float value);

}  // namespace korvanis
