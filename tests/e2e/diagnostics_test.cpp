// The manual page's DIAGNOSTICS list and the README's table hold exactly the
// texts that the report layer can print: every entry is a text of the
// message table, and every text of the table has its entry.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report/report.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

const std::string kSourceDir = std::string(FVSORT_TEST_DATA_DIR) + "/../..";

// The text of a roff line such as .B "Too many parameters: " or
// .BI "Handling " path: the first quoted string, with its escapes undone.
std::string roff_text(const std::string& line) {
  const std::size_t first = line.find('"');
  const std::size_t last = line.find('"', first + 1);
  std::string text;
  const std::string quoted = line.substr(first + 1, last - first - 1);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      text.push_back(quoted[++i]);  // \- and \\ stand for the character
    } else {
      text.push_back(quoted[i]);
    }
  }
  return text;
}

// The entries of the DIAGNOSTICS section: the text after each .TP.
std::set<std::string> manual_page_diagnostics() {
  const std::string page = read_bytes(kSourceDir + "/docs/fvsort.1.in");
  const std::size_t start = page.find("\n.SH DIAGNOSTICS\n");
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::set<std::string> texts;
  std::size_t at = start;
  while ((at = page.find("\n.TP\n", at)) != std::string::npos && at < end) {
    at += 5;
    texts.insert(roff_text(page.substr(at, page.find('\n', at) - at)));
  }
  return texts;
}

std::set<std::string> table_texts() {
  std::set<std::string> texts;
  for (int id = 0; id < kMsgCount; ++id) {
    texts.insert(message_text(static_cast<MessageId>(id)));
  }
  return texts;
}

TEST(DiagnosticsTest, ManualPageListsExactlyTheTextsARunCanPrint) {
  const std::set<std::string> listed = manual_page_diagnostics();
  const std::set<std::string> texts = table_texts();
  for (const std::string& text : texts) {
    EXPECT_EQ(listed.count(text), 1u) << "no DIAGNOSTICS entry for \"" << text << "\"";
  }
  for (const std::string& entry : listed) {
    EXPECT_EQ(texts.count(entry), 1u)
        << "DIAGNOSTICS entry \"" << entry << "\" is no text that a run prints";
  }
}

TEST(DiagnosticsTest, ReadmeTableHasARowForEveryText) {
  const std::string readme = read_bytes(kSourceDir + "/README.md");
  const std::size_t table = readme.find("\n## Diagnostics\n");
  ASSERT_NE(table, std::string::npos);
  for (const std::string& text : table_texts()) {
    EXPECT_NE(readme.find("\n| `" + text, table), std::string::npos)
        << "no README row for \"" << text << "\"";
  }
}

}  // namespace
}  // namespace fvsort::test
