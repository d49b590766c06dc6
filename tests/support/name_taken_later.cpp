// A name taken right after the free-name search found it free.
#include "support/name_taken_later.h"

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

void take_name_after_first_query(const std::string& suffix) {
  g_suffix = suffix;
  g_queries = 0;
  set_taken_hook(taken_after_first_query);
}

}  // namespace fvsort::test
