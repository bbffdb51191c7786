#include "support/test_support.h"

#include <cstdio>

#include "console/headless/headless_presenter.h"
#include "console/headless/key_script.h"
#include "console/snapshot.h"
#include "shell/program.h"

namespace korvanis::testing {

std::filesystem::path shippedTables() {
  return KORVANIS_TEST_DATA_DIR;
}

std::string HeadlessResult::row(int row) const {
  const std::string text = dump.substr(dump.find("chars\n") + 6);
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

std::string HeadlessResult::attributes(int row) const {
  const std::string text = dump.substr(dump.find("attrs\n") + 6);
  return text.substr(static_cast<std::size_t>(row - 1) * 161, 160);
}

HeadlessResult runHeadless(std::string_view keyScript, const std::filesystem::path& dataDirectory) {
  HeadlessResult result;
  HeadlessHost host(parseKeyScript(keyScript));
  result.console.setHost(&host);
  Session session(result.console, dataDirectory);
  try {
    result.exitStatus = runProgram(session);
  } catch (const KeyboardExhausted&) {
  }
  result.console.setHost(nullptr);
  result.dump = dumpScreen(result.console, result.exitStatus);
  return result;
}

}  // namespace korvanis::testing
