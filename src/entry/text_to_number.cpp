// The conversion of a typed line to a number.
//
// Two forms are read. The decimal form: a sign, digits with one point and an
// E or D exponent, with blanks and tabs skipped anywhere inside. The "&" form:
// hexadecimal (&H) or octal (&O, or & alone) digits, with no blanks, read as
// a signed 16-bit value when they fit in 16 bits and as a signed 32-bit value
// otherwise. Either may end in a type mark: # and ! are accepted after any
// number, while %, & and @ are accepted only after a number that fits the
// type they name; after any other number they are a "Type mismatch".
#include "entry/text_to_number.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "shell/program_errors.h"

namespace korvanis {

namespace {

// At most this many significant digits form the value; later ones only scale it.
constexpr std::size_t maxSignificantDigits = 19;
// Exponents beyond this put any value far outside the double range either
// way, so the exponent digits stop counting there.
constexpr long exponentCap = 100000;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits without their leading zeros ("" for zero).
std::string_view withoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// The digits as an unsigned number; only for at most 19 digits.
std::uint64_t digitValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// Whether the signed whole number `digits` lies in -2^(bits-1) .. 2^(bits-1)-1.
bool fitsSigned(bool negative, std::string_view digits, int bits) {
  const std::string_view significant = withoutLeadingZeros(digits);
  if (significant.size() > 10) return false;
  const std::uint64_t magnitude = digitValue(significant);
  const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
  return negative ? magnitude <= limit : magnitude < limit;
}

// What a mark after the number asks of it.
enum class Mark { none, accepted, wholeShort, wholeLong, currency };

Mark markAt(std::string_view line, std::size_t at) {
  if (at >= line.size()) return Mark::none;
  switch (line[at]) {
    case '#':
    case '!':
      return Mark::accepted;
    case '%':
      return Mark::wholeShort;
    case '&':
      return Mark::wholeLong;
    case '@':
      return Mark::currency;
    default:
      return Mark::none;
  }
}

// The decimal form, as typed: the digits before and after the point, and the
// exponent, with where the number ends.
struct DecimalNumber {
  bool negative = false;
  std::string wholeDigits;
  std::string fractionDigits;
  bool hasPoint = false;
  bool hasExponent = false;
  long exponent = 0;
  std::size_t end = 0;
};

DecimalNumber scanDecimal(std::string_view line, std::size_t at) {
  DecimalNumber number;
  auto skipBlanks = [&] {
    while (at < line.size() && isBlank(line[at])) ++at;
  };

  skipBlanks();
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
    number.negative = line[at] == '-';
    ++at;
  }
  for (;;) {
    skipBlanks();
    if (at >= line.size()) break;
    const char c = line[at];
    if (isDigit(c)) {
      (number.hasPoint ? number.fractionDigits : number.wholeDigits).push_back(c);
    } else if (c == '.' && !number.hasPoint) {
      number.hasPoint = true;
    } else {
      break;  // a second point, a sign, a letter: the number ends here
    }
    ++at;
  }

  skipBlanks();
  if (at < line.size() &&
      (line[at] == 'E' || line[at] == 'e' || line[at] == 'D' || line[at] == 'd')) {
    number.hasExponent = true;
    ++at;
    skipBlanks();
    bool exponentNegative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
      exponentNegative = line[at] == '-';
      ++at;
    }
    // A letter, or a letter and a sign, without digits is exponent 0.
    for (;;) {
      skipBlanks();
      if (at >= line.size() || !isDigit(line[at])) break;
      if (number.exponent < exponentCap) number.exponent = number.exponent * 10 + (line[at] - '0');
      ++at;
    }
    if (exponentNegative) number.exponent = -number.exponent;
  }
  skipBlanks();
  number.end = at;
  return number;
}

// The value of the decimal form: the first 19 significant digits formed as a
// whole number in extended precision, scaled by the power of ten, and rounded
// to double precision.
double decimalValue(const DecimalNumber& number) {
  const std::string allDigits = number.wholeDigits + number.fractionDigits;
  const std::string_view significant = withoutLeadingZeros(allDigits);
  if (significant.empty()) return 0.0;

  const std::size_t used = std::min(significant.size(), maxSignificantDigits);
  const auto mantissa = static_cast<long double>(digitValue(significant.substr(0, used)));
  const long long scale = static_cast<long long>(number.exponent) +
                          static_cast<long long>(significant.size() - used) -
                          static_cast<long long>(number.fractionDigits.size());

  long double value = 0;
  if (scale > 2 * exponentCap) {
    value = std::numeric_limits<long double>::infinity();
  } else if (scale >= 0) {
    value = mantissa * std::pow(10.0L, static_cast<long double>(scale));
  } else if (scale >= -2 * exponentCap) {
    value = mantissa / std::pow(10.0L, static_cast<long double>(-scale));
  }
  const auto result = static_cast<double>(value);
  if (std::isinf(result)) raiseError(ErrorCode::overflow);
  return number.negative ? -result : result;
}

