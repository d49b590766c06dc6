// The reserved names of the files that wait for a flush: a fixed
// open-addressing table of path hashes over a fixed pool of paths, so its
// size never depends on the run. The paths lie one after another in the
// pool, so the memory a run touches follows the lengths of its names, not
// the longest name possible. A released name leaves a mark in its slot,
// which the probing goes past, and its path in the pool until the pool is
// full: then the reserved paths are moved together and the table is made
// anew from them. The names of the files held for their source's end are
// kept apart, by their hashes alone.
#include "names/reserved_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "parameters/run_parameters.h"
#include "text/fnv1a.h"

namespace fvsort {
namespace {

// A power of two, at least twice the names, so that probing stays short.
constexpr int kSlots = 32768;
static_assert(kSlots >= 2 * kMaxReservedNames, "the table must stay half empty");

// The mark of a slot whose name was released.
constexpr int kReleased = -1;

struct ReservedNames {
  char pool[kMaxReservedNames * kTextCapacity];
  int pool_used = 0;
  int path_at[kMaxReservedNames];  // offset of each path in pool
  std::uint64_t path_hash[kMaxReservedNames];
  bool released[kMaxReservedNames];
  std::uint64_t hashes[kSlots];
  int slot_path[kSlots];  // index into path_at + 1; 0: empty; or kReleased
  int count = 0;          // paths in the pool
  int reserved = 0;       // of them not released
};

ReservedNames g_reserved;

// The names of the held files, by hash: an open-addressing table of the
// hashes alone (0 marks an empty slot, so a hash of 0 is kept as 1), half
// empty at most, that doubles as it fills. A source of many messages holds
// every file until its end, so this one grows with the source, 16 bytes a
// file at most.
struct HeldHashes {
  std::vector<std::uint64_t> slots;
  std::size_t count = 0;
};

HeldHashes g_held;

constexpr std::size_t kFirstHeldSlots = 1024;

std::uint64_t held_key(std::uint64_t hash) { return hash == 0 ? 1 : hash; }

void put_key(std::vector<std::uint64_t>* slots, std::uint64_t key) {
  const std::size_t mask = slots->size() - 1;
  std::size_t slot = static_cast<std::size_t>(key) & mask;
  while ((*slots)[slot] != 0) slot = (slot + 1) & mask;
  (*slots)[slot] = key;
}

// The slot of key, or the table's size when it is not there.
std::size_t find_key(std::uint64_t key) {
  const std::vector<std::uint64_t>& slots = g_held.slots;
  if (g_held.count == 0) return slots.size();
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(key) & mask;;
       slot = (slot + 1) & mask) {
    if (slots[slot] == key) return slot;
    if (slots[slot] == 0) return slots.size();
  }
}

std::uint64_t hash_path(const char* path, std::size_t length) {
  return fnv1a_words(path, length);
}

std::uint64_t hash_path(const char* path) { return hash_path(path, std::strlen(path)); }

// The key of path in the table of held hashes.
std::uint64_t held_key_of(const char* path) { return held_key(hash_path(path)); }

// The slot that holds path, or the empty slot where it would go.
int find_slot(const char* path, std::uint64_t hash) {
  std::uint64_t slot = hash & (kSlots - 1);
  for (;;) {
    const int index = g_reserved.slot_path[slot];
    if (index == 0) return static_cast<int>(slot);
    if (index != kReleased && g_reserved.hashes[slot] == hash &&
        std::strcmp(g_reserved.pool + g_reserved.path_at[index - 1], path) == 0) {
      return static_cast<int>(slot);
    }
    slot = (slot + 1) & (kSlots - 1);
  }
}

// Puts the path numbered index (counted from 0) into its empty slot.
void place(int index) {
  const std::uint64_t hash = g_reserved.path_hash[index];
  const int slot = find_slot(g_reserved.pool + g_reserved.path_at[index], hash);
  g_reserved.hashes[slot] = hash;
  g_reserved.slot_path[slot] = index + 1;
}

// Moves the reserved paths together at the start of the pool, in their
// order, and makes the table anew without the released ones.
void compact() {
  std::memset(g_reserved.slot_path, 0, sizeof g_reserved.slot_path);
  int kept = 0;
  int used = 0;
  for (int i = 0; i < g_reserved.count; ++i) {
    if (g_reserved.released[i]) continue;
    const char* path = g_reserved.pool + g_reserved.path_at[i];
    const int size = static_cast<int>(std::strlen(path)) + 1;
    std::memmove(g_reserved.pool + used, path, static_cast<std::size_t>(size));
    g_reserved.path_at[kept] = used;
    g_reserved.path_hash[kept] = g_reserved.path_hash[i];
    g_reserved.released[kept] = false;
    place(kept);
    used += size;
    ++kept;
  }
  g_reserved.count = kept;
  g_reserved.reserved = kept;
  g_reserved.pool_used = used;
}

}  // namespace

