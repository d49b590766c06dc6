// The wildcard rule, the order and the walk of the file search, and the
// error text, shared by the platform layers.
#include "platform/file_search_names.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace fvsort
