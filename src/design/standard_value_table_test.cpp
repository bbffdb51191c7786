#include "design/standard_value_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/program_errors.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;
using testing::tableBytes;
using testing::TempDir;
using testing::writeBytes;

// The lowest descriptor number not in use.
int lowestFreeDescriptor() {
  const int descriptor = ::dup(0);
  ::close(descriptor);
  return descriptor;
}

TEST(StandardValueTable, ReadsTheValueOfEachRecordLeastSignificantByteFirst) {
  TempDir dir;
  // 1.0 and 2.5 written byte by byte, so the byte order is not taken from
  // the same helper the reader might share.
  writeBytes(dir.path() / "POTARRAY.DAT", std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8) +
                                              std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8));
  StandardValueTable table(dir.path());
  table.openTable("C:\\KORVANIS\\POTARRAY.DAT", 8);
  EXPECT_EQ(table.readTableValue(1), 1.0);
  EXPECT_EQ(table.readTableValue(2), 2.5);
}

TEST(StandardValueTable, RecordsArePresentWhileTheirValueBytesLieInTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
    int recordLength;
    int presentRecords;
    std::vector<double> values;
  };
  const std::vector<double> five{10, 20, 30, 50, 100};
  const std::vector<Case> cases{
      {"8-byte records", tableBytes(five, 8), 8, 5, five},
      {"12-byte records, garbage filler", tableBytes(five, 12, '\xFF'), 12, 5, five},
      {"12-byte records, last without filler", tableBytes(five, 12, '\x7F', true), 12, 5, five},
      {"one record", tableBytes({7}, 8), 8, 1, {7}},
      {"equal neighbours", tableBytes({10, 10, 20}, 8), 8, 3, {10, 10, 20}},
  };
  for (const bool held : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", held" : ""));
      TempDir dir;
      writeBytes(dir.path() / "CAPTRARY.DAT", c.bytes);
      StandardValueTable table(dir.path());
      if (held) table.holdTablesInMemory();
      table.openTable("C:\\KORVANIS\\CAPTRARY.DAT", c.recordLength);
      EXPECT_FALSE(table.recordPresent(0));
      for (int record = 1; record <= c.presentRecords; ++record) {
        ASSERT_TRUE(table.recordPresent(record)) << record;
        EXPECT_EQ(table.readTableValue(record), c.values[static_cast<std::size_t>(record - 1)]);
      }
      EXPECT_FALSE(table.recordPresent(c.presentRecords + 1));
      EXPECT_EQ(errorOf([&] { table.readTableValue(c.presentRecords + 1); }),
                ErrorCode::inputPastEndOfFile);
      // All of them at once: the same records, and no more.
      EXPECT_EQ(table.allValues(), c.values);
    }
  }
}

