#include "output/format_number.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace korvanis {

namespace {

constexpr int significantDigits = 7;

// A non-negative whole number in base 10^9 limbs, least significant first;
// just enough arithmetic to write out a single's exact value.
class DecimalInteger {
 public:
  explicit DecimalInteger(std::uint32_t value) {
    do {
      limbs_.push_back(value % base);
      value /= base;
    } while (value != 0);
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % base);
      carry = product / base;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % base));
      carry /= base;
    }
  }

  // factor^count, in as few passes as fit one limb product.
  void multiplyByPower(std::uint32_t factor, int count, std::uint32_t largestBatch,
                       int batchCount) {
    for (; count >= batchCount; count -= batchCount) multiply(largestBatch);
    for (; count > 0; --count) multiply(factor);
  }

  [[nodiscard]] std::string digits() const {
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  static constexpr std::uint32_t base = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// The decimal digits of |value| with no leading or trailing zeros, and the
// power of ten of the last of them: |value| = digits x 10^exponent exactly.
struct ExactDecimal {
  std::string digits;
  int exponent = 0;
};

ExactDecimal exactDecimal(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = bits & 0x7F'FFFF;
  int binaryExponent = -149;  // subnormals: mantissa x 2^-149
  if (biased != 0) {
    mantissa |= 0x80'0000;
    binaryExponent = biased - 150;
  }
  DecimalInteger whole(mantissa);
  int exponent = 0;
  if (binaryExponent >= 0) {
    whole.multiplyByPower(2, binaryExponent, 1U << 29, 29);
  } else {
    // m x 2^-k = m x 5^k x 10^-k
    whole.multiplyByPower(5, -binaryExponent, 1'220'703'125, 13);
    exponent = binaryExponent;
  }
  ExactDecimal exact{whole.digits(), exponent};
  while (exact.digits.size() > 1 && exact.digits.back() == '0') {
    exact.digits.pop_back();
    ++exact.exponent;
  }
  return exact;
}

// Rounds to seven significant digits, halves upwards, and drops the
// trailing zeros that leaves.
void roundToSignificant(ExactDecimal& number) {
  if (number.digits.size() > significantDigits) {
    const bool roundUp = number.digits[significantDigits] >= '5';
    number.exponent += static_cast<int>(number.digits.size()) - significantDigits;
    number.digits.resize(significantDigits);
    if (roundUp) {
      auto digit = number.digits.rbegin();
      for (; digit != number.digits.rend() && *digit == '9'; ++digit) *digit = '0';
      if (digit == number.digits.rend()) {
        // Seven nines become a one a place higher.
        number.digits.assign(significantDigits, '0');
        number.digits.front() = '1';
        ++number.exponent;
      } else {
        ++*digit;
      }
    }
  }
  while (number.digits.size() > 1 && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
}

void appendExponent(std::string& text, int exponent) {
  text += exponent < 0 ? '-' : '+';
  const int size = std::abs(exponent);
  if (size < 10) text += '0';
  text += std::to_string(size);
}

// Appends |value| in the plain form, or in the E form where the plain one
// would need more than seven places before the point or after it.
void appendMagnitude(std::string& text, const ExactDecimal& number) {
  const std::string& digits = number.digits;
  const int count = static_cast<int>(digits.size());
  const int exponent = number.exponent;
  const int pointPosition = exponent + count;  // digits before the point

  if (std::abs(exponent) > significantDigits || pointPosition > significantDigits) {
    text += digits.front();
    if (count > 1) {
      text += '.';
      text.append(digits, 1);
    }
    text += 'E';
    appendExponent(text, pointPosition - 1);
  } else if (pointPosition <= 0) {
    text += '.';
    text.append(static_cast<std::size_t>(-pointPosition), '0');
    text += digits;
  } else if (exponent >= 0) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent), '0');
  } else {
    const auto whole = static_cast<std::size_t>(pointPosition);
    text.append(digits, 0, whole);
    text += '.';
    text.append(digits, whole);
  }
}

}  // namespace

std::string formatNumber(float value) {
  // The design fields never hold these: storing one is an overflow.
  if (std::isnan(value)) return " NaN ";
  if (std::isinf(value)) return value < 0 ? "-Inf " : " Inf ";

  std::string text(1, value < 0 ? '-' : ' ');
  if (value == 0) {
    text += '0';
  } else {
    ExactDecimal number = exactDecimal(std::fabs(value));
    roundToSignificant(number);
    appendMagnitude(text, number);
  }
  text += ' ';
  return text;
}

}  // namespace korvanis
