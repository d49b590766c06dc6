// The in-memory split timed without a benchmark library, for the Windows
// build under Wine: each file named on the command line (or "samples") split
// the given number of times; the median time, bytes per second.
// Usage: split_timing <runs> <file or "samples">...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "split_work.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: split_timing <runs> <file or samples>...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  static fvsort::SourceStream stream;
  for (int arg = 2; arg < argc; ++arg) {
    const std::string name = argv[arg];
    const std::string bytes = name == "samples" ? fvsort::bench::sample_delivery()
                                                : fvsort::bench::read_whole(name);
    std::vector<double> seconds;
    int messages = 0;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      messages = fvsort::bench::split_in_memory(bytes, &stream);
      seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%-40s %10zu bytes %6d messages  median %8.2f ms  %6.2f GB/s\n",
                name.c_str(), bytes.size(), messages, median * 1000,
                static_cast<double>(bytes.size()) / median / 1e9);
  }
  return 0;
}
