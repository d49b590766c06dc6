// src/xmlscan: reading a source file: the block-buffered source stream, the
// one pass that indexes its tags, the tag search and element values.
//
// read_element_text: the text of the element an element path names inside a
// byte range of a source file.
#ifndef FVSORT_XMLSCAN_ELEMENT_VALUE_READER_H_
#define FVSORT_XMLSCAN_ELEMENT_VALUE_READER_H_

#include <cstdint>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// Walks path (element names joined by '/' or backslash) inside first..last
/// and places at most capacity bytes of the last element's content in buffer,
/// carriage returns and line feeds left out, no terminator; *length tells how
/// many. A missing element, an empty-element tag or a missing end tag give
/// length 0 and kSuccess with nothing reported. Returns kIoFailed
/// (positioning or reading failed) or kNulByte (NUL byte), reported by the operation that
/// met it.
[[nodiscard]] ResultCode read_element_text(const char* path, SourceStream* stream,
                                           std::int32_t first, std::int32_t last,
                                           char* buffer, std::int32_t capacity,
                                           std::int32_t* length);

/// Copies the bytes first..last into buffer, leaving out carriage returns and
/// line feeds, until capacity bytes are placed or the range is used up;
/// *length tells how many, also after a failure. Returns kSuccess, or kIoFailed when
/// positioning or reading fails (the platform's text reported, indented).
[[nodiscard]] ResultCode read_text_range(SourceStream* stream, std::int32_t first,
                                         std::int32_t last, char* buffer,
                                         std::int32_t capacity, std::int32_t* length);

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_ELEMENT_VALUE_READER_H_
