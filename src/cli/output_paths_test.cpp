#include "cli/output_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/design_command.h"
#include "cli/design_options.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

namespace fs = std::filesystem;

class OutputPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("korvanis-outputs-" + std::to_string(getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "real");
    std::ofstream(directory_ / "old.cir") << "old\n";
    fs::create_hard_link(directory_ / "old.cir", directory_ / "hard.cir");
    fs::create_symlink(directory_ / "old.cir", directory_ / "soft.cir");
    fs::create_symlink(directory_ / "real", directory_ / "linked");
    fs::create_symlink(directory_ / "real" / "new.cir", directory_ / "dangling.cir");
  }
  void TearDown() override { fs::remove_all(directory_); }

  [[nodiscard]] std::string at(const std::string& name) const {
    return (directory_ / name).string();
  }

  fs::path directory_;
};

// Two outputs are one file by the same path, by another spelling of it,
// by a hard or symbolic link, or through a linked directory; where nothing
// is yet, by the normalised path.
TEST_F(OutputPaths, TwoNamesOfOneFileAreFound) {
  const struct {
    std::string first, second;
    bool same;
  } cases[] = {
      {at("old.cir"), at("old.cir"), true},
      {at("old.cir"), at("./old.cir"), true},
      {at("old.cir"), at("real/../old.cir"), true},
      {at("old.cir"), at("hard.cir"), true},
      {at("old.cir"), at("soft.cir"), true},
      {at("new.cir"), at("new.cir"), true},
      {at("new.cir"), at("./x/../new.cir"), true},
      {at("real/new.cir"), at("linked/new.cir"), true},
      {at("real/new.cir"), at("dangling.cir"), true},
      {"-", "-", true},
      {at("old.cir"), at("new.cir"), false},
      {at("real/new.cir"), at("new.cir"), false},
      {at("old.cir"), "-", false},
  };
  for (const auto& c : cases) {
    const std::vector<NamedOutput> outputs{
        {"--output", "a.txt"}, {"--netlist", c.first}, {"--schematic", c.second}};
    const std::optional<std::string> fault = sharedOutputFault(outputs);
    EXPECT_EQ(fault.has_value(), c.same) << c.first << " and " << c.second;
    if (fault) {
      EXPECT_EQ(*fault, "--netlist " + c.first + " and --schematic " + c.second +
                            " are the same file: each output needs a file of its own");
    }
  }
}

// On the command line: every output option takes part, the report on
// standard output counts as "-", and nothing is touched.
TEST_F(OutputPaths, TheCommandLineRefusesSharedOutputs) {
  const auto errorOf = [](std::vector<std::string> arguments) -> std::string {
    arguments.insert(arguments.begin(), {"--frequency", "1k", "--supply", "15"});
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    try {
      parseDesignOptions(views);
      return "";
    } catch (const DesignUsageError& error) {
      return error.message;
    }
  };
  const std::string a = at("a.png");
  EXPECT_EQ(errorOf({"--output", a, "--netlist", a, "--schematic", a}),
            "--output " + a + " and --netlist " + a +
                " are the same file: each output needs a file of its own");
  EXPECT_EQ(errorOf({"--schematic", a, "--plot", at("./a.png")}),
            "--schematic " + a + " and --plot " + at("./a.png") +
                " are the same file: each output needs a file of its own");
  EXPECT_EQ(errorOf({"--netlist", "-"}),
            "the report on standard output and --netlist - are the same file: each output needs "
            "a file of its own");
  EXPECT_EQ(errorOf({"--output", "-", "--schematic", "-"}).substr(0, 30),
            "--output - and --schematic - a");
  EXPECT_EQ(errorOf({"--output", at("r.txt"), "--netlist", "-", "--plot", at("p.svg"),
                     "--schematic", at("s.png")}),
            "");
  EXPECT_FALSE(fs::exists(a));

  // The whole command: a usage error, and no file written.
  const std::string data = testing::shippedTables().string();
  const std::vector<std::string_view> command{"--frequency", "1k", "--supply",    "15",
                                              "--data",      data, "--output",    a,
                                              "--netlist",   a,    "--schematic", a};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runDesignCommand(command, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("are the same file"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(a));
}

}  // namespace
}  // namespace korvanis
