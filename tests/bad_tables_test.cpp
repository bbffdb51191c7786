// Malformed table files, each in the place of one of the shipped tables:
// the interactive pass ends with the fatal error report, `korvanis design`
// with status 1 and a message naming the file and what is wrong with it.
// None of them gives a design.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design_command.h"
#include "support/test_support.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The 8 value bytes of a binary64, least significant first.
std::string valueBytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int byte = 0; byte < 8; ++byte)
    bytes.push_back(static_cast<char>((bits >> (8 * byte)) & 0xFFu));
  return bytes;
}

// The shipped table with the value of record `record` (1-based) replaced.
std::string withValue(const std::string& table, int recordLength, int record, double value) {
  std::string bytes = table;
  bytes.replace(static_cast<std::size_t>((record - 1) * recordLength), 8, valueBytes(value));
  return bytes;
}

// The shipped table with records `record` and `record` + 1 swapped.
std::string withSwappedPair(const std::string& table, int recordLength, int record) {
  std::string bytes = table;
  const auto first = static_cast<std::size_t>((record - 1) * recordLength);
  const auto second = first + static_cast<std::size_t>(recordLength);
  const std::string value = bytes.substr(first, 8);
  bytes.replace(first, 8, bytes.substr(second, 8));
  bytes.replace(second, 8, value);
  return bytes;
}

// The shipped table's first record repeated (equal values are allowed) to
// one record beyond the largest size a table may have: 65544 bytes in
// 8-byte and in 12-byte records.
std::string oversize(const std::string& table, int recordLength) {
  const std::string first = table.substr(0, static_cast<std::size_t>(recordLength));
  std::string bytes;
  while (bytes.size() <= 64 * 1024) bytes += first;
  return bytes;
}

enum class Kind { bytes, directory, fifo };

struct BadTable {
  const char* what;
  const char* file;
  Kind kind;
  // The table's new contents, from the shipped one (for Kind::bytes).
  std::string (*make)(const std::string& shipped, int recordLength);
  const char* problem;  // the message after "<file>: "
  std::string_view report = "Device I/O error";
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const std::vector<BadTable> badTables{
    {"NaN", "CAPTRARY.DAT", Kind::bytes,
     [](const std::string& t, int l) { return withValue(t, l, 4, nan); },
     "record 4 is not a number (NaN)"},
    {"+Inf", "POTARRAY.DAT", Kind::bytes,
     [](const std::string& t, int l) { return withValue(t, l, 2, inf); },
     "record 2 is infinite (inf)"},
    {"-Inf", "1RESARY.DAT", Kind::bytes,
     [](const std::string& t, int l) { return withValue(t, l, 1, -inf); },
     "record 1 is infinite (-inf)"},
    {"zero", "5RESARY.DAT", Kind::bytes,
     [](const std::string& t, int l) { return withValue(t, l, 1, 0); }, "record 1 is zero"},
    {"negative", "10RESARY.DAT", Kind::bytes,
     [](const std::string& t, int l) { return withValue(t, l, 1, -1); },
     "record 1 is negative (-1)"},
    {"denormal", "CAPTRARY.DAT", Kind::bytes,
     [](const std::string& t, int l) {
       return withValue(t, l, 1, std::numeric_limits<double>::denorm_min());
     },
     "record 1 is a denormal (5e-324), too small for a value"},
    {"a descending pair", "POTARRAY.DAT", Kind::bytes,
     [](const std::string& t, int l) { return withSwappedPair(t, l, 3); },
     "record 4 (50) is smaller than record 3 (100): the values must not decrease"},
    {"a truncated record", "1RESARY.DAT", Kind::bytes,
     [](const std::string& t, int l) {
       return t.substr(0, static_cast<std::size_t>(10 * l)) + std::string(3, '\x40');
     },
     "ends in a torn record: record 11 has 3 of its 8 bytes"},
    {"oversize", "CAPTRARY.DAT", Kind::bytes, oversize,
     "is 65544 bytes, more than the 65536 a table may have"},
    {"a directory", "POTARRAY.DAT", Kind::directory, nullptr, "is not a regular file",
     "Path/File access error"},
    {"a FIFO", "CAPTRARY.DAT", Kind::fifo, nullptr, "is not a regular file",
     "Path/File access error"},
};

int recordLengthOf(std::string_view file) {
  return file == "CAPTRARY.DAT" ? 12 : 8;
}

// The tolerance whose pass opens the file.
std::string toleranceFor(std::string_view file) {
  if (file == "5RESARY.DAT") return "5";
  if (file == "10RESARY.DAT") return "10";
  return "1";
}

// A copy of the shipped tables with one of them made bad.
void prepare(const fs::path& dir, const BadTable& bad) {
  for (const auto& entry : fs::directory_iterator(testing::shippedTables())) {
    fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  const fs::path file = dir / bad.file;
  const std::string shipped = contentsOf(file);
  fs::remove(file);
  switch (bad.kind) {
    case Kind::bytes:
      testing::writeBytes(file, bad.make(shipped, recordLengthOf(bad.file)));
      break;
    case Kind::directory:
      fs::create_directory(file);
      break;
    case Kind::fifo:
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      break;
  }
}

TEST(BadTables, TheInteractivePassEndsWithTheFatalReport) {
  for (const BadTable& bad : badTables) {
    SCOPED_TRACE(std::string(bad.what) + " in " + bad.file);
    testing::TempDir dir;
    prepare(dir.path(), bad);
    const auto result = testing::runHeadless(
        "{ENTER}1000{ENTER}15{ENTER}" + toleranceFor(bad.file) + "{ENTER}x", dir.path());
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_NE(result.dump.find(std::string(bad.report) + " in module KORVANIS at address "),
              std::string::npos)
        << result.dump;
  }
}

TEST(BadTables, TheDesignCommandNamesTheFileAndTheFirstBadRecord) {
  for (const BadTable& bad : badTables) {
    SCOPED_TRACE(std::string(bad.what) + " in " + bad.file);
    testing::TempDir dir;
    prepare(dir.path(), bad);
    const std::vector<std::string> arguments{
        "--frequency",          "1k",     "--supply",         "15", "--tolerance",
        toleranceFor(bad.file), "--data", dir.path().string()};
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runDesignCommand(views, out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "korvanis: " + std::string(bad.report) + ": " +
                             (dir.path() / bad.file).string() + ": " + bad.problem + "\n");
  }
}

}  // namespace
}  // namespace korvanis
