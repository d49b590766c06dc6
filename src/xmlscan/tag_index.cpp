// build_tag_index: one pass from the first byte to the last, '<' to '<' with
// the wide byte search, each tag's name held against all names at once.
#include "xmlscan/tag_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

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

// How the names that share a head are told apart by the bytes after it:
// those that end with the head (eight bytes: eight), then the others by the
// bytes that all of them have after the head (mask: up to eight), each
// value of those (keys) with its names. Unused keys repeat the first.
struct SecondLook {
  static constexpr int kKeys = 4;
  std::uint32_t eight = 0;
  std::uint64_t mask = 0;
  std::uint64_t keys[kKeys] = {};
  std::uint32_t names[kKeys] = {};
};

// The working state of the pass.
struct Pass {
  // What one source's pass sets out from (start_source()); the tables after
  // these depend only on the names and last from one source to the next.
  TagIndex* index;
  PassCursor cursor;
  std::uint32_t full_lists = 0;  // the lists (bits) of names with no room left
  bool element_wanted = false;   // a tag of name 0 came after the last element start
  bool stopped = false;
  void start_source(TagIndex* of, SourceStream* stream, std::int32_t size) {
    index = of;
    cursor = PassCursor{};
    cursor.stream = stream;
    cursor.limit = size > 0 ? size : 0;
    // A list with no room yet counts as full, so that its first tag makes
    // its room. (The list of element starts has no name: its room is looked
    // at by its count.)
    full_lists = ~of->rooms & ~(1u << kElementStartList);
    element_wanted = false;
    stopped = false;
  }
  // A '<' followed by the bytes v1 and v2 must be looked at when
  // first_byte[v1] & second_byte[v2] is not 0: the lists (bits) whose names
  // begin with v1, and those whose second byte is v2, a line break, or that
  // have none; kSlowBit in both for '!' and line breaks as v1.
  std::uint32_t first_byte[256] = {};
  std::uint32_t second_byte[256] = {};
  // The same for both bytes at once, by the two as one number (v1 + 256 v2):
  // a kind, 0 when no list is looked at, whose lists are pair_names[kind]
  // (with kComparedKind when quick_look() must compare some one by one). A
  // tag costs one look into this table instead of one into each above.
  std::uint8_t pair_kinds[1 << 16] = {};
  std::uint32_t pair_names[256] = {};
  std::int64_t lengths[kMaxLists] = {};
  // The names with eight zero bytes behind, to be compared a word at a time;
  // the first eight bytes of each as a word, and the bits of those that
  // belong to the name.
  unsigned char padded[kMaxLists][kMaxElementName + 2 + 8] = {};
  std::uint64_t heads[kMaxLists] = {};
  std::uint32_t by_length[kMaxElementName + 2] = {};  // the names (bits) of a length
  std::uint64_t head_masks[kMaxLists] = {};
  // The bits of the last word of each name (the one at 8 ((length - 1) / 8))
  // that belong to it.
  std::uint64_t tail_masks[kMaxLists] = {};
  // The names of eight bytes or more by their first eight bytes as a word:
  // a table without collisions, found by trying multipliers (the head of
  // slot k in slot_heads[k], its names in slot_names[k]).
  static constexpr int kHeadSlotBits = 9;
  std::uint64_t slot_heads[1 << kHeadSlotBits] = {};
  std::uint32_t slot_names[1 << kHeadSlotBits] = {};
  // For a slot whose head several names share (as "/Invoice" those of
  // /InvoiceDate, /InvoiceDetails, ...), 1 + the place of its second look
  // in seconds; 0 for none.
  std::uint8_t slot_seconds[1 << kHeadSlotBits] = {};
  SecondLook seconds[kMaxLists] = {};
  std::uint64_t head_multiplier = 0;
  // The names whose heads are compared one by one: those of fewer than
  // eight bytes, or all when no multiplier served.
  std::uint32_t compared_heads = 0;
};

constexpr std::int64_t kStop = -1;
// The bit of the tables of first bytes that names no list (the list of
// element starts has no name): a '<' that needs a look for other reasons.
constexpr std::uint32_t kSlowBit = 1u << kElementStartList;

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

// Ends the pass early at the '<' at candidate, when a list can hold no more.
std::int64_t stop_full(Pass* pass, std::int64_t candidate) {
  pass->stopped = true;
  pass->index->covered = static_cast<std::int32_t>(candidate);
  pass->index->complete = false;
  return kStop;
}

// A tag of a list: its '<' at start, its end, and whether it is empty.
inline IndexedTag indexed_tag(std::int64_t start, std::int64_t end, bool empty_element) {
  return {static_cast<std::int32_t>(start), static_cast<std::uint32_t>(end) & 0x7FFFFFFFu,
          empty_element ? 1u : 0u};
}

// The room a list is first given, in tags (128 KiB: the size from which
// the C library maps memory of its own, which it can grow in place).
constexpr std::int32_t kFirstRoom = 16384;

// Gives the list room for twice as many tags (kFirstRoom the first time),
// at most max_tags; its tags stay as they are, in place or moved with their
// room. False when it has room for max_tags already or no memory is left.
[[gnu::noinline]] bool grow_list(TagIndex* index, int list) {
  const std::int32_t capacity = index->capacities[list];
  if (capacity >= index->max_tags) return false;
  const auto grown = static_cast<std::int32_t>(std::min<std::int64_t>(
      index->max_tags, std::max<std::int64_t>(kFirstRoom, 2 * std::int64_t{capacity})));
  void* room = std::realloc(index->tags[list],
                            sizeof(IndexedTag) * static_cast<std::size_t>(grown));
  if (room == nullptr) return false;
  index->tags[list] = static_cast<IndexedTag*>(room);
  index->capacities[list] = grown;
  index->rooms |= 1u << list;
  return true;
}

// grow_list() for each list of lists (bits, all full); false when one
// cannot grow.
[[gnu::noinline]] bool make_room(Pass* pass, std::uint32_t lists) {
  for (; lists != 0; lists &= lists - 1) {
    const int list = __builtin_ctz(lists);
    if (!grow_list(pass->index, list)) return false;
    pass->full_lists &= ~(1u << list);
  }
  return true;
}

