// The splitter compared with the literal splitter on thousands of random
// source files: the same message files, count, result and report lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/platform_faulty.h"
#include "support/random_source.h"
#include "support/run_setup.h"
#include "support/split_prediction.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

void compare_on_random_files(std::uint32_t seed, int files,
                             const test::RandomSourceProfile& profile) {
  test::TempFolder temp;
  std::mt19937 random(seed);
  static SourceStream stream;
  int messages_seen = 0, failures_seen = 0, left_out_seen = 0, undeclared_seen = 0,
      unfinished_seen = 0;
  for (int i = 0; i < files; ++i) {
    const std::string source = test::random_source(&random, profile);
    const std::string root = temp / std::to_string(i);
    RunParameters parameters;
    test::make_run_folders(root, &parameters);
    const std::string path = root + "/source.xml";
    test::write_bytes(path, source);

    reset_faults();
    test::SplitComparison split;
    ASSERT_TRUE(test::compare_split(&parameters, &stream, path, source, &split));
    ASSERT_EQ(split.published, kSuccess) << "seed " << seed << " file " << i;
    ASSERT_EQ(split.actual.result, split.expected.result)
        << "seed " << seed << " file " << i;
    ASSERT_EQ(split.actual.count, split.expected.count)
        << "seed " << seed << " file " << i;
    ASSERT_EQ(split.lines, split.expected_lines) << "seed " << seed << " file " << i;
    ASSERT_EQ(split.actual.files, split.expected.files)
        << "seed " << seed << " file " << i;
    ASSERT_EQ(split.actual.ends_inside, split.expected.ends_inside)
        << "seed " << seed << " file " << i;
    unfinished_seen += split.expected.ends_inside ? 1 : 0;
    messages_seen += split.actual.count;
    failures_seen += split.actual.result != kSuccess ? 1 : 0;
    left_out_seen += split.expected.left_out;
    undeclared_seen += split.expected.undeclared;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  reset_faults();
  // The files must really exercise the splitter: many messages, some NULs.
  EXPECT_GT(messages_seen, files / 2);
  // Wrapped roots, and roots after a message without a declaration between.
  EXPECT_GT(left_out_seen, 0);
  EXPECT_GT(undeclared_seen, 0);
  // Sources that end inside a message after their last one, and complete ones.
  EXPECT_GT(unfinished_seen, 0);
  EXPECT_LT(unfinished_seen, messages_seen);
  if (profile.nul_chance > 0) {
    EXPECT_GT(failures_seen, 0);
  }
}

TEST(SplitterComparison, ManyMessagesWithLittleNoise) {
  compare_on_random_files(1, 800, {8, 2, 40, 0.1});
}

TEST(SplitterComparison, NoisyFilesFullOfStrayTagsAndComments) {
  compare_on_random_files(2, 800, {6, 8, 20, 0.2});
}

TEST(SplitterComparison, LongMessagesAcrossChunksAndBlocks) {
  compare_on_random_files(3, 300, {5, 4, 9000, 0.1});
}

TEST(SplitterComparison, FewPiecesManyEdgeCases) {
  compare_on_random_files(4, 1500, {3, 3, 5, 0.05});
}

}  // namespace
}  // namespace fvsort
