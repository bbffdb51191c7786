#include "entry/text_to_number.h"

#include <string>

namespace korvanis {

double textToNumber(std::string_view line) { return std::stod(std::string(line)); }

}  // namespace korvanis
