// Tests of the free-name search: the numbering, the place of the number, what
// counts as taken, and the exhausted search.
#include "names/unique_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "names/reserved_names.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

// A make-believe folder: the names in g_taken stand there, every query is
// recorded. The prefix keeps the real file system out of the picture.
std::set<std::string> g_taken;
std::vector<std::string> g_queries;

bool recorded_taken(const char* path) {
  g_queries.push_back(path);
  return g_taken.count(path) != 0;
}

bool everything_taken(const char*) { return true; }

class UniqueNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    g_taken.clear();
    g_queries.clear();
    prefix_ = folder_.path() + "/";
  }
  void TearDown() override { reset_faults(); }

  // Runs operation on prefix_ + input in a buffer of exactly the size its
  // contract asks for, so that the sanitizers catch any write beyond it.
  ResultCode run(ResultCode (*operation)(char*), const std::string& input,
                 std::size_t room, std::string* output) {
    const std::string full = prefix_ + input;
    std::unique_ptr<char[]> buffer(new char[full.size() + 1 + room]());
    std::memcpy(buffer.get(), full.c_str(), full.size() + 1);
    const ResultCode result = operation(buffer.get());
    *output = std::string(buffer.get()).substr(prefix_.size());
    return result;
  }

  // Both operations, each on its own input, succeed with the given names.
  void expect_free(const char* archive_input, const char* archive_result,
                   const char* xml_input, const char* xml_result) {
    std::string output;
    EXPECT_EQ(run(unique_archive_name, archive_input, 7, &output), kSuccess);
    EXPECT_EQ(output, archive_result);
    EXPECT_EQ(run(unique_xml_name, xml_input, 11, &output), kSuccess);
    EXPECT_EQ(output, xml_result);
  }

  std::vector<std::string> queries_without_prefix() const {
    std::vector<std::string> names;
    for (const std::string& q : g_queries) names.push_back(q.substr(prefix_.size()));
    return names;
  }

  TempFolder folder_;
  std::string prefix_;
};

struct NameCase {
  const char* name;
  bool archive;  // unique_archive_name, else unique_xml_name
  const char* input;
  std::vector<std::string> taken;
  std::vector<std::string> tried;  // in order; the last one is the result
};

TEST_F(UniqueNamesTest, TriesNumberedNamesInOrderUntilOneIsFree) {
  const NameCase cases[] = {
      {"free archive name stays", true, "Arch\\inv.txt", {}, {"Arch\\inv.txt"}},
      {"number before the extension",
       true,
       "Arch\\inv.txt",
       {"Arch\\inv.txt", "Arch\\inv_1.txt"},
       {"Arch\\inv.txt", "Arch\\inv_1.txt", "Arch\\inv_2.txt"}},
      {"last dot only",
       true,
       "Arch\\data.2006.xml",
       {"Arch\\data.2006.xml"},
       {"Arch\\data.2006.xml", "Arch\\data.2006_1.xml"}},
      {"no extension",
       true,
       "Arch\\README",
       {"Arch\\README"},
       {"Arch\\README", "Arch\\README_1"}},
      {"dot in a folder is not used",
       true,
       "Arch\\ver.2\\file",
       {"Arch\\ver.2\\file"},
       {"Arch\\ver.2\\file", "Arch\\ver.2\\file_1"}},
      {"dot in a folder, forward slash",
       true,
       "Arch/ver.2/file",
       {"Arch/ver.2/file"},
       {"Arch/ver.2/file", "Arch/ver.2/file_1"}},
      {"colon ends the search",
       true,
       "a.b:file",
       {"a.b:file"},
       {"a.b:file", "a.b:file_1"}},
      {"trailing dot",
       true,
       "Arch\\name.",
       {"Arch\\name."},
       {"Arch\\name.", "Arch\\name_1."}},
      {"only dot is the first byte",
       true,
       "Arch\\.profile",
       {"Arch\\.profile"},
       {"Arch\\.profile", "Arch\\_1.profile"}},
      {"ends in a backslash: number alone",
       true,
       "Arch\\",
       {"Arch\\1"},
       {"Arch\\1", "Arch\\2"}},
      {"ends in a slash: number alone", true, "Arch/", {}, {"Arch/1"}},
      {"free message name",
       false,
       "Arch\\Seller_2006-01-31",
       {},
       {"Arch\\Seller_2006-01-31.xml"}},
      {"numbered message name",
       false,
       "Arch\\Seller_2006-01-31",
       {"Arch\\Seller_2006-01-31.xml", "Arch\\Seller_2006-01-31_1.xml"},
       {"Arch\\Seller_2006-01-31.xml", "Arch\\Seller_2006-01-31_1.xml",
        "Arch\\Seller_2006-01-31_2.xml"}},
      {"message name keeps its dots",
       false,
       "Arch\\a.b",
       {"Arch\\a.b.xml"},
       {"Arch\\a.b.xml", "Arch\\a.b_1.xml"}},
      {"message folder alone",
       false,
       "Arch\\",
       {"Arch\\1.xml"},
       {"Arch\\1.xml", "Arch\\2.xml"}},
      {"message folder alone, slash", false, "Arch/", {}, {"Arch/1.xml"}},
      {"numbers grow past one digit",
       false,
       "n",
       {"n.xml", "n_1.xml", "n_2.xml", "n_3.xml", "n_4.xml", "n_5.xml", "n_6.xml",
        "n_7.xml", "n_8.xml", "n_9.xml"},
       {"n.xml", "n_1.xml", "n_2.xml", "n_3.xml", "n_4.xml", "n_5.xml", "n_6.xml",
        "n_7.xml", "n_8.xml", "n_9.xml", "n_10.xml"}},
  };
  for (const NameCase& c : cases) {
    g_taken.clear();
    g_queries.clear();
    for (const std::string& t : c.taken) g_taken.insert(prefix_ + t);
    set_taken_hook(recorded_taken);
    std::string output;
    const ResultCode result = c.archive ? run(unique_archive_name, c.input, 7, &output)
                                        : run(unique_xml_name, c.input, 11, &output);
    EXPECT_EQ(result, kSuccess) << c.name;
    EXPECT_EQ(queries_without_prefix(), c.tried) << c.name;
    EXPECT_EQ(output, c.tried.back()) << c.name;
  }
}

