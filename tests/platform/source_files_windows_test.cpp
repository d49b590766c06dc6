// Tests of what the Windows layer tells about a source before and while it is
// handled: writers that hold it, its identity, its move by handle, whether it
// may leave its folder, listings that fail and the folder the lock holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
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

// Shares everything, so an open with this mode excludes no other handle. It can still be refused
// when a handle that is already open does not share the access asked for, and the tests below
// probe with it for that reason.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another handle of the source while it is opened: the access and sharing
// it has (access 0: none), and what opening the source finds.
struct SourceOpenCase {
  const char* behaviour;
  DWORD other_access;
  DWORD other_share;
  // The test body does not plant these itself and relies on the fixture base test::FaultTable for
  // it; they can bring about results that no real second handle causes here.
  std::vector<Fault> faults;
  SourceOpen expected;
};

// GoogleTest finds this by argument lookup and prints the behaviour in place of the raw bytes of
// the struct.
void PrintTo(const SourceOpenCase& c, std::ostream* out) { *out << c.behaviour; }

class SourceOpening : public test::FaultTable<SourceOpenCase> {};

TEST_P(SourceOpening, TellsWhetherAWriterHoldsTheFile) {
  TempFolder folder;
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "<a/>");
  // CreateFileA reports failure with INVALID_HANDLE_VALUE and not with null, so the same value can
  // stand for "no other handle" until the end of the test.
  HANDLE other = INVALID_HANDLE_VALUE;
  if (GetParam().other_access != 0) {
    other = CreateFileA(path.c_str(), GetParam().other_access, GetParam().other_share,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
  }
  FileHandle file;
  EXPECT_EQ(open_source_file(path.c_str(), &file), GetParam().expected);
  // Closed before the writer is tried below, so that a refusal there can come only from the handle
  // in file. It also comes before the early return, which would otherwise leave the handle open.
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  // Both BeingWritten and Failed must leave file closed, so a caller has nothing to release after
  // them.
  if (GetParam().expected != SourceOpen::Opened) {
    EXPECT_FALSE(is_open(file));
    return;
  }
  // Larger than the four bytes of "<a/>", so a result of 4 shows that the whole file was read and
  // that the reading stopped at its end.
  char bytes[8];
  EXPECT_EQ(read_file(file, bytes, sizeof bytes), 4);
  // While it is handled, no one opens it for writing.
  const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The probe shares everything and the file has normal attributes, so the refusal is a sharing
  // violation: the source is held without FILE_SHARE_WRITE.
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_TRUE(close_file(&file));
}

// A writer counts as one even if it shares everything; what matters is its access and not its
// sharing. A reader that does not share deletion would refuse a request for DELETE access, so that
// case demands that the source still opens and is not taken for a file being written.
INSTANTIATE_TEST_SUITE_P(
    Platform, SourceOpening,
    ::testing::Values(SourceOpenCase{"no other handle", 0, 0, {}, SourceOpen::Opened},
                      SourceOpenCase{"a writer that shares everything",
                                     GENERIC_WRITE,
                                     kShareAll,
                                     {},
                                     SourceOpen::BeingWritten},
                      SourceOpenCase{"a reader that shares everything",
                                     GENERIC_READ,
                                     kShareAll,
                                     {},
                                     SourceOpen::Opened},
                      SourceOpenCase{"a reader that does not share deletion",
                                     GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     {},
                                     SourceOpen::Opened},
                      SourceOpenCase{"a writer planned by the fault layer",
                                     0,
                                     0,
                                     {{FaultCall::Lease, "a.xml", 0}},
                                     SourceOpen::BeingWritten},
                      SourceOpenCase{"a source that cannot be opened",
                                     0,
                                     0,
                                     {{FaultCall::Open, "a.xml", EMFILE}},
                                     SourceOpen::Failed}),
    test::BehaviourName());

// A missing file has no result of its own: it is Failed, and the error text tells the reason. The
// text is compared with that of ENOENT, so a Windows error has to arrive here in errno terms.
TEST(SourceOpening, AMissingSourceFails) {
  TempFolder folder;
  FileHandle file;
  EXPECT_EQ(open_source_file((folder / "none.xml").c_str(), &file), SourceOpen::Failed);
  EXPECT_STREQ(last_error_text(), std::strerror(ENOENT));
}

TEST(MoveOpenFile, RenamesTheOpenedFileAndNeverReplaces) {
  reset_faults();
  TempFolder folder;
  const std::string from = folder / "a.xml", taken = folder / "taken.xml",
                    to = folder / "moved.xml";
  test::write_bytes(from, "source");
  test::write_bytes(taken, "old");
  FileHandle file;
  ASSERT_EQ(open_source_file(from.c_str(), &file), SourceOpen::Opened);
  FileIdentity before;
  // Taken through the handle before any move. The number is compared at the end with that of the
  // file under the new name, which shows that the file itself was moved and not copied.
  ASSERT_TRUE(query_open_file_identity(file, &before));
  // The refused move comes first and on the same handle: it must leave the taken file as it was
  // and the handle fit for the second move.
  EXPECT_EQ(move_open_file(file, from.c_str(), taken.c_str()), PublishResult::NameTaken);
  EXPECT_EQ(test::read_bytes(taken), "old");
  EXPECT_EQ(move_open_file(file, from.c_str(), to.c_str()), PublishResult::Published);
  EXPECT_TRUE(close_file(&file));
  EXPECT_FALSE(test::exists(from));
  EXPECT_EQ(test::read_bytes(to), "source");
  FileIdentity after;
  ASSERT_TRUE(query_file_identity(to.c_str(), &after));
  EXPECT_EQ(after.number, before.number);
  // The move goes by the handle but is logged with both paths, as a rename. It has to be the last
  // entry, so the closing and the identity query that follow it must not log anything.
  EXPECT_EQ(call_log().back(), "rename " + from + " -> " + to);
}

