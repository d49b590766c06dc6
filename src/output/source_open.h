// open_reported_source: a source file opened for its split or its copy, its
// failure reported in one place.
#ifndef FVSORT_OUTPUT_SOURCE_OPEN_H_
#define FVSORT_OUTPUT_SOURCE_OPEN_H_

#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// Opens the source file at path into stream. Returns kSuccess, or
/// kOpenFailed after reporting the platform's text and "Opening of file not
/// succeeded", each on an indented line of its own.
[[nodiscard]] ResultCode open_reported_source(SourceStream* stream, const char* path);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_SOURCE_OPEN_H_
