// Tests of the POSIX platform layer: wildcard matching, the order and the
// snapshot of the file search, status queries, pending files and their
// publication, moves, the system's own files, folders and the folder lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fault_table.h"
#include "platform/platform.h"
#include "platform/platform_common.h"
#include "platform/platform_faulty.h"
#include "support/case_support.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(WildcardMatch, StarsAndQuestionMarksMatchAsciiLettersOfAnyCase) {
  const WildcardCase cases[] = {
      {"*.*", "report.txt", true},
      {"*.*", "README", true},  // ".*" also stands for no extension
      {"*.*", ".profile", true},
      {"report.*", "report", true},
      {"report.*", "report.xml", true},
      {"report.*", "reports", false},
      {"*.xml", "A.XML", true},  // ASCII letters without regard to case
      {"*.xml", "a.xmlx", false},
      {"inv??.txt", "inv01.txt", true},
      {"inv??.txt", "inv1.txt", false},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"\xE4*", "\xE4x", true},  // bytes above 127 compare as they are
      {"\xE4*", "\xC4x", false},
      {"*.txt", "x.txt.bak", false},
      {"x.*", "x.y.z", true},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
}

// A failed start and a search without a match both give an empty list. Folders get a "/" behind
// their name, so one comparison checks names, order and kind together.
std::vector<std::string> search_all(const std::string& folder, const char* pattern) {
  FileSearch search;
  std::vector<std::string> names;
  if (start_file_search(folder.c_str(), pattern, &search)) {
    FoundFile found;
    while (next_found_file(&search, &found)) {
      names.push_back(found.name + (found.attributes & kFolderAttribute ? "/" : ""));
    }
  }
  // The search is ended even when it did not start, so there is one way out for both cases.
  end_file_search(&search);
  return names;
}

TEST(FileSearch, SortsByFoldedNameThenBytesAndMarksFolders) {
  TempFolder folder;
  // The files are made in an order that is not the expected one, so the result must come from
  // sorting.
  for (const char* name : {"b.xml", "B.xml", "a.xml", "_x.xml", "c.txt"}) {
    test::write_bytes(folder / name, "x");
  }
  ASSERT_TRUE(create_folder((folder / "d.xml").c_str()));
  // Letters folded to capitals sort before '_' (0x5F); a tie after folding
  // goes by the plain bytes, so "B.xml" before "b.xml".
  EXPECT_EQ(search_all(folder.path() + "/", "*.xml"),
            (std::vector<std::string>{"a.xml", "B.xml", "b.xml", "d.xml/", "_x.xml"}));
  // The plain star also matches the entries "." and "..", which a caller has to pass over itself.
  // They come first because '.' sorts before the letters.
  EXPECT_EQ(search_all(folder.path() + "/", "*"),
            (std::vector<std::string>{"./", "../", "a.xml", "B.xml", "b.xml", "c.txt",
                                      "d.xml/", "_x.xml"}));
}

// Both cases return false from the start, so a caller cannot tell a missing folder from an empty
// result by that value alone.
TEST(FileSearch, MissingFolderOrNoMatchGivesNothing) {
  TempFolder folder;
  FileSearch search;
  EXPECT_FALSE(start_file_search((folder / "none/").c_str(), "*.*", &search));
  EXPECT_FALSE(start_file_search((folder.path() + "/").c_str(), "*.xml", &search));
}

// The names are collected at the start, but the state of each file is asked for only when its turn
// comes. A file deleted in between must be skipped without ending the search, or the files behind
// it would be lost.
TEST(FileSearch, EntryGoneBeforeItsTurnIsSkipped) {
  TempFolder folder;
  test::write_bytes(folder / "ax", "1");
  test::write_bytes(folder / "bx", "22");
  FileSearch search;
  ASSERT_TRUE(start_file_search((folder.path() + "/").c_str(), "?x", &search));
  ASSERT_EQ(unlink((folder / "ax").c_str()), 0);
  FoundFile found;
  ASSERT_TRUE(next_found_file(&search, &found));
  EXPECT_EQ(found.name, "bx");
  // The size is that of the two bytes in "bx", so nothing of the missing entry has slipped into
  // the result.
  EXPECT_EQ(found.size, 2);
  EXPECT_FALSE(next_found_file(&search, &found));
}

