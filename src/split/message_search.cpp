// find_next_message: the splitter's searches, each answered from the list
// of tags that one pass over the source made, or made by find_tag.
#include "split/message_search.h"

#include <algorithm>
#include <string>
#include <vector>

#include "report/report.h"
#include "xmlscan/tag_index.h"

namespace fvsort {
namespace {

// The three kinds in the order their root searches are made.
struct RootKind {
  MessageKind kind;
};
constexpr RootKind kRootKinds[3] = {
    {MessageKind::Finvoice},
    {MessageKind::Finvoiceack},
    {MessageKind::FinvoiceReceiverInfo},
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

// The tags of the source that every search here looks for, from one pass
// over its bytes: the declarations (list 0), the root start tags (lists 1 to
// 3, in the order of kRootKinds) and their end tags (lists 4 to 6). A
// search that the index cannot answer (its pass ended early: a list was
// full or a read failed) is made by find_tag, which meets the failure again.
constexpr int kDeclarationList = 0;
constexpr int kFirstRootList = 1;
constexpr int kFirstEndList = 4;
constexpr const char* kListNames[kIndexNames] = {
    "?xml",      "Finvoice",     "Finvoiceack",          "FinvoiceReceiverInfo",
    "/Finvoice", "/Finvoiceack", "/FinvoiceReceiverInfo"};
TagIndex g_index;

// The element paths whose names the index lists now. Every source of a run
// gives the same paths, so they are listed once, not once per source.
std::vector<std::string> g_listed_paths;

// Makes the index list the element names of the paths, unless it already
// lists those of exactly these paths.
void list_element_paths(const char* const* element_paths, int path_count) {
  bool same = g_listed_paths.size() == static_cast<std::size_t>(path_count);
  for (int k = 0; k < path_count && same; ++k) {
    same = g_listed_paths[static_cast<std::size_t>(k)] == element_paths[k];
  }
  if (same) return;
  clear_element_names(&g_index);
  g_listed_paths.clear();
  for (int k = 0; k < path_count; ++k) {
    add_element_names(&g_index, element_paths[k]);
    g_listed_paths.emplace_back(element_paths[k]);
  }
}

// True when the index answers the search: *result is then kSuccess (match
// filled) or kNulByte (reported: the search would read the NUL byte).
bool answer_from_index(int list, std::int32_t first, std::int32_t last, TagMatch* match,
                       ResultCode* result) {
  switch (find_indexed(g_index, list, first, last, match)) {
    case IndexAnswer::kFound:
    case IndexAnswer::kNotFound:
      *result = kSuccess;
      return true;
    case IndexAnswer::kNulRead:
      report_nul_byte(g_index.nul);
      *result = kNulByte;
      return true;
    case IndexAnswer::kNotKnown:
      break;
  }
  return false;
}

// find_remembered for a name of the index (or find_tag without a memory),
// answered from the index where it can.
[[nodiscard]] inline ResultCode find_listed(int list, SourceStream* stream,
                                            std::int32_t first, std::int32_t last,
                                            RememberedSearch* memory, TagMatch* match) {
  ResultCode answer = kSuccess;
  if (answer_from_index(list, first, last, match, &answer)) return answer;
  const char* name = g_index.names[list];
  if (memory == nullptr) return find_tag(name, stream, first, last, match);
  return find_remembered(name, stream, first, last, memory, match);
}

// The earliest root start tag in first..last, of the three kinds; *chosen
// is its index in kRootKinds, or -1 when there is none.
[[nodiscard]] ResultCode find_earliest_root(SourceStream* stream, std::int32_t first,
                                            std::int32_t last, MessageSearch* memory,
                                            TagMatch* root, int* chosen) {
  *chosen = -1;
  for (int k = 0; k < 3; ++k) {
    if (!memory->roots_listed[k]) continue;
    TagMatch found;
    const ResultCode result =
        find_listed(kFirstRootList + k, stream, first, last, &memory->roots[k], &found);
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
                                      std::int32_t last, MessageSearch* memory,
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
    result = find_listed(kDeclarationList, stream, message->declaration.tag_end + 1,
                         message->root.tag_start - 1, nullptr, &later);
    if (result != kSuccess) return result;
    if (later.tag_start < 0) break;
    message->declaration = later;
  }

  result = find_listed(kFirstEndList + chosen, stream, message->root.tag_end + 1, last,
                       &memory->end_tags[chosen], &message->end_tag);
  if (result != kSuccess || message->end_tag.tag_start < 0) return result;

  // The prolog ends at the first element after the declaration: the root's
  // start tag, or a wrapper's (or any other element's) before it, which is
  // left out together with everything up to the root.
  TagMatch element;
  const bool answered =
      answer_from_index(kElementStartList, message->declaration.tag_end + 1,
                        message->root.tag_start, &element, &result);
  message->prolog_end = element.tag_start;
  if (!answered) {
    result = find_element_start(stream, message->declaration.tag_end + 1,
                                message->root.tag_start, &message->prolog_end);
  }
  if (result != kSuccess) return result;
  if (message->prolog_end < 0) message->prolog_end = message->root.tag_start;
  *found = true;
  return kSuccess;
}

// Finds the first root in first..last that is closed within it, passing
// over the roots that are not, and makes it a message with the prolog of
// previous. *found is false when there is none.
[[nodiscard]] ResultCode find_undeclared_message(SourceStream* stream, std::int32_t first,
                                                 std::int32_t last, MessageSearch* memory,
                                                 const MessageRange& previous,
                                                 MessageRange* message, bool* found) {
  *found = false;
  for (;;) {
    int chosen = -1;
    ResultCode result =
        find_earliest_root(stream, first, last, memory, &message->root, &chosen);
    if (result != kSuccess || chosen < 0) return result;
    result = find_listed(kFirstEndList + chosen, stream, message->root.tag_end + 1, last,
                         &memory->end_tags[chosen], &message->end_tag);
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

void start_message_search(MessageSearch* search, SourceStream* stream, std::int32_t size,
                          const char* const* element_paths, int path_count) {
  *search = MessageSearch{};
  search->size = size;
  std::copy(kListNames, kListNames + kIndexNames, g_index.names);
  list_element_paths(element_paths, path_count);
  build_tag_index(&g_index, stream, size);
  use_index_for_elements(&g_index, stream);
  // A pass that read every byte without meeting a NUL byte answers every
  // search of a root it did not list with "not found", and none of those
  // searches reads or remembers anything: they are left out.
  for (int k = 0; k < 3; ++k) {
    search->roots_listed[k] =
        !g_index.complete || g_index.nul >= 0 || g_index.counts[kFirstRootList + k] > 0;
  }
}

void set_listed_tag_limit(std::int32_t max_tags) {
  limit_listed_tags(&g_index, max_tags);
}

void end_message_search() { use_index_for_elements(nullptr, nullptr); }

ResultCode find_next_message(MessageSearch* search, SourceStream* stream, bool* found) {
  *found = false;
  if (search->after_message) {
    search->search_start = search->message.end_tag.tag_end + 1;
    if (search->search_start >= search->size) return kSuccess;
  }
  const std::int32_t last = search->size - 1;
  TagMatch declaration;
  ResultCode result = find_listed(kDeclarationList, stream, search->search_start, last,
                                  &search->declaration, &declaration);
  if (result != kSuccess) return result;
  if (search->after_message) {
    // Roots between the message and the next declaration are messages
    // with its prolog.
    const std::int32_t before =
        declaration.tag_start >= 0 ? declaration.tag_start - 1 : last;
    const MessageRange previous = search->message;
    result = find_undeclared_message(stream, search->search_start, before, search,
                                     previous, &search->message, found);
    if (result != kSuccess || *found) return result;
  }
  if (declaration.tag_start < 0) return kSuccess;
  result = find_message(stream, declaration, last, search, &search->message, found);
  if (result == kSuccess && *found) search->after_message = true;
  return result;
}

}  // namespace fvsort
