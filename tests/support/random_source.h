// Random source files for the comparisons with the literal splitter: all
// kinds, wrappers, prologs, comments, stray tags, unclosed roots, NUL bytes.
#ifndef FVSORT_TESTS_SUPPORT_RANDOM_SOURCE_H_
#define FVSORT_TESTS_SUPPORT_RANDOM_SOURCE_H_

#include <cstdint>
#include <random>
#include <string>

namespace fvsort::test {

/// How a random source file is made.
struct RandomSourceProfile {
  int messages;       // most messages (whole or broken) in a file
  int noise_per_gap;  // most noise pieces between and inside messages
  int filler_length;  // longest run of plain bytes in one piece
  double nul_chance;  // chance that a file holds one NUL byte somewhere
};

/// One random source file drawn with random.
std::string random_source(std::mt19937* random, const RandomSourceProfile& profile);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_RANDOM_SOURCE_H_
