// The program's command line, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/png/png_file.h"
#include "console/presenter.h"
#include "support/small_file_system.h"
#include "support/temporary_directory.h"
#include "support/test_tables.h"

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
  std::ifstream in(path, std::ios::binary);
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
  // -h is --help, and the design command has the version too.
  EXPECT_EQ(run("-h").output, help.output);
  EXPECT_EQ(run("design --version").output, version.output);
}

TEST(CommandLine, HelpExplainsEveryExitStatus) {
  const std::string help = run("--help").output;
  for (const int status :
       {korvanis::exit_status::normal, korvanis::exit_status::failure, korvanis::exit_status::usage,
        korvanis::exit_status::keysRanOut, korvanis::exit_status::fatalError}) {
    EXPECT_NE(help.find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
  }
  EXPECT_NE(help.find("SIGHUP"), std::string::npos);
}

TEST(CommandLine, UsageErrorsAreOneLineWithStatus2) {
  for (const char* arguments :
       {"--frobnicate", "--headless --keys '{NOPE}'", "--keys x", "--graphics ascii",
        "--headless --keys-file /nonexistent/keys", "--headless --keys-file /",
        "--headless --keys-file /dev/zero", "--headless --keys-file -" /* /dev/null */,
        "--window --terminal", "--data"}) {
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  // An option mistyped by a key or two names the one meant.
  EXPECT_NE(run("--headles").output.find("unknown option '--headles'; did you mean --headless?"),
            std::string::npos);
  EXPECT_NE(run("desing").output.find("did you mean design?"), std::string::npos);
}

// Standard output on a full disk: what cannot be written is a failure,
// the help and the version included.
TEST(CommandLine, AnOutputThatCannotBeWrittenIsStatus1) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string arguments :
       {"--help", "--version", "design --help",
        "design --frequency 10k --supply 12 --data " KORVANIS_TEST_DATA_DIR}) {
    const ProcessResult result = run(arguments, "sh -c 'exec \"$0\" \"$@\" >/dev/full' ");
    EXPECT_EQ(result.status, 1) << arguments;
    EXPECT_EQ(result.output, "korvanis: cannot write the output\n") << arguments;
  }
}

TEST(CommandLine, HeadlessRunWritesTheDumpAndThePng) {
  const korvanis::testing::TemporaryDirectory directory("korvanis-cli-test");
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

// ngspice's library is loaded for a simulation only, and a library that
// cannot be loaded (missing, or not a regular file) is a one-line error
// with status 1.
TEST(CommandLine, SimulationLoadsNgspiceOnlyWhenAskedFor) {
  const std::string design = "design --frequency 1k --supply 15 --tolerance 5";
  korvanis::testing::TempDir dir;
  const auto fifo = dir.path() / "libngspice.so.0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& library :
       {std::string("/nonexistent/libngspice.so.0"), fifo.string(), dir.path().string()}) {
    SCOPED_TRACE(library);
    // A library that hangs the load fails here instead of hanging the test.
    const std::string env = "timeout 30 env KORVANIS_NGSPICE_LIBRARY=" + library + " ";
    EXPECT_EQ(run(design, env).status, 0);
    const ProcessResult failed = run(design + " --simulate", env);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(std::count(failed.output.begin(), failed.output.end(), '\n'), 1) << failed.output;
    EXPECT_NE(failed.output.find(library), std::string::npos);
    EXPECT_NE(failed.output.find("Debian package libngspice0"), std::string::npos);
  }

  const ProcessResult simulated = run(design + " --simulate");
  EXPECT_EQ(simulated.status, 0) << simulated.output;
  EXPECT_NE(simulated.output.find("\nSimulation (ngspice)\nOscillates                yes, settled"),
            std::string::npos)
      << simulated.output;
}

