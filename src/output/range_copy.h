// copy_ranges: the one chunked copy of source bytes into a file, shared by
// message files and archive copies.
#ifndef FVSORT_OUTPUT_RANGE_COPY_H_
#define FVSORT_OUTPUT_RANGE_COPY_H_

#include <cstdint>

#include "platform/platform.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// Source bytes from first through last, both included; empty when last is
/// below first.
struct ByteRange {
  std::int32_t first;
  std::int32_t last;
  /// The range's bytes, read before and kept in memory: taken from here
  /// instead of the stream. nullptr: read from the stream.
  const unsigned char* kept = nullptr;
  /// Where the bytes read from the stream for the range are also stored
  /// (last - first + 1 bytes, before any label change), so that a later copy
  /// can take them as kept bytes. nullptr: not stored.
  unsigned char* keep = nullptr;
};

/// How a copy treats its bytes and reports its failures.
struct CopyOptions {
  bool change_label = false;        // change_encoding_label on every piece
  const char* trailer = nullptr;    // bytes written after the copy, unchanged
  const char* path_line = nullptr;  // reported after a failed write, if given
};

/// Copies the count ranges of stream, one after another, into file as one
/// sequence, read in pieces of kTransferChunk bytes counted from the
/// sequence's first byte (a piece may span two ranges); with change_label
/// each piece gets the encoding label change before it is written. Then the
/// trailer. The file receives blocks of up to kTransferBlock bytes: a copy
/// that fits one is one write. On failure reports, each line indented: for
/// positioning the platform's text; for reading the text and "Reading of
/// file not succeeded."; for writing the text, "Writing of file not
/// succeeded." and path_line when given. Returns kSuccess or kIoFailed.
[[nodiscard]] ResultCode copy_ranges(SourceStream* stream, const ByteRange* ranges,
                                     int count, FileHandle file,
                                     const CopyOptions& options);

/// Compares what copy_ranges() would write into a file (the same pieces,
/// label change and trailer) with the bytes of file from its current
/// position: *same is true when they are equal and the file ends with them.
/// Only reading the source is a failure, reported as copy_ranges() reports
/// it (kIoFailed); a file that cannot be read is not the same.
[[nodiscard]] ResultCode compare_ranges(SourceStream* stream, const ByteRange* ranges,
                                        int count, FileHandle file,
                                        const CopyOptions& options, bool* same);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_RANGE_COPY_H_