TEST(Identity, FollowsTheFileItsSizeAndItsTime) {
  TempFolder folder;
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "12345");
  FileIdentity by_path, by_handle;
  ASSERT_TRUE(query_file_identity(path.c_str(), &by_path));
  FileHandle file;
  ASSERT_TRUE(open_for_reading(path.c_str(), &file));
  // The identity must come out equal whether it is asked by path or by handle, as a caller may
  // compare one kind with the other.
  ASSERT_TRUE(query_open_file_identity(file, &by_handle));
  ASSERT_TRUE(close_file(&file));
  EXPECT_TRUE(by_path == by_handle);
  EXPECT_EQ(by_path.size, 5);
  // Also five bytes long and written moments later, so size and time hardly tell the two files
  // apart; the number has to.
  test::write_bytes(folder / "other", "54321");
  FileIdentity other;
  ASSERT_TRUE(query_file_identity((folder / "other").c_str(), &other));
  EXPECT_NE(other.number, by_path.number);
  // FILE_APPEND_DATA writes at the end of the file, so "12345" becomes "123456". The size grows
  // from 5 to 6, and the identities differ even if the clock has not advanced between the two
  // writes.
  const HANDLE append = CreateFileA(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(append, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(append, "6", 1, &put, nullptr));
  CloseHandle(append);
  FileIdentity appended;
  ASSERT_TRUE(query_file_identity(path.c_str(), &appended));
  // Equality asks whether it is the same file in the same state, the number alone whether it is
  // the same file. An append changes the first answer and not the second.
  EXPECT_FALSE(appended == by_path);
  EXPECT_EQ(appended.number, by_path.number);
}

TEST(EntryRemoval, AReadOnlyFileMayNotLeave) {
  TempFolder folder;
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "x");
  EXPECT_TRUE(may_remove_entry(path.c_str()));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(may_remove_entry(path.c_str()));
  EXPECT_STREQ(last_error_text(), std::strerror(EACCES));
  EXPECT_FALSE(DeleteFileA(path.c_str()));  // what the deletion then meets
  // As the refused deletion shows, a read-only file cannot be deleted; without the attribute the
  // folder can be cleaned up after the test.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  // False also stands for a file that does not exist, so it does not by itself mean a refused
  // right.
  EXPECT_FALSE(may_remove_entry((folder / "none.xml").c_str()));
}

TEST(EntryRemoval, AWritersHandleDoesNotKeepTheFileFromLeaving) {
  // A writer that does not share deletion, as the C run-time's fopen opens:
  // the probe meets a sharing violation, which is no refused right.
  TempFolder folder;
  const std::string path = folder / "a.xml";
  test::write_bytes(path, "x");
  const HANDLE writer =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // True speaks of rights and not of the present moment: a deletion tried now would still fail,
  // because the open writer does not share it.
  EXPECT_TRUE(may_remove_entry(path.c_str()));
  CloseHandle(writer);
  EXPECT_TRUE(may_remove_entry(path.c_str()));
}

TEST(Listing, FailsOnlyWhenTheFolderCannotBeRead) {
  reset_faults();
  TempFolder folder;
  test::write_bytes(folder / "a.txt", "x");
  FileSearch search;
  // The folder is readable and holds a.txt, but nothing matches *.xml. The search returns false
  // here just as it does on failure, so listing_failed is what separates "nothing found" from
  // "could not look".
  EXPECT_FALSE(start_file_search((folder.path() + "\\").c_str(), "*.xml", &search));
  EXPECT_FALSE(search.listing_failed);
  EXPECT_FALSE(start_file_search((folder / "none\\").c_str(), "*.xml", &search));
  EXPECT_TRUE(search.listing_failed);
  // From here on the pattern is *.txt, which a.txt matches, so a false result cannot come from an
  // empty listing.
  add_fault({FaultCall::OpenDir, "", EMFILE});
  EXPECT_FALSE(start_file_search((folder.path() + "\\").c_str(), "*.txt", &search));
  EXPECT_TRUE(search.listing_failed);
  EXPECT_STREQ(last_error_text(), std::strerror(EMFILE));
  // Drops the planned opening failure, so that the next search gets as far as reading the folder
  // and meets EIO there.
  reset_faults();
  add_fault({FaultCall::ReadDir, "", EIO});
  EXPECT_FALSE(start_file_search((folder.path() + "\\").c_str(), "*.txt", &search));
  EXPECT_TRUE(search.listing_failed);
  EXPECT_STREQ(last_error_text(), std::strerror(EIO));
  reset_faults();
}

TEST(LockedFolder, IsTheFolderNotItsName) {
  TempFolder base;
  const std::string folder = base / "in", moved = base / "moved";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  FolderLock lock;
  ASSERT_EQ(lock_folder((folder + "\\").c_str(), false, &lock), LockResult::Locked);
  // The folder is recognised with and without the backslash at the end of its name.
  EXPECT_TRUE(lock_still_names_folder(lock, (folder + "\\").c_str()));
  EXPECT_TRUE(lock_still_names_folder(lock, folder.c_str()));
  // The rename must succeed while the lock is held, so the lock may not keep the folder in its
  // place; it has to notice the change instead.
  ASSERT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
  EXPECT_FALSE(lock_still_names_folder(lock, folder.c_str()));
  // A new folder now stands under the old name. The name exists again but leads to another folder,
  // so a check that merely looks for the name would wrongly pass.
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(lock_still_names_folder(lock, folder.c_str()));
  EXPECT_TRUE(lock_still_names_folder(lock, moved.c_str()));
  unlock_folder(&lock);
}

}  // namespace
}  // namespace fvsort
