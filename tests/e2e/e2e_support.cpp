// Runs of the real fvsort binary for the end-to-end tests and the listing of
// the folders it leaves; how a binary is started is in e2e_support_<os>.cpp.
#include "e2e/e2e_support.h"

#include <algorithm>
#include <filesystem>

#include "support/numbered_messages.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {

namespace fs = std::filesystem;

// Starts the built binary in a prepared folder and judges what the run left on disk.
// set_up_sources writes the input, a run follows, and once_problems or tree_contents then inspects
// the result. once_problems builds on published_messages and tree_contents on list_tree, so the
// judgement rests on file names and bytes alone. The helpers share no state but the folder itself.
RunOutput run_fvsort(const std::string& folder, const std::vector<std::string>& args,
                     const RunOptions& options) {
  return run_binary(FVSORT_BINARY, folder, args, options);
}

bool prepare_ordinary_user_run(const std::string& folder, const std::string& tool_folder,
                               std::string* binary, RunOptions* options) {
  *binary = FVSORT_BINARY;
  if (!running_as_root()) return true;
  // Checked before anything is copied or opened up, so a false return leaves both folders as they
  // were.
  if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv")) return false;
  options->wrapper = as_nobody();
  // A copy that nobody may run wherever the build lies.
  fs::permissions(tool_folder, fs::perms::all);
  *binary = (fs::path(tool_folder) / "fvsort").string();
  // Without an overwrite option copy_file throws when the target exists, so tool_folder must not
  // hold an fvsort yet.
  fs::copy_file(FVSORT_BINARY, *binary);
  fs::permissions(*binary, fs::perms::all);
  // Opens the folder itself only; entries already inside keep their permission bits.
  fs::permissions(folder, fs::perms::all);
  return true;
}

std::vector<std::string> list_tree(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code ignored;
  // Entries may lie deeper than the usual limit of a path on Windows.
  const fs::path root = long_path(folder);
  const std::size_t root_length = root.generic_string().size();
  // The error code covers opening the root, so a missing folder gives an empty list; an error
  // later in the walk still throws.
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    // Cuts the root and the slash after it: with root "/tmp/a", "/tmp/a/b/c" becomes "b/c".
    std::string relative = entry.path().generic_string().substr(root_length + 1);
    if (entry.is_directory()) relative += '/';
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::map<std::string, int> published_messages(const std::string& root) {
  std::map<std::string, int> files;
  for (const char* folder : {"Invoices", "Feedback", "Receiver messages"}) {
    const std::string path = root + "/" + folder;
    if (!fs::exists(path)) continue;
    for (const auto& entry : fs::directory_iterator(path)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name != "Log.txt" && name != "_T_E_S_T._X_") {
        // Keyed by content, so copies under different names or in different folders add up under
        // one key.
        ++files[read_bytes(entry.path().string())];
      }
    }
  }
  return files;
}

void set_up_sources(const std::string& root,
                    const std::map<std::string, std::string>& sources,
                    const std::string& parameters) {
  write_bytes(root + "/Param.txt", parameters);
  fs::create_directories(root + "/Incoming material");
  for (const auto& [name, bytes] : sources) {
    write_bytes(root + "/Incoming material/" + name, bytes);
  }
}

std::string once_problems(const std::string& root, const std::vector<int>& ids) {
  std::map<std::string, int> expected;
  // Zero marks a message not yet found; an id given twice still makes one entry.
  for (int id : ids) expected[numbered_message(id) + "\r\n"] = 0;
  int twice = 0, strange = 0, missing = 0;
  std::string shown;
  const auto show = [&](const std::string& what, const std::string& bytes) {
    // Callers raise their counter first, so the first five problems are shown and later ones only
    // counted.
    if (twice + strange + missing <= 5)
      shown += what + ": " + bytes.substr(0, 100) + "\n";
  };
  for (const auto& [bytes, count] : published_messages(root)) {
    const auto found = expected.find(bytes);
    if (found == expected.end()) {
      ++strange;
      // Stores the count even when it is 1, which keeps the message out of the missing ones below.
      // With ids 1, 2, 3 and files holding 1, 1, 3, one message is filed twice and one is missing.
      show("a file of no message", bytes);
    } else if ((found->second = count) > 1) {
      ++twice;
      show(std::to_string(count) + " files", bytes);
    }
  }
  for (const auto& [bytes, count] : expected) {
    if (count == 0) {
      ++missing;
      show("not filed", bytes);
    }
  }
  if (twice + strange + missing == 0) return std::string();
  return std::to_string(twice) + " messages filed more than once, " +
         std::to_string(missing) + " not filed, " + std::to_string(strange) +
         " other files\n" + shown;
}

std::map<std::string, std::string> tree_contents(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const std::string& entry : list_tree(folder)) {
    // The trailing slash from list_tree marks a folder, which keeps its key distinct from that of
    // an empty file.
    tree[entry] = entry.back() == '/' ? std::string() : read_bytes(folder + "/" + entry);
  }
  return tree;
}

}  // namespace fvsort::test
