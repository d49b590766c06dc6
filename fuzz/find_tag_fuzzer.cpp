// find_tag against its literal byte-at-a-time version on fuzzed bytes: a few
// searches in a row on the same two streams, with fuzzed names, ranges, block
// boundaries and read failures, each followed by the search for the first
// element start in its range, then every tag of a few names found in the
// content, search after search as the splitter goes. Any difference in
// result, match, report or stream position aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "support/literal_scanner.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort::fuzzing {
namespace {

// The names the splitter searches for, their prefixes and relatives, and
// names made of bytes that end names or begin comments.
const std::vector<std::string> kNames = {
    "?xml",
    "Finvoice",
    "Finvoiceack",
    "FinvoiceReceiverInfo",
    "/Finvoice",
    "/Finvoiceack",
    "/FinvoiceReceiverInfo",
    "SOAP-ENV:Envelope",
    "A",
    "AB",
    "/A",
    "?x",
    "Fin",
    "!",
    "!--",
    "-",
    "/",
    "?",
    ">",
    "A B",
    "A\r\nB",
    "<A",
    "A/",
    "\xE4",
};

std::string describe(const TagMatch& match, ResultCode result, std::int64_t position,
                     const std::string& console) {
  return "result " + std::to_string(result) + " tag " + std::to_string(match.tag_start) +
         ".." + std::to_string(match.tag_end) + (match.empty_element ? " empty" : "") +
         " at " + std::to_string(position) + " console '" + printable(console) + "'";
}

// Runs one search on both streams and aborts when they differ; returns the
// result, with the match in *found.
ResultCode compare_search(StreamPair* streams, const std::string& name,
                          std::int32_t first, std::int32_t last, int read_skip,
                          TagMatch* found) {
  TagMatch fast, literal;
  ResultCode fast_result = kNotRun, literal_result = kNotRun;
  const std::string fast_console = run_captured(read_skip, [&] {
    fast_result = find_tag(name.c_str(), streams->fast(), first, last, &fast);
  });
  const std::string literal_console = run_captured(read_skip, [&] {
    literal_result =
        test::literal_find_tag(name.c_str(), streams->literal(), first, last, &literal);
  });
  const std::int64_t fast_position = source_position(*streams->fast());
  const std::int64_t literal_position = source_position(*streams->literal());
  check(fast_result == literal_result && fast.tag_start == literal.tag_start &&
            fast.tag_end == literal.tag_end &&
            fast.empty_element == literal.empty_element &&
            fast_console == literal_console && fast_position == literal_position,
        "find_tag differs from the literal search",
        "name '" + printable(name) + "' first " + std::to_string(first) + " last " +
            std::to_string(last) + " read failure after " + std::to_string(read_skip) +
            "\nfast:    " + describe(fast, fast_result, fast_position, fast_console) +
            "\nliteral: " +
            describe(literal, literal_result, literal_position, literal_console));
  *found = fast;
  return fast_result;
}

// Runs find_element_start on both streams over the same range and aborts when
// the results or reports differ. The two may stop at different places, so
// both streams are then set to the same offset again.
void compare_element_start(StreamPair* streams, std::int32_t first, std::int32_t last,
                           int read_skip) {
  std::int32_t fast = -7, literal = -7;
  ResultCode fast_result = kNotRun, literal_result = kNotRun;
  const std::string fast_console = run_captured(read_skip, [&] {
    fast_result = find_element_start(streams->fast(), first, last, &fast);
  });
  const std::string literal_console = run_captured(read_skip, [&] {
    literal_result =
        test::literal_find_element_start(streams->literal(), first, last, &literal);
  });
  check(
      fast_result == literal_result && fast == literal && fast_console == literal_console,
      "find_element_start differs from the literal search",
      "first " + std::to_string(first) + " last " + std::to_string(last) +
          " read failure after " + std::to_string(read_skip) + "\nfast:    result " +
          std::to_string(fast_result) + " at " + std::to_string(fast) + " console '" +
          printable(fast_console) + "'\nliteral: result " +
          std::to_string(literal_result) + " at " + std::to_string(literal) +
          " console '" + printable(literal_console) + "'");
  const std::int64_t position = source_position(*streams->fast());
  seek_source(streams->fast(), position);
  seek_source(streams->literal(), position);
}

}  // namespace
}  // namespace fvsort::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fvsort;
  using namespace fvsort::fuzzing;
  StreamPair& streams = fuzz_streams();
  FuzzedDataProvider input(data, size);
  const bool padded = input.ConsumeBool();
  const int searches = input.ConsumeIntegralInRange<int>(1, 4);
  std::vector<std::pair<std::string, ScanStep>> plan;
  for (int k = 0; k < searches; ++k) {
    // A name from the table or up to four bytes of the input; never empty.
    std::string name = next_text(&input, kNames, 4);
    if (name.empty()) name = "A";
    plan.emplace_back(name, next_step(&input, 2));
  }
  const auto names_from = input.ConsumeIntegral<std::uint16_t>();
  const std::string content = input.ConsumeRemainingBytesAsString();
  streams.open(content, padded);
  const std::int32_t base = streams.base();

  TagMatch match;
  for (const auto& [name, step] : plan) {
    std::int32_t first = -1, last = -1;
    place_step(&streams, step, content.size(), &first, &last);
    // A difference aborts inside; the result only steers the walk below.
    static_cast<void>(
        compare_search(&streams, name, first, last, step.read_skip, &match));
    if (first >= 0) compare_element_start(&streams, first, last, step.read_skip);
  }
  const std::int32_t last = base + static_cast<std::int32_t>(content.size()) - 1;
  for (const std::string& name :
       tag_names_in(content, names_from % (content.size() + 1), 4)) {
    std::int32_t first = base;
    for (int k = 0; k < 50; ++k) {
      if (compare_search(&streams, name, first, last, -1, &match) != kSuccess ||
          match.tag_start < 0) {
        break;
      }
      first = match.tag_end + 1;
    }
  }
  return 0;
}
