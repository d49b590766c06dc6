// Tests of the batch record's text: a record read back gives what was
// written, any byte of a path included, and a record that was cut or broken
// is not taken as whole.
#include "output/batch_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/table_case.h"

namespace fvsort {
namespace {

FinalName name_of(bool archive, const char* plain, const char* path, int folder_length) {
  FinalName name;
  name.archive = archive;
  std::strcpy(name.plain, plain);
  std::strcpy(name.path, path);
  name.folder_length = folder_length;
  name.composed_length =
      archive ? 0 : static_cast<int>(std::strlen(plain)) - folder_length;
  return name;
}

// Two sources, the first with two messages, the second, a copy, with none;
// its path holds a line feed and a space.
std::string two_sources() {
  std::string text;
  FileIdentity identity{7, 123456789012ull, 2000, 1700000000123456789ll};
  begin_record(&text);
  append_recorded_source("in/a.xml", identity, true,
                         name_of(true, "in/archive/a.xml", "in/archive/a_1.xml", 11),
                         &text);
  append_recorded_message(name_of(false, "out/Seller", "out/Seller.xml", 4), &text);
  append_recorded_message(name_of(false, "out/Seller", "out/Seller_1.xml", 4), &text);
  identity.number = 5;
  append_recorded_source("in/b\nc d.xml", identity, false,
                         name_of(true, "in/archive/b", "in/archive/b", 11), &text);
  end_record(&text);
  return text;
}

TEST(BatchRecordTest, ReadsBackWhatWasWritten) {
  std::vector<BatchRecordSource> sources;
  ASSERT_TRUE(parse_record(two_sources(), &sources));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].path, "in/a.xml");
  EXPECT_TRUE(sources[0].move);
  EXPECT_EQ(sources[0].identity,
            (FileIdentity{7, 123456789012ull, 2000, 1700000000123456789ll}));
  EXPECT_STREQ(sources[0].archive.path, "in/archive/a_1.xml");
  EXPECT_STREQ(sources[0].archive.plain, "in/archive/a.xml");
  EXPECT_TRUE(sources[0].archive.archive);
  ASSERT_EQ(sources[0].messages.size(), 2u);
  EXPECT_STREQ(sources[0].messages[1].path, "out/Seller_1.xml");
  EXPECT_EQ(sources[0].messages[1].folder_length, 4);
  EXPECT_EQ(sources[0].messages[1].composed_length, 6);
  EXPECT_FALSE(sources[0].messages[1].archive);
  EXPECT_EQ(sources[1].path, "in/b\nc d.xml");
  EXPECT_FALSE(sources[1].move);
  EXPECT_EQ(sources[1].identity.number, 5u);
  EXPECT_TRUE(sources[1].messages.empty());
}

TEST(BatchRecordTest, KeepsTheTextThatEarlierRunsWrote) {
  // A record may be completed by a later build than the one that wrote it.
  EXPECT_EQ(two_sources().substr(0, 246),
            "fvsort record 1\nsource 1\ntext 8\nin/a.xml\nvolume 7\nnumber 123456789012\n"
            "size 2000\nmodified 1700000000123456789\narchive 11\ncomposed 0\ntext 18\n"
            "in/archive/a_1.xml\ntext 16\nin/archive/a.xml\nmessage 4\ncomposed 6\n"
            "text 14\nout/Seller.xml\ntext 10\nout/Seller\n");
}

struct BrokenCase {
  const char* behaviour;
  std::string text;
};

// A failing case prints its behaviour.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.behaviour; }

class BrokenRecords : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenRecords, AreNotTakenAsWhole) {
  std::vector<BatchRecordSource> sources;
  EXPECT_FALSE(parse_record(GetParam().text, &sources));
}

std::string cut(std::size_t length) { return two_sources().substr(0, length); }

std::string replaced(const std::string& from, const std::string& to) {
  std::string text = two_sources();
  text.replace(text.find(from), from.size(), to);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenRecords,
    ::testing::Values(BrokenCase{"an empty file", ""},
                      BrokenCase{"cut before its end", cut(two_sources().size() - 4)},
                      BrokenCase{"cut inside a path", cut(40)},
                      BrokenCase{"another first line", replaced("fvsort record 1", "x")},
                      BrokenCase{"a path longer than its length says",
                                 replaced("text 8\nin/a.xml", "text 7\nin/a.xml")},
                      BrokenCase{"a number that is no number",
                                 replaced("size 2000", "size 2k")},
                      BrokenCase{"bytes after its end", two_sources() + "x"}),
    test::BehaviourName());

}  // namespace
}  // namespace fvsort
