// The structural index of a source: one pass over its bytes that classifies
// each '<' once and keeps the tags of a few names, to answer their searches.
#ifndef FVSORT_XMLSCAN_TAG_INDEX_H_
#define FVSORT_XMLSCAN_TAG_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {

constexpr int kIndexNames = 7;
// The list of element starts is kept beside those of the names.
constexpr int kElementStartList = kIndexNames;
// The element names that element-value reads look for, each with the list
// of its start tags (kFirstElementList + 2k) and of its end tags (the next).
constexpr int kMaxElementNames = 12;
constexpr int kMaxElementName = 100;
constexpr int kFirstElementList = kElementStartList + 1;
constexpr int kMaxLists = kFirstElementList + 2 * kMaxElementNames;

/// One element of a listed path's walk: the list of its start tags (-1:
/// none, the walk reads the bytes).
struct PathStep {
  std::int16_t list;
};

/// A path that add_element_names took, with the walk that read_element_text
/// makes of it: the steps, then, where the walk meets an empty or too long
/// name, no value.
constexpr int kMaxListedPaths = 24;
constexpr int kMaxListedPathText = 255;
constexpr int kMaxPathSteps = 8;
struct ListedPath {
  char text[kMaxListedPathText + 1];
  int step_count;
  bool stops;
  PathStep steps[kMaxPathSteps];
};

/// One tag of a name's list: its '<' and the '>' that ended it, and whether
/// the last byte before that '>' (line breaks aside) is '/'. In the list of
/// element starts, end is the offset of the byte after the '<' that made it
/// one. Eight bytes: a source's offsets stay below 2^31, so the end and
/// the flag share one word.
struct IndexedTag {
  std::int32_t start;
  std::uint32_t end : 31;
  std::uint32_t empty_element : 1;
};
static_assert(sizeof(IndexedTag) == 8, "a listed tag takes eight bytes");

/// What one pass from offset 0 found. The tags of each name lie in order of
/// their offsets; every tag that begins before covered is listed. A list
/// grows as the pass needs, up to max_tags tags. A pass stops early
/// (complete false) when a list holds max_tags tags or cannot grow, or when
/// a read fails; it stops at a NUL byte (nul, complete true) or at the end
/// of the source.
struct TagIndex {
  // Offsets stay below 2^31 and listed tags of one name lie apart, so no
  // list of a source reaches this.
  static constexpr std::int32_t kMaxTags = 1 << 30;
  TagIndex() = default;
  TagIndex(const TagIndex&) = delete;
  TagIndex& operator=(const TagIndex&) = delete;
  ~TagIndex();
  // Names as find_tag takes them, none empty, by list (none for the list of
  // element starts); name 0 is the one after whose tags the next element
  // start is listed. Their bytes after the first are none of tab, space,
  // '/', '<', '>', line breaks or NUL, and the first is none of '<', '!',
  // line breaks or NUL.
  const char* names[kMaxLists] = {};
  int list_count = kFirstElementList;  // lists in use; element names after 7
  // '/' and an element name, zero-terminated: the end-tag name, and from
  // its second byte the start-tag name, of element k.
  char element_names[kMaxElementNames][kMaxElementName + 2] = {};
  std::int32_t covered = 0;
  std::int32_t nul = -1;  // offset of the NUL byte that ended the pass
  bool complete = false;
  std::int32_t counts[kMaxLists] = {};
  // Where the next look of each list begins: after the latest answer.
  mutable std::int32_t hints[kMaxLists] = {};
  // The tags of each list, in room that the pass makes as it lists and that
  // stays for the next source (capacities: tags each has room for; rooms:
  // the lists, as bits, that have room).
  IndexedTag* tags[kMaxLists] = {};
  std::int32_t capacities[kMaxLists] = {};
  std::uint32_t rooms = 0;
  // The most tags a list may hold (see limit_listed_tags).
  std::int32_t max_tags = kMaxTags;
  // The paths that add_element_names took since clear_element_names, as far
  // as they fit (see listed_path).
  int path_count = 0;
  ListedPath paths[kMaxListedPaths];
};

/// Lets each list of index hold at most max_tags tags from the next pass on
/// (TagIndex::kMaxTags at first; tests lower it to reach a list's end).
void limit_listed_tags(TagIndex* index, std::int32_t max_tags);

/// Adds the element names of path (names joined by '/' or backslash, as
/// read_element_text walks them) to the lists of index, each name once.
/// Names that the lists cannot hold (more than kMaxElementNames, longer than
/// kMaxElementName, or with a byte that the pass does not take in a name)
/// are left out: their reads walk the bytes as before. Call before
/// build_tag_index; clear_element_names takes them all away.
void add_element_names(TagIndex* index, const char* path);
void clear_element_names(TagIndex* index);

/// One element of the walk of a path (names joined by '/' or backslash)
/// from element: its size, or 0 where the walk ends without a value (an
/// empty name, or one longer than kMaxElementName). *next is the element
/// after it, or nullptr when it is the last (a separator at the very end
/// is passed over).
std::size_t path_element(const char* element, const char** next);

/// The list of the start tags of element name name, the length bytes at
/// name (none of them NUL), its end tags in the next list; -1 when the index
/// has no list for it.
int element_list(const TagIndex& index, const char* name, std::size_t length);

/// The walk of path among those that add_element_names took, or nullptr
/// when path is not one of them or did not fit.
const ListedPath* listed_path(const TagIndex& index, const char* path);

