#include "console/headless/key_script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temporary_directory.h"

namespace korvanis {
namespace {

using ScratchDirectory = testing::TemporaryDirectory;

TEST(KeyScript, CharactersAndNamedKeys) {
  struct Case {
    const char* script;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"1a ", {Key::ordinary('1'), Key::ordinary('a'), Key::ordinary(' ')}},
      {"{ENTER}{enter}", {keys::enter, keys::enter}},
      {"{ESC}{BACKSPACE}{TAB}{LF}", {keys::escape, keys::backspace, keys::tab, keys::lineFeed}},
      {"{DEL}{INS}{HOME}{END}", {keys::del, keys::insert, keys::home, keys::end}},
      {"{LEFT}{RIGHT}{UP}{DOWN}{PGUP}{PGDN}",
       {keys::left, keys::right, keys::up, keys::down, keys::pageUp, keys::pageDown}},
      {"{F1}{F10}{F11}{F12}",
       {Key::extended(0x3B), Key::extended(0x44), Key::extended(0x85), Key::extended(0x86)}},
      {"{CTRL-LEFT}{CTRL-RIGHT}{CTRL-HOME}{CTRL-END}{CTRL-PGUP}{CTRL-PGDN}",
       {Key::extended(0x73), Key::extended(0x74), Key::extended(0x77), Key::extended(0x75),
        Key::extended(0x84), Key::extended(0x76)}},
      {"{BREAK}{CTRL-C}", {Key::extended(0), Key::ordinary(3)}},
      // Names in any case.
      {"{enter}{Esc}{ctrl-left}{Ctrl-Pgdn}{f5}{code-65}{lbrace}{break}",
       {keys::enter, keys::escape, Key::extended(0x73), Key::extended(0x76), Key::extended(0x3F),
        Key::ordinary('A'), Key::ordinary('{'), Key::extended(0)}},
      // Code 0 is how the keyboard reports Ctrl-BREAK.
      {"{CODE-0}", {keys::ctrlBreak}},
      {"{CTRL-A}{CTRL-Z}{CTRL-\\}{CTRL-]}",
       {Key::ordinary(1), Key::ordinary(26), Key::ordinary(0x1C), Key::ordinary(0x1D)}},
      {"{LBRACE}}", {Key::ordinary('{'), Key::ordinary('}')}},
      {"{CODE-0}{CODE-234}{CODE-255}", {Key::ordinary(0), Key::ordinary(234), Key::ordinary(255)}},
      {"é", {Key::ordinary(130)}},
      {"Ω", {Key::ordinary(234)}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseKeyScript(c.script), c.keys) << c.script;
}

TEST(KeyScript, RefusesWhatItCannotType) {
  using namespace std::string_view_literals;
  for (const std::string_view script :
       {"{NOPE}"sv, "{ENTER"sv, "{CODE-256}"sv, "{CODE-}"sv, "{F13}"sv, "{F0}"sv, "{CTRL-1}"sv,
        "\xE2\x82"sv, "\xFF"sv, "€"sv, "\xC0\xAF"sv /* an overlong slash */, "{enterr}"sv,
        // A NUL byte is an error, not a key.
        "\0"sv, "1000\0{ENTER}"sv}) {
    EXPECT_THROW(parseKeyScript(script), KeyScriptError) << script;
  }
}

// What may be read as a key script, and how much of it.
TEST(KeyScriptFile, RegularFilesWithinTheLimitAndNoDirectoryOrDevice) {
  struct Case {
    const char* what;
    // Prepares the directory; returns the path to read.
    std::string (*prepare)(const std::filesystem::path& dir);
    std::optional<std::string> error;  // the message ("DIR" for the directory), or none
    std::size_t bytes = 0;
  };
  const std::string limit = std::to_string(keyScriptLimitBytes);
  const std::vector<Case> cases{
      {"a small file",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "keys") << "{ENTER}1000{ENTER}";
         return (dir / "keys").string();
       },
       std::nullopt, 18},
      {"a file of exactly the limit",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "keys") << std::string(keyScriptLimitBytes, 'a');
         return (dir / "keys").string();
       },
       std::nullopt, keyScriptLimitBytes},
      {"a file one byte over",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "keys") << std::string(keyScriptLimitBytes + 1, 'a');
         return (dir / "keys").string();
       },
       "key script DIR/keys is larger than " + limit + " bytes"},
      {"a directory",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "keys");
         return (dir / "keys").string();
       },
       std::string("key script DIR/keys is a directory")},
      {"a device that never ends",
       [](const std::filesystem::path&) { return std::string("/dev/zero"); },
       std::string("key script /dev/zero is a device")},
      {"an empty device", [](const std::filesystem::path&) { return std::string("/dev/null"); },
       std::string("key script /dev/null is a device")},
      {"a missing file", [](const std::filesystem::path& dir) { return (dir / "none").string(); },
       std::string("cannot read key script DIR/none: No such file or directory")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    const std::string path = c.prepare(dir.path());
    try {
      const std::string text = readKeyScriptFile(path);
      EXPECT_FALSE(c.error.has_value()) << "read " << text.size() << " bytes";
      EXPECT_EQ(text.size(), c.bytes);
    } catch (const KeyScriptError& error) {
      ASSERT_TRUE(c.error.has_value()) << error.what();
      std::string expected = *c.error;
      if (const auto at = expected.find("DIR"); at != std::string::npos) {
        expected.replace(at, 3, dir.path().string());
      }
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}

// The limit holds where the size is not known in advance: a FIFO whose
// writer never stops, and standard input.
TEST(KeyScriptFile, TheLimitHoldsForFifosAndStandardInput) {
  ScratchDirectory dir;
  const std::filesystem::path fifo = dir.path() / "keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer is a child process, which the closed FIFO ends (SIGPIPE).
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int out = ::open(fifo.c_str(), O_WRONLY);
    const std::string block(4096, 'a');
    while (::write(out, block.data(), block.size()) > 0) {
    }
    ::_exit(0);
  }
  EXPECT_THROW(readKeyScriptFile(fifo.string()), KeyScriptError);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  const std::filesystem::path big = dir.path() / "big";
  std::ofstream(big) << std::string(keyScriptLimitBytes + 1, 'a');
  const int input = ::open(big.c_str(), O_RDONLY);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(input, STDIN_FILENO);
  std::string message;
  try {
    readKeyScriptFile("-");
  } catch (const KeyScriptError& error) {
    message = error.what();
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(input);
  EXPECT_EQ(message, "key script standard input is larger than " +
                         std::to_string(keyScriptLimitBytes) + " bytes");
}

}  // namespace
}  // namespace korvanis