double convertDecimal(std::string_view line, std::size_t at) {
  const DecimalNumber number = scanDecimal(line, at);
  const bool anyDigit = !number.wholeDigits.empty() || !number.fractionDigits.empty();
  // No digit where the number should be: 0, whatever follows.
  if (!anyDigit) return 0.0;

  const double value = decimalValue(number);
  const bool whole = !number.hasPoint && !number.hasExponent;
  switch (markAt(line, number.end)) {
    case Mark::none:
    case Mark::accepted:
      break;
    case Mark::wholeShort:
      if (!whole || !fitsSigned(number.negative, number.wholeDigits, 16))
        raiseError(ErrorCode::typeMismatch);
      break;
    case Mark::wholeLong:
      if (!whole || !fitsSigned(number.negative, number.wholeDigits, 32))
        raiseError(ErrorCode::typeMismatch);
      break;
    case Mark::currency: {
      // Up to four decimals, and the value times 10,000 a signed 64-bit number.
      if (number.hasExponent || number.fractionDigits.size() > 4)
        raiseError(ErrorCode::typeMismatch);
      const std::string_view units = withoutLeadingZeros(number.wholeDigits);
      if (units.size() > 15) raiseError(ErrorCode::typeMismatch);
      std::string scaled(units);
      scaled += number.fractionDigits;
      scaled.append(4 - number.fractionDigits.size(), '0');
      const std::uint64_t limit = (std::uint64_t{1} << 63) - (number.negative ? 0 : 1);
      if (digitValue(scaled) > limit) raiseError(ErrorCode::typeMismatch);
      break;
    }
  }
  return value == 0.0 ? 0.0 : value;  // -0 is 0
}

int digitIn(char c, unsigned base) {
  int digit = 99;
  if (isDigit(c)) digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return static_cast<unsigned>(digit) < base ? digit : -1;
}

// The "&" form; `at` is just past the "&".
double convertHexOrOctal(std::string_view line, std::size_t at) {
  unsigned base = 8;
  if (at < line.size() && (line[at] == 'H' || line[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < line.size() && (line[at] == 'O' || line[at] == 'o')) {
    ++at;
  }
  bool negative = false;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
    negative = line[at] == '-';
    ++at;
  }

  // Digits that do not fit in 32 bits are an "Overflow", as any constant
  // too large for its type is.
  std::uint64_t digits = 0;
  bool anyDigit = false;
  for (; at < line.size(); ++at) {
    const int digit = digitIn(line[at], base);
    if (digit < 0) break;
    digits = digits * base + static_cast<unsigned>(digit);
    if (digits > 0xFFFFFFFFu) raiseError(ErrorCode::overflow);
    anyDigit = true;
  }
  if (!anyDigit) return 0.0;

  const std::string asDecimal = std::to_string(digits);
  switch (markAt(line, at)) {
    case Mark::none:
    case Mark::accepted:
      break;
    case Mark::wholeShort:
      if (!fitsSigned(negative, asDecimal, 16)) raiseError(ErrorCode::typeMismatch);
      break;
    case Mark::wholeLong:
      if (!fitsSigned(negative, asDecimal, 32)) raiseError(ErrorCode::typeMismatch);
      break;
    case Mark::currency:
      // Only a decimal number can be a currency value.
      raiseError(ErrorCode::typeMismatch);
  }

  auto bits = static_cast<std::uint32_t>(digits);
  if (negative) bits = static_cast<std::uint32_t>(0u - bits);
  if (bits <= 0xFFFFu) return static_cast<double>(static_cast<std::int16_t>(bits));
  return static_cast<double>(static_cast<std::int32_t>(bits));
}

}  // namespace

double textToNumber(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at < line.size() && line[at] == '&') return convertHexOrOctal(line, at + 1);
  return convertDecimal(line, at);
}

}  // namespace korvanis
