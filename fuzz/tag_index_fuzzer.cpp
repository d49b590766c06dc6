// The structural index against the literal searches on fuzzed bytes: one
// pass over the content (from a file whose block boundary may fall inside
// it, and from memory), then for every name the literal searches chained
// from offset 0, the element start after each declaration and a few ranges
// from the points the chains reached; all of it with two sets of element
// names. Any difference aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/platform_faulty.h"
#include "support/literal_scanner.h"
#include "xmlscan/tag_index.h"

namespace fvsort::fuzzing {
namespace {

const char* const kNames[kIndexNames] = {
    "?xml",      "Finvoice",     "Finvoiceack",          "FinvoiceReceiverInfo",
    "/Finvoice", "/Finvoiceack", "/FinvoiceReceiverInfo"};

// Element names as the name templates give them (their lists follow), two
// sets: one with an element named as a root, and names of one and two
// bytes; one whose names share their first eight bytes (and "Finvoice" is
// the only name of eight bytes under its head).
const std::vector<const char*> kElementPaths[] = {
    {"SellerPartyDetails/SellerOrganisationName", "A\\AB", "B/A", "Finvoice"},
    {"InvoiceDetails/InvoiceDate", "InvoiceRecipientDetails/InvoiceRecipientAddress",
     "InvoiceRecipientIntermediatorAddress", "SellerPartyDetails"}};
constexpr int kElementSets = 2;

TagIndex* make_index(int set) {
  auto* made = new TagIndex;
  for (int name = 0; name < kIndexNames; ++name) made->names[name] = kNames[name];
  for (const char* path : kElementPaths[set]) add_element_names(made, path);
  return made;
}

std::string where(const char* what, std::int32_t first, std::int32_t last) {
  return std::string(what) + " in " + std::to_string(first) + ".." + std::to_string(last);
}

// One search of list from first to last (file offsets) made both ways.
void compare_range(StreamPair* streams, const TagIndex& index, int list,
                   std::int32_t first, std::int32_t last) {
  TagMatch expected;
  std::int32_t element = -1;
  const ResultCode result =
      list == kElementStartList
          ? test::literal_find_element_start(streams->literal(), first, last, &element)
          : test::literal_find_tag(index.names[list], streams->literal(), first, last,
                                   &expected);
  if (list == kElementStartList) expected.tag_start = element;
  TagMatch match;
  const IndexAnswer answer = find_indexed(index, list, first, last, &match);
  check(answer != IndexAnswer::kNotKnown, "the index does not know",
        where("list", first, last));
  check((answer == IndexAnswer::kNulRead) == (result == kNulByte),
        "the NUL byte is not met alike", where("list", first, last));
  check(
      match.tag_start == expected.tag_start &&
          (list == kElementStartList || (match.tag_end == expected.tag_end &&
                                         match.empty_element == expected.empty_element)),
      "the index answers otherwise than the literal search",
      where(list == kElementStartList ? "element start" : index.names[list], first,
            last) +
          ": " + std::to_string(match.tag_start) + " instead of " +
          std::to_string(expected.tag_start));
}

// The index of content with the element names of set, held against the
// literal searches; any difference aborts.
void compare_index(StreamPair* source, const std::string& content, int set) {
  StreamPair& streams = *source;
  std::string console;
  capture_console(&console);
  const std::int32_t size_in_file =
      streams.base() + static_cast<std::int32_t>(content.size());
  const std::int32_t last = size_in_file - 1;
  static TagIndex* indexes[kElementSets] = {make_index(0), make_index(1)};
  TagIndex& index = *indexes[set];
  build_tag_index(&index, streams.fast(), size_in_file);
  check(index.complete && console.empty(), "the pass ended early or reported",
        printable(content));

  // The same lists from the bytes held in memory.
  std::string whole(static_cast<std::size_t>(streams.base()), ' ');
  whole += content;
  static SourceStream& memory = *new SourceStream;
  static TagIndex* from_memories[kElementSets] = {make_index(0), make_index(1)};
  TagIndex& from_memory = *from_memories[set];
  open_source_memory(&memory, reinterpret_cast<const unsigned char*>(whole.data()),
                     static_cast<std::int64_t>(whole.size()));
  build_tag_index(&from_memory, &memory, size_in_file);
  close_source(&memory);
  for (int list = 0; list < index.list_count; ++list) {
    check(index.counts[list] == from_memory.counts[list], "memory and file lists differ",
          std::to_string(list));
    for (std::int32_t k = 0; k < index.counts[list]; ++k) {
      check(index.tags[list][k].start == from_memory.tags[list][k].start &&
                index.tags[list][k].end == from_memory.tags[list][k].end,
            "memory and file lists differ", std::to_string(list));
    }
  }
  check(index.nul == from_memory.nul, "memory and file differ on the NUL byte", "");

  std::vector<std::int32_t> starts = {0};
  for (int list = 0; list < index.list_count; ++list) {
    if (list == kElementStartList) continue;
    for (std::int32_t first = 0; first < last;) {
      TagMatch match;
      compare_range(&streams, index, list, first, last);
      if (test::literal_find_tag(index.names[list], streams.literal(), first, last,
                                 &match) != kSuccess ||
          match.tag_start < 0) {
        break;
      }
      first = match.tag_end + 1;
      starts.push_back(first);
      if (list == 0) compare_range(&streams, index, kElementStartList, first, last);
    }
  }
  // Ranges from a few of those points (every one would make long inputs slow).
  const std::size_t step = starts.size() / 16 + 1;
  for (std::size_t k = 0; k < starts.size(); k += step) {
    const std::int32_t first = starts[k];
    for (int list = 0; list < index.list_count; ++list) {
      if (list == kElementStartList) continue;
      compare_range(&streams, index, list, first, first + (last - first) / 2);
    }
  }
  capture_console(nullptr);
}

}  // namespace
}  // namespace fvsort::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fvsort;
  using namespace fvsort::fuzzing;
  FuzzedDataProvider input(data, size);
  const bool padded = input.ConsumeBool();
  const std::string content = input.ConsumeRemainingBytesAsString();
  StreamPair& streams = fuzz_streams();
  streams.open(content, padded);
  reset_faults();
  for (int set = 0; set < kElementSets; ++set) compare_index(&streams, content, set);
  return 0;
}
