// find_tag: the search for the first tag of a given name in a byte range of a
// source file, past comments and line breaks, with NUL bytes detected.
#ifndef FVSORT_XMLSCAN_TAG_SCANNER_H_
#define FVSORT_XMLSCAN_TAG_SCANNER_H_

#include <cstdint>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// The result of one tag search; all none (-1, -1, false) unless found.
struct TagMatch {
  std::int32_t tag_start = -1;  // offset of the tag's '<'
  std::int32_t tag_end = -1;    // offset of the '>' that ended it
  bool empty_element = false;   // the last byte before '>' (line breaks aside) is '/'
};

/// Whether the first start tag of an element name in a range ending at
/// last opens that element's content in the walk of an element path: the
/// first tag decides, and an empty-element tag, or one that ends the range
/// and so leaves no room for an end tag, gives the path no value.
inline bool opens_content(std::int32_t tag_end, bool empty_element, std::int32_t last) {
  return !empty_element && tag_end < last;
}

/// Finds the first tag named name (never empty; "/X" finds end tags, "?xml"
/// the declaration) that lies wholly in the bytes first..last, both included.
/// A negative first means the stream's current position; a first not below
/// last finds nothing and reads nothing. Returns kSuccess whether found or not (see
/// match), kIoFailed when positioning or reading fails (the platform's text is
/// reported on one indented line), kNulByte when a NUL byte is read ("Source file
/// faulty in position " with its 1-based position, one indented line). The
/// stream is left wherever the scan stopped.
[[nodiscard]] ResultCode find_tag(const char* name, SourceStream* stream,
                                  std::int32_t first, std::int32_t last, TagMatch* match);

/// Finds, with the rules of find_tag (line breaks invisible, comments passed
/// over whole), the first '<' in first..last whose next visible byte, also
/// in first..last, is neither '?' nor '!': the start of the first element
/// (or stray markup) that is not a processing instruction, a comment or a
/// '<!' declaration. *element_start is its offset, or -1 when there is none.
/// A first not below last finds nothing and reads nothing. Returns
/// kSuccess, kIoFailed or kNulByte as find_tag does, with the same reports.
[[nodiscard]] ResultCode find_element_start(SourceStream* stream, std::int32_t first,
                                            std::int32_t last,
                                            std::int32_t* element_start);

/// Reports the NUL byte at offset pos as the searches do: "Source file
/// faulty in position " with pos + 1 in decimal, on one indented line.
void report_nul_byte(std::int64_t pos);

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_TAG_SCANNER_H_
