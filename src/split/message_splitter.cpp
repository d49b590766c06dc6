// split_source_file: each message of a source file found, named and written
// as a pending file, published with its batch once it is on stable storage.
#include "split/message_splitter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "names/final_name.h"
#include "names/message_kind.h"
#include "names/output_naming.h"
#include "names/unique_names.h"
#include "output/publication.h"
#include "output/range_copy.h"
#include "report/report.h"
#include "report/run_record.h"
#include "split/message_search.h"
#include "split/unfinished_end.h"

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

// The ranges of the message file: the prolog and the root, or one range
// where the root follows the prolog. A wrapper's prolog is taken from
// memory when it is kept there, else stored there while it is copied
// (*keeping). Returns the count of ranges.
int message_ranges(const MessageRange& message, bool prolog_kept, ByteRange ranges[2],
                   bool* keeping) {
  *keeping = false;
  ranges[0] = {message.declaration.tag_start, message.end_tag.tag_end};
  if (message.prolog_end == message.root.tag_start) return 1;
  ranges[0].last = message.prolog_end - 1;
  ranges[1] = {message.root.tag_start, message.end_tag.tag_end};
  if (prolog_kept) {
    ranges[0].kept = g_prolog.bytes;
  } else if (message.prolog_end - message.declaration.tag_start <=
             KeptProlog::kCapacity) {
    g_prolog.first = -1;
    ranges[0].keep = g_prolog.bytes;
    *keeping = true;
  }
  return 2;
}

// True when the message's prolog is the one kept in memory.
bool prolog_kept_for(const MessageRange& message) {
  const bool wrapped = message.prolog_end != message.root.tag_start;
  return wrapped && g_prolog.first == message.declaration.tag_start &&
         g_prolog.length == message.prolog_end - message.declaration.tag_start;
}

// How the bytes of a message file are made from its ranges.
CopyOptions message_copy_options(const RunParameters& parameters) {
  CopyOptions options;
  options.change_label = parameters.ChangeEncoding != kSwitchNo;
  options.trailer = "\r\n";
  return options;
}

// Writes the message, complete, as a pending file under name, where it
// waits for the publication.
[[nodiscard]] ResultCode write_named_message(RunParameters* parameters,
                                             SourceStream* stream,
                                             const MessageRange& message,
                                             const FinalName& name) {
  const bool prolog_kept = prolog_kept_for(message);
  if (!prolog_kept && !seek_source(stream, message.declaration.tag_start)) {
    report_error_text();
    return kIoFailed;
  }
  report_indented(kMsgWriting, name.path);
  note_message(message_kind_name(message.kind), name.path);
  ByteRange ranges[2] = {};
  bool keeping = false;
  const int range_count = message_ranges(message, prolog_kept, ranges, &keeping);
  const ResultCode result = write_pending_file(name, stream, ranges, range_count,
                                               message_copy_options(*parameters));
  if (result == kSuccess && keeping) {
    g_prolog.first = message.declaration.tag_start;
    g_prolog.length = message.prolog_end - message.declaration.tag_start;
  }
  return result;
}

// The files an earlier run published that the source being completed has
// found as its messages' files: each stands for one message only, so a
// message repeated in the source is not taken for published by its twin.
std::vector<std::string> g_claimed;

// True when the file at path holds exactly the bytes the message's file
// gets, and no other message of the source has claimed it; it is claimed
// then.
[[nodiscard]] ResultCode file_holds_message(const RunParameters& parameters,
                                            SourceStream* stream,
                                            const MessageRange& message, const char* path,
                                            bool* holds) {
  *holds = false;
  if (std::find(g_claimed.begin(), g_claimed.end(), path) != g_claimed.end()) {
    return kSuccess;
  }
  FileHandle file;
  if (!open_for_reading(path, &file)) return kSuccess;
  ByteRange ranges[2] = {};
  bool keeping = false;
  const int range_count =
      message_ranges(message, prolog_kept_for(message), ranges, &keeping);
  ranges[0].keep = nullptr;  // a comparison that stops early keeps nothing
  const ResultCode result = compare_ranges(stream, ranges, range_count, file,
                                           message_copy_options(parameters), holds);
  close_file(&file);
  if (*holds) g_claimed.push_back(path);
  return result;
}

