// Random op-amp tables through OpAmpTable::parse, against a validator of
// its own written here from the table's rules: the parser must accept
// exactly the tables the validator accepts, read each row's figures as the
// validator reads them, and keep every message on one line with nothing
// raw of the row in it. The validator takes its numbers with strtod and
// its characters byte by byte, not with the parser's code.
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/opamp.h"

namespace {

struct Row {
  std::string name;
  double figures[12] = {};  // columns 2 to 12 and 14, in SI units
  bool currentFeedback = false;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view stripped(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A plain decimal number as the table writes it: digits with an optional
// sign, point and exponent. strtod reads its value; a number with a digit
// other than 0 that reads as 0 has underflowed, and is refused as a
// denormal is.
bool plainNumber(std::string_view text, double& value) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = 0;
  bool nonzero = false;
  const auto digit = [&] {
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      nonzero = nonzero || text[i] != '0';
      ++i;
      ++digits;
      return true;
    }
    return false;
  };
  while (digit()) {
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit()) {
    }
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != text.size()) return false;
  const std::string copy(text);
  value = std::strtod(copy.c_str(), nullptr);
  if (value == 0 && nonzero) return false;
  return value == 0 || std::isnormal(value) || !std::isfinite(value);
}

// Whether `text` is well-formed UTF-8 without C0, DEL or C1 controls.
bool cleanText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((b & 0xE0) == 0xC0) {
      length = 2;
      code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3;
      code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4;
      code = b & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= 0x80 && code <= 0x9F))
      return false;
    i += length;
  }
  return true;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The table's rules, written out: rows of 16 |-separated fields, blank and
// # lines skipped, at least one row.
bool validTable(std::string_view text, std::vector<Row>& rows) {
  // Column: unit in SI, lowest, highest, whether the highest is in range.
  struct Rule {
    double scale, lowest, highest;
    bool highestIn;
  };
  // GBW, slew, Iout, Rout, swing+, swing-, load, Vs min, Vs max, Vs abs, Ibias,
  // then Cc (after the feedback column).
  const Rule rules[] = {{1e6, 100, 10e9, false}, {1e6, 1e3, 1e10, true}, {1e-3, 1e-4, 10, true},
                        {1, 0, 1e4, true},       {1, 0, 0, false},       {1, 0, 0, false},
                        {1, 10, 1e7, true},      {1, 0.5, 500, true},    {1, 0.5, 500, true},
                        {1, 0.5, 500, true},     {1e-9, 0, 1e-4, true},  {1e-12, 0, 1e-8, true}};
  constexpr int figureCount = 12;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = stripped(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t at = 0; at <= line.size(); ++at) {
      if (at == line.size() || line[at] == '|') {
        fields.push_back(stripped(line.substr(from, at - from)));
        from = at + 1;
      }
    }
    if (fields.size() != 16) return false;
    Row row;
    const std::string_view name = fields[0];
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
      if (c <= ' ' || c >= 0x7F) return false;
    }
    row.name = std::string(name);
    for (int k = 0; k < figureCount; ++k) {
      double value = 0;
      const std::size_t column = k < 11 ? static_cast<std::size_t>(k) + 1 : 13;
      if (!plainNumber(fields[column], value)) return false;
      row.figures[k] = value * rules[k].scale;
    }
    for (int k = 0; k < figureCount; ++k) {
      Rule rule = rules[k];
      if (k == 4 || k == 5) rule = {1, 0, row.figures[7], false};  // below Vs min
      const double v = row.figures[k];
      if (!std::isfinite(v) || (v != 0 && !std::isnormal(v)) || v < rule.lowest ||
          v > rule.highest || (!rule.highestIn && v == rule.highest))
        return false;
    }
    if (row.figures[8] < row.figures[7] || row.figures[9] < row.figures[8]) return false;
    for (int k : {12, 14, 15}) {
      const std::string_view field = fields[static_cast<std::size_t>(k)];
      if (field.empty() || field.size() > 1000 || !cleanText(field)) return false;
    }
    if (fields[12] != "VFB" && fields[12] != "CFB") return false;
    row.currentFeedback = fields[12] == "CFB";
    for (const Row& earlier : rows) {
      if (sameIgnoringCase(earlier.name, row.name)) return false;
    }
    rows.push_back(row);
  }
  return !rows.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Row> rows;
  const bool valid = validTable(text, rows);
  try {
    const korvanis::OpAmpTable table = korvanis::OpAmpTable::parse(text, "t.txt");
    if (!valid || table.entries().size() != rows.size()) __builtin_trap();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const korvanis::OpAmp& opAmp = table.entries()[i];
      const double read[] = {opAmp.gbwHz,
                             opAmp.slewRateVoltsPerSecond,
                             opAmp.outputCurrentAmps,
                             opAmp.outputOhms,
                             opAmp.swingToPositiveRailVolts,
                             opAmp.swingToNegativeRailVolts,
                             opAmp.swingLoadOhms,
                             opAmp.supplyMinVolts,
                             opAmp.supplyMaxVolts,
                             opAmp.supplyAbsoluteMaxVolts,
                             opAmp.inputBiasAmps,
                             opAmp.compensationFarads};
      if (opAmp.name != rows[i].name) __builtin_trap();
      if (opAmp.currentFeedback != rows[i].currentFeedback) __builtin_trap();
      for (int k = 0; k < 12; ++k) {
        if (read[k] != rows[i].figures[k]) __builtin_trap();
      }
    }
  } catch (const korvanis::OpAmpTableError& error) {
    if (valid) __builtin_trap();
    for (char c : error.message) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) __builtin_trap();
    }
  }
  return 0;
}
