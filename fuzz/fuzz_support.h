// What the fuzz targets share: a work folder of their own, file writing, the
// check that turns a difference into a crash, and a pair of source streams
// on one file for comparing a fast scanner with its literal version.
#ifndef FVSORT_FUZZ_FUZZ_SUPPORT_H_
#define FVSORT_FUZZ_FUZZ_SUPPORT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort::fuzzing {

/// A result that no search gives: the search was not made.
constexpr ResultCode kNotRun = static_cast<ResultCode>(-1);

/// A new folder for this process, created at the first call and removed at
/// exit: under /dev/shm where it exists (memory, so that the flushes of the
/// splitter cost little), else under the system's temporary folder. TMPDIR,
/// when set, always wins.
const std::string& work_folder();

/// Writes size bytes to path, creating or replacing it; aborts on failure.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

/// Aborts with what and details on standard error when ok is false, so that
/// libFuzzer keeps the input as a crash.
void check(bool ok, const char* what, const std::string& details);

/// A byte string written out readably: printable ASCII as it is, every other
/// byte as \xNN.
std::string printable(const std::string& bytes);

/// The names of up to count distinct tags in content, from offset from on:
/// what follows a '<' up to a blank, line break, '>', NUL or a '/' that is
/// not its first byte, at most 40 bytes; never empty.
std::vector<std::string> tag_names_in(const std::string& content, std::size_t from,
                                      std::size_t count);

/// The file "source.xml" in the work folder, opened twice: fast() for the
/// product's scanner, literal() for its literal version. The content may
/// stand behind a block's worth of blanks (base() bytes), so that a block
/// boundary can be laid anywhere in it.
class StreamPair {
 public:
  StreamPair();
  ~StreamPair();
  StreamPair(const StreamPair&) = delete;
  StreamPair& operator=(const StreamPair&) = delete;

  /// Writes the file (content behind base blanks when padded) and opens both.
  void open(const std::string& content, bool padded);
  /// Where the content begins in the file.
  std::int32_t base() const { return base_; }
  /// Places both streams at file offset with their block starting there.
  void prime(std::int64_t offset);
  SourceStream* fast() { return fast_; }
  SourceStream* literal() { return literal_; }

 private:
  void close();
  SourceStream* fast_;
  SourceStream* literal_;
  std::int32_t base_ = 0;
  bool opened_ = false;
};

/// One of the texts of table, or (as often as any one of them) up to
/// max_length bytes of the input, cut at the first NUL.
std::string next_text(FuzzedDataProvider* input, const std::vector<std::string>& table,
                      std::size_t max_length);

/// Where one search or read of a scanner target goes, drawn from the input:
/// first and last relative to the content (first -1: the stream's position,
/// -2: the whole content), the read that fails (-1: none) and the offset at
/// which the streams' block is made to start first (-1: left as it is).
struct ScanStep {
  std::int32_t first = -1;
  std::int32_t last = -1;
  int read_skip = -1;
  std::int64_t prime = -1;
};

/// Draws a ScanStep from the input; a read fails in about one step of 20.
ScanStep next_step(FuzzedDataProvider* input, int max_read_skip);

/// The one pair of streams of a fuzzing process. Never destroyed: the fault
/// layer it closes through may be gone at exit.
StreamPair& fuzz_streams();

/// Primes the streams as step says and gives its range as file offsets.
void place_step(StreamPair* streams, const ScanStep& step, std::size_t content_size,
                std::int32_t* first, std::int32_t* last);

/// Captures the console into *console, and makes the (read_skip + 1)-th read
/// of the source fail when read_skip is not negative; stop_capture() ends both.
void start_capture(int read_skip, std::string* console);
void stop_capture();

/// Runs call between start_capture and stop_capture; returns the console.
template <typename Call>
std::string run_captured(int read_skip, Call call) {
  std::string console;
  start_capture(read_skip, &console);
  call();
  stop_capture();
  return console;
}

}  // namespace fvsort::fuzzing

#endif  // FVSORT_FUZZ_FUZZ_SUPPORT_H_
