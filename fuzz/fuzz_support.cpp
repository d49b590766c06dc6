// The fuzz targets' shared helpers.
#include "fuzz_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/platform_faulty.h"

namespace fvsort::fuzzing {
namespace {

namespace fs = std::filesystem;

// Empty until work_folder() has made the folder, so it also tells later calls and the exit handler
// whether there is one.
std::string g_work_folder;

// The error code overload keeps a failed removal from throwing out of an exit handler, which would
// end the process through std::terminate.
void remove_work_folder() {
  std::error_code ignored;
  if (!g_work_folder.empty()) fs::remove_all(g_work_folder, ignored);
}

}  // namespace

const std::string& work_folder() {
  if (!g_work_folder.empty()) return g_work_folder;
  std::error_code error;
  fs::path parent = fs::temp_directory_path(error);
  if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm", error)) {
    parent = "/dev/shm";
  }
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const fs::path candidate = parent / ("fvsort-fuzz-" + std::to_string(random()));
    // False also when the name is already taken, so a folder of another process is never adopted;
    // a new number is drawn instead.
    if (fs::create_directory(candidate, error)) {
      g_work_folder = candidate.string();
      break;
    }
    // Attempts 0 to 99 may fail and be repeated; the failure of attempt 100 aborts.
    check(attempt < 100, "cannot create a work folder", parent.string());
  }
  std::atexit(remove_work_folder);
  return g_work_folder;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // Tested after close() so that bytes which fail only when flushed count too; a failed open shows
  // here as well.
  check(static_cast<bool>(out), "cannot write", path);
}

void check(bool ok, const char* what, const std::string& details) {
  if (ok) return;
  std::fprintf(stderr, "\n*** %s\n%s\n", what, details.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string printable(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    // As a signed char, a byte from 0x80 up would be negative and index kHex out of bounds. The
    // backslash is escaped too, as \x5c, so that a literal "\x41" can't be mistaken for an escape.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xf];
    }
  }
  return text;
}

std::vector<std::string> tag_names_in(const std::string& content, std::size_t from,
                                      std::size_t count) {
  std::vector<std::string> names;
  // Goes on right after the '<', not after the name, so "<a<b>" gives both "a<b" and "b".
  for (std::size_t at = content.find('<', from);
       at != std::string::npos && names.size() < count; at = content.find('<', at + 1)) {
    std::size_t end = at + 1;
    // The explicit 6 keeps the NUL in the set of stop bytes. "</a>" gives "/a", while "<a/>" gives
    // "a".
    while (end < content.size() && end - at <= 40 &&
           std::string(" \t\r\n>\0", 6).find(content[end]) == std::string::npos &&
           (content[end] != '/' || end == at + 1)) {
      ++end;
    }
    const std::string name = content.substr(at + 1, end - at - 1);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

StreamPair::StreamPair() : fast_(new SourceStream), literal_(new SourceStream) {}

StreamPair& fuzz_streams() {
  static StreamPair& streams = *new StreamPair;
  return streams;
}

StreamPair::~StreamPair() {
  close();
  delete fast_;
  delete literal_;
}

void StreamPair::close() {
  // Makes a close before the first open, or a second one, harmless.
  if (!opened_) return;
  close_source(fast_);
  close_source(literal_);
  opened_ = false;
}

void StreamPair::open(const std::string& content, bool padded) {
  // Both streams let go of the old file before it is rewritten.
  close();
  base_ = padded ? kSourceBlockSize : 0;
  std::string bytes(static_cast<std::size_t>(base_), ' ');
  bytes += content;
  const std::string path = work_folder() + "/source.xml";
  write_file(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  check(open_source(fast_, path.c_str()) && open_source(literal_, path.c_str()),
        "cannot open", path);
  opened_ = true;
}

void StreamPair::prime(std::int64_t offset) {
  for (SourceStream* stream : {fast_, literal_}) {
    unsigned char byte = 0;
    // The one-byte read makes the stream load its block from offset; the second seek takes the
    // position back to that byte.
    seek_source(stream, offset);
    read_source_byte(stream, &byte);
    seek_source(stream, offset);
  }
}

std::string next_text(FuzzedDataProvider* input, const std::vector<std::string>& table,
                      std::size_t max_length) {
  // The range includes table.size(), which stands for free text: with three entries, 0 to 2 pick
  // one and 3 draws from the input.
  const std::size_t pick = input->ConsumeIntegralInRange<std::size_t>(0, table.size());
  if (pick < table.size()) return table[pick];
  const std::string text = input->ConsumeRandomLengthString(max_length);
  return text.substr(0, text.find('\0'));
}

ScanStep next_step(FuzzedDataProvider* input, int max_read_skip) {
  ScanStep step;
  // The order of the draws decides what the input's bytes mean, so changing it changes what saved
  // inputs do.
  step.first = input->ConsumeIntegralInRange<std::int32_t>(-2, 1 << 16);
  const std::int32_t length = input->ConsumeIntegralInRange<std::int32_t>(-2, 1 << 16);
  // A length below 0 gives a reversed range: first 100 and length -2 give last 98.
  step.last = step.first < 0 ? length : step.first + length;
  if (input->ConsumeProbability<float>() < 0.05f) {
    step.read_skip = input->ConsumeIntegralInRange(0, max_read_skip);
  }
  if (input->ConsumeBool())
    step.prime = input->ConsumeIntegralInRange<std::int64_t>(0, 1 << 16);
  return step;
}

void place_step(StreamPair* streams, const ScanStep& step, std::size_t content_size,
                std::int32_t* first, std::int32_t* last) {
  const std::int32_t base = streams->base();
  if (step.prime >= 0) streams->prime(base + step.prime);
  *first = step.first < 0 ? -1 : base + step.first;
  *last = base + step.last;
  // Replaces the range set above. Ten bytes at base 0 give 0 to 9; empty content gives a last just
  // before first.
  if (step.first == -2) {
    *first = base;
    *last = base + static_cast<std::int32_t>(content_size) - 1;
  }
}

void start_capture(int read_skip, std::string* console) {
  // Clears faults left by an earlier step, which could otherwise hit this one's reads.
  reset_faults();
  if (read_skip >= 0) add_fault({FaultCall::Read, "source.xml", EIO, read_skip, 1});
  capture_console(console);
}

void stop_capture() { reset_faults(); }

}  // namespace fvsort::fuzzing
