// Numbers as engineers write them on the command line: plain decimals
// ("1000", "0.5", "1e3") and engineering suffixes ("1k", "2.2M", "100n"),
// with the suffix standing for the decimal point ("4k7" is 4.7k).
#pragma once

#include <optional>
#include <string_view>

namespace korvanis {

// The value of the whole text, or nothing when any of it is not part of a
// number or the value is outside the range of a double.
//
//   [+|-] digits [. digits] [e [+|-] digits]
//   [+|-] digits [. digits] suffix
//   [+|-] digits suffix digits
//
// Suffixes (case matters: m is milli, M is mega): p n u µ m k K M G.
// No blanks anywhere.
std::optional<double> parseEngineeringNumber(std::string_view text);

// Whether the text has the form of a number whose value no double holds:
// too large (1e309) or too small (1e-400) in magnitude, but not zero.
bool isNumberBeyondDouble(std::string_view text);

// Both at once: what the text is, and its value when it is a number.
enum class NumberReading { number, notANumber, beyondDouble };
NumberReading readEngineeringNumber(std::string_view text, double& value);

}  // namespace korvanis
