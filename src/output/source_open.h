// Opening a source file for its split or its copy, its failure reported in
// one place.
#ifndef FVSORT_OUTPUT_SOURCE_OPEN_H_
#define FVSORT_OUTPUT_SOURCE_OPEN_H_

#include "platform/platform.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// Opens the source file at path into stream, without the check for other
/// writers (a dry run). Returns kSuccess, or kOpenFailed after reporting the
/// platform's text and "Opening of file not succeeded", each on an indented
/// line of its own.
[[nodiscard]] ResultCode open_reported_source(SourceStream* stream, const char* path);

/// Opens the source file at path into stream for its split, with the check
/// that no other process holds it open for writing, and takes its identity.
/// When another process writes it, *being_written is set, nothing is open
/// and the result is kSuccess; nothing is reported then. Otherwise as
/// open_reported_source(); a failing query of the identity fails the same
/// way (kOpenFailed).
[[nodiscard]] ResultCode open_split_source(SourceStream* stream, const char* path,
                                           FileIdentity* identity, bool* being_written);

/// Makes stream read the open file from its first byte; close_source()
/// closes it. at_start tells that the file stands at its first byte (just
/// opened); otherwise the first read positions it.
void attach_source(SourceStream* stream, FileHandle file, bool at_start);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_SOURCE_OPEN_H_
