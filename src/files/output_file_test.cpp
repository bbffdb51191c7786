#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/small_file_system.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

namespace fs = std::filesystem;
using testing::SmallFileSystem;
using testing::TempDir;
using testing::writeBytes;

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in a directory, so a test sees any temporary file left behind.
std::vector<std::string> entriesOf(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

// The permission bits the process gives a new file.
mode_t newFilePermissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

TEST(OutputFile, RegularFilesAreReplacedWholeAndKeepTheirMode) {
  struct Case {
    const char* what;
    // Prepares the directory; returns the path to write.
    fs::path (*prepare)(const fs::path& dir);
    // The file that receives the contents.
    const char* written;
    mode_t permissions;  // 0: those of a new file
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases{
      {"a new file",
       [](const fs::path& dir) { return dir / "out.png"; },
       "out.png",
       0,
       {"out.png"}},
      {"an existing file with its own mode, longer than the new contents",
       [](const fs::path& dir) {
         writeBytes(dir / "out.png", std::string(10000, 'o'));
         fs::permissions(dir / "out.png", fs::perms(0640));
         return dir / "out.png";
       },
       "out.png",
       0640,
       {"out.png"}},
      {"an executable file",
       [](const fs::path& dir) {
         writeBytes(dir / "run.cir", "old");
         fs::permissions(dir / "run.cir", fs::perms(0750));
         return dir / "run.cir";
       },
       "run.cir",
       0750,
       {"run.cir"}},
      {"a relative symbolic link: the file it names is replaced",
       [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         writeBytes(dir / "real" / "target.csv", "old");
         fs::permissions(dir / "real" / "target.csv", fs::perms(0604));
         fs::create_symlink("real/target.csv", dir / "link.csv");
         return dir / "link.csv";
       },
       "real/target.csv",
       0604,
       {"link.csv", "real"}},
      {"a chain of two links",
       [](const fs::path& dir) {
         writeBytes(dir / "target.json", "old");
         fs::permissions(dir / "target.json", fs::perms(0600));
         fs::create_symlink(dir / "target.json", dir / "first.json");
         fs::create_symlink("first.json", dir / "second.json");
         return dir / "second.json";
       },
       "target.json",
       0600,
       {"first.json", "second.json", "target.json"}},
      {"a dangling link: the file it names is created",
       [](const fs::path& dir) {
         fs::create_symlink("made.png", dir / "link.png");
         return dir / "link.png";
       },
       "made.png",
       0,
       {"link.png", "made.png"}},
  };
  const std::string contents = "new contents\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = c.prepare(dir.path());
    const bool wasLink = fs::is_symlink(target);
    writeOutputFile(target, contents);
    EXPECT_EQ(contentsOf(dir.path() / c.written), contents);
    EXPECT_EQ(modeOf(dir.path() / c.written) & 07777,
              c.permissions != 0 ? c.permissions : newFilePermissions());
    EXPECT_TRUE(S_ISREG(modeOf(dir.path() / c.written)));
    EXPECT_EQ(fs::is_symlink(target), wasLink);
    EXPECT_EQ(entriesOf(dir.path()), c.entries);
    if (fs::exists(dir.path() / "real")) {
      EXPECT_EQ(entriesOf(dir.path() / "real").size(), 1u);
    }
  }
}

TEST(OutputFile, WhatCannotBeWrittenIsAnErrorThatNamesThePath) {
  struct Case {
    const char* what;
    fs::path (*prepare)(const fs::path& dir);
    const char* reason;
  };
  const std::vector<Case> cases{
      {"a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "out.png");
         writeBytes(dir / "out.png" / "inside", "kept");
         return dir / "out.png";
       },
       "Is a directory"},
      {"a missing directory", [](const fs::path& dir) { return dir / "missing" / "out.png"; },
       "No such file or directory"},
      {"a path through a file",
       [](const fs::path& dir) {
         writeBytes(dir / "plain", "kept");
         return dir / "plain" / "out.png";
       },
       "Not a directory"},
      {"a loop of links",
       [](const fs::path& dir) {
         fs::create_symlink("b.png", dir / "a.png");
         fs::create_symlink("a.png", dir / "b.png");
         return dir / "a.png";
       },
       "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = c.prepare(dir.path());
    const std::vector<std::string> before = entriesOf(dir.path());
    try {
      writeOutputFile(target, "new");
      ADD_FAILURE() << "no error";
    } catch (const OutputFileError& error) {
      EXPECT_EQ(std::string(error.what()), "cannot write " + target.string() + ": " + c.reason);
    }
    EXPECT_EQ(entriesOf(dir.path()), before);
  }
}

TEST(OutputFile, AFailedWriteLeavesTheOldFileAsItWas) {
  SmallFileSystem small;
  const fs::path file = small.path() / "schematic.png";
  const std::string old = "the old picture";
  writeBytes(file, old);
  small.fill();
  const std::vector<std::string> before = entriesOf(small.path());

  const int status = small.runFull([&] {
    try {
      writeOutputFile(file, std::string(100000, 'n'));
    } catch (const OutputFileError& error) {
      const std::string message = error.what();
      const bool named = message.rfind("cannot write " + file.string() + ": ", 0) == 0;
      return named ? 1 : 2;
    }
    return 0;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(contentsOf(file), old);
  EXPECT_EQ(entriesOf(small.path()), before);
}

TEST(OutputFile, DevicesAndFifosAreWrittenAndNeverRemoved) {
  TempDir dir;
  // Our own device nodes: the null device takes anything, the full device
  // refuses every write as a full disk does.
  const fs::path null = dir.path() / "null";
  const fs::path full = dir.path() / "full";
  if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "making device nodes needs root";
  }
  EXPECT_NO_THROW(writeOutputFile(null, "picture"));
  EXPECT_THROW(writeOutputFile(full, "picture"), OutputFileError);
  EXPECT_TRUE(S_ISCHR(modeOf(null)));
  EXPECT_TRUE(S_ISCHR(modeOf(full)));
  // Through a link to the device, too.
  fs::create_symlink("full", dir.path() / "link");
  EXPECT_THROW(writeOutputFile(dir.path() / "link", "picture"), OutputFileError);
  EXPECT_TRUE(S_ISCHR(modeOf(full)));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
}

TEST(OutputFile, AFifoGetsTheContentsAndStays) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = contentsOf(fifo); });
  writeOutputFile(fifo, "netlist");
  reader.join();
  EXPECT_EQ(received, "netlist");
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}

