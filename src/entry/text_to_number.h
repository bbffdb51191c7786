// The conversion of a typed line to a number, in double precision. A type
// mark that does not suit the number raises "Type mismatch"; a magnitude
// beyond double precision raises "Overflow".
#pragma once

#include <string_view>

namespace korvanis {

double textToNumber(std::string_view line);

}  // namespace korvanis
