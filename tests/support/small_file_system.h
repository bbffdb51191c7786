// A directory where writing soon runs out of room, for tests of what a
// failed write leaves behind. As root it is a small tmpfs mounted for the
// test and filled up by `fill`; where mounting is not allowed, actions run
// with a file size limit (RLIMIT_FSIZE) instead, so any write past a few
// bytes fails the same way a full disk does.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/temporary_directory.h"

namespace korvanis::testing {

class SmallFileSystem {
 public:
  SmallFileSystem() : directory_("korvanis-small-fs"), path_(directory_.path()) {
    mounted_ = ::geteuid() == 0 &&
               ::mount("korvanis-test", path_.c_str(), "tmpfs", MS_NOSUID, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    // The directory goes after this, once nothing is mounted on it.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Whether the room runs out on a real (tmpfs) file system.
  [[nodiscard]] bool mounted() const { return mounted_; }

  // Takes up all the room left, once the files that should survive are in
  // place.
  void fill() const {
    if (!mounted_) return;
    const int descriptor =
        ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) throw std::runtime_error("cannot create the filler");
    const std::vector<char> block(4096, 'x');
    while (::write(descriptor, block.data(), block.size()) > 0) {
    }
    // The last partial page.
    while (::write(descriptor, block.data(), 1) > 0) {
    }
    ::close(descriptor);
  }

  // Runs `action` in a child process where writing fails for want of room
  // and returns its exit status (-1 when it did not exit).
  [[nodiscard]] int runFull(const std::function<int()>& action) const {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      if (!mounted_) {
        // A write past the limit fails with EFBIG once SIGXFSZ is ignored.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      }
      ::_exit(action());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static constexpr rlim_t limitBytes = 512;
  TemporaryDirectory directory_;
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace korvanis::testing
