// Tests of the memory of composed names: it gives the names the plain search
// gives, resumes per name, treats a handed-out name as taken, takes names
// given back and stays small.
#include "names/name_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "names/unique_names.h"
#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

class NameMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    reset_name_memory();
    folder_ = folder_path(temp_);
  }
  void TearDown() override {
    reset_name_memory();
    reset_faults();
  }

  static std::string folder_path(const TempFolder& temp) { return temp.path() + "/"; }

  // The free path the memory gives for name in folder, as a string.
  static std::string remembered(const std::string& folder, const std::string& name,
                                ResultCode* result = nullptr) {
    char path[kTextCapacity] = {};
    std::memcpy(path, folder.data(), folder.size());
    std::memcpy(path + folder.size(), name.data(), name.size());
    const ResultCode r = unique_composed_name(path, static_cast<int>(folder.size()),
                                              static_cast<int>(name.size()));
    if (result != nullptr) *result = r;
    return path;
  }

  // The free path the plain search gives, without any memory.
  static std::string plain(const std::string& folder, const std::string& name) {
    char path[kTextCapacity] = {};
    std::memcpy(path, folder.data(), folder.size());
    std::memcpy(path + folder.size(), name.data(), name.size());
    EXPECT_EQ(unique_xml_name(path), kSuccess);
    return path;
  }

  // What the caller does with a name handed out: it creates the file.
  static std::string create(const std::string& folder, const std::string& name) {
    const std::string path = remembered(folder, name);
    test::write_bytes(path, "x");
    return path;
  }

  std::uint64_t queries_of(const std::string& name) {
    const std::uint64_t before = call_count(FaultCall::Lstat);
    create(folder_, name);
    return call_count(FaultCall::Lstat) - before;
  }

  TempFolder temp_;
  std::string folder_;
};

TEST_F(NameMemoryTest, GivesWhatThePlainSearchGivesOnAFolderOnlyTheRunChanges) {
  // Files from earlier runs, with gaps in their numbering.
  for (const char* name : {"a.xml", "a_2.xml", "a_3.xml", "a_7.xml", "b_1.xml", "1.xml",
                           "3.xml", "c_10.xml"}) {
    test::write_bytes(folder_ + name, "old");
  }
  const char* names[] = {"a", "b", "c", "", "d"};  // "" is the folder alone
  std::mt19937 random(12345);
  for (int i = 0; i < 600; ++i) {
    const std::string name = names[random() % 5];
    const std::string expected = plain(folder_, name);
    const std::string got = remembered(folder_, name);
    ASSERT_EQ(got, expected) << "step " << i << ", name '" << name << "'";
    test::write_bytes(got, "new");
  }
}

TEST_F(NameMemoryTest, ResumesPerNameAcrossInterleavedNames) {
  EXPECT_EQ(queries_of("a"), 1u);  // a.xml
  EXPECT_EQ(queries_of("b"), 1u);  // b.xml
  EXPECT_EQ(queries_of("a"), 1u);  // a_1.xml, straight away
  EXPECT_EQ(queries_of("b"), 1u);  // b_1.xml
  EXPECT_EQ(queries_of("a"), 1u);  // a_2.xml
  EXPECT_EQ(
      test::list_names(temp_.path()),
      (std::vector<std::string>{"a.xml", "a_1.xml", "a_2.xml", "b.xml", "b_1.xml"}));
}

TEST_F(NameMemoryTest, AHandedOutNameCountsAsTaken) {
  // Nothing is created in between, as when publishing finds the final name
  // taken and the naming is done again: the second name is another one.
  EXPECT_EQ(remembered(folder_, "a"), folder_ + "a.xml");
  EXPECT_EQ(remembered(folder_, "a"), folder_ + "a_1.xml");
  EXPECT_EQ(remembered(folder_, ""), folder_ + "1.xml");
  EXPECT_EQ(remembered(folder_, ""), folder_ + "2.xml");
}

TEST_F(NameMemoryTest, NamesAddedByOthersAreStillSkipped) {
  create(folder_, "a");
  test::write_bytes(folder_ + "a_1.xml", "other");
  test::write_bytes(folder_ + "a_2.xml", "other");
  EXPECT_EQ(create(folder_, "a"), folder_ + "a_3.xml");
}

TEST_F(NameMemoryTest, ANameFreedDuringTheRunIsLeftForTheNextRun) {
  create(folder_, "a");
  create(folder_, "a");
  create(folder_, "a");
  std::filesystem::remove(folder_ + "a_1.xml");
  EXPECT_EQ(create(folder_, "a"), folder_ + "a_3.xml");
  reset_name_memory();  // the next run
  EXPECT_EQ(create(folder_, "a"), folder_ + "a_1.xml");
}

