// The parameter file reader and the start-up checks on a parameter file made
// of the fuzzed bytes. Whatever the file holds, the run either stops with 3
// and a report, or goes on with settings that keep every promise the rest of
// the run relies on: folders of 1 to 240 characters ending with '/', no two
// equal, patterns without a folder part that fit the path limit, templates of
// 1 to 11 element paths of at most 100 characters. Folders that stay inside
// the work folder are then really created and tested; for any other the
// creation and the test file fail by injection, so nothing outside changes.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "parameters/folder_checks.h"
#include "parameters/parameter_defaults.h"
#include "parameters/parameter_file.h"
#include "parameters/run_parameters.h"
#include "parameters/settings_checks.h"
#include "platform/platform_faulty.h"

namespace fvsort::fuzzing {
namespace {

// The eight folders in the order a run checks and makes them.
std::vector<const FolderParameter*> folders_of(RunParameters* parameters) {
  NamedFolder named[kFolderCount];
  list_folders(parameters, named);
  std::vector<const FolderParameter*> folders;
  for (const NamedFolder& folder : named) folders.push_back(folder.folder);
  return folders;
}

// Makes sure of the folders in their order, as a run does before its batch.
ResultCode ensure_folders(RunParameters* parameters) {
  for (const FolderParameter* folder : folders_of(parameters)) {
    const ResultCode result = ensure_folder(*folder);
    if (result != kSuccess) return result;
  }
  return kSuccess;
}

bool same_text_nocase(const char* a, const char* b) {
  const std::size_t length = std::strlen(a);
  return length == std::strlen(b) &&
         match_prefix_nocase(a, b) == static_cast<int>(length);
}

// Checks what the checked settings promise; returns what is broken, or "".
std::string broken_promise(RunParameters* parameters) {
  const RunParameters& settings = *parameters;
  const auto folders = folders_of(parameters);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const FolderParameter& folder = *folders[i];
    const std::string value(folder.value);
    if (folder.length < 1 || folder.length > kMaxFolderLength ||
        value.size() != static_cast<std::size_t>(folder.length) || value.back() != '/' ||
        value.find('\\') != std::string::npos) {
      return "folder " + std::to_string(i) + " '" + printable(value) + "' length " +
             std::to_string(folder.length);
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (same_text_nocase(folders[j]->value, folder.value)) {
        return "folders " + std::to_string(j) + " and " + std::to_string(i) + " equal";
      }
    }
  }
  if (settings.SourceFileCount < 1 || settings.SourceFileCount > kMaxPatterns) {
    return "pattern count " + std::to_string(settings.SourceFileCount);
  }
  for (int i = 0; i < settings.SourceFileCount; ++i) {
    const std::string pattern(settings.SourceFiles[i]);
    if (pattern.empty() || pattern.find_first_of("/\\") != std::string::npos ||
        static_cast<std::size_t>(settings.SourceFolder.length) + pattern.size() >=
            static_cast<std::size_t>(kMaxParameterFileNameLength)) {
      return "pattern '" + printable(pattern) + "'";
    }
  }
  for (const NameTemplate* name_template :
       {&settings.FinvoiceFileName, &settings.FinvoiceReceiverInfoFileName}) {
    if (name_template->component_count < 1 ||
        name_template->component_count > kMaxComponents) {
      return "template of " + std::to_string(name_template->component_count) + " paths";
    }
    for (int i = 0; i < name_template->component_count; ++i) {
      const int start = name_template->component_starts[i];
      if (start < 0 || start >= kTemplateCapacity) return "template path outside";
      const std::string path(name_template->text + start);
      if (path.empty() || path.size() > 100 || path.find('+') != std::string::npos) {
        return "template path '" + printable(path) + "'";
      }
    }
  }
  for (const Switch value : {settings.ShowInfo, settings.ChangeEncoding}) {
    if (value != kSwitchNotGiven && value != kSwitchNo && value != kSwitchYes) {
      return "switch " + std::to_string(value);
    }
  }
  const std::string log_path(settings.LogPath);
  if (!log_path.empty() &&
      log_path != std::string(settings.FinvoiceFolder.value) + "Log.txt") {
    return "log path '" + printable(log_path) + "'";
  }
  return "";
}

// The line number and continuation of every piece the reader handed to its
// observer, as "line" or "line+", joined by ' '.
void note_piece(void* context, const ParameterPiece& piece) {
  auto* pieces = static_cast<std::string*>(context);
  *pieces += std::to_string(piece.line_number) + (piece.continued ? "+ " : " ");
}

// The same for a parameter file as the reader must take it: pieces of at most
// 1,999 bytes, each ending after a line feed when one comes first; a piece
// that ends with a line feed ends its line, and the next piece begins the
// next line.
std::string expected_pieces(const std::uint8_t* data, std::size_t size) {
  std::string pieces;
  int line = 1;
  bool continued = false;
  std::size_t in_piece = 0;
  for (std::size_t i = 0; i < size; ++i) {
    ++in_piece;
    const bool line_feed = data[i] == '\n';
    if (line_feed || in_piece == 1999 || i + 1 == size) {
      pieces += std::to_string(line) + (continued ? "+ " : " ");
      continued = !line_feed;
      if (line_feed) ++line;
      in_piece = 0;
    }
  }
  return pieces;
}

// True when every folder lies below the current folder by its text: no
// leading '/', no ".." anywhere.
bool stays_inside(RunParameters* parameters) {
  for (const FolderParameter* folder : folders_of(parameters)) {
    const std::string value(folder->value);
    if (value.empty() || value[0] == '/' || value.find("..") != std::string::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace fvsort::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fvsort;
  using namespace fvsort::fuzzing;
  namespace fs = std::filesystem;
  static const std::string file = work_folder() + "/Param.txt";
  static const std::string run_folder = work_folder() + "/run";
  write_file(file, data, size);
  std::error_code ignored;
  fs::remove_all(run_folder, ignored);
  fs::create_directory(run_folder, ignored);
  // Relative folders are made in the run folder; libFuzzer's own files are
  // written relative to the folder it was started in, restored at the end.
  static const fs::path started_in = fs::current_path();
  std::error_code error;
  fs::current_path(run_folder, error);
  check(!error, "cannot enter", run_folder);
  struct BackHome {
    ~BackHome() {
      std::error_code ignored_here;
      fs::current_path(started_in, ignored_here);
    }
  } back_home;

  static RunParameters parameters;
  parameters = RunParameters();
  std::memcpy(parameters.ParameterFileName, file.c_str(), file.size() + 1);
  std::string console;
  reset_faults();
  capture_console(&console);
  std::string pieces;
  const ParameterFileObserver observer = {&pieces, [](void*, bool) {}, note_piece,
                                          [](void*, const ParameterPiece&) {}};
  ResultCode result = read_parameter_file(&parameters, &observer);
  const bool read_ok = result == kSuccess;
  // Every piece is numbered as a line or a continuation of one; a faulty
  // line ends the reading early.
  const std::string all_pieces = expected_pieces(data, size);
  check(
      read_ok ? pieces == all_pieces : all_pieces.compare(0, pieces.size(), pieces) == 0,
      "the reader numbers its lines wrongly",
      "seen     '" + pieces + "'\nexpected '" + all_pieces + "'");
  if (read_ok) {
    apply_defaults(&parameters);
    result = check_settings(&parameters);
  }
  check(result == kSuccess || result == kParameterFaulty, "unexpected result",
        std::to_string(result) + " console '" + printable(console) + "'");
  check((result == kSuccess) == console.empty(),
        "a stop without a report, or a report without a stop",
        std::to_string(result) + (read_ok ? " from the checks" : " from reading") +
            " console '" + printable(console) + "'");
  if (result != kSuccess) {
    reset_faults();
    return 0;
  }
  const std::string broken = broken_promise(&parameters);
  check(broken.empty(), "checked settings break a promise", broken);

  const bool inside = stays_inside(&parameters);
  if (!inside) {
    add_fault({FaultCall::Mkdir, "", EACCES});
    add_fault({FaultCall::Open, "", EACCES});
  }
  result = ensure_folders(&parameters);
  reset_faults();
  check(result == kSuccess || result == kFolderFailed || result == kFolderNotWritable,
        "unexpected folder result", std::to_string(result));
  check(inside || result != kSuccess, "a folder outside was accepted", console);
  check((result == kSuccess) == console.empty(),
        "a folder failure without a report, or a report without a failure",
        std::to_string(result) + " console '" + printable(console) + "'");
  if (result == kSuccess) {
    for (const FolderParameter* folder : folders_of(&parameters)) {
      const std::string path = folder->value;
      check(fs::is_directory(path, ignored), "an accepted folder is missing", path);
      check(!fs::exists(path + "_T_E_S_T._X_", ignored), "the test file was left", path);
    }
  }
  return 0;
}
