// The splitter against the literal splitter on a source file made of the
// fuzzed bytes, behind a block's worth of blanks when the first byte is odd:
// the same result, message count, report lines and message files (names and
// contents, nothing else in the output folders), or abort.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/platform_faulty.h"
#include "support/run_setup.h"
#include "support/split_prediction.h"

namespace fvsort::fuzzing {
namespace {

std::string describe(const test::SplitOutcome& outcome, const std::string& lines) {
  std::string text = "result " + std::to_string(outcome.result) + " count " +
                     std::to_string(outcome.count) + "\n  lines '" + printable(lines) +
                     "'";
  for (const auto& [path, content] : outcome.files) {
    text += "\n  " + path + ": " + std::to_string(content.size()) + " bytes";
  }
  return text;
}

}  // namespace
}  // namespace fvsort::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fvsort;
  using namespace fvsort::fuzzing;
  static RunParameters parameters;
  static SourceStream stream;
  static const std::string path = [] {
    test::make_run_folders(work_folder() + "/run", &parameters);
    return work_folder() + "/source.xml";
  }();
  // An odd first byte lays the input behind blanks, so that the source
  // stream's block boundary falls in its middle; the blanks hold no message.
  std::string source(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1) != 0 && size / 2 < kSourceBlockSize) {
    source.insert(0, static_cast<std::size_t>(kSourceBlockSize) - size / 2, ' ');
  }
  write_file(path, reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
  reset_faults();
  test::SplitComparison split;
  check(test::compare_split(&parameters, &stream, path, source, &split), "cannot open",
        path);
  test::empty_output_folders(&parameters);
  check(split.published == kSuccess, "publishing the message files failed",
        std::to_string(split.published) + " '" + printable(split.lines) + "'");
  const bool same = split.actual.result == split.expected.result &&
                    split.actual.count == split.expected.count &&
                    split.lines == split.expected_lines &&
                    split.actual.files == split.expected.files;
  if (!same) {
    for (const auto& [name, content] : split.expected.files) {
      const auto written = split.actual.files.find(name);
      if (written != split.actual.files.end() && written->second != content) {
        check(false, "message file differs from the literal splitter's",
              name + "\nexpected '" + printable(content) + "'\nwritten  '" +
                  printable(written->second) + "'");
      }
    }
  }
  check(same, "the splitter differs from the literal splitter",
        "expected: " + describe(split.expected, split.expected_lines) +
            "\nsplitter: " + describe(split.actual, split.lines));
  return 0;
}