// The size is held in an int, whose largest value here is 2147483647. A larger file is marked with
// -1 and not cut down: 4294967296 + 5 cut to 32 bits would pass for a file of 5 bytes.
TEST(FileSearch, FilesOfTwoGibibytesAndMoreAreListedWithSizeMinusOne) {
  TempFolder folder;
  const long long sizes[] = {2147483647LL, 2147483648LL, 4294967296LL + 5};
  const int expected[] = {2147483647, -1, -1};
  // The names f0, f1 and f2 sort in the order of the table, so the index also fits the results
  // below.
  for (int i = 0; i < 3; ++i) {
    const std::string path = folder / ("f" + std::to_string(i));
    test::write_bytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), sizes[i]), 0);  // sparse: no disk space used
  }
  FileSearch search;
  ASSERT_TRUE(start_file_search((folder.path() + "/").c_str(), "f*", &search));
  FoundFile found;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(next_found_file(&search, &found));
    EXPECT_EQ(found.size, expected[i]) << found.name;
  }
}

// The two queries differ on purpose. name_taken() looks at the directory entry itself, so a link
// to nowhere still occupies its name; query_path() follows the link and finds nothing. A caller
// looking for a free name must use the first one.
TEST(StatusQueries, DanglingLinkIsTakenButNotAFolder) {
  TempFolder folder;
  const std::string link_path = folder / "link.xml";
  ASSERT_EQ(symlink((folder / "nowhere").c_str(), link_path.c_str()), 0);
  EXPECT_TRUE(name_taken(link_path.c_str()));
  EXPECT_EQ(query_path(link_path.c_str()), PathKind::Missing);
  EXPECT_FALSE(name_taken((folder / "free.xml").c_str()));
  EXPECT_EQ(query_path(folder.path().c_str()), PathKind::Folder);
  test::write_bytes(folder / "file", "");
  EXPECT_EQ(query_path((folder / "file").c_str()), PathKind::Other);
}

// The folder is empty, so its content cannot be the reason for the refusal.
TEST(DeleteFile, NeverRemovesAFolder) {
  TempFolder folder;
  ASSERT_TRUE(create_folder((folder / "sub").c_str()));
  EXPECT_FALSE(delete_file((folder / "sub").c_str()));
  EXPECT_TRUE(test::exists(folder / "sub"));
}

// The ways a pending file can be made and published, each forced through
// the fault layer: the file systems that lack one step or another.
struct PendingCase {
  const char* behaviour;
  std::vector<Fault> faults;
  bool named;  // a named temporary stands in the folder while it waits
};

void PrintTo(const PendingCase& c, std::ostream* out) { *out << c.behaviour; }

// The base class plans the faults of the case in SetUp(). The folder is a member, so it is built
// before they are planned and destroyed after TearDown() has removed them.
class PendingFiles : public test::FaultTable<PendingCase> {
 protected:
  TempFolder folder_;
};

