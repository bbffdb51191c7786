// The rows of a `korvanis design --batch` file: the file opened with the
// checks a batch needs, read a line at a time within a bound, and split into
// CSV records (RFC 4180) as they come, so that memory stays flat whatever
// the input's length.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace korvanis {

// The longest line of a batch file, its line end not counted, and the
// longest record where a quoted field holds line breaks: 64 KiB.
inline constexpr std::size_t batchLineLimitBytes = 65536;

// One record of a CSV text and the line it begins on; `error` is set, and
// `fields` incomplete, when the record is malformed or too long.
struct CsvRecord {
  long line = 0;
  std::vector<std::string> fields;
  std::string error;
};

// Reads `in` record by record, handing each to `record`. A line may end in
// LF, CR LF or a bare CR, and is numbered so; a UTF-8 byte order mark
// before the first line is skipped; blank lines are skipped. A malformed
// record, or one longer than the limit, is handed over with its error
// before reading goes on at the next line. Returns false when `record`
// does. A failure to read sets `in`'s badbit.
bool readCsvRecords(std::istream& in, const std::function<bool(const CsvRecord&)>& record);

// A batch file that cannot be opened, or that is a directory or a device:
// a usage error.
struct BatchInputError {
  std::string message;
};

// The batch file open for reading: a regular file, a pipe or a FIFO, named
// or standard input. Directories (which read as nothing) and devices (which
// may never end, as /dev/zero) are refused.
class BatchFile {
 public:
  // Throws BatchInputError, with the system's reason where it has one.
  static std::unique_ptr<BatchFile> open(const std::string& path);
  // Standard input, under the same rule; it is not closed.
  static std::unique_ptr<BatchFile> standardInput();

  ~BatchFile();
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;

  std::istream& stream() { return *stream_; }
  // The system's error of a failed read, 0 when there was none.
  [[nodiscard]] int readError() const;

 private:
  BatchFile(int descriptor, bool owned);

  int descriptor_;
  bool owned_;
  std::unique_ptr<std::streambuf> buffer_;
  std::unique_ptr<std::istream> stream_;
};

}  // namespace korvanis
