// Test help for the table files: a temporary data directory, table files
// written byte by byte, and the error an action raises.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/program_errors.h"
#include "support/temporary_directory.h"

namespace korvanis::testing {

namespace fs = std::filesystem;

// A fresh data directory, removed with everything in it at the end of the
// test.
class TempDir : public TemporaryDirectory {
 public:
  TempDir() : TemporaryDirectory("korvanis-table") {}
};

inline void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Records of `recordLength` bytes: the value least significant byte first,
// then `filler` repeated. With `shortLast` the last record lacks its filler.
inline std::string tableBytes(const std::vector<double>& values, int recordLength,
                              char filler = '\0', bool shortLast = false) {
  std::string bytes;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    for (int byte = 0; byte < 8; ++byte) {
      bytes.push_back(static_cast<char>((bits >> (8 * byte)) & 0xFFu));
    }
    if (shortLast && i + 1 == values.size()) break;
    bytes.append(static_cast<std::size_t>(recordLength - 8), filler);
  }
  return bytes;
}

// The error an action raises, if any.
template <typename Action>
std::optional<ErrorCode> errorOf(Action&& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.code;
  }
  return std::nullopt;
}

// Writes a table file of `values` into `dir`.
inline void writeTable(const fs::path& dir, const std::string& name,
                       const std::vector<double>& values, int recordLength = 8) {
  writeBytes(dir / name, tableBytes(values, recordLength));
}

}  // namespace korvanis::testing
