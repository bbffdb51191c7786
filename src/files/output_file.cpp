#include "files/output_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace korvanis {

namespace fs = std::filesystem;

namespace {

// Tries at a fresh temporary name before giving up.
constexpr int temporaryNameTries = 100;
// Times the file is looked up again when it was moved or replaced between
// finding it and finding its directory.
constexpr int lookupTries = 3;

[[noreturn]] void fail(const fs::path& path, int error) {
  throw OutputFileError("cannot write " + path.string() + ": " + std::strerror(error));
}

// Closes a descriptor at the end of a scope unless it was closed (and the
// close checked) on the way.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return descriptor_; }
  // The error of the close, or 0.
  int close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // A close interrupted by a signal has still released the descriptor.
    return ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int descriptor_;
};

// open(2) again after a signal; the descriptor, or -1 with errno.
int openRetrying(int directory, const char* path, int flags, mode_t mode = 0) {
  int descriptor = -1;
  do {
    descriptor = ::openat(directory, path, flags | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Writes all of `contents`; the error, or 0.
int writeAll(int descriptor, std::span<const unsigned char> contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t count = ::write(descriptor, contents.data() + done, contents.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return EIO;
    done += static_cast<std::size_t>(count);
  }
  return 0;
}

// Flushes a file to its disk; devices and pipes that cannot be flushed
// are no error.
int flush(int descriptor) {
  if (::fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeToStandardOutput(std::span<const unsigned char> contents) {
  // What the program has printed through stdio comes first.
  std::fflush(stdout);
  if (const int error = writeAll(STDOUT_FILENO, contents); error != 0) {
    throw OutputFileError(std::string("cannot write the standard output: ") + std::strerror(error));
  }
}

// A device, a FIFO or a socket: opened as the kernel finds it and written
// as it is, never created, truncated, replaced or removed.
void writeDirectly(const fs::path& requested, std::span<const unsigned char> contents) {
  Descriptor out(openRetrying(AT_FDCWD, requested.c_str(), O_WRONLY | O_NOCTTY));
  if (out.get() < 0) fail(requested, errno);
  if (const int error = writeAll(out.get(), contents); error != 0) fail(requested, error);
  if (const int error = out.close(); error != 0) fail(requested, error);
}

// The regular file that the kernel found, by the directory that holds it
// and its name there.
struct FoundFile {
  Descriptor directory;  // opened with O_PATH
  std::string name;
  struct stat info {};
};

// The directory part of `path` (".", where it has none), as the kernel
// resolves it.
Descriptor openDirectoryOf(const fs::path& path) {
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return Descriptor(openRetrying(AT_FDCWD, directory.c_str(), O_PATH | O_DIRECTORY));
}

// Where the regular file open as `file` (found through `requested`) is:
// its directory and its name in it. For a name that is no link, that is
// the path's own directory; where the kernel followed a link, the kernel
// says which file it reached (/proc/self/fd). Nothing when that directory
// no longer holds the file under that name (moved meanwhile): look again.
std::optional<FoundFile> locate(const fs::path& requested, int file, const struct stat& info) {
  FoundFile found;
  found.info = info;
  struct stat own {};
  fs::path where;
  if (::lstat(requested.c_str(), &own) == 0 && !S_ISLNK(own.st_mode)) {
    if (!sameFile(own, info)) return std::nullopt;
    where = requested;
    found.directory = openDirectoryOf(requested);
  } else {
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) fail(requested, errno);
    if (static_cast<std::size_t>(length) >= target.size()) fail(requested, ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    // Removed since it was opened ("/path (deleted)"), or outside this
    // process's root.
    if (target.empty() || target.front() != '/') return std::nullopt;
    where = target;
    found.directory = openDirectoryOf(where);
  }
  if (found.directory.get() < 0) fail(requested, errno);
  found.name = where.filename().string();
  struct stat entry {};
  if (::fstatat(found.directory.get(), found.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(entry, info)) {
    return std::nullopt;
  }
  return found;
}

// The file itself, overwritten: for a directory that cannot take a new
// file. The room for the new contents is reserved first, so a full disk
// leaves the old file whole; the old contents beyond the new ones are cut
// off only once the new ones are written.
void writeInPlace(const fs::path& requested, const FoundFile& found,
                  std::span<const unsigned char> contents) {
  Descriptor out(
      openRetrying(found.directory.get(), found.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW));
  if (out.get() < 0) fail(requested, errno);
  struct stat opened {};
  if (::fstat(out.get(), &opened) != 0) fail(requested, errno);
  if (!sameFile(opened, found.info)) fail(requested, EAGAIN);
  const auto size = static_cast<off_t>(contents.size());
  // A file size limit would stop the write half way, as a full disk does.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      contents.size() > limit.rlim_cur) {
    fail(requested, EFBIG);
  }
  if (size > 0) {
    int error = 0;
    do {
      error = ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : errno;
    } while (error == EINTR);
    // Where the room cannot be reserved, the write is refused rather than
    // risked.
    if (error != 0) fail(requested, error);
  }
  if (const int error = writeAll(out.get(), contents); error != 0) fail(requested, error);
  if (::ftruncate(out.get(), size) != 0) fail(requested, errno);
  if (const int error = flush(out.get()); error != 0) fail(requested, error);
  if (const int error = out.close(); error != 0) fail(requested, error);
}

std::string randomSuffix(std::mt19937_64& generator) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  std::uint64_t bits = generator();
  for (int i = 0; i < 10; ++i) {
    suffix.push_back(digits[bits % 36]);
    bits /= 36;
  }
  return suffix;
}

// A new, empty file in `directory` beside `name` whose name starts with a
// dot; the permissions the process gives new files (umask, default ACLs).
// Nothing when the directory refuses it; the error is in errno.
std::optional<std::string> createTemporaryBeside(int directory, const std::string& name,
                                                 int& descriptor) {
  std::string stem = ".";
  stem += name;
  // Room for the suffix within the longest file name.
  if (stem.size() > 200) stem = ".korvanis";
  std::random_device seed;
  std::mt19937_64 generator((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
    const std::string candidate = stem + "." + randomSuffix(generator) + ".tmp";
    descriptor =
        openRetrying(directory, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (descriptor >= 0) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// Writes `contents` as a new file in `directory` and renames it to
// `name`. `existing`: the file there now, whose mode (and owner) the new
// one takes, and which is overwritten in place where the directory refuses
// a new file.
void replaceFile(const fs::path& requested, int directory, const std::string& name,
                 const FoundFile* existing, std::span<const unsigned char> contents) {
  int descriptor = -1;
  const std::optional<std::string> temporary = createTemporaryBeside(directory, name, descriptor);
  if (!temporary) {
    const int error = errno;
    if (existing != nullptr && (error == EACCES || error == EPERM)) {
      writeInPlace(requested, *existing, contents);
      return;
    }
    fail(requested, error);
  }
  Descriptor out(descriptor);
  auto failAndRemove = [&](int error) {
    ::unlinkat(directory, temporary->c_str(), 0);
    fail(requested, error);
  };
  if (existing != nullptr) {
    // The owner first: a change of owner clears the set-user-ID bits.
    if (::geteuid() == 0 &&
        ::fchown(out.get(), existing->info.st_uid, existing->info.st_gid) != 0) {
      // An owner that cannot be kept (a file system without owners): the
      // file stays the writer's, as a new one would be.
    }
    if (::fchmod(out.get(), existing->info.st_mode & 07777) != 0) failAndRemove(errno);
  }
  if (const int error = writeAll(out.get(), contents); error != 0) failAndRemove(error);
  if (const int error = flush(out.get()); error != 0) failAndRemove(error);
  if (const int error = out.close(); error != 0) failAndRemove(error);
  if (::renameat(directory, temporary->c_str(), directory, name.c_str()) != 0) {
    failAndRemove(errno);
  }

  // The rename itself on the disk. The new file is in place already, so a
  // directory that cannot be flushed is no failure of the write.
  const int flushable = openRetrying(directory, ".", O_RDONLY | O_DIRECTORY);
  if (flushable >= 0) {
    (void)::fsync(flushable);
    ::close(flushable);
  }
}

// A regular file open as `file`: replaced in the directory where the kernel
// found it. False when it moved before its directory was found.
bool replaceFound(const fs::path& requested, int file, const struct stat& info,
                  std::span<const unsigned char> contents, bool removeOnFailure) {
  const std::optional<FoundFile> found = locate(requested, file, info);
  if (!found) return false;
  try {
    replaceFile(requested, found->directory.get(), found->name, &*found, contents);
  } catch (const OutputFileError&) {
    struct stat entry {};
    if (removeOnFailure &&
        ::fstatat(found->directory.get(), found->name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(entry, info)) {
      ::unlinkat(found->directory.get(), found->name.c_str(), 0);
    }
    throw;
  }
  return true;
}

// One attempt at the write; false when the file moved in the middle of
// being found.
bool tryWrite(const fs::path& path, std::span<const unsigned char> contents) {
  // The kernel follows every link, with its own protections (a link in a
  // sticky world-writable directory that fs.protected_symlinks forbids is
  // refused here).
  Descriptor target(openRetrying(AT_FDCWD, path.c_str(), O_PATH));
  if (target.get() >= 0) {
    struct stat info {};
    if (::fstat(target.get(), &info) != 0) fail(path, errno);
    if (S_ISDIR(info.st_mode)) fail(path, EISDIR);
    if (!S_ISREG(info.st_mode)) {
      writeDirectly(path, contents);
      return true;
    }
    return replaceFound(path, target.get(), info, contents, false);
  }
  if (errno != ENOENT) fail(path, errno);

  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) {
    if (errno != ENOENT) fail(path, errno);
    // Nothing there: a new file in the path's directory.
    const Descriptor directory = openDirectoryOf(path);
    if (directory.get() < 0) fail(path, errno);
    replaceFile(path, directory.get(), path.filename().string(), nullptr, contents);
    return true;
  }
  // Created meanwhile.
  if (!S_ISLNK(own.st_mode)) return false;
  // A dangling link: the kernel creates the file it names, where it would
  // for any program opening the link to write.
  const Descriptor created(
      openRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY, 0666));
  if (created.get() < 0) fail(path, errno);
  struct stat info {};
  if (::fstat(created.get(), &info) != 0) fail(path, errno);
  if (!S_ISREG(info.st_mode)) {
    writeDirectly(path, contents);
    return true;
  }
  return replaceFound(path, created.get(), info, contents, info.st_size == 0);
}

}  // namespace

void writeOutputFile(const fs::path& path, std::span<const unsigned char> contents) {
  if (path == "-") {
    writeToStandardOutput(contents);
    return;
  }
  if (path.empty()) fail(path, ENOENT);
  if (!path.has_filename()) fail(path, EISDIR);
  for (int attempt = 0; attempt < lookupTries; ++attempt) {
    if (tryWrite(path, contents)) return;
  }
  fail(path, EAGAIN);
}

void writeOutputFile(const fs::path& path, std::string_view contents) {
  writeOutputFile(
      path, std::span(reinterpret_cast<const unsigned char*>(contents.data()), contents.size()));
}

}  // namespace korvanis
