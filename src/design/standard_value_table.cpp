#include "design/standard_value_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/program_errors.h"

namespace korvanis {

namespace {

// The file name of a fixed path such as "C:\KORVANIS\5RESARY.DAT": what
// follows the last backslash (or slash), as given.
std::string_view fileNameOf(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Why a table file could not be opened, from the error of the open call.
[[noreturn]] void raiseOpenError(int error, const std::filesystem::path& directory,
                                 const std::string& file) {
  const std::string detail = file + ": " + std::strerror(error);
  switch (error) {
    case ENOENT: {
      struct stat info {};
      if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        raiseError(ErrorCode::pathNotFound, detail);
      }
      raiseError(ErrorCode::fileNotFound, detail);
    }
    case ENOTDIR:
      raiseError(ErrorCode::pathNotFound, detail);
    case EACCES:
    case EPERM:
    case EROFS:
      raiseError(ErrorCode::permissionDenied, detail);
    case EMFILE:
    case ENFILE:
      raiseError(ErrorCode::tooManyFiles, detail);
    case ENOMEM:
      raiseError(ErrorCode::outOfMemory, detail);
    case EIO:
      raiseError(ErrorCode::deviceIoError, detail);
    default:
      raiseError(ErrorCode::pathFileAccessError, detail);
  }
}

constexpr int valueBytes = 8;
// Records read at a time by the check at open: a fixed buffer, so the
// table is streamed through and never held.
constexpr int recordsPerChunk = 256;

double valueFromBytes(const unsigned char* bytes) {
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, bytes, sizeof bits);
  } else {
    for (int byte = valueBytes - 1; byte >= 0; --byte) bits = (bits << 8) | bytes[byte];
  }
  return std::bit_cast<double>(bits);
}

