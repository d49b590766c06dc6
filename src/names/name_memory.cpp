// The memory of composed names: fixed tables, searched linearly, so that its
// size never depends on how many messages a run names.
#include "names/name_memory.h"

#include <cstring>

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

// The hashes and the uses of a folder's names lie apart from the names, in
// arrays of their own, so that the search of a name and of the least
// recently used one passes over a few cache lines instead of every name.
struct FolderMemory {
  std::uint64_t last_use = 0;  // 0: the slot is unused
  int folder_length = 0;
  char folder[kTextCapacity];
  int count = 0;
  std::uint64_t hashes[kRememberedNamesPerFolder];
  std::uint64_t uses[kRememberedNamesPerFolder];
  RememberedName names[kRememberedNamesPerFolder];
};

FolderMemory g_folders[kRememberedFolders];
std::uint64_t g_clock = 0;

std::uint64_t hash_bytes(const char* bytes, int length) {
  return fnv1a(bytes, static_cast<std::size_t>(length));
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

// The index of the name in the folder's table, or -1.
int find_name(const FolderMemory* memory, const char* name, int length,
              std::uint64_t hash) {
  for (int i = 0; i < memory->count; ++i) {
    if (memory->hashes[i] != hash) continue;
    const RememberedName& entry = memory->names[i];
    if (entry.length == length &&
        std::memcmp(entry.name, name, static_cast<std::size_t>(length)) == 0) {
      return i;
    }
  }
  return -1;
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
  return memory;
}

// The index of a slot for a new name: a free one, or the least recently
// used.
int slot_for_new_name(FolderMemory* memory) {
  if (memory->count < kRememberedNamesPerFolder) return memory->count++;
  int oldest = 0;
  for (int i = 1; i < kRememberedNamesPerFolder; ++i) {
    if (memory->uses[i] < memory->uses[oldest]) oldest = i;
  }
  return oldest;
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
    index = slot_for_new_name(memory);
    RememberedName& entry = memory->names[index];
    memory->hashes[index] = hash;
    entry.length = name_length;
    std::memcpy(entry.name, path + folder_length, static_cast<std::size_t>(name_length));
    entry.highest = number;
  } else if (number > memory->names[index].highest) {
    memory->names[index].highest = number;
  }
  memory->uses[index] = memory->last_use = ++g_clock;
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
    memory->uses[index] = memory->last_use = ++g_clock;
  }
  return result;
}

int remembered_name_count(const char* path, int folder_length) {
  const FolderMemory* memory = find_folder(path, folder_length);
  return memory == nullptr ? 0 : memory->count;
}

}  // namespace fvsort
