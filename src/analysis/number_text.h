// Numbers in printf's fixed and significant forms, as the reports and the
// warnings print them, made without printf: a batch run prints thousands.
#pragma once

#include <string>

namespace korvanis {

// The value with `decimals` digits after the point ("%.*f").
std::string fixed(double value, int decimals);

// The value to `digits` significant digits ("%.*g").
std::string significant(double value, int digits);

// The same with its sign always written ("%+.*g").
std::string signedSignificant(double value, int digits);

}  // namespace korvanis
