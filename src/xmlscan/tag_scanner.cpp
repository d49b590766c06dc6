// find_tag: a byte-exact tag search that works on the stream's block directly
// and jumps over runs of bytes that cannot change the search's state.
#include "xmlscan/tag_scanner.h"

#include <charconv>
#include <cstring>

#include "report/report.h"
#include "xmlscan/byte_search.h"

namespace fvsort {

namespace {

enum class ScanState { Ordinary, AfterBang, AfterBangDash, InComment };

constexpr int kNone = -1;  // prev before any byte: equal to no byte value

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

// True while no candidate is in progress: outside comments, nothing of the
// name matched, and the last byte not a '<'. Then only a '<' can change the
// state.
inline bool idle(const Search& s) {
  return s.state == ScanState::Ordinary && s.matched == 0 && s.length > 0 &&
         s.prev != '<';
}

// The offset in bytes[from, to) of the next byte that can change the state
// of s (a NUL byte included), or to, for a search that is not idle: inside a comment
// without a dash before, only a '-' counts; in the attributes of a tag whose name has
// matched, only '<' and '>', and prev becomes the last byte passed over that
// is not a line break (the '>' asks whether it was '/').
inline std::int64_t skip_quiet_bytes(Search* s, const unsigned char* bytes,
                                     std::int64_t from, std::int64_t to,
                                     std::int64_t block_pos) {
  if (s->prev == '<') return from;
  if (s->state == ScanState::InComment && s->dashes == 0) {
    return find_either_byte(bytes, from, to, '-', 0);
  }
  if (s->state == ScanState::Ordinary && s->matched == s->length &&
      block_pos + from > s->candidate + 1 + s->length) {
    std::int64_t i = from;
    while (i < to && bytes[i] != '<' && bytes[i] != '>' && bytes[i] != 0) ++i;
    for (std::int64_t back = i - 1; back >= from; --back) {
      if (bytes[back] != '\r' && bytes[back] != '\n') {
        s->prev = bytes[back];
        break;
      }
    }
    return i;
  }
  return from;
}

inline bool ends_name_or_tag(unsigned char byte) {
  return byte == '\t' || byte == ' ' || byte == '/' || byte == '>' || byte == '<' ||
         byte == '\r' || byte == '\n';
}

// For a '<' whose next byte, at bytes[at], is the name's first: the offset
// of the first later byte that ends the match there (a byte unlike the
// name's, or one that ends a name or a tag, before the name is whole);
// kWholeName when the name follows whole, without a line break; -1 when a
// line break comes first or the run ends.
constexpr std::int64_t kWholeName = -2;
inline std::int64_t first_difference(const Search& s, const unsigned char* bytes,
                                     std::int64_t at, std::int64_t count) {
  for (std::int64_t k = 1; k < s.length; ++k) {
    if (at + k >= count) return -1;
    const unsigned char byte = bytes[at + k];
    if (byte == '\r' || byte == '\n') return -1;
    if (byte != s.name[k] || ends_name_or_tag(byte)) return at + k;
  }
  return kWholeName;
}

// Examines bytes[0, count) at file offset pos up to the first NUL byte;
// returns the offset in bytes of the wanted tag's '>', or -1 with *nul the
// offset of the NUL byte that ended the run (-1: none).
std::int64_t scan_run(Search* s, const unsigned char* bytes, std::int64_t count,
                      std::int64_t pos, std::int64_t* nul) {
  *nul = -1;
  std::int64_t i = 0;
  ByteBits tags{bytes, count, '<', 0};
  while (i < count) {
    if (idle(*s)) {
      // The common case, kept tight: from '<' to '<' while the byte after
      // each '<' neither opens "<!" nor begins the name.
      i = next_either_byte(&tags, i);
      if (i >= count) return -1;
      if (bytes[i] == 0) break;
      s->candidate = pos + i;
      s->prev = '<';
      ++i;
      while (i < count && (bytes[i] == '\r' || bytes[i] == '\n')) ++i;
      if (i >= count) return -1;
      const unsigned char byte = bytes[i];
      if (byte == '<') continue;
      if (byte == 0) break;
      if (byte != '!' && byte != s->name[0]) {
        s->prev = byte;
        ++i;
        continue;
      }
      if (byte != '!') {
        const std::int64_t differs = first_difference(*s, bytes, i, count);
        if (differs == kWholeName) {
          // As examine() would leave it after the name's bytes.
          s->matched = s->length;
          s->prev = s->name[s->length - 1];
          i += s->length;
          continue;
        }
        if (differs >= 0) {
          // The name ended unmatched there: nothing matched, and only a '<'
          // there or later can change that.
          if (bytes[differs] == '<' || bytes[differs] == 0) {
            i = differs;
          } else {
            s->prev = bytes[differs];
            i = differs + 1;
          }
          continue;
        }
      }
    } else {
      i = skip_quiet_bytes(s, bytes, i, count, pos);
      if (i >= count) return -1;
    }
    if (bytes[i] == 0) break;
    if (examine(s, bytes[i], pos + i)) return i;
    ++i;
  }
  if (i < count) *nul = i;
  return -1;
}

// A name that examine() never matches: a line break never reaches the test
// of a name's first byte. With it examine() only follows comments and '<'.
const unsigned char kNoName[] = {'\r', 0};

}  // namespace

void report_nul_byte(std::int64_t pos) {
  // The 1-based position, in decimal.
  char position[24];
  *std::to_chars(position, position + sizeof position - 1, pos + 1).ptr = '\0';
  report_indented(kMsgSourceFileFaulty, position);
}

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
      report_error_text();
      return kIoFailed;
    }
    pos = first;
  }

  Search s;
  s.name = reinterpret_cast<const unsigned char*>(name);
  s.length = static_cast<std::int64_t>(std::strlen(name));

  while (pos <= last) {
    const unsigned char* bytes = nullptr;
    std::int64_t count = source_window_to(stream, last, &bytes);
    if (count < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (count == 0) return kSuccess;  // end of the file inside the range
    // Everything before the first NUL is examined; the NUL itself ends the
    // search unless a tag is found first.
    std::int64_t nul = -1;
    const std::int64_t found = scan_run(&s, bytes, count, pos, &nul);
    if (found >= 0) {
      match->tag_start = static_cast<std::int32_t>(s.candidate);
      match->tag_end = static_cast<std::int32_t>(pos + found);
      match->empty_element = s.prev == '/';
      advance_source(stream, static_cast<std::int32_t>(found + 1));
      return kSuccess;
    }
    if (nul >= 0) {
      advance_source(stream, static_cast<std::int32_t>(nul + 1));
      report_nul_byte(pos + nul);
      return kNulByte;
    }
    advance_source(stream, static_cast<std::int32_t>(count));
    pos += count;
  }
  return kSuccess;
}

