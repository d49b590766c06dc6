// The work of the in-memory split benchmarks, shared by the Google Benchmark
// cases and the plain timing program that also runs on Windows.
#ifndef FVSORT_BENCH_SPLIT_WORK_H_
#define FVSORT_BENCH_SPLIT_WORK_H_

#include <string>

#include "xmlscan/source_stream.h"

namespace fvsort::bench {

/// The whole split of bytes held in memory, without a file system: every
/// message found, its name values read, its bytes copied in pieces with the
/// label change as a run does before it writes. The number of messages, or
/// -1 when a search or a read fails.
int split_in_memory(const std::string& bytes, SourceStream* stream);

/// The bytes of a file, empty when it cannot be read.
std::string read_whole(const std::string& path);

/// Real-world-shaped material: SOAP envelopes, each followed by one of the
/// sample invoices of the tests, 8 MiB of it.
std::string sample_delivery();

}  // namespace fvsort::bench

#endif  // FVSORT_BENCH_SPLIT_WORK_H_