TEST_F(NameMemoryTest, StaysWithinItsSizeAndStaysCorrectAfterForgetting) {
  for (int i = 0; i < kRememberedNamesPerFolder + 44; ++i) {
    create(folder_, "n" + std::to_string(i));
    create(folder_, "n" + std::to_string(i));
  }
  EXPECT_EQ(remembered_name_count(folder_.c_str(), static_cast<int>(folder_.size())),
            kRememberedNamesPerFolder);
  // n0 was the least recently used and is forgotten: it is searched from the
  // start again, which still gives the right name.
  const std::uint64_t before = call_count(FaultCall::Lstat);
  EXPECT_EQ(create(folder_, "n0"), folder_ + "n0_2.xml");
  EXPECT_EQ(call_count(FaultCall::Lstat) - before, 3u);
  // The most recent ones are still remembered.
  const std::string last = "n" + std::to_string(kRememberedNamesPerFolder + 43);
  EXPECT_EQ(queries_of(last), 1u);
}

TEST_F(NameMemoryTest, ANewNameTakesThePlaceOfTheLeastRecentlyUsedOne) {
  for (int i = 0; i < kRememberedNamesPerFolder; ++i)
    create(folder_, "n" + std::to_string(i));
  EXPECT_EQ(queries_of("n0"), 1u);  // n0 is used again, n1 is now the oldest
  create(folder_, "new");
  EXPECT_EQ(queries_of("n0"), 1u);  // still remembered
  EXPECT_EQ(queries_of("n1"), 2u);  // forgotten: n1.xml is found, then n1_1.xml
  EXPECT_EQ(queries_of("n2"), 2u);  // n1 came back in the place of n2
}

// Many more names than the memory holds, used in a random order: a name is
// found straight away exactly while it is among the most recently used
// ones, and searched from the start once it has given way.
TEST_F(NameMemoryTest, RemembersExactlyTheMostRecentlyUsedNames) {
  std::mt19937 random(2024);
  std::vector<std::string> recent;  // the most recently used first
  std::map<std::string, std::uint64_t> files;
  for (int step = 0; step < 3000; ++step) {
    // Skewed, so that some names stay recent and others come back late.
    const int pick = static_cast<int>(random() % 400);
    const std::string name =
        "m" +
        std::to_string(step % 3 == 0 ? pick : pick % (kRememberedNamesPerFolder / 2));
    const auto place = std::find(recent.begin(), recent.end(), name);
    const bool remembered = place != recent.end();
    const std::uint64_t expected = remembered ? 1 : files[name] + 1;
    ASSERT_EQ(queries_of(name), expected) << "step " << step << ", " << name;
    ++files[name];
    if (remembered) recent.erase(place);
    recent.insert(recent.begin(), name);
    if (recent.size() > static_cast<std::size_t>(kRememberedNamesPerFolder)) {
      recent.pop_back();
    }
  }
}

TEST_F(NameMemoryTest, KeepsFoldersApartAndForgetsTheOldestFolder) {
  TempFolder others[kRememberedFolders];
  for (const TempFolder& other : others) {
    create(folder_path(other), "a");
    create(folder_path(other), "a");
  }
  // folder_ itself was never used; more folders than the memory holds.
  EXPECT_EQ(create(folder_, "a"), folder_ + "a.xml");
  for (const TempFolder& other : others) {
    EXPECT_EQ(create(folder_path(other), "a"), folder_path(other) + "a_2.xml");
  }
  EXPECT_EQ(create(folder_, "a"), folder_ + "a_1.xml");
}

TEST_F(NameMemoryTest, TheLastNumberIsHandedOutAfterTheOneBefore) {
  // Everything below X_999998.xml is taken: the run hands out X_999998.xml,
  // then X_999999.xml from its memory, and only then finds no free name.
  set_taken_hook([](const char* path) {
    const char* number = std::strrchr(path, '_');
    return number == nullptr || std::atoi(number + 1) < 999998;
  });
  ResultCode result = kSuccess;
  EXPECT_EQ(remembered(folder_, "X", &result), folder_ + "X_999998.xml");
  EXPECT_EQ(result, kSuccess);
  EXPECT_EQ(remembered(folder_, "X", &result), folder_ + "X_999999.xml");
  EXPECT_EQ(result, kSuccess);
  remembered(folder_, "X", &result);
  EXPECT_EQ(result, kNoFreeName);
}

TEST_F(NameMemoryTest, AnExhaustedNameGivesNoFreeName) {
  set_taken_hook([](const char*) { return true; });
  ResultCode result = kSuccess;
  remembered(folder_, "a", &result);
  EXPECT_EQ(result, kNoFreeName);
}

