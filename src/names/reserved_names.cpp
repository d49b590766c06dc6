// The reserved names: a fixed open-addressing table of path hashes over a
// fixed pool of paths, so its size never depends on the run. The paths lie
// one after another in the pool, so the memory a run touches follows the
// lengths of its names, not the longest name possible.
#include "names/reserved_names.h"

#include <cstdint>
#include <cstring>

#include "parameters/run_parameters.h"
#include "text/fnv1a.h"

namespace fvsort {
namespace {

// A power of two, at least twice the names, so that probing stays short.
constexpr int kSlots = 32768;
static_assert(kSlots >= 2 * kMaxReservedNames, "the table must stay half empty");

struct ReservedNames {
  char pool[kMaxReservedNames * kTextCapacity];
  int pool_used = 0;
  int path_at[kMaxReservedNames];  // offset of each path in pool
  std::uint64_t hashes[kSlots];
  int slot_path[kSlots];  // index into path_at + 1; 0: empty
  int count = 0;
};

ReservedNames g_reserved;

std::uint64_t hash_path(const char* path) { return fnv1a(path, std::strlen(path)); }

// The slot that holds path, or the empty slot where it would go.
int find_slot(const char* path, std::uint64_t hash) {
  std::uint64_t slot = hash & (kSlots - 1);
  for (;;) {
    const int index = g_reserved.slot_path[slot];
    if (index == 0) return static_cast<int>(slot);
    if (g_reserved.hashes[slot] == hash &&
        std::strcmp(g_reserved.pool + g_reserved.path_at[index - 1], path) == 0) {
      return static_cast<int>(slot);
    }
    slot = (slot + 1) & (kSlots - 1);
  }
}

}  // namespace

bool reserve_name(const char* path) {
  const std::uint64_t hash = hash_path(path);
  const int slot = find_slot(path, hash);
  if (g_reserved.slot_path[slot] != 0) return true;
  const std::size_t length = std::strlen(path);
  if (g_reserved.count >= kMaxReservedNames || length >= kTextCapacity) return false;
  g_reserved.path_at[g_reserved.count] = g_reserved.pool_used;
  std::memcpy(g_reserved.pool + g_reserved.pool_used, path, length + 1);
  g_reserved.pool_used += static_cast<int>(length) + 1;
  g_reserved.hashes[slot] = hash;
  g_reserved.slot_path[slot] = ++g_reserved.count;
  return true;
}

bool name_reserved(const char* path) {
  if (g_reserved.count == 0) return false;
  return g_reserved.slot_path[find_slot(path, hash_path(path))] != 0;
}

void clear_reserved_names() {
  if (g_reserved.count == 0) return;
  std::memset(g_reserved.slot_path, 0, sizeof g_reserved.slot_path);
  g_reserved.count = 0;
  g_reserved.pool_used = 0;
}

}  // namespace fvsort