TEST_F(UniqueNamesTest, ExhaustedSearchGivesNoFreeName) {
  struct ExhaustedCase {
    const char* name;
    bool archive;
    const char* input;
    const char* left;  // what the buffer holds afterwards
    std::uint64_t queries;
  };
  const ExhaustedCase cases[] = {
      {"archive path stays unchanged", true, "inv.txt", "inv.txt", 1000000},
      {"archive folder alone", true, "Arch/", "Arch/", 999999},
      {"message keeps the last candidate", false, "Seller", "Seller_999999.xml", 1000000},
      {"message folder alone", false, "Arch/", "Arch/999999.xml", 999999},
  };
  for (const ExhaustedCase& c : cases) {
    reset_faults();
    set_taken_hook(everything_taken);
    std::string output;
    const ResultCode result = c.archive ? run(unique_archive_name, c.input, 7, &output)
                                        : run(unique_xml_name, c.input, 11, &output);
    EXPECT_EQ(result, kNoFreeName) << c.name;
    EXPECT_EQ(output, c.left) << c.name;
    EXPECT_EQ(call_count(FaultCall::Lstat), c.queries) << c.name;
  }
}

TEST_F(UniqueNamesTest, TheLastNumberIsStillTried) {
  // Everything but the six-digit maximum is taken.
  set_taken_hook([](const char* path) {
    return std::string(path).find("_999999.") == std::string::npos;
  });
  expect_free("inv.txt", "inv_999999.txt", "Seller", "Seller_999999.xml");
}

TEST_F(UniqueNamesTest, SearchFromALaterCandidate) {
  struct FromCase {
    const char* input;
    std::int32_t first;
    const char* result;
    std::int32_t number;
  };
  const FromCase cases[] = {
      {"x", 0, "x.xml", 0},          {"x", 1, "x_1.xml", 1}, {"x", 42, "x_42.xml", 42},
      {"Arch/", 0, "Arch/1.xml", 1},  // the folder alone is never a name
      {"Arch/", 7, "Arch/7.xml", 7},
  };
  for (const FromCase& c : cases) {
    std::string path = prefix_ + c.input;
    path.resize(path.size() + 12, '\0');
    std::int32_t number = -1;
    EXPECT_EQ(unique_xml_name_from(path.data(), c.first, &number), kSuccess) << c.input;
    EXPECT_EQ(std::string(path.c_str()), prefix_ + c.result);
    EXPECT_EQ(number, c.number) << c.input;
  }

  std::string path = prefix_ + "x";
  path.resize(path.size() + 12, '\0');
  std::int32_t number = -1;
  const std::uint64_t before = call_count(FaultCall::Lstat);
  EXPECT_EQ(unique_xml_name_from(path.data(), kMaxNameNumber + 1, &number), kNoFreeName);
  EXPECT_EQ(std::string(path.c_str()), prefix_ + "x");
  EXPECT_EQ(call_count(FaultCall::Lstat), before);
}

