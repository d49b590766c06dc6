// Tests of what the POSIX layer tells about a source before and while it is
// handled: writers that still hold it, its identity, whether it may leave its
// folder, folders that cannot be listed and the folder that the lock holds.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fault_table.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

// Used as both user and group id. The tests need a user that owns nothing it isn't given: root
// passes the permission checks that they are about.
constexpr uid_t kNobody = 65534;

// Runs check in a child process and gives its exit status (0: it held).
int in_child(const std::function<bool()>& check) {
  // _exit leaves without running the exit handlers and stream flushes that the child inherited
  // from the test program.
  const pid_t child = ::fork();
  if (child == 0) _exit(check() ? 0 : 1);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  // A signal gives 128 plus its number, as in a shell: a child ended by SIGKILL (9) gives 137,
  // which can't be taken for the 0 or 1 of a check that ran to its end.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs check in a child process that has become the user nobody; only root
// can make one, so the test is skipped otherwise.
int as_nobody(const std::function<bool()>& check) {
  return in_child([&check] {
    // The order matters: once the user id is given up, the process may no longer change its groups
    // or group id. Real, effective and saved ids are all set, so that no root id remains to return
    // to. A step that fails gives 1, just like a check that did not hold.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0 && check();
  });
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the helper and the test would run on.
#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user"

// A process that holds path open, in the given mode, until it is ended.
struct Holder {
  // Above 0 while there is a child to end; -1 before the fork and after end().
  pid_t pid = -1;
  // Returns once the child has reported through the pipe whether its open worked, so the test
  // can't open the source before the holder has it.
  Holder(const std::string& path, int flags) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      // Opened after the fork, so the descriptor belongs to the child alone and is closed when the
      // child ends.
      const int fd = ::open(path.c_str(), flags);
      const char done = fd >= 0 ? 'y' : 'n';
      if (::write(ready[1], &done, 1) != 1) _exit(1);
      ::pause();
      _exit(0);
    }
    // Stays 'n' if nothing can be read. A holder whose open failed is ended here and holds
    // nothing, which shows later as an unexpected result of the test.
    char done = 'n';
    if (::read(ready[0], &done, 1) != 1 || done != 'y') end();
    ::close(ready[0]);
    ::close(ready[1]);
  }
  void end() {
    // Needed before kill: a pid of -1 would signal every process that this one may signal, and 0
    // its whole process group.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Makes a second call do nothing, as when a case ends its holder itself and the destructor
    // follows.
    pid = -1;
  }
  // A copy's destructor would end the process that the original still counts on, so the cases hand
  // holders over by pointer.
  ~Holder() { end(); }
};

// What holds the source while it is opened, and what opening it finds.
struct SourceOpenCase {
  const char* behaviour;
  // Called when the source exists and before it is opened. Whatever it adds to fds and holders,
  // the test closes and deletes at its end.
  std::function<void(const std::string& path, std::vector<int>* fds,
                     std::vector<Holder*>* holders)>
      hold;
  // For a Failed result the first fault's error is also the expected error text; with no faults,
  // ENOENT is expected.
  std::vector<Fault> faults;
  SourceOpen expected;
};

// gtest finds this by the namespace of its argument, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const SourceOpenCase& c, std::ostream* out) { *out << c.behaviour; }

class SourceOpening : public test::FaultTable<SourceOpenCase> {};