// Whether the file an earlier run gave the message stands: under its
// recorded name, or, where another file holds that name (it was found taken
// at the last moment), under another number of its composed name (up to the
// first free number above the recorded one). It is known by its bytes, since
// another file may have taken the name. A message whose file is not found
// keeps its recorded name when that is free, and is named afresh when not.
[[nodiscard]] ResultCode find_recorded_message(const RunParameters& parameters,
                                               SourceStream* stream,
                                               const MessageRange& message,
                                               FinalName* name, bool* stands) {
  // A free recorded name was never found taken: the message has no file.
  if (!name_taken(name->path)) return kSuccess;
  ResultCode result = file_holds_message(parameters, stream, message, name->path, stands);
  if (result != kSuccess || *stands) return result;
  char path[kTextCapacity];
  bool passed = false;  // the walk is above the recorded number
  for (std::int32_t number = 0; number <= kMaxNameNumber; ++number) {
    if (!message_name_candidate(*name, number, path)) continue;
    const bool present = name_taken(path);
    if (!present && passed) break;
    if (std::strcmp(path, name->path) == 0) {
      passed = true;
      continue;
    }
    if (!present) continue;
    result = file_holds_message(parameters, stream, message, path, stands);
    if (result != kSuccess || *stands) return result;
  }
  std::strcpy(name->path, name->plain);
  return number_composed_name(name->path, name->folder_length, name->composed_length);
}

// Names the message and writes it. With a plan, the message is only named
// and handed to it. A source split again for an earlier run gets the names
// that run gave its messages, and a message whose file stands is not
// written again.
[[nodiscard]] ResultCode write_message(RunParameters* parameters, SourceStream* stream,
                                       const MessageRange& message, int* count,
                                       const RunPlan* plan) {
  // A full batch is flushed before the next file is begun, so that a source
  // whose last message fills it is filed in that same flush.
  if (plan == nullptr && publication_due()) {
    const ResultCode flushed = flush_publication(true);
    if (flushed != kSuccess) return flushed;
  }
  const FinalName* recorded = plan == nullptr ? recorded_message_name(*count) : nullptr;
  if (recorded != nullptr) {
    FinalName name = *recorded;
    bool stands = false;
    ResultCode result =
        find_recorded_message(*parameters, stream, message, &name, &stands);
    if (result == kSuccess && !stands) {
      result = write_named_message(parameters, stream, message, name);
    }
    if (result == kSuccess) ++*count;
    return result;
  }
  int composed_length = 0;
  ResultCode result =
      compose_output_name(parameters, message.kind, stream, message.root.tag_end + 1,
                          message.end_tag.tag_start - 1, &composed_length);
  if (result != kSuccess) return result;
  const FolderParameter* folder = output_folder(parameters, message.kind);
  if (plan != nullptr) {
    plan_name(folder->value);
    plan->message(plan->context, message.kind, folder->value);
    ++*count;
    return kSuccess;
  }
  FinalName name;
  name_message_file(*folder, composed_length, &name);
  result = write_named_message(parameters, stream, message, name);
  if (result == kSuccess) ++*count;
  return result;
}

}  // namespace

ResultCode split_source_file(RunParameters* parameters, SourceStream* stream,
                             std::int32_t size, int* count, const RunPlan* plan,
                             SplitOutcome* outcome) {
  *count = 0;
  if (outcome != nullptr) *outcome = SplitOutcome();
  g_prolog.first = -1;  // a prolog kept from another source is not this one's
  g_claimed.clear();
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
  LastMessage written;
  ResultCode result = kSuccess;
  for (;;) {
    bool found = false;
    result = find_next_message(&search, stream, &found);
    if (result != kSuccess || !found) break;
    // The batch is flushed, when it is due, as the message is written.
    result = write_message(parameters, stream, search.message, count, plan);
    if (result != kSuccess) break;
    written = {search.message.prolog_end, search.message.root.tag_start,
               search.message.end_tag.tag_end};
  }
  if (result == kSuccess && *count > 0 && outcome != nullptr) {
    result =
        find_unfinished_end(stream, written, size - 1, &outcome->ends_inside_message);
  }
  end_message_search();
  return result;
}

}  // namespace fvsort
