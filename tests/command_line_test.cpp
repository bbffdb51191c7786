// The program's command line, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ProcessResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the program with the arguments, after an optional command prefix
// such as "env -u DISPLAY ".
ProcessResult run(const std::string& arguments, const std::string& prefix = "") {
  const std::string command =
      prefix + std::string(KORVANIS_BINARY) + " " + arguments + " 2>&1 </dev/null";
  ProcessResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CommandLine, HelpListsEveryOption) {
  const ProcessResult help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--window", "--terminal", "--graphics", "--headless", "--keys", "--keys-file", "--dump",
        "--png", "--data", "--help", "--version", "design"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  const ProcessResult version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("korvanis ", 0), 0u);
}

TEST(CommandLine, UsageErrorsAreOneLineWithStatus2) {
  for (const char* arguments :
       {"--frobnicate", "--headless --keys '{NOPE}'", "--keys x", "--graphics ascii",
        "--headless --keys-file /nonexistent/keys", "--window --terminal", "--data"}) {
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
}

TEST(CommandLine, HeadlessRunWritesTheDumpAndThePng) {
  const auto directory = std::filesystem::temp_directory_path() / "korvanis-cli-test";
  std::filesystem::create_directories(directory);
  const auto dump = directory / "title.txt";
  const auto png = directory / "title.png";
  const ProcessResult waiting =
      run("--headless --keys '' --dump " + dump.string() + " --png " + png.string());
  EXPECT_EQ(waiting.status, 3);
  const std::string text = readFile(dump);
  EXPECT_EQ(
      text.rfind("screen text\ncursor 25 55 visible\ncolours 15 1\nbells 0\nexit waiting\nchars\n",
                 0),
      0u)
      << text;
  EXPECT_GT(std::filesystem::file_size(png), 100u);

  const auto keys = directory / "keys.txt";
  std::ofstream(keys) << "x{BREAK}{ENTER}";
  const ProcessResult broken =
      run("--headless --keys-file " + keys.string() + " --dump " + dump.string());
  EXPECT_EQ(broken.status, 0);
  EXPECT_NE(readFile(dump).find("exit 0\n"), std::string::npos);
  std::filesystem::remove_all(directory);
}

TEST(CommandLine, AWindowWithoutADisplayIsAOneLineError) {
  const ProcessResult result = run("--window", "env -u DISPLAY -u WAYLAND_DISPLAY ");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
}

TEST(CommandLine, WithoutADisplayOrTerminalItNamesHeadless) {
  const ProcessResult result = run("");
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) {
    GTEST_SKIP() << "a display is available here";
  }
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("--headless"), std::string::npos);
}

}  // namespace
