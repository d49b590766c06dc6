// Benchmarks of the whole split of a source held in memory, without a file
// system: the messages found, their name values read, their bytes copied in
// pieces with the label change, as a run does before it writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/encoding_label.h"
#include "output/transfer_buffer.h"
#include "split/message_search.h"
#include "support/support_paths.h"
#include "xmlscan/element_value_reader.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The element paths of the default names: of an invoice, of a receiver
// message (a feedback message has a fixed name).
const std::vector<const char*> kInvoicePaths = {
    "SellerPartyDetails/SellerOrganisationName", "InvoiceDetails/InvoiceDate"};
const std::vector<const char*> kReceiverPaths = {
    "BuyerPartyDetails/BuyerOrganisationName",
    "InvoiceRecipientDetails/InvoiceRecipientAddress",
    "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress"};
const std::vector<const char*> kNoPaths;

const std::vector<const char*>& name_paths(MessageKind kind) {
  if (kind == MessageKind::Finvoice) return kInvoicePaths;
  return kind == MessageKind::FinvoiceReceiverInfo ? kReceiverPaths : kNoPaths;
}

// Copies first..last of the stream in pieces, each with the label change,
// into the block that a write would take; false when reading fails.
bool copy_range(SourceStream* stream, std::int32_t first, std::int32_t last,
                unsigned char* block) {
  if (!seek_source(stream, first)) return false;
  std::int32_t filled = 0;
  for (std::int32_t at = first; at <= last;) {
    std::int32_t piece = last - at + 1;
    if (piece > kTransferChunk) piece = kTransferChunk;
    if (filled + piece > kTransferBlock) filled = 0;  // the block was written
    if (!read_source_block(stream, block + filled, piece)) return false;
    filled += change_encoding_label(block + filled, piece);
    at += piece;
  }
  benchmark::DoNotOptimize(block[0]);
  return true;
}

// The whole split of bytes; the number of messages, or -1 on a failure.
[[gnu::noinline]] int split_in_memory(const std::string& bytes, SourceStream* stream) {
  open_source_memory(stream, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<std::int64_t>(bytes.size()));
  MessageSearch search;
  start_message_search(&search, stream, static_cast<std::int32_t>(bytes.size()));
  unsigned char* block = transfer_buffer();
  int messages = 0;
  for (;;) {
    bool found = false;
    if (find_next_message(&search, stream, &found) != kSuccess) return -1;
    if (!found) break;
    const MessageRange& message = search.message;
    for (const char* path : name_paths(message.kind)) {
      char value[256];
      std::int32_t length = 0;
      if (read_element_text(path, stream, message.root.tag_end + 1,
                            message.end_tag.tag_start - 1, value, sizeof value,
                            &length) != kSuccess) {
        return -1;
      }
      benchmark::DoNotOptimize(value[0]);
    }
    if (!copy_range(stream, message.declaration.tag_start, message.prolog_end - 1,
                    block) ||
        !copy_range(stream, message.root.tag_start, message.end_tag.tag_end, block)) {
      return -1;
    }
    ++messages;
  }
  close_source(stream);
  return messages;
}

// Real-world-shaped material: SOAP envelopes, each followed by one of the
// sample invoices, 8 MiB of it.
std::string sample_delivery() {
  const char* invoices[] = {"finvoice-1.0.xml", "finvoice-1.1.xml", "finvoice-1.2.xml",
                            "finvoice-1.2-flat.xml", "finvoice-2.01.xml"};
  const std::string envelope =
      read_whole(test::samples_folder() + "/soap-envelope-only.xml");
  std::string content;
  for (std::size_t k = 0; content.size() < 8 * 1024 * 1024; ++k) {
    content += envelope;
    content += read_whole(test::samples_folder() + "/" + invoices[k % 5]);
  }
  return content;
}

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

// FVSORT_SPLIT_ITERATIONS=n runs each case exactly n times, so that two
// runs under perf stat give the instructions of n - m splits.
const bool registered = [] {
  const char* iterations = std::getenv("FVSORT_SPLIT_ITERATIONS");
  for (const char* name : {"samples", "invoices", "mixed", "wrapped"}) {
    benchmark::internal::Benchmark* case_ =
        benchmark::RegisterBenchmark((std::string("BM_Split/") + name).c_str(),
                                     split_batch, name)
            ->Unit(benchmark::kMillisecond);
    if (iterations != nullptr) case_->Iterations(std::atoll(iterations));
  }
  return true;
}();

}  // namespace
}  // namespace fvsort
