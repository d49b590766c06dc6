// The structural index of a source: one pass over its bytes that classifies
// each '<' once and keeps the tags of a few names, to answer their searches.
#ifndef FVSORT_XMLSCAN_TAG_INDEX_H_
#define FVSORT_XMLSCAN_TAG_INDEX_H_

#include <cstdint>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {

constexpr int kIndexNames = 7;
// The list of element starts is kept beside those of the names.
constexpr int kElementStartList = kIndexNames;

/// One tag of a name's list: its '<' and the '>' that ended it. In the list
/// of element starts, end is the offset of the byte after the '<' that made
/// it one.
struct IndexedTag {
  std::int32_t start;
  std::int32_t end;
};

/// What one pass from offset 0 found. The tags of each name lie in order of
/// their offsets; every tag that begins before covered is listed. A pass
/// stops early (complete false) when a list is full or a read fails; it
/// stops at a NUL byte (nul, complete true) or at the end of the source.
struct TagIndex {
  static constexpr std::int32_t kCapacity = 1 << 16;
  // Names as find_tag takes them, none empty; name 0 is the one after whose
  // tags the next element start is listed. Their bytes after the first are
  // none of tab, space, '/', '<', '>', line breaks or NUL, and the first is
  // none of '<', '!', line breaks or NUL.
  const char* names[kIndexNames];
  std::int32_t covered = 0;
  std::int32_t nul = -1;  // offset of the NUL byte that ended the pass
  bool complete = false;
  std::int32_t counts[kIndexNames + 1] = {};
  IndexedTag tags[kIndexNames + 1][kCapacity];
};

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

/// Answers find_tag for name number list (or, with kElementStartList,
/// find_element_start) in first..last without reading, when the index knows
/// the answer: first must be 0 or just after the '>' of a listed tag (for
/// element starts: of a tag of name 0). kFound and kNotFound fill match
/// (tag_start and tag_end only); kNulRead means the search would read the
/// NUL byte at index.nul (nothing reported); kNotKnown leaves the search to
/// find_tag.
IndexAnswer find_indexed(const TagIndex& index, int list, std::int32_t first,
                         std::int32_t last, TagMatch* match);

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_TAG_INDEX_H_
