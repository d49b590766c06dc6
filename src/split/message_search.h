// The searches of the splitter: where each message of a source begins and
// ends, its kind and its prolog, found from one pass over the source's bytes.
#ifndef FVSORT_SPLIT_MESSAGE_SEARCH_H_
#define FVSORT_SPLIT_MESSAGE_SEARCH_H_

#include <cstdint>

#include "names/message_kind.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {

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

// A search that the index cannot answer keeps the outcome of its latest
// search for its name (see message_search.cpp).
struct RememberedSearch {
  bool known = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  TagMatch match;
};

/// The searches of one source, from one message to the next.
struct MessageSearch {
  std::int32_t size = 0;
  std::int32_t search_start = 0;  // where the next declaration is looked for
  bool after_message = false;     // message holds the message found last
  MessageRange message;
  RememberedSearch declaration;
  RememberedSearch roots[3];
  RememberedSearch end_tags[3];
  // False for a kind whose root the source's one pass found nowhere, in a
  // pass that read every byte: its searches all find nothing.
  bool roots_listed[3] = {true, true, true};
};

/// Sets search at the start of the source of size bytes (more than 0) and
/// makes the one pass over its bytes that the searches read, and that the
/// element-value reads of the path_count element_paths read until
/// end_message_search. Reports nothing: a read that fails is met again by
/// the search that needs it.
void start_message_search(MessageSearch* search, SourceStream* stream, std::int32_t size,
                          const char* const* element_paths = nullptr, int path_count = 0);

/// The most tags that each list of a source's one pass holds
/// (TagIndex::kMaxTags unless lowered; tests lower it to reach a list's
/// end). A pass that meets more stops there, and the searches past it read
/// the bytes.
void set_listed_tag_limit(std::int32_t max_tags);

/// Ends what start_message_search began for the element-value reads: from
/// here on they walk the bytes.
void end_message_search();

/// Finds the message after the one found last (the first, the first time)
/// into search->message; *found is false when the source holds no further
/// complete message. Returns kSuccess, or kIoFailed (a read or positioning
/// failed) or kNulByte (a search read a NUL byte), reported. The stream's
/// position is left anywhere.
[[nodiscard]] ResultCode find_next_message(MessageSearch* search, SourceStream* stream,
                                           bool* found);

}  // namespace fvsort

#endif  // FVSORT_SPLIT_MESSAGE_SEARCH_H_
