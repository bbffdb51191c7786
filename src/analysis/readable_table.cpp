#include "analysis/readable_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "analysis/number_text.h"
#include "analysis/visible_text.h"

namespace korvanis {

namespace {

// A blank as std::isspace takes it in the C locale, the program's.
bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The fields of `line` into `fields`, which is cleared first.
void fieldsOf(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t bar = line.find('|');
    fields.push_back(trimmed(line.substr(0, bar)));
    if (bar == std::string_view::npos) return;
    line.remove_prefix(bar + 1);
  }
}

bool sameLetters(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

// A field as a message quotes it, in single quotes, its control
// characters and bytes that are not UTF-8 as escapes. Built by appending:
// GCC 12 at -O3 takes "'" + std::string&& for an overlapping copy (a false
// -Wrestrict that fails the optimised build).
std::string quotedField(std::string_view field) {
  std::string quoted(1, '\'');
  quoted += visibleText(field);
  quoted += '\'';
  return quoted;
}

// A range in the table's unit, for messages: "from 0.0001 to below 10000",
// "0 or from 1 to 100000".
std::string rangeText(const TableFigure& range, double scale) {
  return std::string(range.zeroAllowed ? "0 or " : "") + "from " +
         significant(range.lowest / scale, 6) + (range.highestIncluded ? " to " : " to below ") +
         significant(range.highest / scale, 6);
}

}  // namespace

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetters);
}

std::string TableRow::where() const {
  return std::string(file_) + ":" + std::to_string(line_) + ": ";
}

void TableRow::fault(std::size_t column, const std::string& what) const {
  throw TableFault{where() + "column " + std::to_string(column + 1) + " (" +
                   std::string(columnNames_[column]) + ") " + what};
}

void TableRow::fault(const std::string& what) const {
  throw TableFault{where() + what};
}

double TableRow::figure(std::size_t column, double scale, const TableFigure& range) const {
  const std::string_view field = fields_[column];
  double value = 0;
  const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error == std::errc::invalid_argument ||
      rest != field.data() + field.size() || std::isnan(value)) {
    fault(column, quotedField(field) + " is not a number");
  }
  const double si = value * scale;
  // Beyond a double, or so small that it would be stored as 0 or a
  // denormal, is out of range as well.
  const bool denormal = (value != 0 && !std::isnormal(value)) || (si != 0 && !std::isnormal(si));
  const bool held = range.holds(si) || (range.zeroAllowed && value == 0);
  if (error == std::errc::result_out_of_range || !std::isfinite(value) || denormal || !held)
    fault(column, quotedField(field) + " is out of range: it must be " + rangeText(range, scale));
  return si;
}

std::string TableRow::text(std::size_t column, std::size_t longest) const {
  const std::string_view field = fields_[column];
  if (field.empty()) fault(column, "is missing");
  if (field.size() > longest) fault(column, "is longer than " + std::to_string(longest) + " bytes");
  if (!isVisibleText(field))
    fault(column, quotedField(field) + " holds control characters or is not UTF-8");
  return std::string(field);
}

std::string TableRow::name(std::size_t longest) const {
  const std::string_view field = fields_[0];
  const bool printable =
      std::all_of(field.begin(), field.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (field.empty() || !printable)
    fault(0, quotedField(field) + " must be one word of printable ASCII");
  if (field.size() > longest) fault(0, "is longer than " + std::to_string(longest) + " characters");
  return std::string(field);
}

void readTableRows(std::string_view text, std::string_view origin,
                   std::span<const std::string_view> columnNames,
                   const std::function<void(const TableRow&)>& readRow) {
  int lineNumber = 0;
  const std::string file = visibleText(origin);
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;

    fieldsOf(line, fields);
    const TableRow row(columnNames, fields, file, lineNumber);
    if (fields.size() != columnNames.size()) {
      row.fault("expected " + std::to_string(columnNames.size()) +
                " columns separated by |, found " + std::to_string(fields.size()));
    }
    readRow(row);
  }
}

std::string readTableFile(const std::filesystem::path& file, std::string_view what) {
  const auto cannotRead = [&] {
    return TableFault{"cannot read the " + std::string(what) + " " + visibleText(file.string())};
  };
  int descriptor = -1;
  do {
    descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw cannotRead();
  // Read to its end. A read that fails ends the text where it stands, as a
  // stream read does: a directory in the table's place reads as empty.
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return text;
}

}  // namespace korvanis
