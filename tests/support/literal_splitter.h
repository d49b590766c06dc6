// The splitter's message search done literally, every search of every message
// made anew on the byte-at-a-time scanner, to check the splitter against.
#ifndef FVSORT_TESTS_SUPPORT_LITERAL_SPLITTER_H_
#define FVSORT_TESTS_SUPPORT_LITERAL_SPLITTER_H_

#include <cstdint>

#include "names/message_kind.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort::test {

/// One message as the literal search finds it: its kind and the offsets of
/// the first byte (the declaration's '<') and the last (the end tag's '>'),
/// with the bounds of its root content.
struct LiteralMessage {
  MessageKind kind;
  std::int32_t first;
  std::int32_t last;
  std::int32_t content_first;
  std::int32_t content_last;
};

/// Called where the splitter would write a message; returns the result of
/// writing it (0 goes on with the next message).
using LiteralWriter = ResultCode (*)(void* context, const LiteralMessage& message);

/// Finds the messages of the size-byte source one after another as the
/// splitting rules state them, calling write for each, and returns the
/// result the splitter must give; *count tells how many write accepted.
/// The searches report what they meet exactly as the splitter's do.
ResultCode literal_split(SourceStream* stream, std::int32_t size, LiteralWriter write,
                         void* context, int* count);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_LITERAL_SPLITTER_H_