// A value as a message shows it: the shortest text that reads back as it.
std::string shown(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// What is wrong with one value, or nothing. A denormal is positive but no
// part has such a value; it is refused with zero, and so is a value that
// single precision cannot hold.
std::optional<std::string> valueFault(double value) {
  if (std::isnan(value)) return "is not a number (NaN)";
  if (std::isinf(value)) return "is infinite (" + shown(value) + ")";
  if (value < 0) return "is negative (" + shown(value) + ")";
  if (value == 0) return "is zero";
  if (!std::isnormal(value)) return "is a denormal (" + shown(value) + "), too small for a value";
  // Every value a scan keeps is rounded to single precision: one that
  // would become 0, a denormal or an overflow there is no value either.
  if (value < static_cast<double>(std::numeric_limits<float>::min()) ||
      value > static_cast<double>(std::numeric_limits<float>::max())) {
    // Appended rather than "(" + text: GCC 12 at -O3 sees a false overlap
    // in the insert at the front (-Wrestrict).
    std::string fault = "(";
    fault += shown(value) + ") is outside the range of single precision, " +
             shown(static_cast<double>(std::numeric_limits<float>::min())) + " to " +
             shown(static_cast<double>(std::numeric_limits<float>::max()));
    return fault;
  }
  return std::nullopt;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t readAt(int descriptor, unsigned char* buffer, std::size_t size, std::int64_t offset,
                   const std::string& file) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t count = ::pread(descriptor, buffer + got, size - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (count < 0) {
      if (errno == EINTR) continue;
      raiseError(ErrorCode::deviceIoError, file + ": " + std::strerror(errno));
    }
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return got;
}

// The table's size under the rules of the check at open: at least one
// whole record (the last may end after its value when the records are
// longer), no larger than the bound.
void checkTableSize(std::int64_t size, int recordLength, const std::string& file) {
  auto fault = [&](const std::string& what) {
    raiseError(ErrorCode::deviceIoError, file + ": " + what);
  };
  if (size > StandardValueTable::maximumFileBytes) {
    fault("is " + std::to_string(size) + " bytes, more than the " +
          std::to_string(StandardValueTable::maximumFileBytes) + " a table may have");
  }
  if (size < valueBytes) {
    fault(size == 0 ? "is empty: a table needs at least one record"
                    : "holds " + std::to_string(size) + " bytes, less than one record");
  }
  const std::int64_t tail = size % recordLength;
  if (tail != 0 && tail != valueBytes) {
    fault("ends in a torn record: record " + std::to_string(size / recordLength + 1) + " has " +
          std::to_string(tail) + " of its " + std::to_string(recordLength) + " bytes");
  }
}

// The values of the table read so far, checked in file order: each
// finite, positive and normal, each at least the one before it.
class ValueCheck {
 public:
  ValueCheck(int recordLength, const std::string& file)
      : recordLength_(static_cast<std::size_t>(recordLength)), file_(file) {}

  // The records of `size` bytes that follow the ones checked before; a
  // record cut off at the end of them is not checked.
  void check(const unsigned char* bytes, std::size_t size) {
    constexpr auto lowest = static_cast<double>(std::numeric_limits<float>::min());
    constexpr auto highest = static_cast<double>(std::numeric_limits<float>::max());
    for (std::size_t at = 0; at + valueBytes <= size; at += recordLength_) {
      ++record_;
      const double value = valueFromBytes(bytes + at);
      // Every fault valueFault names lies outside the normal singles
      // (NaN compares false): a value inside needs no closer look.
      if (!(value >= lowest && value <= highest)) {
        if (const auto bad = valueFault(value))
          fault("record " + std::to_string(record_) + " " + *bad);
      }
      if (value < previous_) {
        fault("record " + std::to_string(record_) + " (" + shown(value) +
              ") is smaller than record " + std::to_string(record_ - 1) + " (" + shown(previous_) +
              "): the values must not decrease");
      }
      previous_ = value;
    }
  }

  [[noreturn]] void fault(const std::string& what) const {
    raiseError(ErrorCode::deviceIoError, file_ + ": " + what);
  }

 private:
  std::size_t recordLength_;
  const std::string& file_;
  std::int64_t record_ = 0;
  double previous_ = 0;
};

// The check at open, before any value is used: the size, then the values.
// The file is read once from the start in fixed chunks. A fault names the
// file and the first bad record.
void checkTable(int descriptor, std::int64_t size, int recordLength, const std::string& file) {
  checkTableSize(size, recordLength, file);
  ValueCheck values(recordLength, file);
  std::vector<unsigned char> chunk(static_cast<std::size_t>(recordLength * recordsPerChunk));
  std::int64_t offset = 0;
  while (offset < size) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - offset));
    const std::size_t got = readAt(descriptor, chunk.data(), wanted, offset, file);
    if (got == 0) values.fault("has shrunk while it was read");
    values.check(chunk.data(), got);
    offset += static_cast<std::int64_t>(got);
  }
}

// The whole of a table file, under the same check as checkTable's and read
// with its errors, for a table held in memory: one read of the file.
std::vector<unsigned char> checkedWholeTable(int descriptor, std::int64_t size, int recordLength,
                                             const std::string& file) {
  checkTableSize(size, recordLength, file);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  const std::size_t got = readAt(descriptor, bytes.data(), bytes.size(), 0, file);
  ValueCheck values(recordLength, file);
  values.check(bytes.data(), got);
  if (got < bytes.size()) values.fault("has shrunk while it was read");
  return bytes;
}

}  // namespace

StandardValueTable::StandardValueTable(std::filesystem::path dataDirectory)
    : dataDirectory_(std::move(dataDirectory)) {}

