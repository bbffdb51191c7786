// The table-file service: the five standard-value tables, flat files of
// fixed-length records whose first 8 bytes hold a little-endian binary64
// value. One table is open at a time and records are read one at a time;
// a table is not held in memory, except by `korvanis design`
// (holdTablesInMemory).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvanis {

class StandardValueTable {
 public:
  // `dataDirectory` stands for C:\KORVANIS\.
  explicit StandardValueTable(std::filesystem::path dataDirectory);
  ~StandardValueTable();
  StandardValueTable(const StandardValueTable&) = delete;
  StandardValueTable& operator=(const StandardValueTable&) = delete;

  // The largest table file that opens.
  static constexpr std::int64_t maximumFileBytes = 64 * 1024;

  // `path` is the program's fixed path, e.g. "C:\KORVANIS\5RESARY.DAT";
  // it is mapped to the data directory by its file name. The file is
  // checked before any value of it is used, streamed once from the start:
  // at least one record and only whole records (the last may end after its
  // 8 value bytes), at most maximumFileBytes, every value finite, positive
  // and normal (no denormal), each at least the one before it. A table
  // that fails is "Device I/O error", its detail naming the file and the
  // first bad record; a directory or special file in its place is
  // "Path/File access error".
  void openTable(std::string_view path, int recordLength);
  // The value of record `record` (1-based).
  double readTableValue(std::int32_t record);
  // The value of every record of the open table, record 1 first (none
  // when no table is open). A table read from its file is read record by
  // record, with readTableValue's errors.
  std::vector<double> allValues();
  // Whether record `record` lies wholly inside the open file.
  [[nodiscard]] bool recordPresent(std::int32_t record) const;
  // The number of the last present record of the open table (0 when none
  // is open).
  [[nodiscard]] std::int32_t lastRecord() const;
  // Where a scan for the first value above `target` may start: every
  // record before it holds a value not above the target. For a table held
  // in memory this is the first record above it (or the one after the
  // last), found by bisection, as the values rise; for a table read from
  // its file it is record 1, so that the scan reads every record as it
  // goes.
  [[nodiscard]] std::int32_t scanStart(double target) const;
  void closeTable();
  [[nodiscard]] bool isOpen() const { return descriptor_ >= 0 || held_ != nullptr; }

  // For `korvanis design` and its batch runs: from now on each
  // table file is read whole at its first successful open and kept, and
  // later opens of it and all reads come from memory. A change of the file
  // after that is not seen. The records and their rules are the same.
  void holdTablesInMemory() { holding_ = true; }

  [[nodiscard]] const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

 private:
  std::filesystem::path dataDirectory_;
  int descriptor_ = -1;
  int recordLength_ = 8;
  std::int64_t fileSize_ = 0;
  bool holding_ = false;
  std::map<std::string, std::vector<unsigned char>, std::less<>> heldFiles_;
  const std::vector<unsigned char>* held_ = nullptr;  // the open table, when held
};

}  // namespace korvanis
