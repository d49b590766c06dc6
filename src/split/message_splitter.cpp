// split_source_file: each message of a source file found, named and written
// as a pending file, published with its batch once it is on stable storage.
#include "split/message_splitter.h"

#include <cstring>

#include "names/message_kind.h"
#include "names/output_naming.h"
#include "names/unique_names.h"
#include "output/publication.h"
#include "output/range_copy.h"
#include "report/report.h"
#include "report/run_record.h"
#include "split/message_search.h"

namespace fvsort {
namespace {

// The prolog that the roots of a wrapper share, kept in memory after its
// first copy: without it every message of a wrapper would read the block
// at the declaration and then the block at its root again. Longer prologs
// are read from the source every time. Valid for the current source only.
struct KeptProlog {
  static constexpr std::int32_t kCapacity = 4096;
  std::int32_t first = -1;  // the declaration's '<'; -1: nothing kept
  std::int32_t length = 0;
  unsigned char bytes[kCapacity];
};
KeptProlog g_prolog;

// Names the message and writes it, complete, as a pending file in its
// folder, where it waits for the publication. With a plan, the message is
// only named and handed to it.
[[nodiscard]] ResultCode write_message(RunParameters* parameters, SourceStream* stream,
                                       const MessageRange& message, int* count,
                                       const RunPlan* plan) {
  const std::int32_t content_first = message.root.tag_end + 1;
  const std::int32_t content_last = message.end_tag.tag_start - 1;
  int composed_length = 0;
  ResultCode result = compose_output_name(parameters, message.kind, stream, content_first,
                                          content_last, &composed_length);
  if (result != kSuccess) return result;
  if (plan != nullptr) {
    const char* path = output_folder(parameters, message.kind)->value;
    plan_name(path);
    plan->message(plan->context, message.kind, path);
    ++*count;
    return kSuccess;
  }
  const bool wrapped = message.prolog_end != message.root.tag_start;
  const std::int32_t prolog_length = message.prolog_end - message.declaration.tag_start;
  const bool prolog_kept = wrapped && g_prolog.first == message.declaration.tag_start &&
                           g_prolog.length == prolog_length;
  if (!prolog_kept && !seek_source(stream, message.declaration.tag_start)) {
    report_error_text();
    return kIoFailed;
  }
  const FolderParameter* folder = output_folder(parameters, message.kind);
  report_indented(kMsgWriting, folder->value);
  note_message(message_kind_name(message.kind), folder->value);

  char folder_value[kTextCapacity];
  std::memcpy(folder_value, folder->value, static_cast<std::size_t>(folder->length));
  folder_value[folder->length] = '\0';
  PendingEntry* entry = create_pending_entry(folder_value);
  if (entry == nullptr) {
    report_file_failure(kMsgOpeningFailed, nullptr);
    return kOpenFailed;
  }
  // The prolog and the root, or one range where the root follows the prolog.
  ByteRange ranges[2] = {{message.declaration.tag_start, message.end_tag.tag_end},
                         {0, -1}};
  int range_count = 1;
  bool keeping = false;
  if (wrapped) {
    ranges[0].last = message.prolog_end - 1;
    ranges[1] = {message.root.tag_start, message.end_tag.tag_end};
    range_count = 2;
    if (prolog_kept) {
      ranges[0].kept = g_prolog.bytes;
    } else if (prolog_length <= KeptProlog::kCapacity) {
      g_prolog.first = -1;
      ranges[0].keep = g_prolog.bytes;
      keeping = true;
    }
  }
  std::int64_t bytes = 0;
  for (int r = 0; r < range_count; ++r) bytes += ranges[r].last - ranges[r].first + 1;
  CopyOptions options;
  options.change_label = parameters->ChangeEncoding != kSwitchNo;
  options.trailer = "\r\n";
  result = copy_ranges(stream, ranges, range_count, entry->file.file, options);
  if (keeping && result == kSuccess) {
    g_prolog.first = message.declaration.tag_start;
    g_prolog.length = prolog_length;
  }
  FinalName* name = &entry->name;
  name->archive = false;
  std::strcpy(name->path, folder->value);
  std::memcpy(name->plain, folder->value,
              static_cast<std::size_t>(folder->length + composed_length));
  name->plain[folder->length + composed_length] = '\0';
  name->folder_length = folder->length;
  name->composed_length = composed_length;
  result = add_pending_entry(entry, bytes, result, nullptr);
  if (result == kSuccess) ++*count;
  return result;
}

}  // namespace

ResultCode split_source_file(RunParameters* parameters, SourceStream* stream,
                             std::int32_t size, int* count, const RunPlan* plan) {
  *count = 0;
  g_prolog.first = -1;  // a prolog kept from another source is not this one's
  if (size <= 0) return kSuccess;
  // The element paths of both name templates, read for every message.
  const char* paths[2 * kMaxComponents];
  int path_count = 0;
  for (const NameTemplate* pattern :
       {&parameters->FinvoiceFileName, &parameters->FinvoiceReceiverInfoFileName}) {
    for (int i = 0; i < pattern->component_count; ++i) {
      paths[path_count++] = pattern->text + pattern->component_starts[i];
    }
  }
  MessageSearch search;
  start_message_search(&search, stream, size, paths, path_count);
  ResultCode result = kSuccess;
  for (;;) {
    bool found = false;
    result = find_next_message(&search, stream, &found);
    if (result != kSuccess || !found) break;
    result = write_message(parameters, stream, search.message, count, plan);
    if (result == kSuccess && plan == nullptr && publication_due()) {
      result = flush_publication();
    }
    if (result != kSuccess) break;
  }
  end_message_search();
  return result;
}

}  // namespace fvsort