StandardValueTable::~StandardValueTable() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void StandardValueTable::openTable(std::string_view path, int recordLength) {
  if (recordLength < valueBytes) raiseError(ErrorCode::illegalFunctionCall);
  // One table at a time: a table still open is closed first.
  closeTable();

  const std::string_view name = fileNameOf(path);
  if (holding_) {
    if (const auto kept = heldFiles_.find(name); kept != heldFiles_.end()) {
      held_ = &kept->second;
      recordLength_ = recordLength;
      fileSize_ = static_cast<std::int64_t>(held_->size());
      return;
    }
  }
  // The data directory / name, joined as std::filesystem joins them (one
  // separator between, none after an empty directory) without splitting
  // the path into its parts.
  std::string file = dataDirectory_.native();
  if (!file.empty() && file.back() != '/') file += '/';
  file += name;
  // Non-blocking, so that a special file in a table's place cannot hang the
  // open; it is refused below. Reads of a regular file are not affected.
  int descriptor = -1;
  do {
    descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) raiseOpenError(errno, dataDirectory_, file);

  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    ::close(descriptor);
    raiseError(ErrorCode::deviceIoError, file + ": " + std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    raiseError(ErrorCode::pathFileAccessError, file + ": is not a regular file");
  }
  if (holding_) {
    std::vector<unsigned char> bytes;
    try {
      bytes = checkedWholeTable(descriptor, info.st_size, recordLength, file);
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    descriptor_ = descriptor;
    closeTable();
    held_ = &heldFiles_.insert_or_assign(std::string(name), std::move(bytes)).first->second;
    recordLength_ = recordLength;
    fileSize_ = static_cast<std::int64_t>(held_->size());
    return;
  }
  try {
    checkTable(descriptor, info.st_size, recordLength, file);
  } catch (...) {
    ::close(descriptor);
    throw;
  }
  descriptor_ = descriptor;
  recordLength_ = recordLength;
  fileSize_ = info.st_size;
}

double StandardValueTable::readTableValue(std::int32_t record) {
  if (!isOpen()) raiseError(ErrorCode::badFileNameOrNumber);
  if (record < 1) raiseError(ErrorCode::badRecordNumber);
  if (!recordPresent(record)) raiseError(ErrorCode::inputPastEndOfFile);

  const auto offset = static_cast<std::int64_t>(record - 1) * recordLength_;
  if (held_ != nullptr) return valueFromBytes(held_->data() + offset);
  unsigned char bytes[valueBytes] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t count = ::pread(descriptor_, bytes + got, sizeof bytes - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (count < 0) {
      if (errno == EINTR) continue;
      raiseError(ErrorCode::deviceIoError);
    }
    // The file has shrunk since it was opened: the record is gone.
    if (count == 0) raiseError(ErrorCode::inputPastEndOfFile);
    got += static_cast<std::size_t>(count);
  }
  return valueFromBytes(bytes);
}

std::vector<double> StandardValueTable::allValues() {
  const std::int32_t last = lastRecord();
  std::vector<double> values(static_cast<std::size_t>(last));
  if (held_ != nullptr) {
    const unsigned char* bytes = held_->data();
    for (double& value : values) {
      value = valueFromBytes(bytes);
      bytes += recordLength_;
    }
    return values;
  }
  for (std::int32_t record = 1; record <= last; ++record)
    values[static_cast<std::size_t>(record - 1)] = readTableValue(record);
  return values;
}

bool StandardValueTable::recordPresent(std::int32_t record) const {
  if (!isOpen() || record < 1) return false;
  return static_cast<std::int64_t>(record - 1) * recordLength_ + valueBytes <= fileSize_;
}

std::int32_t StandardValueTable::scanStart(double target) const {
  if (held_ == nullptr) return 1;
  // The values never fall (the table was checked so as it opened): the
  // records above the target are a run at the end.
  std::int32_t below = 0;  // a record not above the target (0: none)
  std::int32_t above = lastRecord() + 1;
  while (above - below > 1) {
    const std::int32_t middle = below + (above - below) / 2;
    const auto offset = static_cast<std::int64_t>(middle - 1) * recordLength_;
    if (valueFromBytes(held_->data() + offset) > target) {
      above = middle;
    } else {
      below = middle;
    }
  }
  return std::max<std::int32_t>(above, 1);
}

std::int32_t StandardValueTable::lastRecord() const {
  if (!isOpen() || fileSize_ < valueBytes) return 0;
  return static_cast<std::int32_t>((fileSize_ - valueBytes) / recordLength_ + 1);
}

void StandardValueTable::closeTable() {
  if (held_ != nullptr) {
    held_ = nullptr;
    fileSize_ = 0;
    return;
  }
  if (descriptor_ < 0) return;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  fileSize_ = 0;
  // A close interrupted by a signal has still released the descriptor.
  if (::close(descriptor) != 0 && errno != EINTR) raiseError(ErrorCode::deviceIoError);
}

}  // namespace korvanis
