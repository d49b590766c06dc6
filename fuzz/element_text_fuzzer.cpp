// read_element_text against its literal version on fuzzed bytes: a few reads
// in a row on the same two streams, with fuzzed element paths, ranges,
// capacities, block boundaries and read failures, then the values of elements
// named in the content. Any difference in result, value, report or stream
// position, or a value written past its capacity, aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/literal_scanner.h"
#include "xmlscan/element_value_reader.h"

namespace fvsort::fuzzing {
namespace {

// The paths of the default name templates and short ones of a few names,
// with both separators and empty parts.
const std::vector<std::string> kPaths = {
    "SellerPartyDetails/SellerOrganisationName",
    "InvoiceDetails/InvoiceDate",
    "InvoiceDetails/InvoiceNumber",
    "BuyerPartyDetails/BuyerOrganisationName",
    "InvoiceRecipientDetails/InvoiceRecipientAddress",
    "InvoiceRecipientDetails\\InvoiceRecipientIntermediatorAddress",
    "A",
    "B",
    "A/B",
    "A\\B",
    "AB/A",
    "A/B/A",
    "A/",
    "/A",
    "A//B",
    "",
};

std::string describe(ResultCode result, const std::string& value, std::int32_t length,
                     std::int64_t position, const std::string& console) {
  return "result " + std::to_string(result) + " length " + std::to_string(length) +
         " value '" + printable(value) + "' at " + std::to_string(position) +
         " console '" + printable(console) + "'";
}

// Runs one read on both streams and aborts when they differ. Each value
// buffer holds exactly capacity bytes, so that a write past it is caught.
void compare_read(StreamPair* streams, const std::string& path, std::int32_t first,
                  std::int32_t last, std::int32_t capacity, int read_skip) {
  const auto room = static_cast<std::size_t>(capacity > 0 ? capacity : 0);
  const std::unique_ptr<char[]> fast_value(new char[room]);
  const std::unique_ptr<char[]> literal_value(new char[room]);
  std::int32_t fast_length = -7, literal_length = -7;
  ResultCode fast_result = kNotRun, literal_result = kNotRun;
  const std::string fast_console = run_captured(read_skip, [&] {
    fast_result = read_element_text(path.c_str(), streams->fast(), first, last,
                                    fast_value.get(), capacity, &fast_length);
  });
  const std::string literal_console = run_captured(read_skip, [&] {
    literal_result =
        test::literal_read_element_text(path.c_str(), streams->literal(), first, last,
                                        literal_value.get(), capacity, &literal_length);
  });
  const std::int64_t fast_position = source_position(*streams->fast());
  const std::int64_t literal_position = source_position(*streams->literal());
  // A length outside the buffer is a difference in itself; only lengths
  // inside it are used to read the values.
  const auto inside = [room](std::int32_t length) {
    return length >= 0 && static_cast<std::size_t>(length) <= room ? length : 0;
  };
  const std::string fast_text(fast_value.get(),
                              static_cast<std::size_t>(inside(fast_length)));
  const std::string literal_text(literal_value.get(),
                                 static_cast<std::size_t>(inside(literal_length)));
  check(fast_result == literal_result && fast_length == literal_length &&
            inside(fast_length) == fast_length && fast_text == literal_text &&
            fast_console == literal_console && fast_position == literal_position,
        "read_element_text differs from the literal reader",
        "path '" + printable(path) + "' first " + std::to_string(first) + " last " +
            std::to_string(last) + " capacity " + std::to_string(capacity) +
            " read failure after " + std::to_string(read_skip) + "\nfast:    " +
            describe(fast_result, fast_text, fast_length, fast_position, fast_console) +
            "\nliteral: " +
            describe(literal_result, literal_text, literal_length, literal_position,
                     literal_console));
}

}  // namespace
}  // namespace fvsort::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fvsort;
  using namespace fvsort::fuzzing;
  StreamPair& streams = fuzz_streams();
  FuzzedDataProvider input(data, size);
  const bool padded = input.ConsumeBool();
  const int reads = input.ConsumeIntegralInRange<int>(1, 4);
  struct Read {
    std::string path;
    ScanStep step;
    std::int32_t capacity;
  };
  std::vector<Read> plan;
  for (int k = 0; k < reads; ++k) {
    Read read;
    read.path = next_text(&input, kPaths, 110);
    read.step = next_step(&input, 3);
    read.capacity = input.ConsumeIntegralInRange<std::int32_t>(-1, 300);
    plan.push_back(read);
  }
  const auto names_from = input.ConsumeIntegral<std::uint16_t>();
  const std::int32_t sweep_capacity = input.ConsumeIntegralInRange<std::int32_t>(0, 120);
  const std::string content = input.ConsumeRemainingBytesAsString();
  streams.open(content, padded);
  const std::int32_t base = streams.base();

  for (const Read& read : plan) {
    std::int32_t first = -1, last = -1;
    place_step(&streams, read.step, content.size(), &first, &last);
    compare_read(&streams, read.path, first, last, read.capacity, read.step.read_skip);
  }
  // Then the values of the elements that stand in the content, as the names
  // of messages are composed: each of a few names alone, below the one before
  // it and with a separator behind it, read from the whole content.
  const std::vector<std::string> names =
      tag_names_in(content, names_from % (content.size() + 1), 5);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string separator = i % 2 == 0 ? "/" : "\\";
    const std::string above = i > 0 ? names[i - 1] : "A";
    for (const std::string& path :
         {names[i], above + separator + names[i], names[i] + separator}) {
      compare_read(&streams, path, base,
                   base + static_cast<std::int32_t>(content.size()) - 1, sweep_capacity,
                   -1);
    }
  }
  return 0;
}