TEST_P(SourceOpening, TellsWhetherAnotherWriterHoldsTheFile) {
  TempFolder folder;
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "<a/>");
  std::vector<int> fds;
  std::vector<Holder*> holders;
  // Has to come after write_bytes, since the holders open the file without O_CREAT.
  GetParam().hold(path, &fds, &holders);
  FileHandle file;
  const SourceOpen opened = open_source_file(path.c_str(), &file);
  EXPECT_EQ(opened, GetParam().expected);
  // Two results leave the handle open. After the other ones, BeingWritten included, it must be
  // closed, or the run would leak a descriptor for each refused source.
  const bool open = opened == SourceOpen::Opened || opened == SourceOpen::OpenedUnchecked;
  EXPECT_EQ(is_open(file), open);
  if (opened == SourceOpen::Failed) {
    EXPECT_STREQ(
        last_error_text(),
        std::strerror(GetParam().faults.empty() ? ENOENT : GetParam().faults[0].error));
  }
  if (open) {
    char bytes[8];
    // The buffer has room for 8 bytes, so the 4 of "<a/>" come from the file's length and not from
    // the buffer's.
    EXPECT_EQ(read_file(file, bytes, sizeof bytes), 4);
    // No lease is left behind: a writer that opens it now is not held up.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK, an open that conflicts with a lease fails at once with EWOULDBLOCK; without
    // it, a lease left behind would stall the test here.
    EXPECT_GE(writer, 0) << std::strerror(errno);
    if (writer >= 0) ::close(writer);
    EXPECT_TRUE(close_file(&file));
  }
  for (int fd : fds) ::close(fd);
  for (Holder* holder : holders) delete holder;
}

// Leaves the source alone, so in the cases that have a fault the fault decides the result.
void hold_nothing(const std::string&, std::vector<int>*, std::vector<Holder*>*) {}

// The lease faults mark the border: EACCES and EINVAL mean that the check can't be made, and the
// source is opened unchecked; another error, here EIO, fails the open.
INSTANTIATE_TEST_SUITE_P(
    Platform, SourceOpening,
    ::testing::Values(
        SourceOpenCase{"no one else holds it", hold_nothing, {}, SourceOpen::Opened},
        SourceOpenCase{"another process writes it",
                       [](const std::string& path, std::vector<int>*,
                          std::vector<Holder*>* holders) {
                         holders->push_back(new Holder(path, O_WRONLY | O_APPEND));
                       },
                       {},
                       SourceOpen::BeingWritten},
        SourceOpenCase{"another process only reads it",
                       [](const std::string& path, std::vector<int>*,
                          std::vector<Holder*>* holders) {
                         // Differs from the case above in the open mode: it is write access that
                         // counts, not being open elsewhere.
                         holders->push_back(new Holder(path, O_RDONLY));
                       },
                       {},
                       SourceOpen::Opened},
        SourceOpenCase{
            "a descriptor of this process is open for writing",
            [](const std::string& path, std::vector<int>* fds, std::vector<Holder*>*) {
              // The writer may be this very process, and a descriptor that can also read still
              // counts as one.
              fds->push_back(::open(path.c_str(), O_RDWR));
            },
            {},
            SourceOpen::BeingWritten},
        SourceOpenCase{"a writer that has closed it",
                       [](const std::string& path, std::vector<int>*,
                          std::vector<Holder*>* holders) {
                         holders->push_back(new Holder(path, O_WRONLY));
                         // Waits for the process to be gone, so its descriptor is closed before
                         // the source is opened. The holder stays in the list to be deleted.
                         holders->back()->end();
                       },
                       {},
                       SourceOpen::Opened},
        SourceOpenCase{"a lease refused to a process that is not the owner",
                       hold_nothing,
                       {{FaultCall::Lease, "a.xml", EACCES}},
                       SourceOpen::OpenedUnchecked},
        SourceOpenCase{"a file system without leases",
                       hold_nothing,
                       {{FaultCall::Lease, "a.xml", EINVAL}},
                       SourceOpen::OpenedUnchecked},
        SourceOpenCase{"a lease that fails otherwise",
                       hold_nothing,
                       {{FaultCall::Lease, "a.xml", EIO}},
                       SourceOpen::Failed},
        SourceOpenCase{"a source that cannot be opened",
                       hold_nothing,
                       {{FaultCall::Open, "a.xml", EMFILE}},
                       SourceOpen::Failed},
        SourceOpenCase{"a source that is gone",
                       [](const std::string& path, std::vector<int>*,
                          std::vector<Holder*>*) { ::unlink(path.c_str()); },
                       {},
                       SourceOpen::Failed}),
    test::BehaviourName());

