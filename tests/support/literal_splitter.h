// The splitter's message search done literally, every search of every message
// made anew on the byte-at-a-time scanner, to check the splitter against.
#ifndef FVSORT_TESTS_SUPPORT_LITERAL_SPLITTER_H_
#define FVSORT_TESTS_SUPPORT_LITERAL_SPLITTER_H_

#include <cstdint>
#include <string>

#include "names/message_kind.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort::test {

/// One message as the literal search finds it: its kind and the offsets of
/// the first byte (the declaration's '<') and the last (the end tag's '>'),
/// with the bounds of its root content. Its file holds the bytes from first
/// to just before prolog_end (the declaration's prolog) and then those from
/// root_first (the root's '<') through last; where prolog_end equals
/// root_first, that is simply first through last.
struct LiteralMessage {
  MessageKind kind;
  std::int32_t first;
  std::int32_t last;
  std::int32_t content_first;
  std::int32_t content_last;
  std::int32_t prolog_end;
  std::int32_t root_first;
};

/// The bytes of message in the source, in the order its file holds them
/// (before the label change and the closing line break).
std::string literal_message_bytes(const std::string& source,
                                  const LiteralMessage& message);

/// Called where the splitter would write a message; returns the result of
/// writing it (0 goes on with the next message).
using LiteralWriter = ResultCode (*)(void* context, const LiteralMessage& message);

/// Finds the messages of the size-byte source one after another as the
/// splitting rules state them, calling write for each, and returns the
/// result the splitter must give; *count tells how many write accepted.
/// The searches report what they meet exactly as the splitter's do. With
/// ends_inside, it tells whether a source that held messages and was worked
/// through ends inside one more, as the end rule states it (false after a
/// failure and without messages).
ResultCode literal_split(SourceStream* stream, std::int32_t size, LiteralWriter write,
                         void* context, int* count, bool* ends_inside = nullptr);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_LITERAL_SPLITTER_H_
