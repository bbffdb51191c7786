#include "entry/text_to_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "shell/program_errors.h"
#include "shell/single_precision.h"

namespace korvanis {
namespace {

constexpr auto overflow = ErrorCode::overflow;
constexpr auto mismatch = ErrorCode::typeMismatch;

struct ConversionCase {
  std::string_view line;
  double value;  // when no error is expected
  std::optional<ErrorCode> error = std::nullopt;
};

// Runs the conversion; the error it raised, if any.
std::optional<ErrorCode> convert(std::string_view line, double& value) {
  try {
    value = textToNumber(line);
    return std::nullopt;
  } catch (const RuntimeError& error) {
    return error.code;
  }
}

// A one and 330 zeros: the digits past the nineteenth scale it out of range.
const std::string longOne = "1" + std::string(330, '0');

const ConversionCase conversionCases[] = {
    // No digit where the number should be.
    {"", 0},
    {"   ", 0},
    {"abc", 0},
    {".", 0},
    {"-", 0},
    {"E5", 0},
    {"-0", 0},
    {"-0.0E5", 0},
    {"0E99999", 0},
    // The decimal form, with blanks and tabs skipped anywhere inside.
    {"1000", 1000},
    {" \t 42", 42},
    {"1 000", 1000},
    {"1\t2", 12},
    {"- 5", -5},
    {"+7", 7},
    {"2 E 3", 2000},
    {"2E - 3", 0.002},
    {".5", 0.5},
    {"-.25", -0.25},
    {"0.1", 0.1},
    {"3.14159", 3.14159},
    {"1E7", 1E7},
    {"1.5D2", 150},
    {"2.5d-1", 0.25},
    {"5e1", 50},
    // What ends a number.
    {"12.5.6", 12.5},
    {"5E", 5},
    {"5E+", 5},
    {"5e-", 5},
    {"5+3", 5},
    {"5E+3E2", 5000},
    {"1.2E3.4", 1200},
    {"12abc", 12},
    {"7V", 7},
    {"2k2", 2},
    {"5s", 5},
    // Nineteen significant digits, truncated, formed exactly and rounded
    // once: correct rounding of the full digits would give 1E19 + 2048.
    {"10000000000000001025", 1E19},
    {"000000000000000000000000000012", 12},
    {"0.000000000000000000000000000012", 12E-30},
    {"123456789012345678901234567890", 123456789012345678900000000000.0},
    {"1.00000000000000011102230246251566", 1.0},
    // The ends of double precision.
    {"1E308", 1E308},
    {"1.7976931348623157E308", DBL_MAX},
    {"1E-310", 1E-310},
    {"1E-400", 0},
    {"1E-99999999999999999", 0},
    {"1.8E308", 0, overflow},
    {"1E400", 0, overflow},
    {"-1E400", 0, overflow},
    {"1E99999999999999999999", 0, overflow},
    {longOne, 0, overflow},
    // Type marks.
    {"5#", 5},
    {"1.5!", 1.5},
    {"1E3#", 1000},
    {"1.5 #", 1.5},
    {"5%", 5},
    {"5 %", 5},
    {"-32768%", -32768},
    {"32767%", 32767},
    {"0032767%", 32767},
    {"32768%", 0, mismatch},
    {"-32769%", 0, mismatch},
    {"40000%", 0, mismatch},
    {"1.5%", 0, mismatch},
    {"5.%", 0, mismatch},
    {"1E2%", 0, mismatch},
    {"5E%", 0, mismatch},
    {"2147483647&", 2147483647},
    {"-2147483648&", -2147483648.0},
    {"2147483648&", 0, mismatch},
    {"99999999999999999999&", 0, mismatch},
    {"1.5&", 0, mismatch},
    {"5@", 5},
    {"1.2345@", 1.2345},
    {"922337203685477.5807@", 922337203685477.5807},
    {"-922337203685477.5808@", -922337203685477.5808},
    {"922337203685477.5808@", 0, mismatch},
    {"-922337203685477.5809@", 0, mismatch},
    {"1000000000000000@", 0, mismatch},
    {"1.23456@", 0, mismatch},
    {"1.00000@", 0, mismatch},
    {"1E2@", 0, mismatch},
    // The & forms: 16-bit readings up to &HFFFF, 32-bit readings beyond.
    {"&H1000", 4096},
    {"&h1f", 31},
    {"&H1E5", 485},
    {"&HFFFF", -1},
    {"&H8000", -32768},
    {"&H7FFF", 32767},
    {"&H10000", 65536},
    {"&HFFFFFFFF", -1},
    {"&H80000000", -2147483648.0},
    {"&H7FFFFFFF", 2147483647},
    {"&H0000000000010", 16},
    {"&H-10", -16},
    {"&H+10", 16},
    {"&H-1", -1},
    {"&H-FFFF", -65535},
    {"&H-FFFFFFFF", 1},
    {"&H-", 0},
    {"&H", 0},
    {"&", 0},
    {"&HG", 0},
    {"&H1G", 1},
    {"&H 10", 0},
    {"  &H10", 16},
    {"&17", 15},
    {"&-10", -8},
    {"&O17", 15},
    {"&o777", 511},
    {"&O78", 7},
    {"&9", 0},
    {"&O177777", -1},
    // Digits beyond 32 bits.
    {"&H100000000", 0, overflow},
    {"&O40000000000", 0, overflow},
    {"&HFFFF%", 0, mismatch},
    {"&H7FFF%", 32767},
    {"&H-8000%", -32768},
    {"&HFFFFFFFF&", 0, mismatch},
    {"&H7FFFFFFF&", 2147483647},
    {"&H10#", 16},
    {"&H10 %", 16},
    {"&H10@", 0, mismatch},
};

TEST(TextToNumber, ConvertsEveryFormExactly) {
  for (const ConversionCase& c : conversionCases) {
    SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\"");
    double value = -12345.0;
    const std::optional<ErrorCode> error = convert(c.line, value);
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      ASSERT_FALSE(error.has_value()) << "raised error " << static_cast<int>(*error);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    }
  }
}

struct StoreCase {
  std::string_view line;
  float stored;
  bool overflows = false;
};

const StoreCase storeCases[] = {
    {"31000001", 31000000.0F},  {"31000002", 31000002.0F}, {"4.9999999", 5.0F},
    {"22.000001", 22.0000019F}, {"37.6", 37.6F},           {"1E-50", 0.0F},
    {"1E-40", 1E-40F},          {"3.4028235E38", FLT_MAX}, {"1E39", 0, true},
    {"-3.5E38", 0, true},
};

TEST(TextToNumber, StoringInASingleFieldRoundsAndOverflows) {
  for (const StoreCase& c : storeCases) {
    SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\"");
    std::optional<ErrorCode> error;
    float stored = -1;
    try {
      stored = toSingle(textToNumber(c.line));
    } catch (const RuntimeError& e) {
      error = e.code;
    }
    if (c.overflows) {
      EXPECT_EQ(error, ErrorCode::overflow);
    } else {
      ASSERT_FALSE(error.has_value());
      EXPECT_EQ(stored, c.stored);
      EXPECT_FALSE(std::signbit(stored));
    }
  }
  EXPECT_EQ(std::nextafter(22.0F, 23.0F), 22.0000019F);
}

}  // namespace
}  // namespace korvanis
