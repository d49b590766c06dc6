// Temporary files that message files and archive copies are written under
// until they are complete and on stable storage.
#include "output/temporary_file.h"

#include <cstdio>
#include <cstring>

#include "parameters/folder_path.h"

namespace fvsort {
namespace {

// Numbers already handed out in this run are not tried again.
unsigned long g_next_number = 0;

// Enough tries to pass any number of leftovers of killed runs.
constexpr unsigned long kMaxTries = 1000000;

}  // namespace

bool create_temporary_file(const char* folder, int folder_length, char* path,
                           FileHandle* file) {
  for (unsigned long tries = 0; tries < kMaxTries; ++tries) {
    char name[32];
    std::snprintf(name, sizeof name, "~fvsort-%lu.tmp", g_next_number++);
    join_folder_name(folder, folder_length, name, path);
    if (create_new_file(path, file)) return true;
    // Anything else than a name held by some other file is a real failure;
    // the status query does not touch the error text.
    if (!name_taken(path)) return false;
  }
  return false;
}

ResultCode close_temporary_file(FileHandle* file, ResultCode result,
                                const char* path_line) {
  if (!close_file(file)) {
    report_file_failure(kMsgShuttingDownFailed, path_line);
    result = kIoFailed;
  }
  return result;
}

ResultCode make_durable(const FolderParameter& folder, bool report_folder,
                        const char* path_line) {
  char value[kTextCapacity];
  std::memcpy(value, folder.value, static_cast<std::size_t>(folder.length));
  value[folder.length] = '\0';
  if (sync_file_system(value)) return kSuccess;
  report_file_failure(kMsgShuttingDownFailed, report_folder ? value : path_line);
  return kIoFailed;
}

}  // namespace fvsort