// Here the kernel itself refuses the lease, with no fault set: a process needs to own the file or
// have the lease capability. As a plain TEST it does not use the fixture of the same name.
TEST(SourceOpening, AnotherUsersFileIsOpenedUncheckedWithoutTheLeaseRight) {
  SKIP_UNLESS_ROOT();
  TempFolder folder;
  // The user nobody has to pass through this folder to reach the file, whatever mode it was made
  // with.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "<a/>");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(as_nobody([&path] {
              FileHandle file;
              return open_source_file(path.c_str(), &file) ==
                         SourceOpen::OpenedUnchecked &&
                     is_open(file);
            }),
            0);
}

// A change to the file at the source's name after its identity was taken.
struct IdentityCase {
  const char* behaviour;
  // A plain function pointer, so the lambdas can't capture; the folder is passed for changes that
  // need a second file.
  void (*change)(const std::string& path, const std::string& folder);
  bool same;
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.behaviour; }

class Identity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(Identity, ChangesWithTheFileItsSizeAndItsTime) {
  TempFolder folder;
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "12345");
  FileIdentity before;
  ASSERT_TRUE(query_file_identity(path.c_str(), &before));
  FileHandle file;
  ASSERT_TRUE(open_for_reading(path.c_str(), &file));
  FileIdentity opened;
  ASSERT_TRUE(query_open_file_identity(file, &opened));
  // The identity taken by name and the one taken from the handle must agree, or an untouched
  // source would look changed once opened.
  EXPECT_TRUE(opened == before);
  EXPECT_EQ(before.size, 5);
  GetParam().change(path, folder.path());
  FileIdentity after;
  ASSERT_TRUE(query_file_identity(path.c_str(), &after));
  EXPECT_EQ(after == before, GetParam().same);
  ASSERT_TRUE(close_file(&file));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Identity,
    ::testing::Values(IdentityCase{"nothing changed",
                                   [](const std::string&, const std::string&) {}, true},
                      IdentityCase{
                          "replaced by a file of the same size and time",
                          [](const std::string& path, const std::string& folder) {
                            const std::string other = folder + "/other";
                            test::write_bytes(other, "54321");
                            // Read before the rename, while path still names the original.
                            struct stat status;
                            ::stat(path.c_str(), &status);
                            // Access time first, then modification time, as utimensat wants them.
                            // With 5 bytes in both files and the same time, the identity has to
                            // tell them apart by something else.
                            const timespec times[2] = {status.st_atim, status.st_mtim};
                            ::utimensat(AT_FDCWD, other.c_str(), times, 0);
                            ::rename(other.c_str(), path.c_str());
                          },
                          false},
                      IdentityCase{"appended to",
                                   [](const std::string& path, const std::string&) {
                                     const int fd =
                                         ::open(path.c_str(), O_WRONLY | O_APPEND);
                                     if (::write(fd, "6", 1) != 1) ADD_FAILURE();
                                     ::close(fd);
                                   },
                                   false},
                      IdentityCase{"touched",
                                   [](const std::string& path, const std::string&) {
                                     struct stat status;
                                     ::stat(path.c_str(), &status);
                                     timespec times[2] = {status.st_atim, status.st_mtim};
                                     // The smallest change of time there is. The remainder keeps
                                     // the value within what utimensat takes: 999999999 becomes 0,
                                     // which still differs from before.
                                     times[1].tv_nsec =
                                         (times[1].tv_nsec + 1) % 1000000000;
                                     ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                                   },
                                   false}),
    test::BehaviourName());

TEST(Identity, OfAMissingFileIsNotFound) {
  TempFolder folder;
  FileIdentity identity;
  EXPECT_FALSE(query_file_identity((folder / "none").c_str(), &identity));
  EXPECT_STREQ(last_error_text(), std::strerror(ENOENT));
}

// Who asks whether a file may leave its folder, and where it stands.
struct RemovalCase {
  const char* behaviour;
  mode_t folder_mode;
  // If false, the file stays with root, who runs the test and writes it.
  bool file_of_nobody;
  bool as_nobody;
  int refusal;  // 0: may be removed
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.behaviour; }

class EntryRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(EntryRemoval, FollowsTheFolderRightsAndTheStickyBit) {
  SKIP_UNLESS_ROOT();
  const RemovalCase& c = GetParam();
  TempFolder base;
  ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
  const std::string folder = base / "in";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The mode given to mkdir is cut by the umask, 0777 to 0755 under 022; chmod sets it exactly.
  ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
  const std::string path = folder + "/a.xml";
  test::write_bytes(path, "x");
  if (c.file_of_nobody) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  // The answer is the one that unlink then meets.
  const auto check = [&path, &c] {
    const bool may = may_remove_entry(path.c_str());
    // Compared before the unlink below, which may set an error of its own.
    const bool told =
        may || std::strcmp(last_error_text(), std::strerror(c.refusal)) == 0;
    // Holds if the answer is the expected one, its reason is right and unlink agrees. For the
    // sticky folder with root's file: may is false, refusal is EPERM and unlink fails, so each
    // part is true.
    return may == (c.refusal == 0) && told && (::unlink(path.c_str()) == 0) == may;
  };
  EXPECT_EQ(c.as_nobody ? as_nobody(check) : in_child(check), 0);
}

// The right to remove comes from the folder, not the file: nobody may remove root's file from a
// 0777 folder but not its own from a 0755 one. The sticky bit adds that the user must own the file
// or the folder, or be root.
INSTANTIATE_TEST_SUITE_P(
    Platform, EntryRemoval,
    ::testing::Values(
        RemovalCase{"a folder open to all", 0777, false, true, 0},
        RemovalCase{"a folder without write right", 0755, true, true, EACCES},
        RemovalCase{"a sticky folder with another user's file", 01777, false, true,
                    EPERM},
        RemovalCase{"a sticky folder with the user's own file", 01777, true, true, 0},
        RemovalCase{"a sticky folder as root", 01777, true, false, 0}),
    test::BehaviourName());

// How a folder that cannot be listed differs from one where nothing matches.
struct ListingCase {
  const char* behaviour;
  mode_t folder_mode;
  std::vector<Fault> faults;
  bool fails;
  // Looked at when fails is true.
  int error;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.behaviour; }

class Listing : public ::testing::TestWithParam<ListingCase> {
 protected:
  // The child that lists the folder starts with a copy of this process's state, so faults left
  // from an earlier test would reach it.
  void SetUp() override { reset_faults(); }
  void TearDown() override { reset_faults(); }
};

TEST_P(Listing, FailsOnlyWhenTheFolderCannotBeRead) {
  SKIP_UNLESS_ROOT();
  const ListingCase& c = GetParam();
  TempFolder base;
  ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
  const std::string folder = base / "in";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Not empty, yet without a match for *.xml: the search has an entry to pass over.
  test::write_bytes(folder + "/a.txt", "x");
  ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
  EXPECT_EQ(
      as_nobody([&folder, &c] {
        // Added in the child, so they end with it.
        for (const Fault& fault : c.faults) add_fault(fault);
        FileSearch search;
        const bool found = start_file_search((folder + "/").c_str(), "*.xml", &search);
        // No case finds a file; listing_failed is what separates an empty result from a folder
        // that couldn't be read.
        return !found && search.listing_failed == c.fails &&
               (!c.fails || std::strcmp(last_error_text(), std::strerror(c.error)) == 0);
      }),
      0);
}

// Mode 0711 lets nobody pass through the folder but not list it. In the last case, readdir returns
// null as it does at the end of a listing, so the error has to be told from the end by errno.
INSTANTIATE_TEST_SUITE_P(
    Platform, Listing,
    ::testing::Values(
        ListingCase{"nothing matches", 0755, {}, false, 0},
        ListingCase{"no read right", 0711, {}, true, EACCES},
        ListingCase{
            "no descriptor left", 0755, {{FaultCall::OpenDir, "", EMFILE}}, true, EMFILE},
        ListingCase{"a read of the listing fails",
                    0755,
                    {{FaultCall::ReadDir, "", EIO}},
                    true,
                    EIO}),
    test::BehaviourName());

