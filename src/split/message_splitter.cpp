// split_source_file: each message of a source file found, named and written
// as a pending file, published with its batch once it is on stable storage.
#include "split/message_splitter.h"

#include <cstring>

#include "names/final_name.h"
#include "names/message_kind.h"
#include "names/output_naming.h"
#include "names/unique_names.h"
#include "output/publication.h"
#include "output/range_copy.h"
#include "report/report.h"
#include "report/run_record.h"
#include "split/unfinished_end.h"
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

// Writes the message, complete, as a pending file under name, where it
// waits for the publication.
[[nodiscard]] ResultCode write_named_message(RunParameters* parameters,
                                             SourceStream* stream,
                                             const MessageRange& message,
                                             const FinalName& name) {
  const bool wrapped = message.prolog_end != message.root.tag_start;
  const std::int32_t prolog_length = message.prolog_end - message.declaration.tag_start;
  const bool prolog_kept = wrapped && g_prolog.first == message.declaration.tag_start &&
                           g_prolog.length == prolog_length;
  if (!prolog_kept && !seek_source(stream, message.declaration.tag_start)) {
    report_error_text();
    return kIoFailed;
  }
  report_indented(kMsgWriting, name.path);
  note_message(message_kind_name(message.kind), name.path);
  ByteRange ranges[2] = {};
  bool keeping = false;
  const int range_count = message_ranges(message, prolog_kept, ranges, &keeping);
  CopyOptions options;
  options.change_label = parameters->ChangeEncoding != kSwitchNo;
  options.trailer = "\r\n";
  const ResultCode result =
      write_pending_file(name, stream, ranges, range_count, options);
  if (result == kSuccess && keeping) {
    g_prolog.first = message.declaration.tag_start;
    g_prolog.length = prolog_length;
  }
  return result;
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
    const ResultCode result =
        name_taken(recorded->path)
            ? kSuccess
            : write_named_message(parameters, stream, message, *recorded);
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
                             std::int32_t size, int* count, const RunPlan* plan,
                             SplitOutcome* outcome) {
  *count = 0;
  if (outcome != nullptr) *outcome = SplitOutcome();
  g_prolog.first = -1;  // a prolog kept from another source is not this one's
  if (size <= 0) return kSuccess;
  const std::int32_t last = size - 1;
  SearchMemory memory;
  std::int32_t search_start = 0;
  MessageRange message;
  LastMessage written;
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
    written = {message.prolog_end, message.root.tag_start, message.end_tag.tag_end};
    after_message = true;
    search_start = message.end_tag.tag_end + 1;
    if (search_start >= size) break;
  }
  if (result == kSuccess && *count > 0 && outcome != nullptr) {
    result = find_unfinished_end(stream, written, last, &outcome->ends_inside_message);
  }
  return result;
}

}  // namespace fvsort