// A table is checked whole when it is opened, before any value is used:
// a bad one does not open, and its error names the file and the first bad
// record.
TEST(StandardValueTable, OpenRefusesATableThatCannotGiveATrueValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double denormal = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* what;
    std::string bytes;
    int recordLength;
    ErrorCode expected;
    std::string detail;  // after "<file>: "
  };
  const std::vector<Case> cases{
      {"NaN", tableBytes({10, 20, nan, 50}, 8), 8, ErrorCode::deviceIoError,
       "record 3 is not a number (NaN)"},
      {"+Inf", tableBytes({10, inf}, 8), 8, ErrorCode::deviceIoError, "record 2 is infinite (inf)"},
      {"-Inf", tableBytes({-inf, 10}, 8), 8, ErrorCode::deviceIoError,
       "record 1 is infinite (-inf)"},
      {"zero", tableBytes({0, 10}, 8), 8, ErrorCode::deviceIoError, "record 1 is zero"},
      {"minus zero", tableBytes({10, -0.0}, 8), 8, ErrorCode::deviceIoError, "record 2 is zero"},
      {"negative", tableBytes({10, 20, -30}, 8), 8, ErrorCode::deviceIoError,
       "record 3 is negative (-30)"},
      {"denormal", tableBytes({denormal, 1e-12}, 12), 12, ErrorCode::deviceIoError,
       "record 1 is a denormal (5e-324), too small for a value"},
      {"below single precision", tableBytes({1e-300, 10}, 8), 8, ErrorCode::deviceIoError,
       "record 1 (1e-300) is outside the range of single precision, 1.1754943508222875e-38 to "
       "3.4028234663852886e+38"},
      {"beyond single precision", tableBytes({10, 1e39}, 8), 8, ErrorCode::deviceIoError,
       "record 2 (1e+39) is outside the range of single precision, 1.1754943508222875e-38 to "
       "3.4028234663852886e+38"},
      {"a descending pair", tableBytes({10, 30, 20, 50}, 8), 8, ErrorCode::deviceIoError,
       "record 3 (20) is smaller than record 2 (30): the values must not decrease"},
      {"a bad value in the capacitor table's short last record",
       tableBytes({1e-12, 1e-9, nan}, 12, '\0', true), 12, ErrorCode::deviceIoError,
       "record 3 is not a number (NaN)"},
      {"a torn record", tableBytes({10, 20}, 8) + std::string(5, '\x01'), 8,
       ErrorCode::deviceIoError, "ends in a torn record: record 3 has 5 of its 8 bytes"},
      {"a torn capacitor record", tableBytes({1e-12, 1e-9}, 12) + std::string(10, '\x01'), 12,
       ErrorCode::deviceIoError, "ends in a torn record: record 3 has 10 of its 12 bytes"},
      {"empty", "", 8, ErrorCode::deviceIoError, "is empty: a table needs at least one record"},
      {"less than one record", std::string(5, '\x01'), 8, ErrorCode::deviceIoError,
       "holds 5 bytes, less than one record"},
      {"one byte over the bound", std::string(64 * 1024 + 8, '\0'), 8, ErrorCode::deviceIoError,
       "is 65544 bytes, more than the 65536 a table may have"},
  };
  // A table held in memory is read whole and checked there: the same
  // faults, the same first bad record.
  for (const bool held : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", held" : ""));
      TempDir dir;
      writeBytes(dir.path() / "CAPTRARY.DAT", c.bytes);
      StandardValueTable table(dir.path());
      if (held) table.holdTablesInMemory();
      try {
        table.openTable("C:\\KORVANIS\\CAPTRARY.DAT", c.recordLength);
        ADD_FAILURE() << "opened";
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code, c.expected);
        EXPECT_EQ(error.detail, (dir.path() / "CAPTRARY.DAT").string() + ": " + c.detail);
      }
      EXPECT_FALSE(table.isOpen());
    }
  }
}

TEST(StandardValueTable, OpenAcceptsEveryTableTheFormatAllows) {
  struct Case {
    const char* what;
    std::string bytes;
    int recordLength;
  };
  // Exactly the bound: 8192 values, ascending.
  std::vector<double> most;
  for (int i = 1; i <= 8192; ++i) most.push_back(i);
  const std::vector<Case> cases{
      {"one record", tableBytes({47}, 8), 8},
      {"equal neighbours", tableBytes({10, 10, 10, 22}, 8), 8},
      {"the capacitor table's last record without its filler",
       tableBytes({1e-12, 1e-9, 10}, 12, '\xFF', true), 12},
      {"the smallest normal single",
       tableBytes({static_cast<double>(std::numeric_limits<float>::min()), 1}, 8), 8},
      {"the largest single",
       tableBytes({1, static_cast<double>(std::numeric_limits<float>::max())}, 8), 8},
      {"exactly the bound", tableBytes(most, 8), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir.path() / "CAPTRARY.DAT", c.bytes);
    StandardValueTable table(dir.path());
    EXPECT_EQ(errorOf([&] { table.openTable("C:\\KORVANIS\\CAPTRARY.DAT", c.recordLength); }),
              std::nullopt);
    EXPECT_TRUE(table.isOpen());
  }
}

