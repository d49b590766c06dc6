// The join of a name behind a folder value.
#include "parameters/folder_path.h"

#include <cstring>

namespace fvsort {

int join_folder_name(const char* folder, int folder_length, const char* name,
                     char* path) {
  const std::size_t prefix = static_cast<std::size_t>(folder_length);
  if (path != folder) std::memmove(path, folder, prefix);
  const std::size_t length = std::strlen(name);
  std::memcpy(path + prefix, name, length + 1);
  return folder_length + static_cast<int>(length);
}

}  // namespace fvsort
