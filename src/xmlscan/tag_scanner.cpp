// find_tag: a byte-exact tag search that works on the stream's block directly
// and jumps over runs of bytes that cannot change the search's state.
#include "xmlscan/tag_scanner.h"

#include <cstdio>
#include <cstring>

#include "report/report.h"

namespace fvsort {

namespace {

enum class ScanState { Ordinary, AfterBang, AfterBangDash, InComment };

constexpr int kNone = -1;  // prev before any byte: equal to no byte value

// The NUL test looks ahead this far at a time, so a search that ends early
// does not look through a whole block.
constexpr std::int64_t kNulLookahead = 4096;

// The working state of one search. Every byte goes through examine(), except
// runs that the callers of examine() have proven to leave the state as it is.
struct Search {
  const unsigned char* name;
  std::int64_t length;  // of the name
  ScanState state = ScanState::Ordinary;
  std::int64_t candidate = -1;  // offset of the last '<' outside comments
  std::int64_t matched = 0;     // name bytes matched after candidate
  int prev = kNone;             // last byte examined, line breaks aside
  int dashes = 0;               // '-' in a row inside a comment
};

// Examines one byte that is not NUL at offset pos; true when it is the '>'
// of the wanted tag.
inline bool examine(Search* s, int byte, std::int64_t pos) {
  if (byte == '\r' || byte == '\n') return false;
  if (s->state == ScanState::InComment) {
    if (byte == '-') {
      ++s->dashes;
    } else {
      if (byte == '>' && s->dashes >= 2) s->state = ScanState::Ordinary;
      s->dashes = 0;
    }
  } else if (byte == '<') {
    s->candidate = pos;
    s->matched = 0;
    s->state = ScanState::Ordinary;
  } else if (s->prev == '<') {
    if (byte == '!') {
      s->state = ScanState::AfterBang;
    } else if (byte == s->name[0]) {
      s->matched = 1;
    }
  } else if ((s->state == ScanState::AfterBang || s->state == ScanState::AfterBangDash) &&
             byte == '-') {
    s->state = s->state == ScanState::AfterBang ? ScanState::AfterBangDash
                                                : ScanState::InComment;
  } else {
    s->state = ScanState::Ordinary;
    if (byte == '>') {
      if (s->matched == s->length) return true;
      s->matched = 0;
    } else if (byte == '\t' || byte == ' ' || byte == '/') {
      if (s->matched < s->length) s->matched = 0;
    } else if (s->matched > 0 && s->matched < s->length && byte == s->name[s->matched]) {
      ++s->matched;
    } else if (s->matched < s->length) {
      s->matched = 0;
    } else if (pos == s->candidate + 1 + s->length) {
      // The tag's own name runs on past the wanted one.
      s->matched = 0;
    }
  }
  s->prev = byte;
  return false;
}

// The offset in bytes[from, to) of the next byte that can change the state
// of s, or to. Every byte skipped would have left the state as it is, with
// one exception that the caller mends: after a complete match, prev must be
// the last skipped byte that is not a line break.
inline std::int64_t next_byte_that_matters(const Search& s, const unsigned char* bytes,
                                           std::int64_t from, std::int64_t to,
                                           std::int64_t block_pos) {
  if (s.prev == '<') return from;
  if (s.state == ScanState::Ordinary) {
    if (s.matched == 0 && s.length > 0) {
      // No candidate in progress: only a '<' starts one.
      const void* found =
          std::memchr(bytes + from, '<', static_cast<std::size_t>(to - from));
      return found ? static_cast<const unsigned char*>(found) - bytes : to;
    }
    if (s.matched == s.length && block_pos + from > s.candidate + 1 + s.length) {
      // Inside a matching tag's attributes: only '<' and '>' count.
      std::int64_t i = from;
      while (i < to && bytes[i] != '<' && bytes[i] != '>') ++i;
      return i;
    }
    return from;
  }
  if (s.state == ScanState::InComment && s.dashes == 0) {
    const void* found =
        std::memchr(bytes + from, '-', static_cast<std::size_t>(to - from));
    return found ? static_cast<const unsigned char*>(found) - bytes : to;
  }
  return from;
}

void report_nul(std::int64_t pos) {
  char position[24];
  std::snprintf(position, sizeof position, "%lld", static_cast<long long>(pos + 1));
  report(kMsgSourceFileFaulty, position, true, false);
}

}  // namespace

ResultCode find_tag(const char* name, SourceStream* stream, std::int32_t first,
                    std::int32_t last, TagMatch* match) {
  *match = TagMatch{};
  std::int64_t pos = 0;
  if (first < 0) {
    pos = source_position(*stream);
    if (pos > last) return kSuccess;
  } else {
    if (first >= last) return kSuccess;
    if (!seek_source(stream, first)) {
      report_error_text(true);
      return kIoFailed;
    }
    pos = first;
  }

  Search s;
  s.name = reinterpret_cast<const unsigned char*>(name);
  s.length = static_cast<std::int64_t>(std::strlen(name));

  while (pos <= last) {
    const unsigned char* bytes = nullptr;
    const std::int32_t available = source_window(stream, &bytes);
    if (available < 0) {
      report_error_text(true);
      return kIoFailed;
    }
    if (available == 0) return kSuccess;  // end of the file inside the range

    std::int64_t count = last - pos + 1;
    if (count > available) count = available;
    if (count > kNulLookahead) count = kNulLookahead;
    // Everything before the first NUL is examined; the NUL itself ends the
    // search unless a tag is found first.
    const void* nul = std::memchr(bytes, 0, static_cast<std::size_t>(count));
    const std::int64_t clean =
        nul ? static_cast<const unsigned char*>(nul) - bytes : count;

    std::int64_t i = 0;
    while (i < clean) {
      const std::int64_t next = next_byte_that_matters(s, bytes, i, clean, pos);
      if (next > i && s.matched == s.length && s.state == ScanState::Ordinary) {
        // The '>' of a matching tag looks at the last byte before it.
        for (std::int64_t back = next - 1; back >= i; --back) {
          if (bytes[back] != '\r' && bytes[back] != '\n') {
            s.prev = bytes[back];
            break;
          }
        }
      }
      if (next >= clean) {
        i = clean;
        break;
      }
      i = next;
      if (examine(&s, bytes[i], pos + i)) {
        match->tag_start = static_cast<std::int32_t>(s.candidate);
        match->tag_end = static_cast<std::int32_t>(pos + i);
        match->empty_element = s.prev == '/';
        advance_source(stream, static_cast<std::int32_t>(i + 1));
        return kSuccess;
      }
      ++i;
    }
    if (i < count) {
      advance_source(stream, static_cast<std::int32_t>(i + 1));
      report_nul(pos + i);
      return kNulByte;
    }
    advance_source(stream, static_cast<std::int32_t>(count));
    pos += count;
  }
  return kSuccess;
}

}  // namespace fvsort