// The steps follow the order a caller uses: create, write, finish, flush, then publish. The flush
// comes before the name, so that a name does not appear for content that might not yet be on the
// disk.
TEST_P(PendingFiles, WaitWithoutTheirNameAndNeverReplaceOnPublication) {
  const std::string folder = folder_.path() + "/";
  test::write_bytes(folder + "taken.xml", "old");
  PendingFile pending;
  ASSERT_TRUE(create_pending_file(folder.c_str(), &pending));
  ASSERT_TRUE(write_file(pending.file, "new", 3));
  ASSERT_TRUE(finish_pending_file(&pending));
  const std::vector<std::string> waiting = test::list_names(folder_.path());
  // An unnamed file does not show in the listing, which then holds only "taken.xml"; a named
  // temporary adds one entry.
  ASSERT_EQ(waiting.size(), GetParam().named ? 2u : 1u);
  if (GetParam().named) {  // listed after "taken.xml"
    // The name carries the id of the running process, by which a later run can tell a stale
    // temporary from one still in use.
    EXPECT_EQ(waiting[1].rfind("~fvsort-" + std::to_string(getpid()) + "-", 0), 0u)
        << waiting[1];
  }
  ASSERT_TRUE(make_pending_files_durable());
  // A taken name is no final failure: the pending file stays usable and is published under another
  // name just below.
  EXPECT_EQ(publish_pending_file(&pending, (folder + "taken.xml").c_str()),
            PublishResult::NameTaken);
  EXPECT_EQ(test::read_bytes(folder + "taken.xml"), "old");
  EXPECT_EQ(publish_pending_file(&pending, (folder + "free.xml").c_str()),
            PublishResult::Published);
  EXPECT_EQ(test::read_bytes(folder + "free.xml"), "new");
  // The exact list shows that neither the temporary nor a reserved name is left over, whichever
  // way was taken.
  EXPECT_EQ(test::list_names(folder_.path()),
            (std::vector<std::string>{"free.xml", "taken.xml"}));
}

