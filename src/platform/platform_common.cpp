// What both platform layers share: the error text, the file search's walk,
// order and wildcard rule, and the protocol of the named temporaries.
#include "platform/platform_common.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "text/ascii_case.h"

namespace fvsort {
namespace {

// Matches name[0..] against pattern[0..pattern_end): '*' by backtracking to
// the latest star, which keeps the work at most quadratic.
bool match_span(const char* pattern, std::size_t pattern_end, const char* name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string::npos, star_name = 0;
  const std::size_t name_end = std::strlen(name);
  while (n < name_end) {
    if (p < pattern_end && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern_end &&
               (pattern[p] == '?' || same_ignoring_case(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern_end && pattern[p] == '*') ++p;
  return p == pattern_end;
}

bool comes_before(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char fa = ascii_upper(static_cast<unsigned char>(a[i]));
    const unsigned char fb = ascii_upper(static_cast<unsigned char>(b[i]));
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // ties in plain byte order
}

}  // namespace

bool wildcard_match(const char* pattern, const char* name) {
  const std::size_t length = std::strlen(pattern);
  if (match_span(pattern, length, name)) return true;
  // "name.*" also stands for "name" without any extension.
  return length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*' &&
         std::strchr(name, '.') == nullptr && match_span(pattern, length - 2, name);
}

void sort_found_names(std::vector<std::string>* names) {
  std::sort(names->begin(), names->end(), comes_before);
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.number == b.number && a.size == b.size &&
         a.modified == b.modified;
}

int g_platform_error = 0;

const char* last_error_text() {
  if (g_platform_error == kUnexpectedEnd) return "Unexpected end of file";
  return std::strerror(g_platform_error);
}

void note_unexpected_end() { g_platform_error = kUnexpectedEnd; }

bool start_file_search(const char* folder, const char* pattern, FileSearch* search) {
  search->folder = folder;
  search->names.clear();
  search->next = 0;
  search->listing_failed = !list_matching_names(folder, pattern, &search->names);
  sort_found_names(&search->names);
  return !search->names.empty();
}

bool next_found_file(FileSearch* search, FoundFile* found) {
  std::string path;
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    path.assign(search->folder).append(name);
    bool is_folder = false;
    std::int64_t size = 0;
    if (!query_listed_entry(path.c_str(), &is_folder, &size)) continue;
    found->name = name;
    found->attributes = is_folder ? kFolderAttribute : 0;
    // Sizes that do not fit a signed 32-bit count are passed on as -1: such
    // a file is never split, copied or deleted by a truncated size.
    found->size = size <= INT32_MAX ? static_cast<std::int32_t>(size) : -1;
    return true;
  }
  return false;
}

void end_file_search(FileSearch* search) {
  search->names.clear();
  search->names.shrink_to_fit();
  search->next = 0;
}

namespace {

constexpr char kTemporaryPrefix[] = "~fvsort-";
constexpr char kTemporarySuffix[] = ".tmp";

// Enough tries to pass any number of names held by other files.
constexpr int kTemporaryTries = 1000000;

// The number of the next named temporary of this process.
unsigned long long g_next_temporary = 0;

// The folders of this run in which stale named temporaries were looked for.
std::vector<std::string> g_cleaned_folders;

// Reads a run of digits at *text into *value (saturated) and moves past it;
// false when no digit stands there.
bool read_number(const char** text, std::uint64_t* value) {
  const char* at = *text;
  std::uint64_t number = 0;
  while (*at >= '0' && *at <= '9') {
    const std::uint64_t digit = static_cast<std::uint64_t>(*at - '0');
    number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
    ++at;
  }
  if (at == *text) return false;
  *text = at;
  *value = number;
  return true;
}

// Deletes the named temporaries in folder whose process no longer runs: the
// leftovers of killed runs.
void remove_stale_temporaries(const char* folder) {
  std::vector<std::string> names;
  list_temporary_names(folder, &names);
  std::string path;
  for (const std::string& name : names) {
    std::uint64_t process = 0;
    if (!parse_temporary_name(name.c_str(), &process) || process_runs(process)) continue;
    path.assign(folder).append(name);
    delete_file(path.c_str());  // what others removed meanwhile is gone already
  }
}

}  // namespace

bool parse_temporary_name(const char* name, std::uint64_t* process) {
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  if (std::strncmp(name, kTemporaryPrefix, prefix) != 0) return false;
  const char* at = name + prefix;
  std::uint64_t number = 0;
  if (!read_number(&at, process) || *at++ != '-' || !read_number(&at, &number)) {
    return false;
  }
  return std::strcmp(at, kTemporarySuffix) == 0;
}

bool create_named_temporary(const char* folder, PendingFile* pending) {
  if (std::find(g_cleaned_folders.begin(), g_cleaned_folders.end(), folder) ==
      g_cleaned_folders.end()) {
    remove_stale_temporaries(folder);
    g_cleaned_folders.emplace_back(folder);
  }
  const unsigned long long process = current_process_id();
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const int length = std::snprintf(pending->temporary, sizeof pending->temporary,
                                     "%s%s%llu-%llu%s", folder, kTemporaryPrefix, process,
                                     g_next_temporary++, kTemporarySuffix);
    if (length < 0 || length >= static_cast<int>(sizeof pending->temporary)) {
      g_platform_error = ENAMETOOLONG;
      break;
    }
    const TemporaryCreation made =
        create_temporary_file(pending->temporary, &pending->file);
    if (made == TemporaryCreation::Created) return true;
    if (made == TemporaryCreation::Failed) break;
  }
  pending->temporary[0] = '\0';
  return false;
}

void forget_cleaned_folders() { g_cleaned_folders.clear(); }

std::int64_t read_up_to(FileHandle file, void* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::int64_t read =
        read_file(file, static_cast<char*>(bytes) + got, count - got);
    if (read < 0) return -1;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return static_cast<std::int64_t>(got);
}

bool replace_file_contents(const char* path, const std::string& bytes) {
  const std::string temporary = std::string(path) + ".tmp";
  FileHandle file;
  if (!open_own_file(temporary.c_str(), &file)) return false;
  const bool written =
      write_file(file, bytes.data(), bytes.size()) && sync_open_file(file);
  const bool closed = close_file(&file);
  if (written && closed && replace_name(temporary.c_str(), path)) return true;
  const int error = g_platform_error;
  delete_file(temporary.c_str());
  g_platform_error = error;
  return false;
}

}  // namespace fvsort
