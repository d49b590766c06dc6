// find_unfinished_end: whether a source that held messages ends inside one
// more, as a delivery that is still being copied or was cut does.
#ifndef FVSORT_SPLIT_UNFINISHED_END_H_
#define FVSORT_SPLIT_UNFINISHED_END_H_

#include <cstdint>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// Where the last message of a source lies: the first element after its
/// declaration (its root's '<', or a wrapper's before it), its root's '<' and
/// its end tag's '>'.
struct LastMessage {
  std::int32_t prolog_end = -1;
  std::int32_t root_start = -1;
  std::int32_t end_tag_end = -1;
};

/// Looks at the bytes after the last message, up to last (the source's last
/// byte), with the tag search's rules (line breaks invisible, comments passed
/// over whole). *unfinished becomes true when they hold a root start tag (an
/// empty-element one included, as the splitter takes it) that no end tag of
/// its kind follows, a declaration that no root start tag follows, a '<'
/// outside comments that no '>' follows or a comment that does not close,
/// or, when the first element after the message's declaration is a wrapper
/// still open at the root (not an empty element, no end tag of its name
/// between it and the root), no end tag of that wrapper. A wrapper name of
/// more than 255 bytes is not followed. Returns kSuccess, kIoFailed or
/// kNulByte as find_tag does, with its reports.
[[nodiscard]] ResultCode find_unfinished_end(SourceStream* stream,
                                             const LastMessage& message,
                                             std::int32_t last, bool* unfinished);

}  // namespace fvsort

#endif  // FVSORT_SPLIT_UNFINISHED_END_H_
