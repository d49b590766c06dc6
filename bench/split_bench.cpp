// Benchmarks of the whole split of a source held in memory, without a file
// system: the messages found, their name values read, their bytes copied in
// pieces with the label change, as a run does before it writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "split_work.h"
#include "xmlscan/byte_search.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

using bench::read_whole;
using bench::sample_delivery;
using bench::split_in_memory;

// The batch of a benchmark: the samples, or a file of the folder that
// FVSORT_SPLIT_BATCHES names (bench/split_bench makes them with the
// performance batch generator). Read when its benchmark first runs.
const std::string& batch(const std::string& name) {
  static std::string bytes;
  static std::string loaded;
  if (loaded != name) {
    const char* folder = std::getenv("FVSORT_SPLIT_BATCHES");
    bytes = name == "samples"   ? sample_delivery()
            : folder != nullptr ? read_whole(std::string(folder) + "/" + name + ".txt")
                                : std::string();
    loaded = name;
  }
  return bytes;
}

void split_batch(benchmark::State& state, const char* name) {
  static SourceStream stream;
  const std::string& bytes = batch(name);
  if (bytes.empty()) {
    state.SkipWithError("no such batch (FVSORT_SPLIT_BATCHES)");
    return;
  }
  int messages = 0;
  for (auto _ : state) {
    messages = split_in_memory(bytes, &stream);
    if (messages <= 0) {
      state.SkipWithError("the split failed or found no message");
      return;
    }
  }
  state.counters["messages"] = messages;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The least that a pass over the batch does, for a ceiling of its speed:
// each '<' found 64 bytes at a time with the NUL test, as the pass's loop
// finds them, and the two bytes after it read, with no table, branch or
// list behind them. The split's own speed is held against this.
void bare_tag_starts(benchmark::State& state, const char* name) {
  const std::string& text = batch(name);
  if (text.size() < 128) {
    state.SkipWithError("no such batch (FVSORT_SPLIT_BATCHES)");
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t blocks = (text.size() - 2) / 64;
  for (auto _ : state) {
    std::uint64_t pairs = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
      const unsigned char* block = bytes + 64 * k;
      if (has_zero_byte(block)) break;
      for (std::uint64_t mask = byte_mask(block, '<'); mask != 0; mask &= mask - 1) {
        const unsigned char* tag = block + lowest_bit(mask);
        pairs += static_cast<unsigned>(tag[1]) | static_cast<unsigned>(tag[2]) << 8;
      }
    }
    benchmark::DoNotOptimize(pairs);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// FVSORT_SPLIT_ITERATIONS=n runs each case exactly n times, so that two
// runs under perf stat give the instructions of n - m splits.
const bool registered = [] {
  const char* iterations = std::getenv("FVSORT_SPLIT_ITERATIONS");
  for (const char* name : {"samples", "invoices", "mixed", "wrapped", "invoices-64000"}) {
    benchmark::internal::Benchmark* case_ =
        benchmark::RegisterBenchmark((std::string("BM_Split/") + name).c_str(),
                                     split_batch, name)
            ->Unit(benchmark::kMillisecond);
    if (iterations != nullptr) case_->Iterations(std::atoll(iterations));
    benchmark::RegisterBenchmark((std::string("BM_BareTagStarts/") + name).c_str(),
                                 bare_tag_starts, name)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace fvsort