// A huge sparse file is refused at once by its size, not read.
TEST(StandardValueTable, AHugeSparseTableIsRefusedByItsSize) {
  TempDir dir;
  const fs::path file = dir.path() / "1RESARY.DAT";
  writeBytes(file, "");
  fs::resize_file(file, std::uintmax_t{2} << 30);
  StandardValueTable table(dir.path());
  try {
    table.openTable("C:\\KORVANIS\\1RESARY.DAT", 8);
    ADD_FAILURE() << "opened";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::deviceIoError);
    EXPECT_EQ(error.detail,
              file.string() + ": is 2147483648 bytes, more than the 65536 a table may have");
  }
}

TEST(StandardValueTable, RecordNumbersBelowOneAreBadRecordNumbers) {
  TempDir dir;
  writeBytes(dir.path() / "5RESARY.DAT", tableBytes({10, 20}, 8));
  StandardValueTable table(dir.path());
  table.openTable("C:\\KORVANIS\\5RESARY.DAT", 8);
  for (const std::int32_t record : {0, -1, INT32_MIN}) {
    EXPECT_EQ(errorOf([&] { table.readTableValue(record); }), ErrorCode::badRecordNumber) << record;
  }
  // A record far beyond the end does not wrap round into the file.
  EXPECT_EQ(errorOf([&] { table.readTableValue(INT32_MAX); }), ErrorCode::inputPastEndOfFile);
}

TEST(StandardValueTable, ReadingWithNoTableOpenIsBadFileNameOrNumber) {
  TempDir dir;
  writeBytes(dir.path() / "5RESARY.DAT", tableBytes({10, 20}, 8));
  StandardValueTable table(dir.path());
  EXPECT_EQ(errorOf([&] { table.readTableValue(1); }), ErrorCode::badFileNameOrNumber);
  table.openTable("C:\\KORVANIS\\5RESARY.DAT", 8);
  table.closeTable();
  EXPECT_FALSE(table.isOpen());
  EXPECT_EQ(errorOf([&] { table.readTableValue(1); }), ErrorCode::badFileNameOrNumber);
}

TEST(StandardValueTable, OpenFailuresGiveTheirMessages) {
  struct Case {
    const char* what;
    // Prepares the temporary directory; returns the data directory to use.
    fs::path (*prepare)(const fs::path& dir);
    ErrorCode expected;
  };
  const std::vector<Case> cases{
      {"missing data directory", [](const fs::path& dir) { return dir / "missing"; },
       ErrorCode::pathNotFound},
      {"data directory is a file",
       [](const fs::path& dir) {
         writeBytes(dir / "plain", "x");
         return dir / "plain";
       },
       ErrorCode::pathNotFound},
      {"missing file in an existing directory", [](const fs::path& dir) { return dir; },
       ErrorCode::fileNotFound},
      {"file name in another case",
       [](const fs::path& dir) {
         writeBytes(dir / "5resary.dat", tableBytes({10}, 8));
         return dir;
       },
       ErrorCode::fileNotFound},
      {"a directory in the file's place",
       [](const fs::path& dir) {
         fs::create_directory(dir / "5RESARY.DAT");
         return dir;
       },
       ErrorCode::pathFileAccessError},
      {"a FIFO in the file's place",
       [](const fs::path& dir) {
         ::mkfifo((dir / "5RESARY.DAT").c_str(), 0600);
         return dir;
       },
       ErrorCode::pathFileAccessError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    StandardValueTable table(c.prepare(dir.path()));
    EXPECT_EQ(errorOf([&] { table.openTable("C:\\KORVANIS\\5RESARY.DAT", 8); }), c.expected);
    EXPECT_FALSE(table.isOpen());
  }
}

// The file is the data directory and the table's name joined by one
// separator, as the directory was given, and a message names it so.
TEST(StandardValueTable, TheFileIsTheDirectoryAndTheNameJoined) {
  TempDir dir;
  writeBytes(dir.path() / "5RESARY.DAT", tableBytes({10}, 8));
  const std::string base = dir.path().string();
  for (const std::string& given : {base, base + "/", base + "/./"}) {
    SCOPED_TRACE(given);
    StandardValueTable table(given);
    table.openTable("C:\\KORVANIS\\5RESARY.DAT", 8);
    EXPECT_EQ(table.readTableValue(1), 10.0);
    try {
      table.openTable("C:\\KORVANIS\\POTARRAY.DAT", 8);
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code, ErrorCode::fileNotFound);
      EXPECT_EQ(error.detail,
                (fs::path(given) / "POTARRAY.DAT").string() + ": No such file or directory");
    }
  }
}