// The file is discarded while still open for writing and not yet finished, as after an error in
// the middle of the work.
TEST_P(PendingFiles, LeaveNothingWhenDiscarded) {
  const std::string folder = folder_.path() + "/";
  PendingFile pending;
  ASSERT_TRUE(create_pending_file(folder.c_str(), &pending));
  ASSERT_TRUE(write_file(pending.file, "partial", 7));
  discard_pending_file(&pending);
  EXPECT_TRUE(test::list_names(folder_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Platform, PendingFiles,
    ::testing::Values(
        PendingCase{"unnamed file published by linkat", {}, false},
        PendingCase{"unnamed file published through /proc where linking by "
                    "descriptor is refused",
                    {{FaultCall::LinkByDescriptor, "", ENOENT}},
                    false},
        PendingCase{"named temporary renamed without replacing",
                    {{FaultCall::OpenUnnamed, "", EOPNOTSUPP}},
                    true},
        PendingCase{
            "named temporary hard-linked where no such rename exists",
            {{FaultCall::OpenUnnamed, "", EOPNOTSUPP}, {FaultCall::Rename, "", EINVAL}},
            true},
        PendingCase{"named temporary moved over a reservation without hard links",
                    {{FaultCall::OpenUnnamed, "", EOPNOTSUPP},
                     {FaultCall::Rename, "", ENOSYS},
                     {FaultCall::Link, "", EPERM}},
                    true}),
    test::BehaviourName());

// This test has no fault fixture behind it, so it removes the faults itself at both ends.
TEST(PendingFiles, NamedTemporariesOfEndedProcessesAreRemovedBeforeTheFirstOne) {
  reset_faults();
  // Without unnamed files the layer must use a named temporary, and making the first of these is
  // what starts the clearing.
  add_fault({FaultCall::OpenUnnamed, "", EOPNOTSUPP});
  TempFolder folder;
  // No process has an id this large; the run's own and the parent's live on.
  const std::string stale = "~fvsort-2147483000-7.tmp";
  // The file with the run's own process id must stay: it could be another pending file of this
  // same run.
  const std::string own = "~fvsort-" + std::to_string(getpid()) + "-999999.tmp";
  const std::string parent = "~fvsort-" + std::to_string(getppid()) + "-1.tmp";
  // One more ending makes the name differ from the exact form, so the file counts as the user's
  // and stays, although its process id is that of the stale one.
  const std::string other = "~fvsort-2147483000-7.tmp.keep";
  for (const std::string& name : {stale, own, parent, other}) {
    test::write_bytes(folder / name, "x");
  }
  PendingFile pending;
  // This call does the clearing as a side effect; the new file itself is not needed.
  ASSERT_TRUE(create_pending_file((folder.path() + "/").c_str(), &pending));
  discard_pending_file(&pending);
  EXPECT_FALSE(test::exists(folder / stale));
  for (const std::string& name : {own, parent, other}) {
    EXPECT_TRUE(test::exists(folder / name)) << name;
  }
  reset_faults();
}

// Linking an unnamed file by its descriptor needs a privilege; without it
// the files go through /proc, and the refusal is met once per flush.
struct DescriptorLinkCase {
  const char* behaviour;
  std::vector<Fault> faults;
  std::uint64_t descriptor_links;  // per flush of three files; 0: 3 as root, else 1
};

void PrintTo(const DescriptorLinkCase& c, std::ostream* out) { *out << c.behaviour; }

// An empty pending file in folder, finished and flushed, ready to be named.
void make_durable_pending(const std::string& folder, PendingFile* pending) {
  // A failed ASSERT in a helper leaves only the helper. The callers therefore wrap it in
  // ASSERT_NO_FATAL_FAILURE, or they would go on with a file that was never made.
  ASSERT_TRUE(create_pending_file(folder.c_str(), pending));
  ASSERT_TRUE(finish_pending_file(pending));
  ASSERT_TRUE(make_pending_files_durable());
}

class DescriptorLinking : public ::testing::TestWithParam<DescriptorLinkCase> {};

// A refusal is remembered for the rest of a flush, so three files cost one refused call and not
// three. Where linking by descriptor is allowed, each file needs its own call, which makes three.
TEST_P(DescriptorLinking, IsTriedOncePerFlushWhereRefused) {
  TempFolder folder;
  const std::string path = folder.path() + "/";
  // The second round shows that the refusal is forgotten again: each flush tries the descriptor
  // once more.
  for (int flush = 0; flush < 2; ++flush) {
    // This also sets the call counts back to zero, so that each round can be compared with the
    // same number.
    reset_faults();
    for (const Fault& fault : GetParam().faults) add_fault(fault);
    PendingFile files[3];
    for (PendingFile& file : files) {
      ASSERT_TRUE(create_pending_file(path.c_str(), &file));
      ASSERT_TRUE(write_file(file.file, "x", 1));
      ASSERT_TRUE(finish_pending_file(&file));
    }
    ASSERT_TRUE(make_pending_files_durable());
    for (int i = 0; i < 3; ++i) {
      // The flush and the index form the name, from "0-0" to "1-2", so no file meets a taken name.
      const std::string name = path + std::to_string(flush) + "-" + std::to_string(i);
      EXPECT_EQ(publish_pending_file(&files[i], name.c_str()), PublishResult::Published);
      EXPECT_EQ(test::read_bytes(name), "x");
    }
    // A 0 in the table means that the answer depends on the user running the test: root may link
    // by descriptor and needs three calls, while others are refused at the first.
    const std::uint64_t expected = GetParam().descriptor_links != 0
                                       ? GetParam().descriptor_links
                                       : (geteuid() == 0 ? 3u : 1u);
    EXPECT_EQ(call_count(FaultCall::LinkByDescriptor), expected) << "flush " << flush;
  }
  EXPECT_EQ(test::list_names(folder.path()).size(), 6u);
  reset_faults();
}

// ENOENT can mean that linking by descriptor is refused or that the target folder is missing. The
// second way through /proc settles it: when that fails as well, the error is real and must be
// reported, while a taken name must keep its own result.
TEST_P(DescriptorLinking, FailureOfBothWaysIsReportedAndNameTakenStaysNameTaken) {
  TempFolder folder;
  const std::string path = folder.path() + "/";
  test::write_bytes(path + "taken.xml", "old");
  reset_faults();
  for (const Fault& fault : GetParam().faults) add_fault(fault);
  PendingFile pending;
  ASSERT_NO_FATAL_FAILURE(make_durable_pending(path, &pending));
  EXPECT_EQ(publish_pending_file(&pending, (path + "taken.xml").c_str()),
            PublishResult::NameTaken);
  // The folder "gone" does not exist, so neither way can succeed.
  EXPECT_EQ(publish_pending_file(&pending, (path + "gone/free.xml").c_str()),
            PublishResult::Failed);
  EXPECT_STREQ(last_error_text(), std::strerror(ENOENT));
  discard_pending_file(&pending);
  EXPECT_EQ(test::list_names(folder.path()), std::vector<std::string>{"taken.xml"});
  reset_faults();
}

// If /proc is not there, the second way fails with ENOENT, which says nothing about the file. The
// error of the first way, EPERM, has to be reported instead, or the user would look for a missing
// folder.
TEST(DescriptorLinking, WithoutProcTheRefusalIsReported) {
  TempFolder folder;
  const std::string path = folder.path() + "/";
  reset_faults();
  add_fault({FaultCall::LinkByDescriptor, "", EPERM});
  add_fault({FaultCall::Link, "", ENOENT});
  // This makes the descriptor folder itself appear missing, which tells this case from a target
  // folder that does not exist.
  add_fault({FaultCall::Stat, "/proc/self/fd", ENOENT});
  PendingFile pending;
  ASSERT_NO_FATAL_FAILURE(make_durable_pending(path, &pending));
  EXPECT_EQ(publish_pending_file(&pending, (path + "a.xml").c_str()),
            PublishResult::Failed);
  EXPECT_STREQ(last_error_text(), std::strerror(EPERM));
  discard_pending_file(&pending);
  EXPECT_TRUE(test::list_names(folder.path()).empty());
  reset_faults();
}

INSTANTIATE_TEST_SUITE_P(
    Platform, DescriptorLinking,
    ::testing::Values(DescriptorLinkCase{"linked by descriptor where privileged", {}, 0},
                      DescriptorLinkCase{"refused: through /proc",
                                         {{FaultCall::LinkByDescriptor, "", ENOENT}},
                                         1}),
    test::BehaviourName());

// Both folders lie in the same temporary folder and so on one file system. Six files, three in
// each folder, must cost one flush in all, and making the names of both folders durable costs one
// more.
TEST(PendingFiles, OneFlushPerFileSystemCoversAllFinishedFiles) {
  reset_faults();
  TempFolder folder;
  const std::string a = folder / "a/", b = folder / "b/";
  ASSERT_TRUE(create_folder((folder / "a").c_str()));
  ASSERT_TRUE(create_folder((folder / "b").c_str()));
  PendingFile files[6];
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(create_pending_file((i % 2 == 0 ? a : b).c_str(), &files[i]));
    ASSERT_TRUE(finish_pending_file(&files[i]));
  }
  // The count is taken after the files were made, so that only the calls of the flushes are
  // measured.
  const std::uint64_t before = call_count(FaultCall::Sync);
  ASSERT_TRUE(make_pending_files_durable());
  EXPECT_EQ(call_count(FaultCall::Sync) - before, 1u);
  const char* folders[] = {a.c_str(), b.c_str()};
  ASSERT_TRUE(make_names_durable(folders, 2));
  EXPECT_EQ(call_count(FaultCall::Sync) - before, 2u);
  for (PendingFile& file : files) discard_pending_file(&file);
  reset_faults();
}

// The same inode number before and after shows that the file itself was moved and not copied, so
// nothing of its content had to be written again.
TEST(MoveFile, KeepsTheFileItselfAndNeverReplaces) {
  reset_faults();
  TempFolder folder;
  const std::string from = folder / "source.xml", taken = folder / "taken.xml";
  test::write_bytes(from, "source");
  test::write_bytes(taken, "old");
  struct stat before;
  ASSERT_EQ(::stat(from.c_str(), &before), 0);
  // The refused move must leave the source in place, since the second move below still needs it.
  EXPECT_EQ(move_file(from.c_str(), taken.c_str()), PublishResult::NameTaken);
  EXPECT_EQ(test::read_bytes(taken), "old");
  const std::string to = folder / "moved.xml";
  EXPECT_EQ(move_file(from.c_str(), to.c_str()), PublishResult::Published);
  struct stat after;
  ASSERT_EQ(::stat(to.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(test::exists(from));
}

// Between file systems a file cannot be renamed or linked, only copied, and move_file() does not
// copy. It answers Refused and not Failed, so a caller can tell this case from a real error.
TEST(MoveFile, IsRefusedAcrossFileSystemsAndLeavesTheSource) {
  reset_faults();
  add_fault({FaultCall::Rename, "", EXDEV});
  add_fault({FaultCall::Link, "", EXDEV});
  TempFolder folder;
  const std::string from = folder / "source.xml", to = folder / "moved.xml";
  test::write_bytes(from, "source");
  EXPECT_EQ(move_file(from.c_str(), to.c_str()), PublishResult::Refused);
  EXPECT_STREQ(last_error_text(), std::strerror(EXDEV));
  EXPECT_EQ(test::read_bytes(from), "source");
  EXPECT_FALSE(test::exists(to));
  reset_faults();
}

// The link leads to a regular file in the same folder and is still turned down, because the check
// looks at the link itself. A missing source gives false as well.
TEST(MoveFile, OnlyRegularFilesOfTheSameFileSystemCanMove) {
  TempFolder folder;
  test::write_bytes(folder / "file", "x");
  ASSERT_EQ(::symlink((folder / "file").c_str(), (folder / "link").c_str()), 0);
  EXPECT_TRUE(can_move_file((folder / "file").c_str(), folder.path().c_str()));
  EXPECT_FALSE(can_move_file((folder / "link").c_str(), folder.path().c_str()));
  EXPECT_FALSE(can_move_file((folder / "missing").c_str(), folder.path().c_str()));
  // /proc is a file system of its own, which gives a second one without any setup; the check is
  // left out where it is not mounted.
  if (test::exists("/proc/self")) {
    EXPECT_FALSE(can_move_file((folder / "file").c_str(), "/proc"));
  }
}

// What stands at the name of the system's own file before it is opened.
struct OwnFileCase {
  const char* behaviour;
  // This is a plain function pointer, so the lambdas in the table can capture nothing and receive
  // both paths as arguments.
  void (*prepare)(const std::string& path, const std::string& outside);
};

void PrintTo(const OwnFileCase& c, std::ostream* out) { *out << c.behaviour; }

class OwnFiles : public ::testing::TestWithParam<OwnFileCase> {};

// Each case puts something else at the path of the log. Simply opening it for writing would, with
// a link, empty the file outside, so anything but an ordinary file with a single name has to be
// replaced.
TEST_P(OwnFiles, AreRegularFilesThatNeverChangeAFileOutside) {
  TempFolder folder;
  const std::string path = folder / "Log.txt", outside = folder / "outside.txt";
  test::write_bytes(outside, "precious");
  GetParam().prepare(path, outside);
  FileHandle file;
  ASSERT_TRUE(open_own_file(path.c_str(), &file));
  ASSERT_TRUE(write_file(file, "log", 3));
  ASSERT_TRUE(close_file(&file));
  struct stat status;
  // lstat() reports on a link itself; stat() would follow it and hide that it is still there.
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  // One link means that no other name shares this file, so writing to it cannot change the file
  // outside.
  EXPECT_EQ(status.st_nlink, 1u);
  EXPECT_EQ(test::read_bytes(path), "log");
  EXPECT_EQ(test::read_bytes(outside), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Platform, OwnFiles,
    ::testing::Values(
        OwnFileCase{"nothing there", [](const std::string&, const std::string&) {}},
        OwnFileCase{"an older file is emptied",
                    [](const std::string& path, const std::string&) {
                      // The old text is longer than "log", so bytes that were not cleared would
                      // show behind it.
                      test::write_bytes(path, "an older and longer log");
                    }},
        OwnFileCase{"a symbolic link is replaced",
                    [](const std::string& path, const std::string& outside) {
                      ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
                    }},
        OwnFileCase{"a dangling link is replaced",
                    [](const std::string& path, const std::string& outside) {
                      // Opening through this link would create the missing file it points to,
                      // outside the intended place.
                      ASSERT_EQ(::symlink((outside + ".none").c_str(), path.c_str()), 0);
                    }},
        OwnFileCase{"a hard link is replaced",
                    [](const std::string& path, const std::string& outside) {
                      ASSERT_EQ(::link(outside.c_str(), path.c_str()), 0);
                    }},
        OwnFileCase{"a named pipe is replaced",
                    [](const std::string& path, const std::string&) {
                      // Opening a pipe for writing normally waits for a reader, so without the
                      // replacement the run could hang here.
                      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
                    }}),
    test::BehaviourName());

// An existing name counts as success only if a folder stands there. With an ordinary file the call
// fails and reports EEXIST, since nothing could be written inside it.
TEST(CreateFolder, AFolderMadeMeanwhileBySomeoneElseIsSuccess) {
  reset_faults();
  TempFolder folder;
  const std::string path = folder / "made";
  ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);  // as if after our query
  EXPECT_TRUE(create_folder(path.c_str()));
  test::write_bytes(folder / "file", "x");
  EXPECT_FALSE(create_folder((folder / "file").c_str()));
  EXPECT_STREQ(last_error_text(), std::strerror(EEXIST));
}

// The test needs real processes: the lock has to hold against another process, and it has to
// vanish when its holder is killed without a chance to release it.
TEST(FolderLock, IsExclusiveBetweenProcessesAndDiesWithItsHolder) {
  TempFolder folder;
  FolderLock mine;
  ASSERT_EQ(lock_folder(folder.path().c_str(), false, &mine), LockResult::Locked);
  // A child process is another holder: it must find the lock busy.
  const pid_t child = ::fork();
  if (child == 0) {
    FolderLock theirs;
    // The child reports through its exit status, 0 for the expected Busy. It leaves by _exit(), so
    // it runs neither the rest of the tests nor the destructors of objects that belong to the
    // parent.
    _exit(lock_folder(folder.path().c_str(), false, &theirs) == LockResult::Busy ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent gives its lock up first, or the second child could not become the holder.
  unlock_folder(&mine);
  // A holder that is killed leaves no lock behind.
  const pid_t holder = ::fork();
  if (holder == 0) {
    FolderLock theirs;
    if (lock_folder(folder.path().c_str(), false, &theirs) != LockResult::Locked)
      _exit(1);
    ::pause();
  }
  FolderLock again;
  while (lock_folder(folder.path().c_str(), false, &again) == LockResult::Locked) {
    unlock_folder(&again);  // the child has not taken it yet
    ::usleep(1000);
  }
  ::kill(holder, SIGKILL);
  ::waitpid(holder, &status, 0);
  // The holder has been killed and waited for, so the system has closed what it held open. The
  // lock must be free now, although nobody unlocked it.
  EXPECT_EQ(lock_folder(folder.path().c_str(), true, &again), LockResult::Locked);
  unlock_folder(&again);
}

// The limit is read after the call, so the check sees what the system really set, and the returned
// number must agree with it.
TEST(OpenFileLimit, IsRaisedToTheHardLimit) {
  rlimit limit;
  const std::int64_t raised = raise_open_file_limit();
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
  // An unlimited value is not a count that could be compared as a signed number, so it is left
  // out.
  if (limit.rlim_cur != RLIM_INFINITY) {
    EXPECT_EQ(raised, static_cast<std::int64_t>(limit.rlim_cur));
  }
}

// A read that ends too early is no failed system call and sets no error number, so its text has to
// be noted separately. The failed opening that follows shows that the noted text does not stick
// and hide a later system error.
TEST(Errors, ShortReadHasItsOwnText) {
  note_unexpected_end();
  EXPECT_STREQ(last_error_text(), "Unexpected end of file");
  FileHandle file;
  EXPECT_FALSE(open_for_reading("/nonexistent/fvsort", &file));
  EXPECT_STREQ(last_error_text(), "No such file or directory");
}

}  // namespace
}  // namespace fvsort
