// Helpers for table tests.
#include "support/case_support.h"

#include <cctype>
#include <cstring>

#include "platform/platform_faulty.h"

namespace fvsort::test {
namespace {

std::string g_suffix;
int g_queries = 0;

bool taken_after_first_query(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < g_suffix.size() ||
      g_suffix.compare(0, std::string::npos, path + length - g_suffix.size()) != 0) {
    return false;
  }
  return ++g_queries > 1;
}

}  // namespace

std::string case_name(const char* behaviour) {
  std::string name;
  for (const char* next = behaviour; *next != '\0'; ++next) {
    if (std::isalnum(static_cast<unsigned char>(*next))) {
      name += *next;
    } else if (name.empty() || name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

void take_name_after_first_query(const std::string& suffix) {
  g_suffix = suffix;
  g_queries = 0;
  set_taken_hook(taken_after_first_query);
}

}  // namespace fvsort::test