// Lists the element start that is wanted: its '<' at start, end the byte
// after it that made it one; false when its list can hold no more.
bool list_element_start(Pass* pass, std::int64_t start, std::int64_t end) {
  TagIndex* index = pass->index;
  std::int32_t* count = &index->counts[kElementStartList];
  if (*count == index->capacities[kElementStartList] &&
      !grow_list(index, kElementStartList)) {
    return false;
  }
  index->tags[kElementStartList][(*count)++] = indexed_tag(start, end, false);
  pass->element_wanted = false;
  return true;
}

// Lists a tag under the names of found; false, nothing listed, when one of
// their lists can hold no more.
[[gnu::always_inline]] inline bool list_tag(Pass* pass, unsigned found,
                                            std::int64_t start, std::int64_t end,
                                            bool empty_element) {
  if ((found & pass->full_lists) != 0 && !make_room(pass, found & pass->full_lists)) {
    return false;
  }
  TagIndex* index = pass->index;
  for (unsigned rest = found; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    index->tags[name][index->counts[name]++] = indexed_tag(start, end, empty_element);
    if (index->counts[name] == index->capacities[name]) pass->full_lists |= 1u << name;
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

inline bool is_line_break(int byte) { return byte == '\r' || byte == '\n'; }

// The first '<' or '>' from *from on, looked for 64 bytes at a time while
// they lie before end and hold no NUL byte; nullptr when there is none that
// way, with *from moved to the first 64 bytes not looked at.
inline const unsigned char* first_mark(const unsigned char** from,
                                       const unsigned char* end) {
  for (const unsigned char* at = *from; end - at >= 64; at += 64) {
    if (has_zero_byte(at)) {
      *from = at;
      return nullptr;
    }
    const std::uint64_t marks = either_byte_mask(at, '<', '>');
    if (marks != 0) return at + lowest_bit(marks);
    *from = at + 64;
  }
  return nullptr;
}

// The last byte of from..to-1 that is not a line break, or prev when there
// is none.
inline int last_visible(const unsigned char* from, const unsigned char* to, int prev) {
  for (const unsigned char* back = to; back != from;) {
    --back;
    if (!is_line_break(*back)) return *back;
  }
  return prev;
}

// Follows a tag whose names in standing have matched whole, through its
// attributes: to its '>' (listed) or to the next '<'; prev is the last byte
// before pos that is not a line break. Returns the offset to go on from,
// *candidate moved to a '<' that begins a new tag.
std::int64_t finish_tag(Pass* pass, std::int64_t* candidate, std::int64_t pos,
                        unsigned standing, int prev, bool* again) {
  PassCursor* cursor = &pass->cursor;
  while (reach(cursor, pos)) {
    const std::int64_t from = pos - cursor->base;
    // 64 bytes at a time while no NUL byte is among them; the rest of the
    // window (or 64 bytes with a NUL) with the wide search.
    const unsigned char* checked = cursor->bytes + from;  // no NUL byte before it
    const unsigned char* mark = first_mark(&checked, cursor->bytes + cursor->count);
    std::int64_t at = 0;
    if (mark != nullptr) {
      at = mark - cursor->bytes;
    } else {
      at = find_either_byte(cursor->bytes, checked - cursor->bytes, cursor->count, '<',
                            '>');
      const void* nul =
          std::memchr(checked, 0, static_cast<std::size_t>(cursor->bytes + at - checked));
      if (nul != nullptr) {
        return stop_at(
            pass, *candidate,
            cursor->base + (static_cast<const unsigned char*>(nul) - cursor->bytes));
      }
    }
    prev = last_visible(cursor->bytes + from, cursor->bytes + at, prev);
    pos = cursor->base + at;
    if (at == cursor->count) continue;
    if (cursor->bytes[at] == '<') {
      *candidate = pos;
      *again = true;
      return pos;
    }
    if (!list_tag(pass, standing, *candidate, pos, prev == '/')) {
      return stop_full(pass, *candidate);
    }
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
  int prev = pass->cursor.bytes[pos - pass->cursor.base];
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
      if (found != 0 && !list_tag(pass, found, *candidate, pos, prev == '/')) {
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
    prev = byte;
    if ((partial | complete) == 0) {
      if (standing == 0) return pos + 1;
      return finish_tag(pass, candidate, pos + 1, standing, prev, again);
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

constexpr std::int64_t kNotQuick = -2;

// How many leading bytes of the name (length bytes, padded) the bytes at
// tag equal, at most length; -1 when the window (room bytes from tag) ends
// before a difference or the name's end.
inline std::int64_t common_prefix(const unsigned char* tag, std::int64_t room,
                                  const unsigned char* name, std::int64_t length) {
  for (std::int64_t k = 0; k < length; k += 8) {
    if (k + 8 > room) return -1;
    const std::uint64_t differs = load_word(tag + k) ^ load_word(name + k);
    if (differs != 0) return std::min(length, k + __builtin_ctzll(differs) / 8);
  }
  return length;
}

constexpr std::int64_t kByteByByte = -1;

// The names of partial that the name of a tag (its first byte at tag, room
// bytes in the window) equals whole, compared a word at a time, with *end
// the offset of the byte after it; kByteByByte when a line break decides
// (it may stand inside the name) or the window ends first. A name matches
// when its bytes follow whole and then a tab, space, '/' or '>'; it does not
// when a byte other than a line break differs first or the name runs on.
std::int64_t names_by_words(const Pass& pass, const unsigned char* tag, std::int64_t room,
                            unsigned partial, std::int64_t* end) {
  if (room < 8) return kByteByByte;
  const std::uint64_t head = load_word(tag);
  unsigned found = 0;
  for (unsigned rest = partial; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    const std::uint64_t differs = (head ^ pass.heads[name]) & pass.head_masks[name];
    if (differs != 0) {
      // Most names differ within their first eight bytes.
      if (is_line_break(tag[__builtin_ctzll(differs) / 8])) return kByteByByte;
      continue;
    }
    const std::int64_t length = pass.lengths[name];
    std::int64_t same = length;
    if (length > 8) {
      same = common_prefix(tag + 8, room - 8, pass.padded[name] + 8, length - 8);
      if (same < 0) return kByteByByte;
      same += 8;
    }
    if (same >= room) return kByteByByte;
    const int byte = tag[same];
    if (is_line_break(byte)) return kByteByByte;
    if (same < length) continue;
    if (byte == '>' || byte == ' ' || byte == '\t' || byte == '/') {
      found |= 1u << name;
      *end = same;
    }
  }
  return found;
}

// names_by_words for a tag whose name ends within its first 33 bytes: the
// name's end found 32 bytes at a time, then only the names of its length
// compared. A control byte there (it may be a line break inside the name,
// or a byte that names may hold) leaves it to names_by_words.
std::int64_t names_by_length(const Pass& pass, const unsigned char* tag,
                             std::int64_t room, unsigned partial, std::int64_t* end) {
  if (room < 34) return names_by_words(pass, tag, room, partial, end);
  const std::uint32_t ends = name_end_mask(tag + 1);
  if (ends == 0) return names_by_words(pass, tag, room, partial, end);
  const std::int64_t length = __builtin_ctz(ends) + 1;
  const int byte = tag[length];
  if (byte == '<' || byte == 0) return 0;  // no name matches: the pass goes on there
  if (byte != '>' && byte != ' ' && byte != '\t' && byte != '/') {
    return names_by_words(pass, tag, room, partial, end);
  }
  unsigned found = partial & pass.by_length[length];
  for (unsigned rest = found; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    if (std::memcmp(tag + 1, pass.padded[name] + 1,
                    static_cast<std::size_t>(length - 1)) != 0) {
      found &= ~(1u << name);
    }
  }
  *end = length;
  return found;
}

// match_names for a tag whose name follows its '<' at once, compared whole
// (names_by_length); kNotQuick when match_names must look byte by byte.
std::int64_t match_whole_names(Pass* pass, std::int64_t* candidate, std::int64_t pos,
                               unsigned partial, bool* again) {
  const PassCursor* cursor = &pass->cursor;
  const unsigned char* tag = cursor->bytes + (pos - cursor->base);
  const std::int64_t room = cursor->count - (pos - cursor->base);
  std::int64_t end = 0;  // offset in tag of the byte after the name found
  const std::int64_t names = names_by_length(*pass, tag, room, partial, &end);
  if (names == kByteByByte) return kNotQuick;
  const unsigned found = static_cast<unsigned>(names);
  // No name can match: only the next '<' or NUL byte matters.
  if (found == 0) return pos + 1;
  const int end_byte = tag[end];
  const std::int64_t at = pos + end;
  if (end_byte == '>') {
    if (!list_tag(pass, found, *candidate, at, tag[end - 1] == '/')) {
      return stop_full(pass, *candidate);
    }
    return at + 1;
  }
  return finish_tag(pass, candidate, at + 1, found, end_byte, again);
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
    if (pass->element_wanted && byte != '?' && byte != '!' &&
        !list_element_start(pass, candidate, pos)) {
      return stop_full(pass, candidate);
    }
    bool again = false;
    std::int64_t next = pos + 1;
    if (byte == '<') {
      candidate = pos;
      continue;
    }
    if (byte == '!') {
      next = after_bang(pass, &candidate, pos + 1, &again);
    } else if (const unsigned names = pass->first_byte[byte] & ~kSlowBit; names != 0) {
      // The second byte narrows the names to compare at once.
      const PassCursor& cursor = pass->cursor;
      next = pos == candidate + 1 && pos + 1 - cursor.base < cursor.count
                 ? match_whole_names(
                       pass, &candidate, pos,
                       names & pass->second_byte[cursor.bytes[pos + 1 - cursor.base]],
                       &again)
                 : kNotQuick;
      if (next == kNotQuick) next = match_names(pass, &candidate, pos, names, &again);
    }
    if (!again) return next;
  }
}

// The slot of the table of heads for head.
inline std::uint64_t head_slot(const Pass& pass, std::uint64_t head) {
  return (head * pass.head_multiplier) >> (64 - Pass::kHeadSlotBits);
}

// Sets the second look of a slot of several names, where up to
// SecondLook::kKeys values of the bytes after the head tell them apart.
void prepare_second_look(Pass* pass, int slot, int place) {
  SecondLook* second = &pass->seconds[place];
  *second = SecondLook{};
  std::uint32_t longer = 0;
  std::int64_t common = 8;  // bytes after the head that all the longer names have
  for (std::uint32_t rest = pass->slot_names[slot]; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    if (pass->lengths[name] == 8) {
      second->eight |= 1u << name;
    } else {
      longer |= 1u << name;
      common = std::min(common, pass->lengths[name] - 8);
    }
  }
  if (longer == 0) return;
  // As few bytes as tell the names apart as well as all common ones do: a
  // tag whose name differs from them is passed over by fewer bytes, so that
  // a line break after its name is seldom among them.
  const auto keys_of = [pass, second, longer](std::int64_t bytes) {
    second->mask = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
    std::fill(std::begin(second->names), std::end(second->names), 0);
    int keys = 0;
    for (std::uint32_t rest = longer; rest != 0; rest &= rest - 1) {
      const int name = __builtin_ctz(rest);
      const std::uint64_t key = load_word(pass->padded[name] + 8) & second->mask;
      int k = 0;
      while (k < keys && second->keys[k] != key) ++k;
      if (k == SecondLook::kKeys) return k + 1;
      if (k == keys) second->keys[keys++] = key;
      second->names[k] |= 1u << name;
    }
    return keys;
  };
  const int keys = keys_of(common);
  if (keys > SecondLook::kKeys) return;
  std::int64_t bytes = 1;
  while (keys_of(bytes) != keys) ++bytes;
  for (int k = keys; k < SecondLook::kKeys; ++k) {
    second->keys[k] = second->keys[0];
    second->names[k] = second->names[0];
  }
  pass->slot_seconds[slot] = static_cast<std::uint8_t>(place + 1);
}

// Gives each slot of several names its second look.
void prepare_second_looks(Pass* pass) {
  std::fill(std::begin(pass->slot_seconds), std::end(pass->slot_seconds), 0);
  int places = 0;
  for (int slot = 0; slot < (1 << Pass::kHeadSlotBits); ++slot) {
    const std::uint32_t names = pass->slot_names[slot];
    if ((names & (names - 1)) != 0) prepare_second_look(pass, slot, places++);
  }
}

// Fills the table of the heads of the names of eight bytes or more, with the
// first multiplier that gives each head a slot of its own.
void hash_heads(Pass* pass) {
  const int count = pass->index->list_count;
  std::uint32_t short_heads = 0;
  std::uint32_t all = 0;
  for (int name = 0; name < count; ++name) {
    if (name == kElementStartList) continue;
    all |= 1u << name;
    if (pass->head_masks[name] != ~0ull) short_heads |= 1u << name;
  }
  constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15u;
  for (std::uint64_t attempt = 0; attempt < 64; ++attempt) {
    pass->head_multiplier = kGolden + 2 * attempt * 0x2545F4914F6CDD1Du;
    std::fill(std::begin(pass->slot_heads), std::end(pass->slot_heads), 0);
    std::fill(std::begin(pass->slot_names), std::end(pass->slot_names), 0);
    bool hashed = true;
    for (int name = 0; name < count && hashed; ++name) {
      if (name == kElementStartList || (short_heads >> name & 1u) != 0) continue;
      const std::uint64_t head = pass->heads[name];
      const std::uint64_t slot = head_slot(*pass, head);
      if (pass->slot_names[slot] != 0 && pass->slot_heads[slot] != head) {
        hashed = false;
      } else {
        pass->slot_heads[slot] = head;
        pass->slot_names[slot] |= 1u << name;
      }
    }
    if (hashed) {
      pass->compared_heads = short_heads;
      prepare_second_looks(pass);
      return;
    }
  }
  std::fill(std::begin(pass->slot_names), std::end(pass->slot_names), 0);
  pass->compared_heads = all;
}

// The bit of a kind of pairs of first bytes whose names include one that
// quick_look() compares one by one (see compared_heads) or the slow bit.
constexpr unsigned kComparedKind = 0x80;

// Fills the table of pairs of first bytes from those of single bytes, once
// the heads are hashed. A first byte has a kind for each second byte of its
// names, one for line breaks and one for all other bytes; the first bytes
// are those of the names, '!' and the line breaks. So the kinds always fit
// in the bits below kComparedKind.
static_assert(kMaxLists + 2 * (kMaxLists + 3) < kComparedKind,
              "the kinds of pairs fit in seven bits");
void prepare_pairs(Pass* pass) {
  std::uint32_t made[kComparedKind];  // the names of each kind so far
  unsigned kinds = 0;
  for (int first = 0; first < 256; ++first) {
    if (pass->first_byte[first] == 0) continue;
    for (int second = 0; second < 256; ++second) {
      const std::uint32_t names = pass->first_byte[first] & pass->second_byte[second];
      if (names == 0) continue;
      unsigned kind = 0;
      while (kind < kinds && made[kind] != names) ++kind;
      if (kind == kinds) made[kinds++] = names;
      ++kind;
      if ((names & (pass->compared_heads | kSlowBit)) != 0) kind |= kComparedKind;
      pass->pair_names[kind] = names;
      pass->pair_kinds[first | second << 8] = static_cast<std::uint8_t>(kind);
    }
  }
}

// Sets the tables of the names' first two bytes and of their heads.
void prepare_names(Pass* pass) {
  const TagIndex* index = pass->index;
  for (int name = 0; name < index->list_count; ++name) {
    if (name == kElementStartList) continue;
    const unsigned char* bytes =
        reinterpret_cast<const unsigned char*>(index->names[name]);
    const std::size_t length = std::strlen(index->names[name]);
    pass->lengths[name] = static_cast<std::int64_t>(length);
    std::memcpy(pass->padded[name], bytes, length);
    pass->heads[name] = load_word(pass->padded[name]);
    pass->by_length[length] |= 1u << name;
    pass->head_masks[name] = length >= 8 ? ~0ull : (1ull << (8 * length)) - 1;
    const std::size_t tail = length % 8;
    pass->tail_masks[name] = tail == 0 ? ~0ull : (1ull << (8 * tail)) - 1;
    const std::uint32_t bit = 1u << name;
    pass->first_byte[bytes[0]] |= bit;
    if (length == 1) {
      for (std::uint32_t& second : pass->second_byte) second |= bit;
      continue;
    }
    pass->second_byte[bytes[1]] |= bit;
    pass->second_byte[static_cast<unsigned char>('\r')] |= bit;
    pass->second_byte[static_cast<unsigned char>('\n')] |= bit;
  }
  for (std::uint32_t& second : pass->second_byte) second |= kSlowBit;
  for (const int first : {'!', '\r', '\n'}) pass->first_byte[first] |= kSlowBit;
  hash_heads(pass);
  prepare_pairs(pass);
}

// The bytes from a '<' that quick_look() may read: the '<', a name of the
// greatest length and the word after it.
constexpr std::int64_t kRoomToPassOver = 1 + kMaxElementName + 8;

// What quick_look() tells of a '<' (kMeasure: only on the way, see
// second_look()).
enum class Quick { kPassedOver, kLookClosely, kFound, kMeasure };

// The names that a tag's name equals whole (found), and the name's length:
// the byte after it is '>', a tab, a space or '/'.
struct Look {
  unsigned found = 0;
  std::int64_t length = 0;
};

constexpr std::uint64_t kWordOnes = 0x0101010101010101u;
constexpr std::uint64_t kWordHighs = 0x8080808080808080u;

// True when one of the eight bytes of word is a control byte (below the
// space: line breaks, tab and NUL among them).
inline bool has_control_byte(std::uint64_t word) {
  return ((word - kWordOnes * ' ') & ~word & kWordHighs) != 0;
}

// True when the length bytes at tag equal those of name (padded behind).
inline bool same_bytes(const unsigned char* tag, const unsigned char* name,
                       std::int64_t length) {
  std::int64_t k = 0;
  for (; k + 8 <= length; k += 8) {
    if (load_word(tag + k) != load_word(name + k)) return false;
  }
  if (k == length) return true;
  const std::uint64_t rest = (1ull << (8 * (length - k))) - 1;
  return ((load_word(tag + k) ^ load_word(name + k)) & rest) == 0;
}

// quick_look() for a '<' whose head (the eight bytes after it) equals that
// of one name alone, name: the rest of the name compared a word at a time,
// then the byte after it.
inline Quick look_at_name(const Pass& pass, const unsigned char* tag, int name,
                          Look* look) {
  const std::int64_t size = pass.lengths[name];
  std::int64_t k = 8;
  std::uint64_t differs = 0;
  for (; k < size; k += 8) {
    differs = load_word(tag + 1 + k) ^ load_word(pass.padded[name] + k);
    if (k + 8 >= size) differs &= pass.tail_masks[name];
    if (differs != 0) break;
  }
  // A line break may stand inside a name.
  if (differs != 0) {
    return is_line_break(tag[1 + k + __builtin_ctzll(differs) / 8]) ? Quick::kLookClosely
                                                                    : Quick::kPassedOver;
  }
  const int byte = tag[1 + size];
  if (byte == '>' || byte == ' ' || byte == '\t' || byte == '/') {
    look->found = 1u << name;
    look->length = size;
    return Quick::kFound;
  }
  return is_line_break(byte) ? Quick::kLookClosely : Quick::kPassedOver;
}

// quick_look() for a '<' whose head several names of one slot share (near,
// at least two), told apart by second: kMeasure, with *near narrowed, when
// more than one is left (the names must be measured).
[[gnu::always_inline]] inline Quick second_look(const Pass& pass,
                                                const unsigned char* tag,
                                                const SecondLook& second,
                                                std::uint32_t* near, Look* look) {
  if (const std::uint32_t eight = *near & second.eight; eight != 0) {
    // Where the head ends the tag's name, the longer names cannot match. (A
    // line break there is no key's byte: it is met below.)
    const int byte = tag[9];
    if (byte == '>' || byte == ' ' || byte == '\t' || byte == '/') {
      if ((eight & (eight - 1)) != 0) return Quick::kMeasure;
      return look_at_name(pass, tag, __builtin_ctz(eight), look);
    }
  }
  const std::uint64_t after = load_word(tag + 9);
  const std::uint64_t key = after & second.mask;
  std::uint32_t keyed = 0;
  for (int k = 0; k < SecondLook::kKeys; ++k) {
    if (key == second.keys[k]) {
      keyed = second.names[k];
      break;
    }
  }
  keyed &= *near;
  if (keyed == 0) {
    // A line break may stand among those bytes.
    return has_control_byte(after | ~second.mask) ? Quick::kLookClosely
                                                  : Quick::kPassedOver;
  }
  if ((keyed & (keyed - 1)) == 0)
    return look_at_name(pass, tag, __builtin_ctz(keyed), look);
  *near = keyed;
  return Quick::kMeasure;
}

// quick_look() once the names whose heads the tag's head equals are known
// (near, not 0; slot the head's).
[[gnu::always_inline]] inline Quick look_near(const Pass& pass, const unsigned char* tag,
                                              std::uint64_t slot, std::uint32_t near,
                                              Look* look) {
  if ((near & (near - 1)) == 0) return look_at_name(pass, tag, __builtin_ctz(near), look);
  if (const int second = pass.slot_seconds[slot];
      second != 0 && (near & ~pass.slot_names[slot]) == 0) {
    const Quick quick = second_look(pass, tag, pass.seconds[second - 1], &near, look);
    if (quick != Quick::kMeasure) return quick;
  }
  const std::uint32_t ends = name_end_mask(tag + 2);
  if (ends == 0) return Quick::kLookClosely;
  const std::int64_t length = __builtin_ctz(ends) + 1;  // the name is tag[1..length]
  const int byte = tag[1 + length];
  if (byte == '<' || byte == 0) return Quick::kPassedOver;
  if (byte != '>' && byte != ' ' && byte != '\t' && byte != '/')
    return Quick::kLookClosely;
  std::uint32_t found = near & pass.by_length[length];
  for (std::uint32_t rest = found; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    if (!same_bytes(tag + 1, pass.padded[name], length)) found &= ~(1u << name);
  }
  if (found == 0) return Quick::kPassedOver;
  look->found = found;
  look->length = length;
  return Quick::kFound;
}

// The two bytes at bytes as the index of pair_kinds.
inline unsigned load_pair(const unsigned char* bytes) {
  return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

// quick_look() once the kind of the tag's first two bytes is known, and is
// not 0 (see there).
[[gnu::always_inline]] inline Quick look_of_kind(const Pass& pass,
                                                 const unsigned char* tag, unsigned kind,
                                                 Look* look) {
  const std::uint64_t head = load_word(tag + 1);
  const std::uint64_t slot = head_slot(pass, head);
  const bool hashed = pass.slot_heads[slot] == head;
  if ((kind & kComparedKind) == 0) {
    // Most tags that come this far: none of their names is compared one by
    // one, so the near ones are the slot's (none in an empty slot, whose
    // head of NUL bytes then asks a closer look).
    if (hashed && pass.slot_names[slot] != 0) {
      return look_near(pass, tag, slot, pass.slot_names[slot], look);
    }
    return has_control_byte(head) ? Quick::kLookClosely : Quick::kPassedOver;
  }
  const std::uint32_t names = pass.pair_names[kind];
  std::uint32_t near = hashed ? pass.slot_names[slot] & names : 0;
  for (std::uint32_t rest = names & pass.compared_heads; rest != 0; rest &= rest - 1) {
    const int name = __builtin_ctz(rest);
    if (((head ^ pass.heads[name]) & pass.head_masks[name]) == 0) {
      near |= 1u << name;
    }
  }
  if (near == 0) {
    // Every second byte has the slow bit: names has it when the first byte
    // has, and then no name is near. A line break may stand inside a name,
    // which the heads do not see.
    return (names & kSlowBit) != 0 || has_control_byte(head) ? Quick::kLookClosely
                                                             : Quick::kPassedOver;
  }
  return look_near(pass, tag, slot, near, look);
}

// What the '<' at tag (with at least kRoomToPassOver bytes from it) is, no
// element start being wanted. Its first two bytes pass most tags over; the
// rest are held, by the eight bytes after the '<', against the heads of
// the names those bytes allow; where several names share the head, the
// bytes after it tell them apart (second_look()). A name that may still
// match is measured 32 bytes at a time and compared whole with the wanted
// names of its length: a match (look filled) is kFound, when the name
// stands alone up to its '>' or a blank or '/'. Anything else (a control
// byte in or after the name, "<!", a name that runs past what is measured)
// is left to classify(). A '<' or a NUL byte among the bytes looked at is
// met by the search for the next '<' or NUL.
[[gnu::always_inline]] inline Quick quick_look(const Pass& pass, const unsigned char* tag,
                                               Look* look) {
  const unsigned kind = pass.pair_kinds[load_pair(tag + 1)];
  if (kind == 0) return Quick::kPassedOver;
  return look_of_kind(pass, tag, kind, look);
}

// True when the '<' at tag (room bytes of the window from it) cannot begin a
// tag of interest, no element start being wanted: near the window's end only
// its first two bytes are looked at.
inline bool passed_over(const Pass& pass, const unsigned char* tag, std::int64_t room) {
  if (room >= kRoomToPassOver) {
    Look look;
    return quick_look(pass, tag, &look) == Quick::kPassedOver;
  }
  return room >= 3 && (pass.first_byte[tag[1]] & pass.second_byte[tag[2]]) == 0;
}

// Lists the tag at tag that quick_look() found (look) when its '>' follows
// its name at once and no element start is wanted after it; false, nothing
// listed, when list_found() must take it.
[[gnu::always_inline]] inline bool listed_at_once(Pass* pass, const unsigned char* tag,
                                                  const Look& look) {
  if (tag[1 + look.length] != '>' || (look.found & 1u) != 0) return false;
  const PassCursor& cursor = pass->cursor;
  const std::int64_t candidate = cursor.base + (tag - cursor.bytes);
  return list_tag(pass, look.found, candidate, candidate + 1 + look.length,
                  tag[look.length] == '/');
}

// Lists the tag at tag that quick_look() found (look), with attributes, when
// its '>' lies in the window with no '<' or NUL byte before it (see
// first_mark()); returns its '>', or nullptr, nothing listed, when
// list_found() must take it.
[[gnu::always_inline]] inline const unsigned char* listed_in_window(
    Pass* pass, const unsigned char* tag, const Look& look) {
  const PassCursor& cursor = pass->cursor;
  const unsigned char* const after = tag + 1 + look.length;  // a blank or '/'
  const unsigned char* from = after + 1;
  const unsigned char* const mark = first_mark(&from, cursor.bytes + cursor.count);
  if (mark == nullptr || *mark != '>') return nullptr;
  const std::int64_t candidate = cursor.base + (tag - cursor.bytes);
  const bool empty_element = last_visible(after + 1, mark, *after) == '/';
  if (!list_tag(pass, look.found, candidate, candidate + (mark - tag), empty_element)) {
    return nullptr;
  }
  return mark;
}

// Passes over the '<' of mask (bit k for block[k], no NUL byte among them)
// that quick_look() lets go, all far enough from the window's end, and lists
// those found that listed_at_once() or listed_in_window() take; returns mask
// from the first '<' that needs more, with look filled when that is a tag
// found, or 0. *resume, when not nullptr, is where the pass goes on after a
// tag listed whose '>' lies past these 64 bytes, or after a tag of name 0
// (an element start is wanted); mask is then 0.
[[gnu::always_inline]] inline std::uint64_t pass_over_run(Pass* pass,
                                                          const unsigned char* block,
                                                          std::uint64_t mask, Look* look,
                                                          const unsigned char** resume) {
  *resume = nullptr;
  for (; mask != 0; mask &= mask - 1) {
    std::uint64_t offset = lowest_bit(mask);
    if (pass->pair_kinds[load_pair(block + offset + 1)] == 0) continue;
    // Most '<' end above, at the cost of their first look alone. The offset
    // is taken anew below, so that the compiler keeps neither the tag's
    // address nor its kind on that path: the kind is read again.
    __asm__("" : "+r"(offset));
    const unsigned char* tag = block + offset;
    const Quick quick =
        look_of_kind(*pass, tag, pass->pair_kinds[load_pair(tag + 1)], look);
    if (quick == Quick::kPassedOver) continue;
    if (quick == Quick::kFound) {
      if (listed_at_once(pass, tag, *look)) continue;
      if (tag[1 + look->length] != '>') {
        if (const unsigned char* end = listed_in_window(pass, tag, *look);
            end != nullptr) {
          if (end - block >= 63 || (look->found & 1u) != 0) {
            *resume = end + 1;
            return 0;
          }
          // The bits up to the '>' are passed (the loop clears this tag's).
          mask = (mask & ~0ull << (end + 1 - block)) | 1ull << (tag - block);
          continue;
        }
      }
    }
    if (quick == Quick::kLookClosely) look->found = 0;
    return mask;
  }
  return 0;
}

// Where pass_over_stretch() stopped: mask from the first '<' that needs
// more (0 when the 64 bytes there were not looked at), look filled as by
// pass_over_run.
struct Stretch {
  std::uint64_t mask = 0;
  Look look;
};

// Lists the '<' at tag (at candidate, well inside the window) as the
// element start that is wanted, when its next byte tells it at once.
bool element_start_at_once(Pass* pass, const unsigned char* tag, std::int64_t candidate) {
  const int byte = tag[1];
  if (byte == '?' || byte == '!' || byte == '<' || byte == 0 || is_line_break(byte)) {
    return false;
  }
  return list_element_start(pass, candidate, candidate + 1);
}

// pass_over_stretch() from *block on while an element start is wanted, 64
// bytes at a time as long as they begin at last or before and hold no NUL
// byte: a '<' that '?' follows and quick_look() lets go is passed over, the
// first that element_start_at_once() lists ends the want, and the rest of
// its 64 bytes are looked at by pass_over_run(). Returns true with *block
// where the stretch goes on; false with *block where it stops, stretch
// filled (mask 0: nothing looked at there; look empty: a '<' for
// classify()).
[[gnu::noinline]] bool start_element_in_stretch(Pass* pass, const unsigned char** block,
                                                const unsigned char* last,
                                                Stretch* stretch) {
  const PassCursor& cursor = pass->cursor;
  const unsigned char* at = *block;
  stretch->mask = 0;
  while (at <= last && !has_zero_byte(at)) {
    const unsigned char* next = at + 64;
    for (std::uint64_t mask = byte_mask(at, '<'); mask != 0; mask &= mask - 1) {
      const unsigned char* tag = at + lowest_bit(mask);
      if (tag[1] == '?') {
        Look seen;
        if (quick_look(*pass, tag, &seen) == Quick::kPassedOver) continue;
      } else if (element_start_at_once(pass, tag, cursor.base + (tag - cursor.bytes))) {
        const unsigned char* resume = nullptr;
        const std::uint64_t rest = pass_over_run(pass, at, mask, &stretch->look, &resume);
        if (rest != 0) {
          stretch->mask = rest;
          *block = at;
          return false;
        }
        if (resume != nullptr) next = resume;
        if (!pass->element_wanted) {
          *block = next;
          return true;
        }
        break;  // after a declaration again
      }
      stretch->look = Look{};
      stretch->mask = mask;
      *block = at;
      return false;
    }
    at = next;
  }
  *block = at;
  return false;
}

// pass_over_run() for each 64 bytes from block on (or from where it
// resumes), as long as they begin at last or before and hold no NUL byte.
// Returns the 64 bytes where it stopped (stretch filled). A loop of its own,
// with few values, so that they stay in registers.
[[gnu::noinline]] const unsigned char* pass_over_stretch(Pass* pass,
                                                         const unsigned char* block,
                                                         const unsigned char* last,
                                                         Stretch* stretch) {
  while (block <= last) {
    if (has_zero_byte(block)) break;
    const unsigned char* resume = nullptr;
    const std::uint64_t rest =
        pass_over_run(pass, block, byte_mask(block, '<'), &stretch->look, &resume);
    if (rest != 0) {
      stretch->mask = rest;
      return block;
    }
    if (resume == nullptr) {
      block += 64;
    } else {
      // (A copy, so that block itself stays in a register.)
      const unsigned char* at = resume;
      if (pass->element_wanted && !start_element_in_stretch(pass, &at, last, stretch)) {
        return at;
      }
      block = at;
    }
  }
  stretch->mask = 0;
  return block;
}

// Lists the tag at candidate that quick_look() found (look: its names and
// the length of its name) and follows its attributes to its '>'. Returns
// the offset to go on from, or kStop.
std::int64_t list_found(Pass* pass, std::int64_t candidate, const Look& look) {
  const PassCursor& cursor = pass->cursor;
  const std::int64_t name_end = candidate + 1 + look.length;
  const unsigned char* name = cursor.bytes + (candidate + 1 - cursor.base);
  const int byte = name[look.length];
  if (byte == '>') {
    if (!list_tag(pass, look.found, candidate, name_end, name[look.length - 1] == '/')) {
      return stop_full(pass, candidate);
    }
    return name_end + 1;
  }
  bool again = false;
  const std::int64_t next =
      finish_tag(pass, &candidate, name_end + 1, look.found, byte, &again);
  if (!again || pass->stopped) return next;
  return classify(pass, candidate);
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
    for (; !looked && i + 64 <= count; i += 64) {
      Look look;
      std::uint64_t mask = 0;
      bool ready = false;  // mask is from the first '<' that needs more, look filled
      if (!pass->element_wanted) {
        // Most of a source: far from the window's end, no element start
        // wanted, no NUL byte, every '<' passed over.
        Stretch stretch;
        const std::int64_t last = count - 64 - kRoomToPassOver;
        if (i <= last) {
          i = pass_over_stretch(pass, bytes + i, bytes + last, &stretch) - bytes;
        }
        mask = stretch.mask;
        look = stretch.look;
        ready = mask != 0;
        if (!ready && i + 64 > count) break;
      }
      // NUL bytes are rare: only 64 bytes that hold one are looked at '<'
      // and NUL alike, each byte of theirs closely.
      const bool zero = !ready && has_zero_byte(bytes + i);
      if (!ready)
        mask = zero ? either_byte_mask(bytes + i, '<', 0) : byte_mask(bytes + i, '<');
      const bool roomy = !zero && i + 64 + kRoomToPassOver <= count;
      while (mask != 0) {
        const bool quick = roomy && !pass->element_wanted;
        if (!ready) {
          look = Look{};
          if (quick) {
            const unsigned char* resume = nullptr;
            mask = pass_over_run(pass, bytes + i, mask, &look, &resume);
            if (resume != nullptr) {
              next = base + (resume - bytes);
              looked = true;
            }
            if (mask == 0) break;
          }
        }
        ready = false;
        const std::int64_t at = i + __builtin_ctzll(mask);
        mask &= mask - 1;
        if (bytes[at] == 0) {
          stop_at(pass, base + at, base + at);
          return;
        }
        if (!quick) {
          if (roomy && element_start_at_once(pass, bytes + at, base + at)) {
            if (quick_look(*pass, bytes + at, &look) == Quick::kPassedOver) continue;
          } else if (!pass->element_wanted &&
                     passed_over(*pass, bytes + at, count - at)) {
            continue;
          }
        }
        next = look.found != 0 ? list_found(pass, base + at, look)
                               : classify(pass, base + at);
        if (pass->stopped) return;
        const std::int64_t offset = next - base;
        if (cursor->bytes != bytes || cursor->base != base || offset >= i + 64) {
          looked = true;
          break;
        }
        // Still in these 64 bytes: the bits below next are passed.
        mask &= ~0ull << (offset - i);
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

// True when names holds the names of index's lists in order, each ended by
// a NUL byte (the list of element starts by its NUL alone).
bool names_are(const TagIndex& index, const std::string& names) {
  std::size_t at = 0;
  for (int list = 0; list < index.list_count; ++list) {
    const char* name = list == kElementStartList ? "" : index.names[list];
    const std::size_t length = std::strlen(name);
    if (names.size() < at + length + 1 || names.compare(at, length, name) != 0 ||
        names[at + length] != '\0') {
      return false;
    }
    at += length + 1;
  }
  return at == names.size();
}

}  // namespace

void build_tag_index(TagIndex* index, SourceStream* stream, std::int32_t size) {
  // The tables of the names are made again only when the names change:
  // every source of a run has the same ones, and the tables take tens of
  // thousands of instructions to make, more than a small source's pass.
  static Pass pass;
  static std::string prepared_names;
  if (!names_are(*index, prepared_names)) {
    pass = Pass{};
    pass.index = index;
    prepare_names(&pass);
    prepared_names.clear();
    for (int list = 0; list < index->list_count; ++list) {
      if (list != kElementStartList) prepared_names += index->names[list];
      prepared_names += '\0';
    }
  }
  pass.start_source(index, stream, size);
  std::fill(index->counts, index->counts + kMaxLists, 0);
  std::fill(index->hints, index->hints + kMaxLists, 0);
  index->nul = -1;
  index->complete = false;
  index->covered = 0;
  run_pass(&pass);
}

IndexAnswer walk_listed_path(const TagIndex& index, const ListedPath& path,
                             std::int32_t* first, std::int32_t* last) {
  using tag_index_detail::answer_of;
  std::int32_t from = *first;
  std::int32_t to = *last;
  // A search that the lists do not answer, or that would read the NUL byte,
  // leaves the whole walk to the reader, which meets it again and reports it.
  const auto ended = [](IndexAnswer answer) {
    return answer == IndexAnswer::kNotFound ? answer : IndexAnswer::kNotKnown;
  };
  for (int k = 0; k < path.step_count; ++k) {
    const int list = path.steps[k].list;
    if (list < 0) return IndexAnswer::kNotKnown;
    const IndexedTag* start = nullptr;
    IndexAnswer answer = answer_of(index, list, from, to, &start);
    if (answer != IndexAnswer::kFound) return ended(answer);
    if (!opens_content(static_cast<std::int32_t>(start->end), start->empty_element != 0,
                       to)) {
      return IndexAnswer::kNotFound;
    }
    from = static_cast<std::int32_t>(start->end) + 1;
    const IndexedTag* end = nullptr;
    answer = answer_of(index, list + 1, from, to, &end);
    if (answer != IndexAnswer::kFound) return ended(answer);
    to = end->start - 1;
  }
  if (path.stops) return IndexAnswer::kNotFound;
  *first = from;
  *last = to;
  return IndexAnswer::kFound;
}

namespace {

// The index that answers the element-value reads of one stream, and the
// latest start of a range that it was found to answer (the reads of one
// message all start there).
const TagIndex* g_element_index = nullptr;
const SourceStream* g_element_stream = nullptr;
std::int32_t g_answered_first = -1;

// True when a name's bytes can stand in a list (see TagIndex::names).
bool indexable(const char* name, std::size_t length) {
  if (length == 0 || length > static_cast<std::size_t>(kMaxElementName)) return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if (first == '<' || first == '!' || first == '\r' || first == '\n' || first == 0) {
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (std::strchr("\t /<>\r\n", name[k]) != nullptr || name[k] == '\0') return false;
  }
  return true;
}

// True when offset is the '>' of a tag in list.
bool ends_listed_tag(const TagIndex& index, int list, std::int32_t offset) {
  const std::int32_t after = tag_index_detail::first_listed_from(index, list, offset);
  return after > 0 && index.tags[list][after - 1].end == offset;
}

// Keeps path's walk as read_element_text makes it, when it fits: element by
// element up to the last one, or up to one that is empty or too long.
void list_path(TagIndex* index, const char* path) {
  const std::size_t text_length = std::strlen(path);
  if (index->path_count == kMaxListedPaths ||
      text_length > static_cast<std::size_t>(kMaxListedPathText) ||
      listed_path(*index, path) != nullptr) {
    return;
  }
  ListedPath* listed = &index->paths[index->path_count];
  std::memcpy(listed->text, path, text_length + 1);
  listed->step_count = 0;
  listed->stops = false;
  for (const char* element = path; element != nullptr;) {
    const char* next = nullptr;
    const std::size_t size = path_element(element, &next);
    if (size == 0) {
      listed->stops = true;
      break;
    }
    if (listed->step_count == kMaxPathSteps) return;
    listed->steps[listed->step_count++] = {
        static_cast<std::int16_t>(element_list(*index, element, size))};
    element = next;
  }
  ++index->path_count;
}

}  // namespace

TagIndex::~TagIndex() {
  for (IndexedTag* list : tags) std::free(list);
}

void limit_listed_tags(TagIndex* index, std::int32_t max_tags) {
  index->max_tags = max_tags;
  for (int list = 0; list < kMaxLists; ++list) {
    if (index->capacities[list] > max_tags) {
      std::free(index->tags[list]);
      index->tags[list] = nullptr;
      index->capacities[list] = 0;
      index->rooms &= ~(1u << list);
    }
  }
}

void add_element_names(TagIndex* index, const char* path) {
  for (const char* element = path; *element != '\0';) {
    const std::size_t length = std::strcspn(element, "/\\");
    if (indexable(element, length) && element_list(*index, element, length) < 0 &&
        index->list_count < kMaxLists) {
      char* names = index->element_names[(index->list_count - kFirstElementList) / 2];
      names[0] = '/';
      std::memcpy(names + 1, element, length);
      names[length + 1] = '\0';
      index->names[index->list_count++] = names + 1;
      index->names[index->list_count++] = names;
    }
    element += length;
    if (*element != '\0') ++element;
  }
  list_path(index, path);
}

void clear_element_names(TagIndex* index) {
  index->list_count = kFirstElementList;
  index->path_count = 0;
}

const ListedPath* listed_path(const TagIndex& index, const char* path) {
  for (int k = 0; k < index.path_count; ++k) {
    const ListedPath& listed = index.paths[k];
    if (listed.text[0] == path[0] && std::strcmp(listed.text, path) == 0) return &listed;
  }
  return nullptr;
}

std::size_t path_element(const char* element, const char** next) {
  const std::size_t size = std::strcspn(element, "/\\");
  const char* after = element + size;
  *next = after[0] == '\0' || after[1] == '\0' ? nullptr : after + 1;
  return size > static_cast<std::size_t>(kMaxElementName) ? 0 : size;
}

int element_list(const TagIndex& index, const char* name, std::size_t length) {
  // A listed name is no longer than kMaxElementName, so the byte after the
  // first length bytes of one lies in its buffer: where that byte is not its
  // end, the names differ in length.
  if (length > static_cast<std::size_t>(kMaxElementName)) return -1;
  for (int list = kFirstElementList; list < index.list_count; list += 2) {
    const char* listed = index.names[list];
    if (listed[length] == '\0' && std::memcmp(listed, name, length) == 0) return list;
  }
  return -1;
}

void use_index_for_elements(const TagIndex* index, const SourceStream* stream) {
  g_element_index = index;
  g_element_stream = stream;
  g_answered_first = -1;
}

const TagIndex* index_for_elements(const SourceStream* stream, std::int32_t first) {
  const TagIndex* index = g_element_index;
  if (index == nullptr || stream != g_element_stream || first <= 0) return nullptr;
  if (first == g_answered_first) return index;
  // Just after a listed tag the pass's state is that of a fresh start (the
  // reads of a message start after its root's start tag).
  for (const int list : {1, 2, 3, 0, 4, 5, 6}) {
    if (ends_listed_tag(*index, list, first - 1)) {
      g_answered_first = first;
      return index;
    }
  }
  return nullptr;
}

}  // namespace fvsort
