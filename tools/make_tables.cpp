// Builds the five standard-value table files from their readable sources.
//
//   korvanis_make_tables <source dir> <output dir>
//
// <source dir>/tables.txt lists the tables: file name, series file, record
// length and the range of values (see that file). A series file holds the
// decimal mantissas of one decade. Each value of a table is formed as the
// decimal text "<mantissa>e<exponent>" and converted with strtod, so it is
// the binary64 number nearest to that decimal. Records are written with the
// value as 8 bytes, least significant byte first, then zero filler up to the
// record length.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The whitespace-separated items of each line of a text file, '#' starting
// a comment that runs to the end of the line. Empty lines are left out.
std::vector<std::vector<std::string>> readItems(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> items;
    for (std::string word; words >> word;) items.push_back(word);
    if (!items.empty()) lines.push_back(std::move(items));
  }
  return lines;
}

// The binary64 number nearest to a decimal text; the whole text must be a
// finite number.
double decimalValue(const std::string& text, const fs::path& source) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    throw std::runtime_error(source.string() + ": \"" + text + "\" is not a decimal number");
  }
  return value;
}

// The mantissas of one decade, each checked to lie in [1, 10) and to rise.
std::vector<std::string> readSeries(const fs::path& file) {
  std::vector<std::string> mantissas;
  double previous = 0;
  for (const auto& items : readItems(file)) {
    for (const auto& item : items) {
      const double value = decimalValue(item, file);
      if (value < 1 || value >= 10 || value <= previous) {
        throw std::runtime_error(file.string() + ": \"" + item +
                                 "\" is not an ascending mantissa from 1 to below 10");
      }
      previous = value;
      mantissas.push_back(item);
    }
  }
  if (mantissas.empty()) throw std::runtime_error(file.string() + ": no values");
  return mantissas;
}

// Every mantissa x 10^exponent from `from` up to and including `upTo`, in
// ascending order.
std::vector<double> tableValues(const std::vector<std::string>& mantissas, double from,
                                double upTo) {
  std::vector<double> values;
  for (int exponent = -40; exponent <= 40; ++exponent) {
    for (const auto& mantissa : mantissas) {
      const std::string text = mantissa + "e" + std::to_string(exponent);
      const double value = std::strtod(text.c_str(), nullptr);
      if (value >= from && value <= upTo) values.push_back(value);
    }
  }
  return values;
}

void writeTable(const fs::path& file, const std::vector<double>& values, int recordLength) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  for (const double value : values) {
    std::string record(static_cast<std::size_t>(recordLength), '\0');
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t byte = 0; byte < 8; ++byte) {
      record[byte] = static_cast<char>((bits >> (8 * byte)) & 0xFFu);
    }
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void makeTables(const fs::path& sourceDir, const fs::path& outputDir) {
  const fs::path listFile = sourceDir / "tables.txt";
  const auto tables = readItems(listFile);
  if (tables.empty()) throw std::runtime_error(listFile.string() + ": no tables");
  for (const auto& items : tables) {
    if (items.size() != 5) {
      throw std::runtime_error(listFile.string() +
                               ": each line needs file, series, record, from, up to");
    }
    const std::string& name = items[0];
    const auto mantissas = readSeries(sourceDir / items[1]);
    const double recordLength = decimalValue(items[2], listFile);
    if (recordLength != 8 && recordLength != 12) {
      throw std::runtime_error(listFile.string() + ": " + name + ": record length must be 8 or 12");
    }
    const double from = decimalValue(items[3], listFile);
    const double upTo = decimalValue(items[4], listFile);
    const auto values = tableValues(mantissas, from, upTo);
    if (values.empty()) throw std::runtime_error(listFile.string() + ": " + name + ": no values");
    for (std::size_t i = 1; i < values.size(); ++i) {
      if (values[i] <= values[i - 1]) {
        throw std::runtime_error(listFile.string() + ": " + name + ": values do not rise");
      }
    }
    writeTable(outputDir / name, values, static_cast<int>(recordLength));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvanis_make_tables <source dir> <output dir>\n";
    return 2;
  }
  try {
    const fs::path outputDir = argv[2];
    fs::create_directories(outputDir);
    makeTables(argv[1], outputDir);
  } catch (const std::exception& error) {
    std::cerr << "korvanis_make_tables: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
