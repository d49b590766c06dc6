// Benchmarks of message naming when many messages share one composed name:
// time and status queries for 10,000 and 20,000 of them in an empty folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "names/name_memory.h"
#include "names/output_naming.h"
#include "names/unique_names.h"
#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"

namespace fvsort {
namespace {

namespace fs = std::filesystem;

// A new empty folder under the system's temporary folder, removed at the end.
struct BenchFolder {
  BenchFolder() {
    std::random_device random;
    do {
      path = fs::temp_directory_path() / ("fvsort-bench-" + std::to_string(random()));
    } while (!fs::create_directory(path));
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    // Settles the removal on disk now, while the timer is paused, rather than
    // during the next measured round.
    const std::string folder = fs::temp_directory_path().string();
    const char* folders[] = {folder.c_str()};
    make_names_durable(folders, 1);
  }
  fs::path path;
};

void create_file(const char* path) {
  FileHandle file;
  if (open_own_file(path, &file)) close_file(&file);
}

using Clock = std::chrono::steady_clock;

// Names count feedback messages (one fixed composed name) through the whole
// output naming and creates each file, as the splitter does. The time is
// naming and creating; naming_ms is the naming alone, since creating files
// costs the file system more than naming them and varies with its load.
void BM_SameComposedName(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::uint64_t queries = 0;
  Clock::duration naming{};
  std::optional<BenchFolder> folder;
  RunParameters parameters;
  for (auto _ : state) {
    state.PauseTiming();
    folder.emplace();
    const std::string value = folder->path.string() + "/";
    std::memcpy(parameters.FinvoiceackFolder.value, value.c_str(), value.size() + 1);
    parameters.FinvoiceackFolder.length = static_cast<int>(value.size());
    reset_name_memory();
    reset_faults();
    naming = Clock::duration{};
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      const Clock::time_point start = Clock::now();
      const ResultCode named =
          compose_output_name(&parameters, MessageKind::Finvoiceack, nullptr, 0, -1);
      naming += Clock::now() - start;
      if (named != kSuccess) {
        state.SkipWithError("no free name");
        break;
      }
      create_file(parameters.FinvoiceackFolder.value);
    }
    state.PauseTiming();
    queries = call_count(FaultCall::Lstat);
    folder.reset();
    state.ResumeTiming();
  }
  state.counters["status_queries"] = static_cast<double>(queries);
  state.counters["queries_per_message"] = static_cast<double>(queries) / count;
  state.counters["naming_ms"] = std::chrono::duration<double, std::milli>(naming).count();
}
BENCHMARK(BM_SameComposedName)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Repetitions(9)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The same with the plain search, which starts at the name alone every time,
// for comparison (smaller counts: its cost grows with their square).
void BM_SameNamePlainSearch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::uint64_t queries = 0;
  std::optional<BenchFolder> folder;
  for (auto _ : state) {
    state.PauseTiming();
    folder.emplace();
    const std::string base = (folder->path / "Finvoiceack").string();
    reset_faults();
    state.ResumeTiming();
    char path[kTextCapacity];
    for (int i = 0; i < count; ++i) {
      std::memcpy(path, base.c_str(), base.size() + 1);
      if (unique_xml_name(path) != kSuccess) {
        state.SkipWithError("no free name");
        break;
      }
      create_file(path);
    }
    state.PauseTiming();
    queries = call_count(FaultCall::Lstat);
    folder.reset();
    state.ResumeTiming();
  }
  state.counters["status_queries"] = static_cast<double>(queries);
}
BENCHMARK(BM_SameNamePlainSearch)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fvsort