/// Lets the element-value reads of stream be answered from index (nullptr:
/// from none), which stays as it is until the next call. Only ranges that
/// begin just after the '>' of a tag in one of the first kIndexNames lists
/// are answered; every other range is walked.
void use_index_for_elements(const TagIndex* index, const SourceStream* stream);

/// The index that answers element-value reads of stream in a range from
/// first on, or nullptr when they must walk the bytes.
const TagIndex* index_for_elements(const SourceStream* stream, std::int32_t first);

/// Makes the index of the bytes 0..size-1 of stream in one pass, with the
/// names already in index->names. Each '<' outside comments is looked at
/// once, by the rules of find_tag: it is listed under every name whose
/// search from an offset just after an earlier listed tag, or from 0, would
/// find it; after each tag of name 0 the first '<' whose next byte (line
/// breaks aside) is neither '?' nor '!' is listed as an element start.
/// Reports nothing; a failed read ends the pass early, to be met again by
/// the search that reads there. The stream's position is left anywhere.
void build_tag_index(TagIndex* index, SourceStream* stream, std::int32_t size);

/// How a search was answered from the index.
enum class IndexAnswer { kFound, kNotFound, kNulRead, kNotKnown };

// The look in a list, inline so that the searches of a split answered from
// the lists (the message search's, the element reads') cost no call.
namespace tag_index_detail {

/// The place in tags[from, to) of the first tag that begins at first or
/// after (to when there is none).
inline std::int32_t lower_bound_of(const IndexedTag* tags, std::int32_t from,
                                   std::int32_t to, std::int32_t first) {
  while (from < to) {
    const std::int32_t middle = from + (to - from) / 2;
    if (tags[middle].start < first) {
      from = middle + 1;
    } else {
      to = middle;
    }
  }
  return from;
}

/// The place in its list of the first tag of list that begins at first or
/// after (the list's count when there is none). The searches of a split
/// mostly go forward, and most often to the tag after the one found last or
/// one or two after that, so the look begins there: two steps forward, then
/// a binary search of the rest; a look backward goes one step back (the
/// same search again), then searches the tags before.
inline std::int32_t first_listed_from(const TagIndex& index, int list,
                                      std::int32_t first) {
  const IndexedTag* tags = index.tags[list];
  const std::int32_t count = index.counts[list];
  std::int32_t at = index.hints[list] < count ? index.hints[list] : count;
  if (at > 0 && tags[at - 1].start >= first) {
    --at;
    if (at > 0 && tags[at - 1].start >= first) {
      at = lower_bound_of(tags, 0, at - 1, first);
    }
  } else if (at < count && tags[at].start < first) {
    ++at;
    if (at < count && tags[at].start < first) {
      ++at;
      if (at < count && tags[at].start < first) {
        at = lower_bound_of(tags, at + 1, count, first);
      }
    }
  }
  index.hints[list] = at < count ? at + 1 : at;
  return at;
}

/// The answer of the tags of list to a search of first..last, as
/// find_indexed gives it; *found is the tag found (kFound only).
inline IndexAnswer answer_of(const TagIndex& index, int list, std::int32_t first,
                             std::int32_t last, const IndexedTag** found) {
  if (first < last) {
    const std::int32_t next = first_listed_from(index, list, first);
    if (next != index.counts[list]) {
      const IndexedTag& tag = index.tags[list][next];
      if (tag.end > last) return IndexAnswer::kNotFound;
      *found = &tag;
      return IndexAnswer::kFound;
    }
  }
  if (first >= last) return IndexAnswer::kNotFound;
  if (index.nul >= 0) {
    // The pass read nothing after the NUL byte.
    if (first > index.nul) return IndexAnswer::kNotKnown;
    return last >= index.nul ? IndexAnswer::kNulRead : IndexAnswer::kNotFound;
  }
  if (index.complete || last < index.covered) return IndexAnswer::kNotFound;
  return IndexAnswer::kNotKnown;
}

}  // namespace tag_index_detail

/// Answers find_tag for the name of list (or, with kElementStartList,
/// find_element_start) in first..last without reading, when the index knows
/// the answer: first must be 0 or just after the '>' of a listed tag (for
/// element starts: of a tag of name 0). kFound and kNotFound fill match
/// (all three fields); kNulRead means the search would read the
/// NUL byte at index.nul (nothing reported); kNotKnown leaves the search to
/// find_tag.
inline IndexAnswer find_indexed(const TagIndex& index, int list, std::int32_t first,
                                std::int32_t last, TagMatch* match) {
  const IndexedTag* tag = nullptr;
  const IndexAnswer answer = tag_index_detail::answer_of(index, list, first, last, &tag);
  *match = answer == IndexAnswer::kFound
               ? TagMatch{tag->start, static_cast<std::int32_t>(tag->end),
                          tag->empty_element != 0}
               : TagMatch{};
  return answer;
}

/// The walk of a listed path (see read_element_text) inside first..last from
/// the lists alone, each search answered as find_indexed answers it: kFound
/// with first..last narrowed to the content of the path's last element,
/// kNotFound where the path has no value there; kNotKnown, nothing changed,
/// where a search of the walk has no list or is not answered by its list
/// (kNotKnown or kNulRead), for the reader to walk as without the lists.
IndexAnswer walk_listed_path(const TagIndex& index, const ListedPath& path,
                             std::int32_t* first, std::int32_t* last);

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_TAG_INDEX_H_