TEST_F(UniqueNamesTest, WhatStandsOnDiskCountsAsTaken) {
  namespace fs = std::filesystem;
  test::write_bytes(folder_ / "inv.txt", "a");
  fs::create_directory(folder_ / "inv_1.txt");  // a folder
  expect_free("inv.txt", "inv_2.txt", "m", "m.xml");
  // Dangling links.
  if (!test::make_symlink(folder_ / "nowhere", folder_ / "inv_2.txt") ||
      !test::make_symlink(folder_ / "nowhere", folder_ / "m.xml")) {
    GTEST_SKIP() << test::kNoSymlinks;
  }
  expect_free("inv.txt", "inv_3.txt", "m", "m_1.xml");
}

TEST_F(UniqueNamesTest, AGapIsFilledFirst) {
  test::write_bytes(folder_ / "x.txt", "a");
  test::write_bytes(folder_ / "x_1.txt", "b");
  std::string output;
  EXPECT_EQ(run(unique_archive_name, "x.txt", 7, &output), kSuccess);
  EXPECT_EQ(output, "x_2.txt");
  std::filesystem::remove(folder_ / "x_1.txt");
  EXPECT_EQ(run(unique_archive_name, "x.txt", 7, &output), kSuccess);
  EXPECT_EQ(output, "x_1.txt");
}

TEST_F(UniqueNamesTest, AFailingQueryCountsAsFree) {
  test::write_bytes(folder_ / "inv.txt", "a");
  test::write_bytes(folder_ / "m.xml", "a");
  add_fault({FaultCall::Lstat, "", EACCES});
  expect_free("inv.txt", "inv.txt", "m", "m.xml");
}

TEST_F(UniqueNamesTest, TooLongForTheWorkBufferIsNoFreeName) {
  set_taken_hook(everything_taken);
  std::string path(270, 'a');
  path.resize(path.size() + 8, '\0');
  EXPECT_EQ(unique_archive_name(path.data()), kNoFreeName);
  EXPECT_EQ(std::string(path.c_str()), std::string(270, 'a'));
  EXPECT_EQ(call_count(FaultCall::Lstat), 1u);
}

// A dry run's names count as taken for both searches, as the files a run
// creates would, until they are forgotten.
TEST_F(UniqueNamesTest, PlannedNamesCountAsTakenUntilForgotten) {
  g_taken = {"/v/inv/A.xml"};
  set_taken_hook(recorded_taken);
  plan_name("/v/inv/A_1.xml");
  plan_name("/v/arch/s.xml");
  char name[64] = "/v/inv/A";
  EXPECT_EQ(unique_xml_name(name), kSuccess);
  EXPECT_STREQ(name, "/v/inv/A_2.xml");
  char archive[64] = "/v/arch/s.xml";
  EXPECT_EQ(unique_archive_name(archive), kSuccess);
  EXPECT_STREQ(archive, "/v/arch/s_1.xml");
  plan_removal("/v/in/s.xml");
  EXPECT_TRUE(removed_in_plan("/v/in/s.xml"));
  EXPECT_FALSE(removed_in_plan("/v/in/t.xml"));

  forget_planned_names();
  std::strcpy(name, "/v/inv/A");
  EXPECT_EQ(unique_xml_name(name), kSuccess);
  EXPECT_STREQ(name, "/v/inv/A_1.xml");
  EXPECT_FALSE(removed_in_plan("/v/in/s.xml"));
}

// A name reserved for a file that waits for its flush is taken for the
// archive name of the next source, whether it is the only one or one of many.
TEST_F(UniqueNamesTest, ReservedNamesCountAsTakenUntilCleared) {
  struct ReservedCase {
    const char* behaviour;
    std::vector<std::string> reserved;
    const char* expected;
  } const cases[] = {
      {"a single reserved name", {"/v/arch/s.txt"}, "/v/arch/s_1.txt"},
      {"one of several",
       {"/v/inv/A.xml", "/v/arch/s.txt", "/v/arch/t.txt"},
       "/v/arch/s_1.txt"},
      {"the numbered name too", {"/v/arch/s.txt", "/v/arch/s_1.txt"}, "/v/arch/s_2.txt"},
      {"another name only", {"/v/arch/t.txt"}, "/v/arch/s.txt"},
  };
  set_taken_hook(recorded_taken);
  for (const ReservedCase& c : cases) {
    clear_reserved_names();
    for (const std::string& path : c.reserved) ASSERT_TRUE(reserve_name(path.c_str()));
    char archive[64] = "/v/arch/s.txt";
    EXPECT_EQ(unique_archive_name(archive), kSuccess) << c.behaviour;
    EXPECT_STREQ(archive, c.expected) << c.behaviour;
  }
  clear_reserved_names();
  char archive[64] = "/v/arch/s.txt";
  EXPECT_EQ(unique_archive_name(archive), kSuccess);
  EXPECT_STREQ(archive, "/v/arch/s.txt");
}

