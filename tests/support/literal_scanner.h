// Literal byte-at-a-time versions of the tag search and the element value
// reader, written step by step from the scanning rules, to check the fast ones.
#ifndef FVSORT_TESTS_SUPPORT_LITERAL_SCANNER_H_
#define FVSORT_TESTS_SUPPORT_LITERAL_SCANNER_H_

#include <cstdint>

#include "report/result_code.h"
#include "xmlscan/source_stream.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort::test {

/// find_tag as the rules state it: one byte read and examined at a time,
/// with the same results, reports and final stream position as find_tag.
ResultCode literal_find_tag(const char* name, SourceStream* stream, std::int32_t first,
                            std::int32_t last, TagMatch* match);

/// find_element_start as the rules state it: one byte read and examined at
/// a time, with the same results and reports.
ResultCode literal_find_element_start(SourceStream* stream, std::int32_t first,
                                      std::int32_t last, std::int32_t* element_start);

/// read_element_text as the rules state it, on literal_find_tag and a copy
/// that reads one byte at a time.
ResultCode literal_read_element_text(const char* path, SourceStream* stream,
                                     std::int32_t first, std::int32_t last, char* buffer,
                                     std::int32_t capacity, std::int32_t* length);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_LITERAL_SCANNER_H_