ResultCode find_element_start(SourceStream* stream, std::int32_t first, std::int32_t last,
                              std::int32_t* element_start) {
  *element_start = -1;
  if (first < 0 || first >= last) return kSuccess;
  if (!seek_source(stream, first)) {
    report_error_text();
    return kIoFailed;
  }
  Search s;
  s.name = kNoName;
  s.length = 1;
  for (std::int64_t pos = first; pos <= last;) {
    const unsigned char* bytes = nullptr;
    const std::int64_t count = source_window_to(stream, last, &bytes);
    if (count < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (count == 0) return kSuccess;
    for (std::int64_t i = 0; i < count; ++i) {
      const int byte = bytes[i];
      if (byte == 0) {
        advance_source(stream, static_cast<std::int32_t>(i + 1));
        report_nul_byte(pos + i);
        return kNulByte;
      }
      // Only a '<' read outside a comment leaves prev '<' in Ordinary.
      if (s.prev == '<' && s.state == ScanState::Ordinary && byte != '\r' &&
          byte != '\n' && byte != '?' && byte != '!') {
        *element_start = static_cast<std::int32_t>(s.candidate);
        advance_source(stream, static_cast<std::int32_t>(i + 1));
        return kSuccess;
      }
      examine(&s, byte, pos + i);
    }
    advance_source(stream, static_cast<std::int32_t>(count));
    pos += count;
  }
  return kSuccess;
}

}  // namespace fvsort
