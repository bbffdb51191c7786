#include "output/format_number.h"

namespace korvanis {

std::string formatNumber(float value) { return " " + std::to_string(value) + " "; }

}  // namespace korvanis
