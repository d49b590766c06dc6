// The splitter's expected output, predicted with the literal splitter.
#include "support/split_prediction.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "names/message_kind.h"
#include "names/name_memory.h"
#include "names/output_naming.h"
#include "output/encoding_label.h"
#include "output/publication.h"
#include "output/transfer_buffer.h"
#include "platform/platform_faulty.h"
#include "report/report.h"
#include "split/message_splitter.h"
#include "support/literal_splitter.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Runs one source through two splitters and gathers what each yields, so that a test can compare
// them. The literal splitter goes first: its callback predict_message works out path, report line
// and content in memory and writes no message file. Then split_source_file does the real work, and
// written_files reads the results back once the publication is flushed. Both outcomes key their
// files by folder path plus name, so the two maps compare directly. The output folders have to be
// empty beforehand, since leftover files would be read as results.
constexpr MessageKind kKinds[3] = {MessageKind::Finvoice, MessageKind::Finvoiceack,
                                   MessageKind::FinvoiceReceiverInfo};

// The state that predict_split passes to the literal splitter as an untyped context and
// predict_message casts back. The value of a MessageKind is the index into numbers, so the kinds
// have to stay within 0 to 2.
struct Prediction {
  RunParameters* parameters;
  const std::string* source;
  int numbers[3];  // per kind: message files named so far
  SplitOutcome outcome;
  std::int32_t previous_last;
};

std::string folder_path(RunParameters* parameters, MessageKind kind) {
  const FolderParameter* folder = output_folder(parameters, kind);
  return std::string(folder->value, static_cast<std::size_t>(folder->length));
}

// The name the splitter gives the n-th message of a kind (n from 0) in empty
// folders with templates that name nothing.
std::string predicted_path(RunParameters* parameters, MessageKind kind, int n) {
  const std::string path = folder_path(parameters, kind);
  // Each kind counts for itself: n = 0 and n = 1 give Finvoiceack.xml and Finvoiceack_1.xml for
  // feedback, but 1.xml and 2.xml for the other kinds.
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
  SplitOutcome* outcome = &prediction->outcome;
  if (message.prolog_end != message.root_first) ++outcome->left_out;
  // Counts a message that starts before the previous one ended. previous_last is -1 at first, so a
  // first message at offset 0 or later is not counted.
  if (message.first < prediction->previous_last) ++outcome->undeclared;
  prediction->previous_last = message.last;
  // The chunks are counted from the message file's first byte.
  const std::string bytes = literal_message_bytes(*prediction->source, message);
  const auto chunk_size = static_cast<std::size_t>(kTransferChunk);
  std::string content;
  // The label change sees one chunk at a time and may alter its length. Chunks are therefore cut
  // from the unchanged bytes, so that a changed label does not move the later boundaries.
  for (std::size_t at = 0; at < bytes.size(); at += chunk_size) {
    std::string chunk = bytes.substr(at, chunk_size);
    chunk.resize(static_cast<std::size_t>(
        change_encoding_label(reinterpret_cast<unsigned char*>(chunk.data()),
                              static_cast<std::int32_t>(chunk.size()))));
    content += chunk;
  }
  // The line end is added after the label change and takes no part in the chunk count.
  outcome->files[path] = content + "\r\n";
  return kSuccess;
}

std::string file_content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The literal splitter's outcome, with a "Writing" line for each message.
SplitOutcome predict_split(RunParameters* parameters, SourceStream* stream,
                           const std::string& source) {
  Prediction prediction{parameters, &source, {0, 0, 0}, {}, -1};
  SplitOutcome* outcome = &prediction.outcome;
  outcome->result =
      literal_split(stream, static_cast<std::int32_t>(source.size()), predict_message,
                    &prediction, &outcome->count, &outcome->ends_inside);
  return prediction.outcome;
}

}  // namespace

bool compare_split(RunParameters* parameters, SourceStream* stream,
                   const std::string& path, const std::string& source,
                   SplitComparison* comparison) {
  *comparison = SplitComparison();
  capture_console(&comparison->expected_lines);
  const bool opened = open_source(stream, path.c_str());
  if (opened) {
    comparison->expected = predict_split(parameters, stream, source);
    close_source(stream);
  }
  capture_console(&comparison->lines);
  reset_name_memory();
  // Opened a second time because the prediction has already read and closed the stream. When the
  // first open failed, this one is not tried.
  if (opened && open_source(stream, path.c_str())) {
    SplitOutcome* actual = &comparison->actual;
    start_publication(1024);
    // The qualifier is needed: plain SplitOutcome means the test's own struct here.
    fvsort::SplitOutcome split;
    actual->result =
        split_source_file(parameters, stream, static_cast<std::int32_t>(source.size()),
                          &actual->count, nullptr, &split);
    actual->ends_inside = split.ends_inside_message;
    close_source(stream);
    comparison->published = flush_publication();
    actual->files = written_files(parameters);
    capture_console(nullptr);
    return true;
  }
  // The capture ends on this path too, so that later console output does not go into the caller's
  // comparison.
  capture_console(nullptr);
  return false;
}

FileContents written_files(RunParameters* parameters) {
  FileContents files;
  for (MessageKind kind : kKinds) {
    const std::string path = folder_path(parameters, kind);
    std::error_code ignored;
    // With an error code given, a folder that cannot be listed yields no entries instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(path, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name != "Archive") files[path + name] = file_content(entry.path());
    }
  }
  return files;
}

void empty_output_folders(RunParameters* parameters) {
  for (MessageKind kind : kKinds) {
    std::error_code ignored;
    for (const auto& entry :
         fs::directory_iterator(folder_path(parameters, kind), ignored)) {
      if (entry.path().filename() != "Archive") fs::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace fvsort::test