TEST(StandardValueTable, UnreadableFileIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not stop root from reading";
  TempDir dir;
  const fs::path file = dir.path() / "1RESARY.DAT";
  writeBytes(file, tableBytes({10}, 8));
  fs::permissions(file, fs::perms::none);
  StandardValueTable table(dir.path());
  EXPECT_EQ(errorOf([&] { table.openTable("C:\\KORVANIS\\1RESARY.DAT", 8); }),
            ErrorCode::permissionDenied);
}

TEST(StandardValueTable, NoFreeDescriptorIsTooManyFiles) {
  TempDir dir;
  writeBytes(dir.path() / "1RESARY.DAT", tableBytes({10}, 8));
  StandardValueTable table(dir.path());

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const auto error = errorOf([&] { table.openTable("C:\\KORVANIS\\1RESARY.DAT", 8); });
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(error, ErrorCode::tooManyFiles);
}

TEST(StandardValueTable, OneTableIsOpenAtATimeAndTheDestructorClosesIt) {
  TempDir dir;
  writeBytes(dir.path() / "5RESARY.DAT", tableBytes({10, 20}, 8));
  writeBytes(dir.path() / "POTARRAY.DAT", tableBytes({7}, 8));
  const int freeBefore = lowestFreeDescriptor();
  {
    StandardValueTable table(dir.path());
    table.openTable("C:\\KORVANIS\\5RESARY.DAT", 8);
    EXPECT_TRUE(table.isOpen());
    // Opening the next table closes the first one.
    table.openTable("C:\\KORVANIS\\POTARRAY.DAT", 8);
    EXPECT_EQ(table.readTableValue(1), 7.0);
    EXPECT_FALSE(table.recordPresent(2));
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore + 1);
  }
  EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
}

// Batch runs hold each table in memory from its first open: the same
// records and errors, no descriptor kept, and the file read once.
TEST(StandardValueTable, HeldTablesAreReadOnceAndReadLikeTheFiles) {
  TempDir dir;
  const std::vector<double> values{10, 20, 30, 50, 100};
  writeBytes(dir.path() / "CAPTRARY.DAT", tableBytes(values, 12, 'x', true));
  StandardValueTable table(dir.path());
  table.holdTablesInMemory();
  const int freeBefore = lowestFreeDescriptor();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    table.openTable("C:\\KORVANIS\\CAPTRARY.DAT", 12);
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
    for (std::size_t record = 1; record <= values.size(); ++record) {
      EXPECT_EQ(table.readTableValue(static_cast<std::int32_t>(record)), values[record - 1]);
    }
    EXPECT_FALSE(table.recordPresent(6));
    EXPECT_EQ(errorOf([&] { table.readTableValue(6); }), ErrorCode::inputPastEndOfFile);
    EXPECT_EQ(errorOf([&] { table.readTableValue(0); }), ErrorCode::badRecordNumber);
    table.closeTable();
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(errorOf([&] { table.readTableValue(1); }), ErrorCode::badFileNameOrNumber);
    // Gone from the disk after the first pass: the second reads memory.
    fs::remove(dir.path() / "CAPTRARY.DAT");
  }
}

TEST(StandardValueTable, AHeldTableThatFailedToOpenIsTriedAgain) {
  TempDir dir;
  StandardValueTable table(dir.path());
  table.holdTablesInMemory();
  EXPECT_EQ(errorOf([&] { table.openTable("C:\\KORVANIS\\POTARRAY.DAT", 8); }),
            ErrorCode::fileNotFound);
  EXPECT_FALSE(table.isOpen());
  writeBytes(dir.path() / "POTARRAY.DAT", tableBytes({7}, 8));
  table.openTable("C:\\KORVANIS\\POTARRAY.DAT", 8);
  EXPECT_EQ(table.readTableValue(1), 7.0);
}

}  // namespace
}  // namespace korvanis