// What stands at the locked folder's name when the run asks again.
struct LockedNameCase {
  const char* behaviour;
  void (*change)(const std::string& folder, const std::string& moved);
  bool still;
};

void PrintTo(const LockedNameCase& c, std::ostream* out) { *out << c.behaviour; }

class LockedFolder : public ::testing::TestWithParam<LockedNameCase> {};

TEST_P(LockedFolder, IsTheFolderNotItsName) {
  TempFolder base;
  const std::string folder = base / "in", moved = base / "moved";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  FolderLock lock;
  ASSERT_EQ(lock_folder((folder + "/").c_str(), false, &lock), LockResult::Locked);
  GetParam().change(folder, moved);
  // Asked with and without the final slash, because a path ending in one goes through a link while
  // a bare name can also mean the link itself. Both spellings must give the same answer.
  EXPECT_EQ(lock_still_names_folder(lock, (folder + "/").c_str()), GetParam().still);
  EXPECT_EQ(lock_still_names_folder(lock, folder.c_str()), GetParam().still);
  unlock_folder(&lock);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, LockedFolder,
    ::testing::Values(
        LockedNameCase{"untouched", [](const std::string&, const std::string&) {}, true},
        LockedNameCase{"moved away",
                       [](const std::string& folder, const std::string& moved) {
                         ::rename(folder.c_str(), moved.c_str());
                       },
                       false},
        LockedNameCase{"moved and replaced by another folder",
                       [](const std::string& folder, const std::string& moved) {
                         ::rename(folder.c_str(), moved.c_str());
                         ::mkdir(folder.c_str(), 0777);
                       },
                       false},
        LockedNameCase{"moved and replaced by a link to another folder",
                       [](const std::string& folder, const std::string& moved) {
                         ::rename(folder.c_str(), moved.c_str());
                         const std::string other = folder + ".other";
                         ::mkdir(other.c_str(), 0777);
                         if (::symlink(other.c_str(), folder.c_str()) != 0) ADD_FAILURE();
                       },
                       false},
        LockedNameCase{"moved and replaced by a link to itself",
                       [](const std::string& folder, const std::string& moved) {
                         ::rename(folder.c_str(), moved.c_str());
                         // The name leads to the locked folder again, now by way of the link, so
                         // the lock still names it.
                         if (::symlink(moved.c_str(), folder.c_str()) != 0) ADD_FAILURE();
                       },
                       true},
        LockedNameCase{"moved and replaced by a file",
                       [](const std::string& folder, const std::string& moved) {
                         ::rename(folder.c_str(), moved.c_str());
                         // With the slash the path can't be resolved at all; without it a plain
                         // file is found. Neither is the locked folder.
                         test::write_bytes(folder, "x");
                       },
                       false}),
    test::BehaviourName());

TEST(FileSizeLimit, AWriteBeyondItFailsInsteadOfEndingTheRun) {
  TempFolder folder;
  const std::string path = folder / "big";
  // In a child because the limit would bind the rest of the tests too, and because a write beyond
  // it raises SIGXFSZ, which by default ends the process. That would show here as 128 plus the
  // signal's number.
  EXPECT_EQ(in_child([&path] {
              // Has to come before the write: it is the run's setup that must keep the signal from
              // ending the process.
              start_platform_run();
              // Soft and hard limit, in bytes. Of the 6 bytes a plain write takes 4 and returns
              // short; it takes a further write, for the 2 left, to meet EFBIG.
              const rlimit limit = {4, 4};
              FileHandle file;
              return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                     open_own_file(path.c_str(), &file) &&
                     !write_file(file, "123456", 6) &&
                     std::strcmp(last_error_text(), std::strerror(EFBIG)) == 0;
            }),
            0);
}

}  // namespace
}  // namespace fvsort
