// Force-included into the web build: the C++ library of Debian's emscripten
// (libc++ 13) lacks std::bit_cast, which its compiler provides as a builtin,
// and std::to_chars and std::from_chars for floating point (shortest, in
// a format and with a precision, of doubles and floats), which are made
// here from printf's and strtod's conversions by the same rules.
//
// Why these are declared in namespace std, which the standard reserves:
// the code shared by both builds (the design tables, the number format, the
// op-amp table and the analysis's number texts) calls std::bit_cast,
// std::to_chars and std::from_chars as C++20 has them, and must build
// unchanged with g++ and libstdc++, where they exist. Filling them in here,
// and only where they are missing (libc++ before 14: the #if below; the
// native builds never see this file), keeps that code standard instead of
// routing every call through a wrapper for one old library. The day the
// web build has libc++ 14 or later, the #if leaves this file empty and it
// can go. A wrapper in namespace korvanis would do instead; it would need
// every such call in the shared layers changed to it.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

// The fewest significant digits that read back as the value (a double, or
// a float read back as a float): the nearest decimal of that many digits,
// or the one next to it, which can read back when the nearest does not.
// `digits` holds them as a whole number, `count` how many, `exponent` the
// power of ten of the first.
template <class Value>
inline void korvanisShortestDigits(Value value, unsigned long long& digits, int& count,
                                   int& exponent) {
  const bool negative = signbit(value);
  const double magnitude = negative ? -static_cast<double>(value) : static_cast<double>(value);
  const int most = is_same_v<Value, float> ? 9 : 17;
  for (count = 1;; ++count) {
    char scientific[40];
    snprintf(scientific, sizeof scientific, "%.*e", count - 1, magnitude);
    const char* exponentAt = strchr(scientific, 'e');
    exponent = atoi(exponentAt + 1);
    digits = 0;
    for (const char* c = scientific; c != exponentAt; ++c) {
      if (*c != '.') digits = digits * 10 + static_cast<unsigned long long>(*c - '0');
    }
    const auto readsBack = [&](unsigned long long candidate) {
      char decimal[48];
      snprintf(decimal, sizeof decimal, "%llue%d", candidate, exponent - count + 1);
      if constexpr (is_same_v<Value, float>) {
        return strtof(decimal, nullptr) == static_cast<float>(magnitude);
      } else {
        return strtod(decimal, nullptr) == magnitude;
      }
    };
    if (readsBack(digits) || count == most) break;
    if (readsBack(digits + 1)) {
      ++digits;
      break;
    }
    if (digits > 1 && readsBack(digits - 1)) {
      --digits;
      break;
    }
  }
  // Trailing zeros of the digits are not significant.
  while (count > 1 && digits % 10 == 0) {
    digits /= 10;
    --count;
  }
  // A carry (9.99 up to 10.0) leaves count + 1 digits: one more exponent.
  unsigned long long limit = 1;
  for (int i = 0; i < count; ++i) limit *= 10;
  if (digits >= limit) {
    digits /= 10;
    ++exponent;
  }
}

// The shortest text that reads back as the value, in fixed or scientific
// notation, whichever is shorter (fixed on a tie), or in the one `only`
// names, as C++17 specifies; a whole number in fixed notation shows all
// its digits, as printf does.
template <class Value>
inline to_chars_result korvanisShortest(char* first, char* last, Value value, chars_format only) {
  char text[400];
  int length = 0;
  if (value != value || value - value != 0) {
    length = snprintf(text, sizeof text, "%g", static_cast<double>(value));  // nan, inf, -inf
  } else {
    const bool negative = signbit(value);
    unsigned long long digits = 0;
    int count = 1;
    int exponent = 0;
    korvanisShortestDigits(value, digits, count, exponent);
    char digitText[24];
    snprintf(digitText, sizeof digitText, "%0*llu", count, digits);
    const char* sign = negative ? "-" : "";
    char scientific[48];
    const int scientificLength = snprintf(
        scientific, sizeof scientific, "%s%c%s%se%c%02d", sign, digitText[0], count > 1 ? "." : "",
        digitText + 1, exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    char fixed[400];
    int fixedLength = 0;
    if (exponent >= count - 1) {
      fixedLength = snprintf(fixed, sizeof fixed, "%.0f", static_cast<double>(value));
    } else if (exponent >= 0) {
      fixedLength = snprintf(fixed, sizeof fixed, "%s%.*s.%s", sign, exponent + 1, digitText,
                             digitText + exponent + 1);
    } else {
      fixedLength = snprintf(fixed, sizeof fixed, "%s0.%0*d%s", sign, -exponent - 1, 0, digitText);
      if (exponent == -1) {
        // "%0*d" with a width of 0 still writes one zero.
        memmove(fixed + strlen(sign) + 2, fixed + strlen(sign) + 3,
                strlen(fixed) - strlen(sign) - 2);
        --fixedLength;
      }
    }
    const bool useFixed = only == chars_format::fixed ||
                          (only != chars_format::scientific && fixedLength <= scientificLength);
    length = useFixed ? fixedLength : scientificLength;
    memcpy(text, useFixed ? fixed : scientific, static_cast<size_t>(length));
  }
  if (length < 0 || last - first < length) return {last, errc::value_too_large};
  memcpy(first, text, static_cast<size_t>(length));
  return {first + length, errc{}};
}

inline to_chars_result to_chars(char* first, char* last, double value) {
  return korvanisShortest(first, last, value, chars_format::general);
}

inline to_chars_result to_chars(char* first, char* last, float value) {
  return korvanisShortest(first, last, value, chars_format::general);
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  return korvanisShortest(first, last, value, format);
}

// With a precision: printf's %.*f, %.*e and %.*g, which the standard
// defines these forms by.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  const char* conversion = format == chars_format::fixed        ? "%.*f"
                           : format == chars_format::scientific ? "%.*e"
                                                                : "%.*g";
  const int length = snprintf(nullptr, 0, conversion, precision, value);
  if (length < 0 || length >= last - first) return {last, errc::value_too_large};
  char text[512];
  if (static_cast<size_t>(length) >= sizeof text) return {last, errc::value_too_large};
  snprintf(text, sizeof text, conversion, precision, value);
  memcpy(first, text, static_cast<size_t>(length));
  return {first + length, errc{}};
}

// Reading a double in the general format: an optional minus, then what
// strtod reads in the C locale, except that from_chars takes no blank, no
// plus sign and no hexadecimal prefix (of "0x1" it reads the 0).
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits == last || *digits == '+' || *digits == ' ' || *digits == '\t' || *digits == '\n' ||
      *digits == '\r' || *digits == '\f' || *digits == '\v')
    return {first, errc::invalid_argument};
  char text[512];
  size_t length = static_cast<size_t>(last - first);
  if (length >= sizeof text) length = sizeof text - 1;
  memcpy(text, first, length);
  text[length] = '\0';
  const bool hexadecimal =
      digits + 1 < last && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (hexadecimal) text[digits + 1 - first] = '\0';
  char* end = nullptr;
  errno = 0;
  const double read = strtod(text, &end);
  if (end == text) return {first, errc::invalid_argument};
  if (errno == ERANGE && (read == HUGE_VAL || read == -HUGE_VAL || read == 0))
    return {first + (end - text), errc::result_out_of_range};
  value = read;
  return {first + (end - text), errc{}};
}

}  // namespace std
#endif
