// The layers' include rules, read from the sources themselves: the console
// knows nothing above it, the program never sees a presenter, and each
// display library's headers stay inside the presenter that links it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;  // relative to the source root, e.g. "src/shell/program.cpp"
  int line = 0;
  std::string header;  // as written between the quotes or angle brackets
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool startsWithAny(std::string_view text, const std::vector<std::string_view>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return startsWith(text, prefix); });
}

bool isTestOrFuzzer(std::string_view file) {
  return file.find("_test.cpp") != std::string_view::npos ||
         file.find("_fuzzer.cpp") != std::string_view::npos;
}

const std::vector<Include>& allIncludes() {
  static const std::vector<Include> includes = [] {
    const fs::path root = fs::path(KORVANIS_TEST_SOURCE_DIR).parent_path();
    const std::regex directive(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<Include> found;
    for (const char* top : {"src", "tests", "bench"}) {
      for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
          continue;
        std::ifstream in(path);
        std::string text;
        int line = 0;
        std::smatch match;
        while (std::getline(in, text)) {
          ++line;
          if (std::regex_search(text, match, directive)) {
            found.push_back({fs::relative(path, root).generic_string(), line, match[1].str()});
          }
        }
      }
    }
    return found;
  }();
  return includes;
}

// Where a rule holds (files under these folders, tests and fuzz targets
// left out when they link more than the layer) and what such files may not
// include.
struct Rule {
  std::string_view name;
  std::vector<std::string_view> folders;
  std::vector<std::string_view> except;
  bool testsToo = false;
  std::vector<std::string_view> forbidden;
};

const std::vector<std::string_view> presenters = {"console/headless/", "console/window/",
                                                  "console/terminal/", "console/web/"};

std::vector<std::string_view> presentersBut(std::string_view own) {
  std::vector<std::string_view> others;
  for (std::string_view presenter : presenters)
    if (presenter != own) others.push_back(presenter);
  return others;
}

std::vector<std::string_view> concat(std::vector<std::string_view> a,
                                     const std::vector<std::string_view>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = {
      {"the console does not reach the program or the command line",
       {"src/console/"},
       {},
       true,
       {"shell/", "entry/", "design/", "output/", "cli/"}},
      {"the console model reaches no presenter and no PNG writing",
       {"src/console/"},
       {"src/console/headless/", "src/console/window/", "src/console/terminal/", "src/console/web/",
        "src/console/png/"},
       false,
       concat(presenters, {"console/png/"})},
      {"the program reaches no presenter, no PNG writing, no command line, no analysis",
       {"src/shell/", "src/entry/", "src/design/", "src/output/"},
       {},
       false,
       concat(presenters, {"console/png/", "cli/", "analysis/"})},
      {"the headless presenter reaches no other",
       {"src/console/headless/"},
       {},
       false,
       presentersBut("console/headless/")},
      {"the window reaches no other presenter",
       {"src/console/window/"},
       {},
       false,
       presentersBut("console/window/")},
      {"the terminal reaches no other presenter",
       {"src/console/terminal/"},
       {},
       false,
       presentersBut("console/terminal/")},
      {"the web page reaches no other presenter",
       {"src/console/web/"},
       {},
       false,
       presentersBut("console/web/")},
      {"SDL stays in the window", {""}, {"src/console/window/"}, true, {"SDL2/", "SDL.h", "SDL_"}},
      {"termkey and chafa stay in the terminal",
       {""},
       {"src/console/terminal/"},
       true,
       {"termkey.h", "chafa.h", "chafa/"}},
      {"the designer page's core writes no file and reaches no display",
       {"src/designer/"},
       {},
       false,
       concat(presentersBut("console/headless/"), {"console/png/", "files/"})},
      {"emscripten stays in the web page", {""}, {"src/console/web/"}, true, {"emscripten"}},
      {"libpng stays in the PNG layer", {""}, {"src/console/png/"}, true, {"png.h", "libpng"}},
  };
  return table;
}

TEST(IncludeRules, ScannerSeesTheSources) {
  // The rules below mean nothing if the scan finds nothing: the window must
  // be seen including SDL, and the program the console.
  const auto& includes = allIncludes();
  const auto seen = [&](std::string_view folder, std::string_view header) {
    return std::any_of(includes.begin(), includes.end(), [&](const Include& include) {
      return startsWith(include.file, folder) && startsWith(include.header, header);
    });
  };
  EXPECT_TRUE(seen("src/console/window/", "SDL2/"));
  EXPECT_TRUE(seen("src/shell/", "console/console.h"));
  EXPECT_TRUE(seen("tests/", "gtest/gtest.h"));
}

// The headers of the shell's folder that the calculation shares: the design
// record and the errors with their single-precision rules.
const std::vector<std::string_view> sharedShellHeaders = {
    "shell/design_state.h", "shell/program_errors.h", "shell/single_precision.h"};

// The includes of non-test files under `folders` (but not `except`) that
// start with one of `forbidden` and are not among `allowed`.
std::string includesOutside(const std::vector<std::string_view>& folders,
                            const std::vector<std::string_view>& except,
                            const std::vector<std::string_view>& forbidden,
                            const std::vector<std::string_view>& allowed) {
  std::string broken;
  for (const Include& include : allIncludes()) {
    if (!startsWithAny(include.file, folders) || startsWithAny(include.file, except) ||
        isTestOrFuzzer(include.file))
      continue;
    if (!startsWithAny(include.header, forbidden)) continue;
    if (std::find(allowed.begin(), allowed.end(), include.header) != allowed.end()) continue;
    broken +=
        "\n  " + include.file + ":" + std::to_string(include.line) + " includes " + include.header;
  }
  return broken;
}

// The engineering core builds on the calculation alone: of the shell only
// the shared record and errors, and nothing of the console, the screens,
// the form, the interactive steps or the command line.
TEST(IncludeRules, TheCoreReachesOnlyTheCalculation) {
  const std::string broken = includesOutside(
      {"src/analysis/"}, {},
      {"shell/", "console/", "output/", "entry/", "cli/", "files/", "design/design_pass.h"},
      sharedShellHeaders);
  EXPECT_TRUE(broken.empty()) << broken;
}

// The calculation has no console and no session: the steps that take the
// session (design_pass) belong to the program.
TEST(IncludeRules, TheCalculationHasNoConsole) {
  const std::string broken = includesOutside(
      {"src/design/"}, {"src/design/design_pass."},
      {"shell/", "console/", "output/", "entry/", "design/design_pass.h"}, sharedShellHeaders);
  EXPECT_TRUE(broken.empty()) << broken;
}

TEST(IncludeRules, EveryLayerIncludesOnlyWhatItLinks) {
  for (const Rule& rule : rules()) {
    std::string broken;
    for (const Include& include : allIncludes()) {
      if (!startsWithAny(include.file, rule.folders) || startsWithAny(include.file, rule.except))
        continue;
      if (!rule.testsToo && isTestOrFuzzer(include.file)) continue;
      if (startsWithAny(include.header, rule.forbidden)) {
        broken += "\n  " + include.file + ":" + std::to_string(include.line) + " includes " +
                  include.header;
      }
    }
    EXPECT_TRUE(broken.empty()) << rule.name << ":" << broken;
  }
}

}  // namespace
