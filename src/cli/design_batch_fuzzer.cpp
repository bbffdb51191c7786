// Random batch files into `korvanis design --batch`, once as they are and
// once after a valid header. The reader numbers its records in order by
// the line ends before them (LF, CR LF, or a bare CR), the
// run ends with 0, 1 or 2, and every JSON line it writes
// parses as an object: a design, or an error record with its line.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design_batch.h"
#include "cli/design_report.h"

namespace {

void runBatch(const std::string& input) {
  using namespace korvanis;
  const std::vector<std::string_view> arguments{"--batch", "-",      "--format",
                                                "json",    "--data", KORVANIS_FUZZ_DATA_DIR};
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = runDesignBatch(arguments, in, out, err);
  if (status < 0 || status > 2) __builtin_trap();
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const Json record = Json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) __builtin_trap();
    if (record.contains("error") && !record["line"].is_number_integer()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanis;
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::istringstream in(input);
  long last = 0;
  long lines = 1;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const bool crLf = input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n';
    if ((input[i] == '\n' || input[i] == '\r') && !crLf) ++lines;
  }
  readCsvRecords(in, [&](const CsvRecord& record) {
    if (record.line < last || record.line < 1 || record.line > lines) __builtin_trap();
    last = record.line;
    return true;
  });

  runBatch(input);
  runBatch("frequency,supply,tolerance,opamp,gbw\n" + input);
  return 0;
}