bool reserve_name(const char* path) {
  const std::size_t length = std::strlen(path);
  const std::uint64_t hash = hash_path(path, length);
  int slot = find_slot(path, hash);
  if (g_reserved.slot_path[slot] != 0) return true;
  if (length >= kTextCapacity) return false;
  if (g_reserved.count >= kMaxReservedNames && g_reserved.reserved < g_reserved.count) {
    compact();
    slot = find_slot(path, hash);
  }
  if (g_reserved.count >= kMaxReservedNames) return false;
  const int index = g_reserved.count++;
  g_reserved.path_at[index] = g_reserved.pool_used;
  g_reserved.path_hash[index] = hash;
  g_reserved.released[index] = false;
  std::memcpy(g_reserved.pool + g_reserved.pool_used, path, length + 1);
  g_reserved.pool_used += static_cast<int>(length) + 1;
  g_reserved.hashes[slot] = hash;
  g_reserved.slot_path[slot] = index + 1;
  ++g_reserved.reserved;
  return true;
}

bool name_reserved(const char* path) {
  if (g_reserved.reserved == 0 && g_held.count == 0) return false;
  const std::uint64_t hash = hash_path(path);
  if (g_reserved.reserved != 0 && g_reserved.slot_path[find_slot(path, hash)] > 0) {
    return true;
  }
  return find_key(held_key(hash)) != g_held.slots.size();
}

void release_name(const char* path) {
  if (g_reserved.reserved == 0) return;
  const int slot = find_slot(path, hash_path(path));
  const int index = g_reserved.slot_path[slot];
  if (index <= 0) return;
  g_reserved.released[index - 1] = true;
  g_reserved.slot_path[slot] = kReleased;
  --g_reserved.reserved;
}

void clear_reserved_names() {
  if (g_reserved.count == 0) return;
  std::memset(g_reserved.slot_path, 0, sizeof g_reserved.slot_path);
  g_reserved.count = 0;
  g_reserved.reserved = 0;
  g_reserved.pool_used = 0;
}

void reserve_held_name(const char* path) {
  if (2 * (g_held.count + 1) > g_held.slots.size()) {
    std::vector<std::uint64_t> grown(
        g_held.slots.empty() ? kFirstHeldSlots : 2 * g_held.slots.size(), 0);
    for (const std::uint64_t key : g_held.slots) {
      if (key != 0) put_key(&grown, key);
    }
    g_held.slots.swap(grown);
  }
  put_key(&g_held.slots, held_key_of(path));
  ++g_held.count;
}

void release_held_name(const char* path) {
  std::vector<std::uint64_t>& slots = g_held.slots;
  std::size_t hole = find_key(held_key_of(path));
  if (hole == slots.size()) return;
  // The keys after the hole that their probe would no longer reach move
  // into it, until an empty slot ends the run.
  const std::size_t mask = slots.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(slots[next]) & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots[hole] = slots[next];
      hole = next;
    }
  }
  slots[hole] = 0;
  --g_held.count;
}

void clear_held_names() {
  if (g_held.count == 0) return;
  std::fill(g_held.slots.begin(), g_held.slots.end(), 0);
  g_held.count = 0;
}

}  // namespace fvsort