// One step of a run's naming: a file created under the name handed out for
// composed (expected to be file), or the file of that name discarded and its
// name given back.
struct NamingStep {
  bool give_back;
  const char* composed;
  const char* file;
};

struct GiveBackCase {
  const char* behaviour;
  std::vector<const char*> before;  // files from earlier runs
  std::vector<NamingStep> steps;
};

void PrintTo(const GiveBackCase& c, std::ostream* out) { *out << c.behaviour; }

class NamesGivenBack : public NameMemoryTest,
                       public ::testing::WithParamInterface<GiveBackCase> {};

constexpr bool kHandOut = false;
constexpr bool kGiveBack = true;

TEST_P(NamesGivenBack, AreHandedOutAgainAsThePlainSearchWould) {
  const GiveBackCase& c = GetParam();
  for (const char* name : c.before) test::write_bytes(folder_ + name, "old");
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const NamingStep& step = c.steps[i];
    const std::string file = folder_ + step.file;
    if (step.give_back) {
      std::filesystem::remove(file);
      forget_composed_name(file.c_str(), static_cast<int>(folder_.size()),
                           static_cast<int>(std::strlen(step.composed)));
      continue;
    }
    const std::string expected = plain(folder_, step.composed);
    ASSERT_EQ(create(folder_, step.composed), file) << "step " << i;
    EXPECT_EQ(file, expected) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NamesGivenBack,
    ::testing::Values(
        GiveBackCase{"the only name handed out",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kGiveBack, "a", "a.xml"},
                      {kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"}}},
        GiveBackCase{"the last of several numbers",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_2.xml"},
                      {kGiveBack, "a", "a_2.xml"},
                      {kHandOut, "a", "a_2.xml"},
                      {kHandOut, "a", "a_3.xml"}}},
        GiveBackCase{"a number below one that another source still holds",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kGiveBack, "a", "a.xml"},
                      {kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_2.xml"}}},
        GiveBackCase{"several numbers, the higher first",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_2.xml"},
                      {kGiveBack, "a", "a_1.xml"},
                      {kGiveBack, "a", "a.xml"},
                      {kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_3.xml"}}},
        GiveBackCase{"several numbers, the lower first",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_2.xml"},
                      {kGiveBack, "a", "a.xml"},
                      {kGiveBack, "a", "a_1.xml"},
                      {kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_3.xml"}}},
        GiveBackCase{"a number between files of earlier runs",
                     {"a.xml", "a_2.xml"},
                     {{kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_3.xml"},
                      {kGiveBack, "a", "a_1.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "a", "a_4.xml"}}},
        GiveBackCase{"a number of the empty composed name",
                     {},
                     {{kHandOut, "", "1.xml"},
                      {kHandOut, "", "2.xml"},
                      {kGiveBack, "", "1.xml"},
                      {kHandOut, "", "1.xml"},
                      {kHandOut, "", "3.xml"}}},
        GiveBackCase{"a number of another composed name leaves this one as it is",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kHandOut, "ab", "ab.xml"},
                      {kGiveBack, "ab", "ab.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "ab", "ab.xml"}}},
        GiveBackCase{"a name that was never remembered",
                     {"b.xml"},
                     {{kHandOut, "a", "a.xml"},
                      {kGiveBack, "b", "b.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kHandOut, "b", "b.xml"}}},
        GiveBackCase{"a name with another ending is not a number of the composed name",
                     {},
                     {{kHandOut, "a", "a.xml"},
                      {kHandOut, "a", "a_1.xml"},
                      {kGiveBack, "a", "a_01.xml"},
                      {kGiveBack, "a", "a_1.txt"},
                      {kGiveBack, "a", "a_1"},
                      {kHandOut, "a", "a_2.xml"}}}),
    test::BehaviourName());

TEST_F(NameMemoryTest, AGivenBackNumberIsResumedFromWithoutSearchingFromTheStart) {
  create(folder_, "a");
  create(folder_, "a");
  const std::string last = create(folder_, "a");  // a_2.xml
  std::filesystem::remove(last);
  forget_composed_name(last.c_str(), static_cast<int>(folder_.size()), 1);
  EXPECT_EQ(queries_of("a"), 1u);  // a_2.xml again, straight away
}

TEST_F(NameMemoryTest, AGivenBackNameOfOneFolderLeavesTheOtherFolders) {
  TempFolder other;
  const std::string other_folder = folder_path(other);
  create(folder_, "a");
  const std::string there = create(other_folder, "a");
  std::filesystem::remove(there);
  forget_composed_name(there.c_str(), static_cast<int>(other_folder.size()), 1);
  EXPECT_EQ(queries_of("a"), 1u);  // a_1.xml: folder_ still resumes
  EXPECT_EQ(create(other_folder, "a"), there);
}

}  // namespace
}  // namespace fvsort
