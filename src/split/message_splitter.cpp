// split_source_file: each message of a source file found, named, written under
// a temporary name and published once it is complete and on stable storage.
#include "split/message_splitter.h"

#include <cstring>

#include "names/message_kind.h"
#include "names/name_memory.h"
#include "names/output_naming.h"
#include "names/unique_names.h"
#include "output/encoding_label.h"
#include "output/temporary_file.h"
#include "output/transfer_buffer.h"
#include "report/report.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {
namespace {

// The three kinds in the order their root searches are made.
struct RootKind {
  MessageKind kind;
  const char* start_name;
  const char* end_name;
};
constexpr RootKind kRootKinds[3] = {
    {MessageKind::Finvoice, "Finvoice", "/Finvoice"},
    {MessageKind::Finvoiceack, "Finvoiceack", "/Finvoiceack"},
    {MessageKind::FinvoiceReceiverInfo, "FinvoiceReceiverInfo", "/FinvoiceReceiverInfo"},
};

// On a tie of root positions Finvoice wins, then FinvoiceReceiverInfo.
constexpr int kTieRank[3] = {0, 2, 1};

// Every pass searches each root name from just after its declaration to the
// end of the file. Done literally, a kind that does not follow is searched
// to the end of the file once per message, which makes a file of n messages
// cost n times its size; the same holds for the search for the next
// declaration after each root of a wrapper that no declaration follows.
// Instead each name searched to a variable end (the declaration, the roots,
// the end tags) keeps the outcome of its latest search: found at a position,
// or not found up to the end of its range. A later search reuses it when it
// starts no later than that position and, when nothing was found, ends no
// later than that range.
//
// Why the reuse gives exactly the literal result: the scanner's state is
// its comment state (Ordinary, AfterBang, AfterBangDash, InComment, with
// the dash count), the last '<' outside comments, the byte before the
// current one and how much of the name has matched. Only the last depends
// on the name. Right after a '>' that the scanner examined outside a
// comment (an ordinary '>', or one that closes a comment) the state is
// Ordinary with nothing matched and no dashes counted; the last '<' does
// not count while nothing is matched, and a preceding '>' acts like no byte
// at all. That state behaves exactly like a fresh start. Every search here
// (and the prolog's search for its end) starts at offset 0 or right after
// the '>' of a tag that an earlier search found; by induction each search
// runs in step with one scan of the file from offset 0, so each starts at
// such a point of it, whatever name it looks for. So when an earlier search
// for the same name, from an earlier start, has run past the new start
// without stopping, its state there was that of a fresh start, and from
// there on it read the same bytes: it stops where the new search would, at
// the first tag whose '>' it reads. A search whose range ends before that
// '>' reads the same bytes up to its end and finds nothing (nor a NUL byte,
// which the earlier search would have met); one whose range reaches it finds
// that tag. When the earlier search found nothing, a new search that ends
// no later reads no byte it did not read and finds nothing too. A found tag
// never straddles a starting point (the first '>' outside a comment after
// its '<' ends it), so "stopped at or after the new start" is simply "found
// at or after it, or not found". Failures are never kept: they end the
// split.
struct RememberedSearch {
  bool known = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  TagMatch match;
};

[[nodiscard]] ResultCode find_remembered(const char* name, SourceStream* stream,
                                         std::int32_t first, std::int32_t last,
                                         RememberedSearch* memory, TagMatch* match) {
  if (memory->known && memory->first <= first) {
    if (memory->match.tag_start >= first) {
      *match = memory->match.tag_end <= last ? memory->match : TagMatch{};
      return kSuccess;
    }
    if (memory->match.tag_start < 0 && last <= memory->last) {
      *match = TagMatch{};
      return kSuccess;
    }
  }
  const ResultCode result = find_tag(name, stream, first, last, match);
  if (result == kSuccess) {
    memory->known = true;
    memory->first = first;
    memory->last = last;
    memory->match = *match;
  }
  return result;
}

// What the searches of one source remember.
struct SearchMemory {
  RememberedSearch declaration;
  RememberedSearch roots[3];
  RememberedSearch end_tags[3];
};

// The positions of one message. Its file holds the prolog, from the
// declaration's '<' to just before prolog_end, and then the root from its
// start tag's '<' through its end tag's '>'. Where prolog_end is the root's
// '<', that is one run of bytes.
struct MessageRange {
  MessageKind kind;
  TagMatch declaration;
  std::int32_t prolog_end;
  TagMatch root;
  TagMatch end_tag;
};

// The bytes of a message as the runs of the source they are read from, and
// how far the reading has come.
struct MessageBytes {
  std::int32_t first[2] = {0, 0};
  std::int32_t last[2] = {0, 0};
  int runs = 1;
  int run = 0;  // the run being read
  std::int32_t position = 0;
  std::int32_t remaining = 0;  // bytes not yet read, in all runs
};

MessageBytes message_bytes(const MessageRange& message) {
  MessageBytes bytes;
  bytes.first[0] = message.declaration.tag_start;
  if (message.prolog_end == message.root.tag_start) {
    bytes.runs = 1;
    bytes.last[0] = message.end_tag.tag_end;
  } else {
    bytes.runs = 2;
    bytes.last[0] = message.prolog_end - 1;
    bytes.first[1] = message.root.tag_start;
    bytes.last[1] = message.end_tag.tag_end;
  }
  bytes.position = bytes.first[0];
  bytes.remaining = 0;
  for (int r = 0; r < bytes.runs; ++r)
    bytes.remaining += bytes.last[r] - bytes.first[r] + 1;
  return bytes;
}

// Reads the next count bytes of the message (count at most what remains)
// into destination, from the stream standing at bytes->position: one block
// read per run, and a move to the next run's first byte where one ends.
// False when reading or positioning fails (error text set).
[[nodiscard]] bool read_message_bytes(SourceStream* stream, MessageBytes* bytes,
                                      unsigned char* destination, std::int32_t count) {
  while (count > 0) {
    std::int32_t length = bytes->last[bytes->run] - bytes->position + 1;
    if (length > count) length = count;
    if (!read_source_block(stream, destination, length)) return false;
    destination += length;
    count -= length;
    bytes->remaining -= length;
    bytes->position += length;
    if (bytes->position > bytes->last[bytes->run] && bytes->run + 1 < bytes->runs) {
      bytes->position = bytes->first[++bytes->run];
      if (!seek_source(stream, bytes->position)) return false;
    }
  }
  return true;
}

// A name found free can still be taken by the time the message is
// published; the naming is then done again. This many rounds in a row mean
// the file system and the free-name search disagree for good.
constexpr int kMaxNamingRounds = 1000;

// Complete message files wait, closed, under their temporary names until one
// flush of their file systems has put them all on stable storage; only then
// do they get their names. One flush for many files costs about what one
// flush per file costs for a single file. At most as many wait as the name
// memory keeps names per folder, so none of their names is forgotten (and
// handed out again) before they are published.
constexpr int kMaxPending = kRememberedNamesPerFolder;

struct PendingMessage {
  char temporary[kTemporaryPathCapacity];
  char path[kTextCapacity];
  MessageKind kind;
  std::int32_t content_first;
  std::int32_t content_last;
};

struct PendingMessages {
  PendingMessage messages[kMaxPending];
  int count = 0;
};

PendingMessages g_pending;

// Deletes the temporary files of the pending messages from the first on.
void discard_pending(int first) {
  for (int i = first; i < g_pending.count; ++i) {
    delete_file(g_pending.messages[i].temporary);
  }
  g_pending.count = 0;
}

// Gives a flushed message file its name, never replacing a file: a name
// taken meanwhile makes the whole naming run again.
[[nodiscard]] ResultCode publish_message(RunParameters* parameters, SourceStream* stream,
                                         PendingMessage* message) {
  for (int round = 1;; ++round) {
    const PublishResult published = publish_file(message->temporary, message->path);
    if (published == PublishResult::Published) return kSuccess;
    if (published == PublishResult::Failed) {
      report_file_failure(kMsgShuttingDownFailed, nullptr);
      return kIoFailed;
    }
    if (round >= kMaxNamingRounds) {
      report_no_free_name(message->path);
      return kNoFreeName;
    }
    const ResultCode result = compose_output_name(
        parameters, message->kind, stream, message->content_first, message->content_last);
    if (result != kSuccess) return result;
    std::strcpy(message->path, output_folder(parameters, message->kind)->value);
    report_indented(kMsgWriting, message->path);
  }
}

// Flushes the file systems of the pending message files and publishes them
// in the order they were written; *count grows with each one published.
[[nodiscard]] ResultCode publish_pending(RunParameters* parameters, SourceStream* stream,
                                         int* count) {
  bool flush[3] = {false, false, false};
  for (int i = 0; i < g_pending.count; ++i) {
    flush[static_cast<int>(g_pending.messages[i].kind)] = true;
  }
  for (int k = 0; k < 3; ++k) {
    if (!flush[k]) continue;
    const ResultCode result = make_durable(
        *output_folder(parameters, static_cast<MessageKind>(k)), false, nullptr);
    if (result != kSuccess) {
      discard_pending(0);
      return result;
    }
  }
  for (int i = 0; i < g_pending.count; ++i) {
    const ResultCode result = publish_message(parameters, stream, &g_pending.messages[i]);
    if (result != kSuccess) {
      discard_pending(i);
      return result;
    }
    ++*count;
  }
  g_pending.count = 0;
  return kSuccess;
}

// Copies the message's bytes and the closing line break into file, in
// chunks counted from the message's first byte, whichever runs they span.
[[nodiscard]] ResultCode copy_message(const RunParameters& parameters,
                                      SourceStream* stream, const MessageRange& message,
                                      FileHandle file) {
  unsigned char* chunk = transfer_buffer();
  MessageBytes bytes = message_bytes(message);
  while (bytes.remaining > 0) {
    std::int32_t length = bytes.remaining;
    if (length > kTransferChunk) length = kTransferChunk;
    if (!read_message_bytes(stream, &bytes, chunk, length)) {
      report_file_failure(kMsgReadingFailed, nullptr);
      return kIoFailed;
    }
    std::int32_t written = length;
    if (parameters.ChangeEncoding != kSwitchNo) {
      written = change_encoding_label(chunk, length);
    }
    if (!write_file(file, chunk, static_cast<std::size_t>(written))) {
      report_file_failure(kMsgWritingFailed, nullptr);
      return kIoFailed;
    }
  }
  if (!write_file(file, "\r\n", 2)) {
    report_file_failure(kMsgWritingFailed, nullptr);
    return kIoFailed;
  }
  return kSuccess;
}

// Names the message and writes it, complete and closed, under a temporary
// name in its folder, where it waits to be published.
// With a plan, the message is only named and handed to it.
[[nodiscard]] ResultCode write_message(RunParameters* parameters, SourceStream* stream,
                                       const MessageRange& message, int* count,
                                       const RunPlan* plan) {
  const std::int32_t content_first = message.root.tag_end + 1;
  const std::int32_t content_last = message.end_tag.tag_start - 1;
  ResultCode result =
      compose_output_name(parameters, message.kind, stream, content_first, content_last);
  if (result != kSuccess) return result;
  if (plan != nullptr) {
    const char* path = output_folder(parameters, message.kind)->value;
    plan_name(path);
    plan->message(plan->context, message.kind, path);
    ++*count;
    return kSuccess;
  }
  if (!seek_source(stream, message.declaration.tag_start)) {
    report_error_text();
    return kIoFailed;
  }
  const FolderParameter* folder = output_folder(parameters, message.kind);
  report_indented(kMsgWriting, folder->value);

  PendingMessage* pending = &g_pending.messages[g_pending.count];
  FileHandle file;
  if (!create_temporary_file(folder->value, folder->length, pending->temporary, &file)) {
    report_file_failure(kMsgOpeningFailed, nullptr);
    return kOpenFailed;
  }
  result = copy_message(*parameters, stream, message, file);
  result = close_temporary_file(&file, result, nullptr);
  if (result != kSuccess) {
    delete_file(pending->temporary);
    return result;
  }
  std::strcpy(pending->path, folder->value);
  pending->kind = message.kind;
  pending->content_first = content_first;
  pending->content_last = content_last;
  if (++g_pending.count == kMaxPending) return publish_pending(parameters, stream, count);
  return kSuccess;
}

// The earliest root start tag in first..last, of the three kinds; *chosen
// is its index in kRootKinds, or -1 when there is none.
[[nodiscard]] ResultCode find_earliest_root(SourceStream* stream, std::int32_t first,
                                            std::int32_t last, SearchMemory* memory,
                                            TagMatch* root, int* chosen) {
  *chosen = -1;
  for (int k = 0; k < 3; ++k) {
    TagMatch found;
    const ResultCode result = find_remembered(kRootKinds[k].start_name, stream, first,
                                              last, &memory->roots[k], &found);
    if (result != kSuccess) return result;
    if (found.tag_start < 0) continue;
    if (*chosen < 0 || found.tag_start < root->tag_start ||
        (found.tag_start == root->tag_start && kTieRank[k] < kTieRank[*chosen])) {
      *chosen = k;
      *root = found;
    }
  }
  return kSuccess;
}

// Finds the message that the declaration begins (or a later declaration
// before its root). *found is false when the file holds no further complete
// message.
[[nodiscard]] ResultCode find_message(SourceStream* stream, const TagMatch& declaration,
                                      std::int32_t last, SearchMemory* memory,
                                      MessageRange* message, bool* found) {
  *found = false;
  message->declaration = declaration;
  int chosen = -1;
  ResultCode result = find_earliest_root(stream, declaration.tag_end + 1, last, memory,
                                         &message->root, &chosen);
  if (result != kSuccess || chosen < 0) return result;
  message->kind = kRootKinds[chosen].kind;

  // The message begins at the last declaration before its root.
  for (;;) {
    TagMatch later;
    result = find_tag("?xml", stream, message->declaration.tag_end + 1,
                      message->root.tag_start - 1, &later);
    if (result != kSuccess) return result;
    if (later.tag_start < 0) break;
    message->declaration = later;
  }

  result = find_remembered(kRootKinds[chosen].end_name, stream, message->root.tag_end + 1,
                           last, &memory->end_tags[chosen], &message->end_tag);
  if (result != kSuccess || message->end_tag.tag_start < 0) return result;

  // The prolog ends at the first element after the declaration: the root's
  // start tag, or a wrapper's (or any other element's) before it, which is
  // left out together with everything up to the root.
  result = find_element_start(stream, message->declaration.tag_end + 1,
                              message->root.tag_start, &message->prolog_end);
  if (result != kSuccess) return result;
  if (message->prolog_end < 0) message->prolog_end = message->root.tag_start;
  *found = true;
  return kSuccess;
}

// Finds the first root in first..last that is closed within it, passing
// over the roots that are not, and makes it a message with the prolog of
// previous. *found is false when there is none.
[[nodiscard]] ResultCode find_undeclared_message(SourceStream* stream, std::int32_t first,
                                                 std::int32_t last, SearchMemory* memory,
                                                 const MessageRange& previous,
                                                 MessageRange* message, bool* found) {
  *found = false;
  for (;;) {
    int chosen = -1;
    ResultCode result =
        find_earliest_root(stream, first, last, memory, &message->root, &chosen);
    if (result != kSuccess || chosen < 0) return result;
    result =
        find_remembered(kRootKinds[chosen].end_name, stream, message->root.tag_end + 1,
                        last, &memory->end_tags[chosen], &message->end_tag);
    if (result != kSuccess) return result;
    if (message->end_tag.tag_start >= 0) {
      message->kind = kRootKinds[chosen].kind;
      message->declaration = previous.declaration;
      message->prolog_end = previous.prolog_end;
      *found = true;
      return kSuccess;
    }
    first = message->root.tag_end + 1;
  }
}

}  // namespace