// PLplot is in the plot module, loaded for --plot only: without the module
// a plot is a one-line error naming the packages, and other runs work.
TEST(CommandLine, APlotWithoutItsModuleIsAOneLineError) {
  const korvanis::testing::TemporaryDirectory directory("korvanis-plot");
  std::filesystem::create_directories(directory / "bin");
  const auto alone = directory / "bin" / "korvanis";
  std::filesystem::copy_file(KORVANIS_BINARY, alone);
  const std::string design = alone.string() + " design --frequency 1k --supply 15 --data " +
                             KORVANIS_TEST_DATA_DIR + " --plot " +
                             (directory / "plot.png").string() + " 2>&1 </dev/null";
  FILE* pipe = popen(design.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer{};
  for (std::size_t got = 0; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    output.append(buffer.data(), got);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("plot.so"), std::string::npos) << output;
  EXPECT_NE(output.find("libplplot17 and plplot-driver-cairo"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(directory / "plot.png"));

  const auto file = directory / "plot.svg";
  const ProcessResult plotted = run("design --frequency 1k --supply 15 --plot " + file.string());
  EXPECT_EQ(plotted.status, 0) << plotted.output;
  EXPECT_EQ(readFile(file).rfind("<?xml", 0), 0U);
  // The plot's simulation is in the report as --simulate's is.
  EXPECT_NE(plotted.output.find("\nSimulation (ngspice)\nOscillates "), std::string::npos)
      << plotted.output;
}

// The program with these arguments in this process's child, its output
// thrown away: for runs under the small file system's limits.
int execProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string binary = KORVANIS_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::execv(argv[0], argv.data());
  return 127;
}

std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string designAt10k = "design --frequency 10k --supply 12 --data " KORVANIS_TEST_DATA_DIR;

// A schematic written over an earlier one on a disk that fills up: the
// write fails with status 1 and the earlier picture is still there, whole.
TEST(CommandLine, ASchematicThatDoesNotFitLeavesTheOldOne) {
  korvanis::testing::SmallFileSystem small;
  korvanis::testing::TempDir scratch;
  const auto earlier = scratch.path() / "earlier.png";
  ASSERT_EQ(run("design --frequency 1k --supply 15 --data " KORVANIS_TEST_DATA_DIR " --schematic " +
                earlier.string())
                .status,
            0);
  const auto schematic = small.path() / "schematic.png";
  std::filesystem::copy_file(earlier, schematic);
  small.fill();
  const std::vector<std::string> before = entriesOf(small.path());

  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"design", "--frequency", "10k", "--supply", "12", "--data", KORVANIS_TEST_DATA_DIR,
            "--schematic", schematic.string()},
           {"--headless", "--keys", "{ENTER}", "--data", KORVANIS_TEST_DATA_DIR, "--png",
            schematic.string()},
       }) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(small.runFull([&] { return execProgram(arguments); }), 1);
    EXPECT_TRUE(readFile(schematic) == readFile(earlier)) << "the earlier picture has changed";
    EXPECT_EQ(entriesOf(small.path()), before);
  }
  EXPECT_EQ(korvanis::readPng(schematic).pixels, korvanis::readPng(earlier).pixels);
}

// Device nodes and FIFOs in an output's place are written to, never
// removed, whether the write succeeds or fails.
TEST(CommandLine, OutputsToDevicesAndFifosLeaveThemInPlace) {
  korvanis::testing::TempDir dir;
  const auto full = dir.path() / "full";
  const auto null = dir.path() / "null";
  const bool devices = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                       ::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (devices) {
    for (const std::string option : {"--schematic", "--netlist"}) {
      EXPECT_EQ(run(designAt10k + " " + option + " " + full.string()).status, 1) << option;
      EXPECT_EQ(run(designAt10k + " " + option + " " + null.string()).status, 0) << option;
    }
    EXPECT_EQ(run("--headless --keys '' --png " + full.string()).status, 1);
    EXPECT_EQ(run("--headless --keys '' --dump " + full.string()).status, 1);
    EXPECT_TRUE(std::filesystem::is_character_file(full));
    EXPECT_TRUE(std::filesystem::is_character_file(null));
  }

  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(fifo); });
  EXPECT_EQ(run(designAt10k + " --netlist " + fifo.string()).status, 0);
  reader.join();
  EXPECT_NE(received.find("\n.end\n"), std::string::npos) << received;
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  if (!devices) GTEST_SKIP() << "making device nodes needs root; the FIFO was tested";
}

}  // namespace
