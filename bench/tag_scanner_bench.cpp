// Benchmarks of the tag search over typical Finvoice content: the fast
// find_tag and the literal byte-at-a-time version, for a name that is absent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "platform/platform.h"
#include "support/literal_scanner.h"
#include "support/support_paths.h"
#include "xmlscan/source_stream.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {
namespace {

constexpr std::int64_t kContentSize = 8 * 1024 * 1024;
// The splitter looks for every root kind; in a batch of invoices this one
// never occurs, so each search runs through the whole range.
constexpr char kAbsentName[] = "FinvoiceReceiverInfo";

std::string read_sample(const char* name) {
  std::ifstream in(test::samples_folder() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// A file of 8 MiB of bank delivery material: SOAP envelopes, each followed
// by one of the sample invoices, over and over. Removed when the run ends.
struct ContentFile {
  ContentFile() {
    const char* invoices[] = {"finvoice-1.0.xml", "finvoice-1.1.xml", "finvoice-1.2.xml",
                              "finvoice-1.2-flat.xml", "finvoice-2.01.xml"};
    const std::string envelope = read_sample("soap-envelope-only.xml");
    std::string content;
    for (std::size_t k = 0; static_cast<std::int64_t>(content.size()) < kContentSize;
         ++k) {
      content += envelope;
      content += read_sample(invoices[k % 5]);
    }
    content.resize(static_cast<std::size_t>(kContentSize));
    path = (std::filesystem::temp_directory_path() /
            ("fvsort-tag-bench-" + std::to_string(std::random_device()()) + ".xml"))
               .string();
    std::ofstream(path, std::ios::binary) << content;
    ok = content.find(kAbsentName) == std::string::npos &&
         open_source(stream.get(), path.c_str());
  }
  ~ContentFile() {
    if (ok) close_source(stream.get());
    std::filesystem::remove(path);
  }
  std::string path;
  std::unique_ptr<SourceStream> stream = std::make_unique<SourceStream>();
  bool ok = false;
};

ContentFile& content_file() {
  static ContentFile file;
  return file;
}

template <ResultCode (*Find)(const char*, SourceStream*, std::int32_t, std::int32_t,
                             TagMatch*)>
void scan_absent(benchmark::State& state) {
  ContentFile& file = content_file();
  if (!file.ok) {
    state.SkipWithError("the content file cannot be made");
    return;
  }
  for (auto _ : state) {
    TagMatch match;
    const ResultCode result = Find(kAbsentName, file.stream.get(), 0,
                                   static_cast<std::int32_t>(kContentSize - 1), &match);
    if (result != kSuccess || match.tag_start != -1) {
      state.SkipWithError("the search did not run through");
      return;
    }
    benchmark::DoNotOptimize(match);
  }
  state.SetBytesProcessed(state.iterations() * kContentSize);
}

void BM_FindTag_Absent(benchmark::State& state) { scan_absent<find_tag>(state); }
void BM_FindTag_Literal_Absent(benchmark::State& state) {
  scan_absent<test::literal_find_tag>(state);
}

BENCHMARK(BM_FindTag_Absent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTag_Literal_Absent)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fvsort
