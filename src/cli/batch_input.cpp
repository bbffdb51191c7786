#include "cli/batch_input.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <new>
#include <string_view>
#include <utility>

#include "analysis/visible_text.h"
#include "loader/shared_library.h"

namespace korvanis {

namespace {

// The functions of libcsv that the reader uses, opened on the first batch.
struct Libcsv {
  decltype(&csv_init) init;
  decltype(&csv_parse) parse;
  decltype(&csv_fini) fini;
  decltype(&csv_free) free;
  decltype(&csv_error) error;
  decltype(&csv_strerror) strerror;
};

const Libcsv& libcsv() {
  static const Libcsv functions = [] {
    const SharedLibrary library(KORVANIS_LIBCSV_SONAME, KORVANIS_LIBCSV_PACKAGE);
    return Libcsv{library.function<decltype(&csv_init)>("csv_init"),
                  library.function<decltype(&csv_parse)>("csv_parse"),
                  library.function<decltype(&csv_fini)>("csv_fini"),
                  library.function<decltype(&csv_free)>("csv_free"),
                  library.function<decltype(&csv_error)>("csv_error"),
                  library.function<decltype(&csv_strerror)>("csv_strerror")};
  }();
  return functions;
}

// libcsv's parser, fed one line at a time so that each record knows the
// line it begins on. Its callbacks only collect: nothing may be thrown
// through the C library.
class CsvReader {
 public:
  CsvReader() : csv_(libcsv()) { start(); }
  ~CsvReader() { csv_.free(&parser_); }
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Parses `line` (its line end included), numbered `number`, and moves
  // the records it completes to `done`.
  void feed(std::string_view line, long number, std::vector<CsvRecord>& done) {
    line_ = number;
    // Between records: a record that goes on from here begins on this line.
    if (betweenRecords()) {
      current_.line = number;
      recordBytes_ = 0;
    }
    recordBytes_ += line.size();
    if (recordBytes_ > batchLineLimitBytes + 2) {
      fail(done, "the record is longer than " + std::to_string(batchLineLimitBytes) + " bytes");
      return;
    }
    if (csv_.parse(&parser_, line.data(), line.size(), &field, &endOfRecord, this) != line.size()) {
      fail(done, std::string("malformed CSV (") + csv_.strerror(csv_.error(&parser_)) + ")");
    }
    take(done);
  }

  // A line longer than the limit, numbered `number`: an error record for
  // it, or for the record it would have gone on.
  void refuseLongLine(long number, std::vector<CsvRecord>& done) {
    line_ = number;
    if (betweenRecords()) current_.line = number;
    fail(done, "the line is longer than " + std::to_string(batchLineLimitBytes) + " bytes");
  }

  // The end of the input: a last record without a line end, or an open
  // quote.
  void finish(std::vector<CsvRecord>& done) {
    if (csv_.fini(&parser_, &field, &endOfRecord, this) != 0) {
      fail(done, std::string("malformed CSV (") + csv_.strerror(csv_.error(&parser_)) + ")");
    }
    take(done);
  }

 private:
  static constexpr unsigned char options = CSV_STRICT | CSV_STRICT_FINI;

  void start() {
    if (csv_.init(&parser_, options) != 0) throw std::bad_alloc();
  }

  [[nodiscard]] bool betweenRecords() const {
    return parser_.pstate == 0 && current_.fields.empty();
  }

  static void field(void* data, std::size_t size, void* self) {
    auto& reader = *static_cast<CsvReader*>(self);
    reader.current_.fields.emplace_back(static_cast<const char*>(data), size);
  }

  static void endOfRecord(int, void* self) {
    auto& reader = *static_cast<CsvReader*>(self);
    reader.complete_.push_back(std::move(reader.current_));
    // The next begins where this one ended (after a bare CR, on its line).
    reader.current_ = CsvRecord{};
    reader.current_.line = reader.line_;
    reader.recordBytes_ = 0;
  }

  // A record that fails: reported with its error, and the parser starts
  // afresh at the next line.
  void fail(std::vector<CsvRecord>& done, std::string error) {
    take(done);
    current_.error = std::move(error);
    done.push_back(std::move(current_));
    current_ = CsvRecord{};
    recordBytes_ = 0;
    csv_.free(&parser_);
    start();
  }

  void take(std::vector<CsvRecord>& done) {
    for (CsvRecord& record : complete_) done.push_back(std::move(record));
    complete_.clear();
  }

  const Libcsv& csv_;
  csv_parser parser_{};
  long line_ = 0;                // the line being fed
  std::size_t recordBytes_ = 0;  // what the record has been fed so far
  CsvRecord current_;
  std::vector<CsvRecord> complete_;
};

// The lines of a stream buffer, each kept to the limit, read in chunks of
// what the buffer holds so that a line never waits for more input than its
// own.
class LineReader {
 public:
  explicit LineReader(std::streambuf& source) : source_(source) {}

