#include "cli/engineering_number.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace korvanis {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Takes a run of digits off the front of `text`.
std::string_view takeDigits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && isDigit(text[count])) ++count;
  const std::string_view digits = text.substr(0, count);
  text.remove_prefix(count);
  return digits;
}

struct Suffix {
  std::string_view text;
  int exponent;
};

constexpr Suffix suffixes[] = {
    {"p", -12},
    {"n", -9},
    {"u", -6},
    {"\xC2\xB5", -6} /* micro sign */,
    {"m", -3},
    {"k", 3},
    {"\xCE\xBC", -6} /* Greek mu */,
    {"K", 3},
    {"M", 6},
    {"G", 9},
};

// Takes a suffix off the front of `text`; its power of ten.
std::optional<int> takeSuffix(std::string_view& text) {
  for (const Suffix& suffix : suffixes) {
    if (text.substr(0, suffix.text.size()) == suffix.text) {
      text.remove_prefix(suffix.text.size());
      return suffix.exponent;
    }
  }
  return std::nullopt;
}

using Reading = NumberReading;

// The decimal text that the conversion reads, put together in place:
// nearly always short enough for the buffer, else in a string.
class DecimalText {
 public:
  void append(std::string_view part) {
    if (long_.empty() && length_ + part.size() <= sizeof short_) {
      std::copy(part.begin(), part.end(), short_ + length_);
      length_ += part.size();
      return;
    }
    if (long_.empty()) long_.assign(short_, length_);
    long_ += part;
  }
  [[nodiscard]] std::string_view text() const {
    return long_.empty() ? std::string_view(short_, length_) : std::string_view(long_);
  }

 private:
  char short_[96] = {};
  std::size_t length_ = 0;
  std::string long_;
};

Reading readNumber(std::string_view text, double& value) {
  std::string_view sign;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    if (text.front() == '-') sign = "-";
    text.remove_prefix(1);
  }

  const std::string_view whole = takeDigits(text);
  std::string_view fraction;
  bool point = false;
  if (!text.empty() && text.front() == '.') {
    point = true;
    text.remove_prefix(1);
    fraction = takeDigits(text);
  }
  if (whole.empty() && fraction.empty()) return Reading::notANumber;

  // The exponent as decimal text, so that the conversion below rounds the
  // value once, from its exact decimal form ("4k7" is exactly 4.7e3).
  std::string_view exponentSign;
  std::string_view exponent = "0";
  char power[8] = {};
  if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      if (text.front() == '-') exponentSign = "-";
      text.remove_prefix(1);
    }
    exponent = takeDigits(text);
    if (exponent.empty()) return Reading::notANumber;
  } else if (const std::optional<int> suffix = takeSuffix(text)) {
    const char* const end = std::to_chars(power, power + sizeof power, *suffix).ptr;
    exponent = std::string_view(power, static_cast<std::size_t>(end - power));
    if (!point && !text.empty()) fraction = takeDigits(text);  // "4k7"
  }
  if (!text.empty()) return Reading::notANumber;

  DecimalText decimal;
  decimal.append(sign);
  decimal.append(whole.empty() ? std::string_view("0") : whole);
  decimal.append(".");
  decimal.append(fraction);
  decimal.append("0e");
  decimal.append(exponentSign);
  decimal.append(exponent);
  const std::string_view digits = decimal.text();
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error == std::errc::result_out_of_range) return Reading::beyondDouble;
  if (error != std::errc{} || stop != end) return Reading::notANumber;
  if (value == 0) value = 0.0;  // no minus zero
  return Reading::number;
}

}  // namespace

std::optional<double> parseEngineeringNumber(std::string_view text) {
  double value = 0;
  if (readNumber(text, value) != Reading::number) return std::nullopt;
  return value;
}

NumberReading readEngineeringNumber(std::string_view text, double& value) {
  return readNumber(text, value);
}

bool isNumberBeyondDouble(std::string_view text) {
  double value = 0;
  return readNumber(text, value) == Reading::beyondDouble;
}

}  // namespace korvanis