TEST(OutputFile, DashIsStandardOutput) {
  TempDir dir;
  const fs::path captured = dir.path() / "stdout";
  const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(capture, STDOUT_FILENO);
  writeOutputFile("-", "to standard output");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(capture);
  EXPECT_EQ(contentsOf(captured), "to standard output");
  EXPECT_FALSE(fs::exists("-"));
}

// A directory that refuses new files while its file is writable: the file
// is overwritten in place, and cut to the new length.
TEST(OutputFile, AReadOnlyDirectoryGetsItsWritableFileOverwrittenInPlace) {
  TempDir dir;
  const fs::path sub = dir.path() / "locked";
  fs::create_directory(sub);
  const fs::path file = sub / "out.cir";
  writeBytes(file, std::string(5000, 'o'));
  fs::permissions(file, fs::perms(0666));
  fs::permissions(sub, fs::perms(0555));
  fs::permissions(dir.path(), fs::perms(0755));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  // Root passes every permission check: the write runs as nobody.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    try {
      writeOutputFile(file, "in place");
    } catch (const OutputFileError&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::permissions(sub, fs::perms(0755));

  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(contentsOf(file), "in place");
  EXPECT_EQ(entriesOf(sub), std::vector<std::string>{"out.cir"});
}

// The error of a write, or "" when it succeeded.
std::string errorOf(const fs::path& path, std::string_view contents) {
  try {
    writeOutputFile(path, contents);
  } catch (const OutputFileError& error) {
    return error.what();
  }
  return "";
}

