// build_tag_index: one pass from the first byte to the last, '<' to '<' with
// the wide byte search, each tag's name held against all names at once.
#include "xmlscan/tag_index.h"

#include <algorithm>
#include <cstring>

#include "xmlscan/byte_search.h"

namespace fvsort {

namespace {

// The pass's view of the source: the window of bytes the stream has at
// once, and how far the pass may read.
struct PassCursor {
  SourceStream* stream;
  const unsigned char* bytes = nullptr;
  std::int64_t base = 0;   // offset of bytes[0]
  std::int64_t count = 0;  // bytes in the window
  std::int64_t limit = 0;  // the size: bytes from here on are not read
  bool failed = false;
};

// Makes the window begin at pos; false at the end of the source or when
// reading fails (failed set).
bool refill(PassCursor* cursor, std::int64_t pos) {
  if (pos >= cursor->limit) return false;
  if (!seek_source(cursor->stream, pos)) {
    cursor->failed = true;
    return false;
  }
  const std::int32_t got =
      source_window_to(cursor->stream, cursor->limit - 1, &cursor->bytes);
  if (got <= 0) {
    cursor->failed = got < 0;
    cursor->count = 0;
    return false;
  }
  cursor->base = pos;
  cursor->count = got;
  return true;
}

// Makes the window hold the byte at pos, as refill().
inline bool reach(PassCursor* cursor, std::int64_t pos) {
  return static_cast<std::uint64_t>(pos - cursor->base) <
             static_cast<std::uint64_t>(cursor->count) ||
         refill(cursor, pos);
}

constexpr int kEnd = -1;  // no byte: the end of the source, or a failed read

// The first byte at *pos or after that is not a line break (*pos moves to
// it), or kEnd.
inline int next_visible(PassCursor* cursor, std::int64_t* pos) {
  for (;;) {
    if (!reach(cursor, *pos)) return kEnd;
    const int byte = cursor->bytes[*pos - cursor->base];
    if (byte != '\r' && byte != '\n') return byte;
    ++*pos;
  }
}

// The first byte at *pos or after that is a or b (*pos moves to it), or
// kEnd; bytes between are passed over a window at a time.
inline int next_of(PassCursor* cursor, std::int64_t* pos, unsigned char a,
                   unsigned char b) {
  while (reach(cursor, *pos)) {
    const std::int64_t at =
        find_either_byte(cursor->bytes, *pos - cursor->base, cursor->count, a, b);
    *pos = cursor->base + at;
    if (at < cursor->count) return cursor->bytes[at];
  }
  return kEnd;
}

// The working state of the pass.
struct Pass {
  TagIndex* index;
  PassCursor cursor;
  std::uint8_t first_byte[256] = {};  // names (bits) that begin with a byte
  // Whether a '<' followed by the bytes v1 and v2 must be looked at: bit v2
  // of pairs[v1] (256 bits each), where a name begins with v1 v2, v1 alone,
  // or v1 and a line break; slow_first[v1] for '!' and line breaks.
  std::uint32_t pairs[256][8] = {};
  bool slow_first[256] = {};
  std::int64_t lengths[kIndexNames] = {};
  bool element_wanted = false;  // a tag of name 0 came after the last element start
  bool stopped = false;
};

constexpr std::int64_t kStop = -1;

// Ends the pass at the '<' at candidate, or at a NUL byte at nul.
std::int64_t stop_at(Pass* pass, std::int64_t candidate, std::int64_t nul) {
  TagIndex* index = pass->index;
  pass->stopped = true;
  index->covered = static_cast<std::int32_t>(candidate);
  if (nul >= 0) {
    index->nul = static_cast<std::int32_t>(nul);
    index->complete = true;
  } else {
    index->complete = !pass->cursor.failed;
    if (index->complete) index->covered = static_cast<std::int32_t>(pass->cursor.limit);
  }
  return kStop;
}

// Ends the pass early at the '<' at candidate, when a list is full.
std::int64_t stop_full(Pass* pass, std::int64_t candidate) {
  pass->stopped = true;
  pass->index->covered = static_cast<std::int32_t>(candidate);
  pass->index->complete = false;
  return kStop;
}

// Lists a tag under the names of found; false when a list is full.
bool list_tag(Pass* pass, unsigned found, std::int64_t start, std::int64_t end) {
  TagIndex* index = pass->index;
  for (unsigned rest = found; rest != 0; rest &= rest - 1) {
    if (index->counts[__builtin_ctz(rest)] == TagIndex::kCapacity) return false;
  }
  for (unsigned rest = found; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    index->tags[name][index->counts[name]++] = {static_cast<std::int32_t>(start),
                                                static_cast<std::int32_t>(end)};
  }
  if ((found & 1u) != 0) pass->element_wanted = true;
  return true;
}

// Passes over a comment whose "<!--" ends just before pos: to the first '>'
// that follows two or more '-', line breaks not counted. Returns the offset
// after it, or kStop.
std::int64_t skip_comment(Pass* pass, std::int64_t candidate, std::int64_t pos) {
  int dashes = 0;
  for (;;) {
    const int byte = dashes == 0 ? next_of(&pass->cursor, &pos, '-', 0)
                                 : next_visible(&pass->cursor, &pos);
    if (byte == kEnd) return stop_at(pass, candidate, -1);
    if (byte == 0) return stop_at(pass, candidate, pos);
    if (byte == '-') {
      ++dashes;
    } else {
      if (byte == '>' && dashes >= 2) return pos + 1;
      dashes = 0;
    }
    ++pos;
  }
}

// Follows a tag whose names in standing have matched whole, through its
// attributes: to its '>' (listed) or to the next '<'. Returns the offset
// to go on from, *candidate moved to a '<' that begins a new tag.
std::int64_t finish_tag(Pass* pass, std::int64_t* candidate, std::int64_t pos,
                        unsigned standing, bool* again) {
  PassCursor* cursor = &pass->cursor;
  while (reach(cursor, pos)) {
    const std::int64_t from = pos - cursor->base;
    const std::int64_t at =
        find_either_byte(cursor->bytes, from, cursor->count, '<', '>');
    const void* nul =
        std::memchr(cursor->bytes + from, 0, static_cast<std::size_t>(at - from));
    if (nul != nullptr) {
      return stop_at(
          pass, *candidate,
          cursor->base + (static_cast<const unsigned char*>(nul) - cursor->bytes));
    }
    pos = cursor->base + at;
    if (at == cursor->count) continue;
    if (cursor->bytes[at] == '<') {
      *candidate = pos;
      *again = true;
      return pos;
    }
    if (!list_tag(pass, standing, *candidate, pos)) return stop_full(pass, *candidate);
    return pos + 1;
  }
  return stop_at(pass, *candidate, -1);
}

bool is_blank_or_slash(int byte) { return byte == '\t' || byte == ' ' || byte == '/'; }

// The names of the tag whose '<' is at candidate, from the first byte of
// its name at pos, which begins the names of partial. Returns the offset to
// go on from; *again when a '<' began a new tag there (*candidate moved).
std::int64_t match_names(Pass* pass, std::int64_t* candidate, std::int64_t pos,
                         unsigned partial, bool* again) {
  const TagIndex* index = pass->index;
  std::int64_t matched = 1;
  unsigned complete = 0;  // matched whole, the next byte decides
  unsigned standing = 0;  // matched whole and followed by a byte that lets it stand
  for (unsigned rest = partial; rest != 0; rest &= rest - 1) {
    if (pass->lengths[__builtin_ctz(rest)] == 1) complete |= rest & (~rest + 1);
  }
  partial &= ~complete;
  for (;;) {
    ++pos;
    const int byte = next_visible(&pass->cursor, &pos);
    if (byte == kEnd) return stop_at(pass, *candidate, -1);
    if (byte == 0) return stop_at(pass, *candidate, pos);
    if (byte == '<') {
      *candidate = pos;
      *again = true;
      return pos;
    }
    if (byte == '>') {
      const unsigned found = complete | standing;
      if (found != 0 && !list_tag(pass, found, *candidate, pos)) {
        return stop_full(pass, *candidate);
      }
      return pos + 1;
    }
    if (is_blank_or_slash(byte)) {
      standing |= complete;
      complete = 0;
      partial = 0;
    } else {
      for (unsigned rest = complete; rest != 0; rest &= rest - 1) {
        // Right after the name, without a line break, the tag's own name runs on.
        if (pos != *candidate + 1 + pass->lengths[__builtin_ctz(rest)]) {
          standing |= rest & (~rest + 1);
        }
      }
      complete = 0;
      unsigned advanced = 0;
      for (unsigned rest = partial; rest != 0; rest &= rest - 1) {
        const int name = __builtin_ctz(rest);
        if (static_cast<unsigned char>(index->names[name][matched]) == byte) {
          advanced |= 1u << name;
          if (pass->lengths[name] == matched + 1) complete |= 1u << name;
        }
      }
      partial = advanced & ~complete;
      ++matched;
    }
    if ((partial | complete) == 0) {
      if (standing == 0) return pos + 1;
      return finish_tag(pass, candidate, pos + 1, standing, again);
    }
  }
}

// After "<!" at pos - 1: a comment when two '-' follow, else nothing of
// interest. Returns the offset to go on from; *again as for match_names.
std::int64_t after_bang(Pass* pass, std::int64_t* candidate, std::int64_t pos,
                        bool* again) {
  for (int dash = 0; dash < 2; ++dash) {
    const int byte = next_visible(&pass->cursor, &pos);
    if (byte == kEnd) return stop_at(pass, *candidate, -1);
    if (byte == 0) return stop_at(pass, *candidate, pos);
    if (byte == '<') {
      *candidate = pos;
      *again = true;
      return pos;
    }
    if (byte != '-') return pos + 1;
    ++pos;
  }
  return skip_comment(pass, *candidate, pos);
}

// Classifies the tag whose '<' is at candidate (outside a comment) and any
// that a '<' inside it begins. Returns the offset of the first byte after
// what it looked at, or kStop.
std::int64_t classify(Pass* pass, std::int64_t candidate) {
  for (;;) {
    std::int64_t pos = candidate + 1;
    const int byte = next_visible(&pass->cursor, &pos);
    if (byte == kEnd) return stop_at(pass, candidate, -1);
    if (byte == 0) return stop_at(pass, candidate, pos);
    if (pass->element_wanted && byte != '?' && byte != '!') {
      TagIndex* index = pass->index;
      std::int32_t* count = &index->counts[kElementStartList];
      if (*count == TagIndex::kCapacity) return stop_full(pass, candidate);
      index->tags[kElementStartList][(*count)++] = {static_cast<std::int32_t>(candidate),
                                                    static_cast<std::int32_t>(pos)};
      pass->element_wanted = false;
    }
    bool again = false;
    std::int64_t next = pos + 1;
    if (byte == '<') {
      candidate = pos;
      continue;
    }
    if (byte == '!') {
      next = after_bang(pass, &candidate, pos + 1, &again);
    } else if (pass->first_byte[byte] != 0) {
      next = match_names(pass, &candidate, pos, pass->first_byte[byte], &again);
    }
    if (!again) return next;
  }
}

// Sets the tables of the names' first two bytes.
void prepare_names(Pass* pass) {
  const TagIndex* index = pass->index;
  for (int name = 0; name < kIndexNames; ++name) {
    const unsigned char* bytes =
        reinterpret_cast<const unsigned char*>(index->names[name]);
    pass->lengths[name] = static_cast<std::int64_t>(std::strlen(index->names[name]));
    pass->first_byte[bytes[0]] =
        static_cast<std::uint8_t>(pass->first_byte[bytes[0]] | (1u << name));
    std::uint32_t* second = pass->pairs[bytes[0]];
    if (pass->lengths[name] == 1) {
      pass->slow_first[bytes[0]] = true;
      continue;
    }
    second[bytes[1] >> 5] |= 1u << (bytes[1] & 31);
    second['\r' >> 5] |= 1u << ('\r' & 31);
    second['\n' >> 5] |= 1u << ('\n' & 31);
  }
  pass->slow_first['!'] = true;
  pass->slow_first['\r'] = true;
  pass->slow_first['\n'] = true;
}

// True when the '<' before v1 and v2 cannot begin a tag of interest, no
// element start being wanted: no comment, no name. A '<' or a NUL byte among them is met
// by the search for the next '<' or NUL.
inline bool quick_reject(const Pass& pass, unsigned char v1, unsigned char v2) {
  return !pass.slow_first[v1] && ((pass.pairs[v1][v2 >> 5] >> (v2 & 31)) & 1u) == 0;
}

// The pass: each window of the stream 64 bytes at a time, '<' to '<' (and
// NUL) by their bits, most tags passed over by their first two bytes.
void run_pass(Pass* pass) {
  std::int64_t pos = 0;
  while (!pass->stopped) {
    PassCursor* cursor = &pass->cursor;
    if (!reach(cursor, pos)) {
      stop_at(pass, pos, -1);
      return;
    }
    const unsigned char* bytes = cursor->bytes;
    const std::int64_t base = cursor->base;
    const std::int64_t count = cursor->count;
    std::int64_t i = pos - base;
    bool looked = false;  // a tag was looked at closely: go on from next
    std::int64_t next = 0;
    const bool element_wanted = pass->element_wanted;
    for (; !looked && i + 64 <= count; i += 64) {
      for (std::uint64_t mask = either_byte_mask(bytes + i, '<', 0); mask != 0;
           mask &= mask - 1) {
        const std::int64_t at = i + __builtin_ctzll(mask);
        if (bytes[at] == 0) {
          stop_at(pass, base + at, base + at);
          return;
        }
        if (!element_wanted && at + 2 < count &&
            quick_reject(*pass, bytes[at + 1], bytes[at + 2])) {
          continue;
        }
        next = classify(pass, base + at);
        looked = true;
        break;
      }
    }
    if (looked) {
      pos = next;
      continue;
    }
    // Fewer than 64 bytes are left in the window.
    const std::int64_t at = find_either_byte(bytes, i, count, '<', 0);
    if (at == count) {
      pos = base + count;
    } else if (bytes[at] == 0) {
      stop_at(pass, base + at, base + at);
    } else {
      pos = classify(pass, base + at);
    }
  }
}

}  // namespace

void build_tag_index(TagIndex* index, SourceStream* stream, std::int32_t size) {
  Pass pass;
  pass.index = index;
  pass.cursor.stream = stream;
  pass.cursor.limit = size > 0 ? size : 0;
  prepare_names(&pass);
  std::fill(index->counts, index->counts + kIndexNames + 1, 0);
  index->nul = -1;
  index->complete = false;
  index->covered = 0;
  run_pass(&pass);
}

IndexAnswer find_indexed(const TagIndex& index, int list, std::int32_t first,
                         std::int32_t last, TagMatch* match) {
  *match = TagMatch{};
  if (first >= last) return IndexAnswer::kNotFound;
  const IndexedTag* tags = index.tags[list];
  const IndexedTag* end = tags + index.counts[list];
  const IndexedTag* next = std::lower_bound(
      tags, end, first,
      [](const IndexedTag& tag, std::int32_t offset) { return tag.start < offset; });
  if (next != end) {
    if (next->end > last) return IndexAnswer::kNotFound;
    match->tag_start = next->start;
    match->tag_end = next->end;
    return IndexAnswer::kFound;
  }
  if (index.nul >= 0) {
    // The pass read nothing after the NUL byte.
    if (first > index.nul) return IndexAnswer::kNotKnown;
    return last >= index.nul ? IndexAnswer::kNulRead : IndexAnswer::kNotFound;
  }
  if (index.complete || last < index.covered) return IndexAnswer::kNotFound;
  return IndexAnswer::kNotKnown;
}

}  // namespace fvsort