// A name whose file went is free again at once, and the room it held in the
// table comes back: names reserved and released in turn, more than the table
// holds, never fill it, and the names still reserved stay taken.
TEST_F(UniqueNamesTest, ReleasedNamesAreFreeAgainAndTheirRoomComesBack) {
  set_taken_hook(recorded_taken);
  clear_reserved_names();
  ASSERT_TRUE(reserve_name("/v/arch/s.txt"));
  release_name("/v/arch/s.txt");
  release_name("/v/arch/never.txt");
  char archive[64] = "/v/arch/s.txt";
  EXPECT_EQ(unique_archive_name(archive), kSuccess);
  EXPECT_STREQ(archive, "/v/arch/s.txt");

  auto path = [](int i) { return "/v/inv/" + std::to_string(i) + ".xml"; };
  // Every odd name is released as soon as it is reserved, so the even ones
  // (one fewer than the table holds) are all that stay.
  const int names = 2 * kMaxReservedNames - 2;
  for (int i = 0; i < names; ++i) {
    ASSERT_TRUE(reserve_name(path(i).c_str())) << i;
    if (i % 2 == 1) release_name(path(i).c_str());
  }
  int wrong = 0;
  for (int i = 0; i < names; ++i) wrong += name_reserved(path(i).c_str()) != (i % 2 == 0);
  EXPECT_EQ(wrong, 0);
  // The last room, then a full table, then room again after a release.
  EXPECT_TRUE(reserve_name(path(names).c_str()));
  EXPECT_FALSE(reserve_name(path(names + 1).c_str()));
  EXPECT_FALSE(name_reserved(path(names + 1).c_str()));
  // A name reserved already stays so.
  EXPECT_TRUE(reserve_name(path(2).c_str()));
  release_name(path(0).c_str());
  EXPECT_TRUE(reserve_name(path(names + 1).c_str()));
  EXPECT_FALSE(name_reserved(path(0).c_str()));
  EXPECT_TRUE(name_reserved(path(2).c_str()));
  EXPECT_TRUE(name_reserved(path(names + 1).c_str()));
  clear_reserved_names();
  EXPECT_FALSE(name_reserved(path(2).c_str()));
}

// The names of held files count as taken however many there are (more than
// the table of waiting names holds), each until its last hold is taken
// back, while the table grows and while released names leave holes in the
// runs of its probes.
TEST_F(UniqueNamesTest, HeldNamesCountAsTakenHoweverManyAreHeld) {
  set_taken_hook(recorded_taken);
  clear_reserved_names();
  auto path = [](int i) { return "/v/inv/h" + std::to_string(i) + ".xml"; };
  const int names = 3 * kMaxReservedNames;
  for (int i = 0; i < names; ++i) reserve_held_name(path(i).c_str());
  // Every third name goes; the first is held twice and stays after one.
  reserve_held_name(path(0).c_str());
  for (int i = 0; i < names; i += 3) release_held_name(path(i).c_str());
  release_held_name("/v/inv/never.xml");
  int wrong = 0;
  for (int i = 0; i < names; ++i) {
    wrong += name_reserved(path(i).c_str()) != (i == 0 || i % 3 != 0);
  }
  EXPECT_EQ(wrong, 0);
  char name[64] = "/v/inv/h1";
  EXPECT_EQ(unique_xml_name(name), kSuccess);
  EXPECT_STREQ(name, "/v/inv/h1_1.xml");
  // A reserved name and a held one are both taken; clearing the reserved
  // names leaves the held ones.
  ASSERT_TRUE(reserve_name("/v/inv/r.xml"));
  clear_reserved_names();
  EXPECT_TRUE(name_reserved(path(1).c_str()));
  EXPECT_FALSE(name_reserved("/v/inv/r.xml"));
  clear_held_names();
  EXPECT_FALSE(name_reserved(path(1).c_str()));
  EXPECT_FALSE(name_reserved(path(0).c_str()));
}

}  // namespace
}  // namespace fvsort