  // The next line with its end (LF, CR LF or a bare CR; a last line
  // without one is given an LF). `tooLong` when it held more than the
  // limit: then only the limit's worth is kept and the rest is passed
  // over. False at the end of the input.
  bool next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
      if (!fill()) {
        if (!any) return false;
        line += '\n';
        return true;
      }
      any = true;
      const char* begin = chunk_.data() + position_;
      const char* end = chunk_.data() + size_;
      const char* stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
      const auto length = static_cast<std::size_t>(stop - begin);
      const std::size_t room = batchLineLimitBytes - std::min(line.size(), batchLineLimitBytes);
      if (length > room) tooLong = true;
      line.append(begin, std::min(length, room));
      position_ += length;
      if (stop == end) continue;
      ++position_;
      line += *stop;
      if (*stop == '\r' && fill() && chunk_[position_] == '\n') {
        ++position_;
        line += '\n';
      }
      return true;
    }
  }

 private:
  // Whether a byte is ready in the chunk, reading more when none is.
  bool fill() {
    if (position_ < size_) return true;
    using Traits = std::streambuf::traits_type;
    if (Traits::eq_int_type(source_.sgetc(), Traits::eof())) return false;
    const std::streamsize ready = std::max<std::streamsize>(1, source_.in_avail());
    position_ = 0;
    size_ = static_cast<std::size_t>(
        source_.sgetn(chunk_.data(), std::min(ready, static_cast<std::streamsize>(chunk_.size()))));
    return size_ > 0;
  }

  std::streambuf& source_;
  std::array<char, 16384> chunk_{};
  std::size_t position_ = 0;
  std::size_t size_ = 0;
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A stream buffer over a file descriptor, which it does not close.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) {}
  [[nodiscard]] int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      const ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) error_ = errno;
      if (count <= 0) return traits_type::eof();
      setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int descriptor_;
  int error_ = 0;
  std::array<char, 65536> buffer_{};
};

std::string describeFile(const std::string& path) {
  return path == "-" ? std::string("standard input") : "the batch file " + visibleText(path);
}

// Directories read as nothing and devices (/dev/zero, a terminal) may
// never end: neither is a batch file.
void refuseSpecial(const struct stat& info, const std::string& path) {
  if (S_ISDIR(info.st_mode)) throw BatchInputError{describeFile(path) + " is a directory"};
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
    throw BatchInputError{describeFile(path) + " is a device"};
}

BatchInputError cannotRead(const std::string& path) {
  return BatchInputError{"cannot read " + describeFile(path) + ": " + std::strerror(errno)};
}

}  // namespace

bool readCsvRecords(std::istream& in, const std::function<bool(const CsvRecord&)>& record) {
  CsvReader reader;
  std::vector<CsvRecord> done;
  const auto handOver = [&] {
    for (const CsvRecord& each : done) {
      if (!record(each)) return false;
    }
    done.clear();
    return true;
  };
  if (in.rdbuf() == nullptr) {
    in.setstate(std::ios::badbit);
    return true;
  }
  LineReader lines(*in.rdbuf());
  std::string line;
  bool tooLong = false;
  long number = 0;
  try {
    while (lines.next(line, tooLong)) {
      ++number;
      std::string_view text = line;
      if (number == 1 && text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
      if (tooLong) {
        reader.refuseLongLine(number, done);
      } else {
        reader.feed(text, number, done);
      }
      if (!handOver()) return false;
    }
  } catch (const std::ios_base::failure&) {
    // A stream buffer that reports a failed read by throwing.
    in.setstate(std::ios::badbit);
  }
  reader.finish(done);
  return handOver();
}

BatchFile::BatchFile(int descriptor, bool owned)
    : descriptor_(descriptor),
      owned_(owned),
      buffer_(std::make_unique<DescriptorBuffer>(descriptor)),
      stream_(std::make_unique<std::istream>(buffer_.get())) {}

BatchFile::~BatchFile() {
  if (owned_) ::close(descriptor_);
}

int BatchFile::readError() const {
  return static_cast<const DescriptorBuffer&>(*buffer_).error();
}

std::unique_ptr<BatchFile> BatchFile::open(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw cannotRead(path);
  refuseSpecial(info, path);
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw cannotRead(path);
  std::unique_ptr<BatchFile> file(new BatchFile(descriptor, true));
  // What was opened, which may not be what was looked at.
  if (::fstat(descriptor, &info) != 0) throw cannotRead(path);
  refuseSpecial(info, path);
  return file;
}

std::unique_ptr<BatchFile> BatchFile::standardInput() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) throw cannotRead("-");
  refuseSpecial(info, "-");
  return std::unique_ptr<BatchFile>(new BatchFile(STDIN_FILENO, false));
}

}  // namespace korvanis
