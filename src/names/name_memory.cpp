// The memory of composed names: fixed tables, so that its size never depends
// on how many messages a run names, each name found by its hash's bucket and
// the least recently used one by a list kept in the order of use.
#include "names/name_memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "names/unique_names.h"
#include "parameters/folder_path.h"
#include "parameters/run_parameters.h"
#include "text/fnv1a.h"

namespace fvsort {
namespace {

struct RememberedName {
  std::int32_t highest = 0;
  int length = 0;
  char name[kMaxRememberedNameLength];
};

constexpr int kBuckets = kRememberedNamesPerFolder;  // a power of two
static_assert((kBuckets & (kBuckets - 1)) == 0, "buckets are chosen by a mask");
constexpr std::int16_t kNone = -1;

// A folder's names with their hashes, the chains of the hash buckets, and
// the list of the names from the most recently used to the least, so that
// a search, a use and the choice of the name that gives way each take a
// few steps, however many names are remembered.
struct FolderMemory {
  std::uint64_t last_use = 0;  // 0: the slot is unused
  int folder_length = 0;
  char folder[kTextCapacity];
  int count = 0;
  std::uint64_t hashes[kRememberedNamesPerFolder];
  std::int16_t bucket_first[kBuckets];
  std::int16_t bucket_next[kRememberedNamesPerFolder];
  std::int16_t newer[kRememberedNamesPerFolder];
  std::int16_t older[kRememberedNamesPerFolder];
  std::int16_t newest = kNone;
  std::int16_t oldest = kNone;
  RememberedName names[kRememberedNamesPerFolder];
};

FolderMemory g_folders[kRememberedFolders];
std::uint64_t g_clock = 0;

std::uint64_t hash_bytes(const char* bytes, int length) {
  return fnv1a_words(bytes, static_cast<std::size_t>(length));
}

FolderMemory* find_folder(const char* path, int folder_length) {
  for (FolderMemory& memory : g_folders) {
    if (memory.last_use != 0 && memory.folder_length == folder_length &&
        std::memcmp(memory.folder, path, static_cast<std::size_t>(folder_length)) == 0) {
      return &memory;
    }
  }
  return nullptr;
}

std::size_t bucket_of(std::uint64_t hash) {
  return static_cast<std::size_t>(hash & (kBuckets - 1));
}

// The index of the name in the folder's table, or -1.
int find_name(const FolderMemory* memory, const char* name, int length,
              std::uint64_t hash) {
  for (int i = memory->bucket_first[bucket_of(hash)]; i != kNone;
       i = memory->bucket_next[i]) {
    if (memory->hashes[i] != hash) continue;
    const RememberedName& entry = memory->names[i];
    if (entry.length == length &&
        std::memcmp(entry.name, name, static_cast<std::size_t>(length)) == 0) {
      return i;
    }
  }
  return -1;
}

// Takes the name at index out of the list of uses.
void unlink_use(FolderMemory* memory, int index) {
  const std::int16_t newer = memory->newer[index];
  const std::int16_t older = memory->older[index];
  if (newer == kNone) {
    memory->newest = older;
  } else {
    memory->older[newer] = older;
  }
  if (older == kNone) {
    memory->oldest = newer;
  } else {
    memory->newer[older] = newer;
  }
}

// Puts the name at index (not in the list) at the front of the list of uses.
void put_newest(FolderMemory* memory, int index) {
  const auto self = static_cast<std::int16_t>(index);
  memory->newer[index] = kNone;
  memory->older[index] = memory->newest;
  if (memory->newest == kNone) {
    memory->oldest = self;
  } else {
    memory->newer[memory->newest] = self;
  }
  memory->newest = self;
}

// A use of the remembered name at index and of its folder.
void use_name(FolderMemory* memory, int index) {
  unlink_use(memory, index);
  put_newest(memory, index);
  memory->last_use = ++g_clock;
}

// Takes the name at index out of its hash's bucket.
void unlink_bucket(FolderMemory* memory, int index) {
  std::int16_t* link = &memory->bucket_first[bucket_of(memory->hashes[index])];
  while (*link != index) link = &memory->bucket_next[*link];
  *link = memory->bucket_next[index];
}

// The folder's table, made afresh in the least recently used slot when the
// folder is not remembered yet.
FolderMemory* folder_for_update(const char* path, int folder_length) {
  FolderMemory* memory = find_folder(path, folder_length);
  if (memory != nullptr) return memory;
  memory = &g_folders[0];
  for (FolderMemory& candidate : g_folders) {
    if (candidate.last_use < memory->last_use) memory = &candidate;
  }
  memory->folder_length = folder_length;
  std::memcpy(memory->folder, path, static_cast<std::size_t>(folder_length));
  memory->count = 0;
  std::fill(std::begin(memory->bucket_first), std::end(memory->bucket_first), kNone);
  memory->newest = memory->oldest = kNone;
  return memory;
}

// The index of a slot for a new name with this hash, in its bucket and the
// most recently used: a free one, or the one least recently used, which
// gives way.
int slot_for_new_name(FolderMemory* memory, std::uint64_t hash) {
  int index = memory->oldest;
  if (memory->count < kRememberedNamesPerFolder) {
    index = memory->count++;
  } else {
    unlink_bucket(memory, index);
    unlink_use(memory, index);
  }
  memory->hashes[index] = hash;
  std::int16_t* first = &memory->bucket_first[bucket_of(hash)];
  memory->bucket_next[index] = *first;
  *first = static_cast<std::int16_t>(index);
  put_newest(memory, index);
  return index;
}

bool can_remember(int folder_length, int name_length) {
  return folder_length > 0 && folder_length < kTextCapacity && name_length >= 0 &&
         name_length <= kMaxRememberedNameLength;
}

// Remembers the numbers up to number (0: the name alone) as taken for the
// name at index of memory (-1: not remembered yet; memory nullptr: the
// folder is not remembered yet), as a use of both.
void remember_taken(FolderMemory* memory, int index, const char* path, int folder_length,
                    int name_length, std::uint64_t hash, std::int32_t number) {
  if (memory == nullptr) memory = folder_for_update(path, folder_length);
  if (index < 0) {
    index = slot_for_new_name(memory, hash);
    RememberedName& entry = memory->names[index];
    entry.length = name_length;
    std::memcpy(entry.name, path + folder_length, static_cast<std::size_t>(name_length));
    entry.highest = number;
    memory->last_use = ++g_clock;
    return;
  }
  if (number > memory->names[index].highest) memory->names[index].highest = number;
  use_name(memory, index);
}

// The number of the handed-out path behind its composed name: 0 for
// ".xml", N for "_N.xml" (for "N.xml" without underscore where the composed
// name is empty, as the numbering writes it); -1 when the ending is neither.
std::int32_t handed_out_number(const char* ending, bool underscore) {
  static const char kExtension[] = ".xml";
  if (underscore && std::strcmp(ending, kExtension) == 0) return 0;
  if (underscore && *ending++ != '_') return -1;
  if (*ending < '1' || *ending > '9') return -1;
  std::int32_t number = 0;
  for (int digits = 0; *ending >= '0' && *ending <= '9'; ++digits) {
    if (digits == 6) return -1;
    number = number * 10 + (*ending++ - '0');
  }
  return std::strcmp(ending, kExtension) == 0 ? number : -1;
}

}  // namespace

void forget_composed_name(const char* path, int folder_length, int name_length) {
  if (!can_remember(folder_length, name_length) ||
      std::strlen(path) < static_cast<std::size_t>(folder_length + name_length)) {
    return;
  }
  FolderMemory* memory = find_folder(path, folder_length);
  if (memory == nullptr) return;
  const char* name = path + folder_length;
  const int index = find_name(memory, name, name_length, hash_bytes(name, name_length));
  if (index < 0) return;
  RememberedName* entry = &memory->names[index];
  const bool underscore = !is_path_separator(path[folder_length + name_length - 1]);
  const std::int32_t number = handed_out_number(name + name_length, underscore);
  // Every number up to the highest is taken; below the one given back they
  // still are, whichever of the higher ones go too.
  if (number >= 0 && number <= entry->highest) entry->highest = number - 1;
}

void reset_name_memory() {
  for (FolderMemory& memory : g_folders) {
    memory.last_use = 0;
    memory.count = 0;
  }
  g_clock = 0;
}

ResultCode unique_composed_name(char* path, int folder_length, int name_length) {
  std::int32_t number = 0;
  if (!can_remember(folder_length, name_length)) {
    return unique_xml_name_from(path, 0, &number);
  }
  // The search writes its number behind the composed name, which stays as
  // it is: one lookup serves the first candidate and what is remembered.
  const char* name = path + folder_length;
  const std::uint64_t hash = hash_bytes(name, name_length);
  FolderMemory* memory = find_folder(path, folder_length);
  const int index = memory == nullptr ? -1 : find_name(memory, name, name_length, hash);
  const std::int32_t first = index < 0 ? 0 : memory->names[index].highest + 1;
  const ResultCode result = unique_xml_name_from(path, first, &number);
  if (result == kSuccess) {
    remember_taken(memory, index, path, folder_length, name_length, hash, number);
  } else if (index >= 0) {
    use_name(memory, index);
  }
  return result;
}

int remembered_name_count(const char* path, int folder_length) {
  const FolderMemory* memory = find_folder(path, folder_length);
  return memory == nullptr ? 0 : memory->count;
}

}  // namespace fvsort