ResultCode split_source_file(RunParameters* parameters, SourceStream* stream,
                             std::int32_t size, int* count, const RunPlan* plan) {
  *count = 0;
  if (size <= 0) return kSuccess;
  const std::int32_t last = size - 1;
  SearchMemory memory;
  std::int32_t search_start = 0;
  MessageRange message;
  bool after_message = false;
  ResultCode result = kSuccess;
  for (;;) {
    TagMatch declaration;
    result = find_remembered("?xml", stream, search_start, last, &memory.declaration,
                             &declaration);
    if (result != kSuccess) break;
    bool found = false;
    if (after_message) {
      // Roots between the message and the next declaration are messages
      // with its prolog.
      const std::int32_t before =
          declaration.tag_start >= 0 ? declaration.tag_start - 1 : last;
      const MessageRange previous = message;
      result = find_undeclared_message(stream, search_start, before, &memory, previous,
                                       &message, &found);
      if (result != kSuccess) break;
    }
    if (!found) {
      if (declaration.tag_start < 0) break;
      result = find_message(stream, declaration, last, &memory, &message, &found);
      if (result != kSuccess || !found) break;
    }
    result = write_message(parameters, stream, message, count, plan);
    if (result != kSuccess) break;
    after_message = true;
    search_start = message.end_tag.tag_end + 1;
    if (search_start >= size) break;
  }
  // The messages written before a failure are kept, as complete files.
  const ResultCode published = publish_pending(parameters, stream, count);
  return result != kSuccess ? result : published;
}

}  // namespace fvsort