// The in-place overwrite on a full disk: the room is reserved before a
// byte is written, so the old file stays whole.
TEST(OutputFile, AFullDiskLeavesAFileOverwrittenInPlaceWhole) {
  SmallFileSystem small;
  const fs::path sub = small.path() / "locked";
  fs::create_directory(sub);
  const fs::path file = sub / "report.txt";
  const std::string old(3000, 'o');
  writeBytes(file, old);
  fs::permissions(file, fs::perms(0666));
  fs::permissions(sub, fs::perms(0555));
  fs::permissions(small.path(), fs::perms(0755));
  small.fill();

  const int status = small.runFull([&] {
    // Root passes every permission check: the write runs as nobody.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    try {
      writeOutputFile(file, std::string(100000, 'n'));
    } catch (const OutputFileError& error) {
      const std::string message = error.what();
      return message.rfind("cannot write " + file.string() + ": ", 0) == 0 ? 1 : 2;
    }
    return 0;
  });
  fs::permissions(sub, fs::perms(0755));
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(contentsOf(file) == old) << "the old file was torn";
  EXPECT_EQ(entriesOf(sub), std::vector<std::string>{"report.txt"});
}

// fs.protected_symlinks set for the length of a test, as it was after.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    std::ifstream in(setting);
    in >> before_;
    if (!in) return;
    if (before_ == "1") {
      on_ = true;
      return;
    }
    std::ofstream out(setting);
    out << "1\n";
    out.close();
    changed_ = on_ = static_cast<bool>(out);
  }
  ~ProtectedSymlinks() {
    if (changed_) std::ofstream(setting) << before_ << "\n";
  }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
  [[nodiscard]] bool on() const { return on_; }

 private:
  static constexpr const char* setting = "/proc/sys/fs/protected_symlinks";
  std::string before_;
  bool on_ = false;
  bool changed_ = false;
};

// A link that another user left in a sticky world-writable directory (as
// in /tmp) is the kernel's to follow or refuse: with fs.protected_symlinks
// root does not follow it, so the file it names is never replaced or
// created, and the kernel's reason is the error.
TEST(OutputFile, LinksAreFollowedOnlyAsTheKernelAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "links owned by another user need root";
  const ProtectedSymlinks protection;
  if (!protection.on()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  const fs::path victim = dir.path() / "victim";
  writeBytes(victim, "precious");
  fs::permissions(victim, fs::perms(0644));

  struct Case {
    const char* what;
    const char* link;
    fs::path target;
    uid_t owner;
    bool followed;
  };
  const std::vector<Case> cases{
      {"another user's link to a file", "to-file", victim, 65534, false},
      {"another user's dangling link", "dangling", dir.path() / "made", 65534, false},
      {"root's own link", "own", dir.path() / "own-target", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path link = shared / c.link;
    fs::create_symlink(c.target, link);
    ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);
    const std::string error = errorOf(link, "replaced");
    if (c.followed) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(contentsOf(c.target), "replaced");
    } else {
      EXPECT_EQ(error, "cannot write " + link.string() + ": Permission denied");
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_EQ(contentsOf(victim), "precious");
  EXPECT_FALSE(fs::exists(dir.path() / "made"));
  EXPECT_EQ(entriesOf(shared), (std::vector<std::string>{"dangling", "own", "to-file"}));
}

// A dangling link gets the file it names created where the kernel creates
// it for any program, and a failed write leaves no file there; a link into
// a missing directory is the kernel's error.
TEST(OutputFile, ADanglingLinkCreatesItsFileWhereTheKernelWould) {
  TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_symlink("elsewhere/new.txt", dir.path() / "link");
  fs::create_symlink("missing/new.txt", dir.path() / "broken");
  EXPECT_EQ(errorOf(dir.path() / "link", "made"), "");
  EXPECT_EQ(contentsOf(dir.path() / "elsewhere" / "new.txt"), "made");
  EXPECT_EQ(entriesOf(dir.path() / "elsewhere"), std::vector<std::string>{"new.txt"});
  EXPECT_EQ(modeOf(dir.path() / "elsewhere" / "new.txt") & 07777, newFilePermissions());
  EXPECT_EQ(errorOf(dir.path() / "broken", "made"),
            "cannot write " + (dir.path() / "broken").string() + ": No such file or directory");
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"broken", "elsewhere", "link"}));

  SmallFileSystem small;
  const fs::path link = dir.path() / "to-full";
  fs::create_symlink(small.path() / "new.png", link);
  small.fill();
  const std::vector<std::string> before = entriesOf(small.path());
  EXPECT_EQ(small.runFull([&] { return errorOf(link, std::string(100000, 'n')).empty() ? 0 : 1; }),
            1);
  EXPECT_EQ(entriesOf(small.path()), before);
}

}  // namespace
}  // namespace korvanis
