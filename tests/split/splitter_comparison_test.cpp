// The splitter compared with the literal splitter on thousands of random
// source files: the same message files, count, result and report lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "names/name_memory.h"
#include "names/output_naming.h"
#include "output/encoding_label.h"
#include "output/publication.h"
#include "output/transfer_buffer.h"
#include "platform/platform_faulty.h"
#include "report/report.h"
#include "split/message_splitter.h"
#include "support/literal_splitter.h"
#include "support/random_source.h"
#include "support/run_setup.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::LiteralMessage;

// What the literal splitter predicts the splitter writes.
struct Prediction {
  RunParameters* parameters;
  const std::string* source;
  int numbers[3] = {0, 0, 0};  // per kind: message files named so far
  std::map<std::string, std::string> files;
  int left_out = 0;    // messages whose file leaves bytes before the root out
  int undeclared = 0;  // messages with the prolog of the message before
  std::int32_t previous_last = -1;
};

// The name the splitter gives the n-th message of a kind (n from 0) in empty
// folders with templates that name nothing: 1.xml, 2.xml, ..., and
// Finvoiceack.xml, Finvoiceack_1.xml, ... for feedback.
std::string predicted_path(RunParameters* parameters, MessageKind kind, int n) {
  const FolderParameter* folder = output_folder(parameters, kind);
  std::string path(folder->value, static_cast<std::size_t>(folder->length));
  if (kind == MessageKind::Finvoiceack) {
    return path +
           (n == 0 ? "Finvoiceack.xml" : "Finvoiceack_" + std::to_string(n) + ".xml");
  }
  return path + std::to_string(n + 1) + ".xml";
}

ResultCode predict_message(void* context, const LiteralMessage& message) {
  auto* prediction = static_cast<Prediction*>(context);
  const std::string path =
      predicted_path(prediction->parameters, message.kind,
                     prediction->numbers[static_cast<int>(message.kind)]++);
  report_indented(kMsgWriting, path.c_str());
  if (message.prolog_end != message.root_first) ++prediction->left_out;
  if (message.first < prediction->previous_last) ++prediction->undeclared;
  prediction->previous_last = message.last;
  // The chunks are counted from the message file's first byte.
  const std::string bytes = test::literal_message_bytes(*prediction->source, message);
  const auto chunk_size = static_cast<std::size_t>(kTransferChunk);
  std::string content;
  for (std::size_t at = 0; at < bytes.size(); at += chunk_size) {
    std::string chunk = bytes.substr(at, chunk_size);
    chunk.resize(static_cast<std::size_t>(
        change_encoding_label(reinterpret_cast<unsigned char*>(chunk.data()),
                              static_cast<std::int32_t>(chunk.size()))));
    content += chunk;
  }
  prediction->files[path] = content + "\r\n";
  return kSuccess;
}

std::map<std::string, std::string> written_files(RunParameters* parameters) {
  std::map<std::string, std::string> files;
  for (MessageKind kind : {MessageKind::Finvoice, MessageKind::Finvoiceack,
                           MessageKind::FinvoiceReceiverInfo}) {
    const FolderParameter* folder = output_folder(parameters, kind);
    const std::string path(folder->value, static_cast<std::size_t>(folder->length));
    for (const std::string& name : test::list_names(path)) {
      if (name != "Archive") files[path + name] = test::read_bytes(path + name);
    }
  }
  return files;
}

void compare_on_random_files(std::uint32_t seed, int files,
                             const test::RandomSourceProfile& profile) {
  test::TempFolder temp;
  std::mt19937 random(seed);
  static SourceStream stream;
  int messages_seen = 0, failures_seen = 0, left_out_seen = 0, undeclared_seen = 0;
  for (int i = 0; i < files; ++i) {
    const std::string source = test::random_source(&random, profile);
    const std::string root = temp / std::to_string(i);
    RunParameters parameters;
    test::make_run_folders(root, &parameters);
    const std::string path = root + "/source.xml";
    test::write_bytes(path, source);
    const auto size = static_cast<std::int32_t>(source.size());

    reset_faults();
    std::string expected_lines;
    capture_console(&expected_lines);
    Prediction prediction{&parameters, &source, {0, 0, 0}, {}, 0, 0, -1};
    ASSERT_TRUE(open_source(&stream, path.c_str()));
    int expected_count = -1;
    const ResultCode expected_result =
        test::literal_split(&stream, size, predict_message, &prediction, &expected_count);
    close_source(&stream);

    std::string lines;
    capture_console(&lines);
    reset_name_memory();
    ASSERT_TRUE(open_source(&stream, path.c_str()));
    int count = -1;
    start_publication(1024);
    const ResultCode result = split_source_file(&parameters, &stream, size, &count);
    close_source(&stream);
    const ResultCode published = flush_publication();
    capture_console(nullptr);
    ASSERT_EQ(published, kSuccess) << "seed " << seed << " file " << i;

    ASSERT_EQ(result, expected_result) << "seed " << seed << " file " << i;
    ASSERT_EQ(count, expected_count) << "seed " << seed << " file " << i;
    ASSERT_EQ(lines, expected_lines) << "seed " << seed << " file " << i;
    ASSERT_EQ(written_files(&parameters), prediction.files)
        << "seed " << seed << " file " << i;
    messages_seen += count;
    failures_seen += result != kSuccess ? 1 : 0;
    left_out_seen += prediction.left_out;
    undeclared_seen += prediction.undeclared;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  reset_faults();
  // The files must really exercise the splitter: many messages, some NULs.
  EXPECT_GT(messages_seen, files / 2);
  // Wrapped roots, and roots after a message without a declaration between.
  EXPECT_GT(left_out_seen, 0);
  EXPECT_GT(undeclared_seen, 0);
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
