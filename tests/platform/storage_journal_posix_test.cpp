// Tests of the storage journal of the POSIX crash tests: after a simulated
// power loss the folders hold exactly what a flush covered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "platform/posix_calls.h"
#include "platform/storage_journal.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// The calls in force, as the platform layer makes them.
struct Steps {
  // The simulated disk. Paths given to the steps are relative to it, and "." stands for the root
  // folder itself, as in sync_folder(".").
  std::string root;
  std::string at(const std::string& relative) const { return root + "/" + relative; }
  // O_EXCL makes the opening fail if the name is taken, so a step that gets a descriptor has
  // really made a new file. The caller closes it.
  int create(const std::string& relative) const {
    return posix_calls().open(at(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  }
  // Empties an existing file in the opening itself, so there is no separate ftruncate call that
  // the journal could notice.
  int empty(const std::string& relative) const {
    return posix_calls().open(at(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  // With O_TMPFILE the path names the folder on whose file system the file is made; the file has
  // no entry in any folder until name() links it.
  int unnamed(const std::string& relative) const {
    return posix_calls().open(at(relative).c_str(), O_WRONLY | O_TMPFILE, 0666);
  }
  void name(int fd, const std::string& relative) const {
    // The /proc entry is a symbolic link to the open file. AT_SYMLINK_FOLLOW makes linkat give the
    // name to the file behind it; without the flag the call would try to link the /proc entry
    // itself.
    const std::string from = "/proc/self/fd/" + std::to_string(fd);
    ASSERT_EQ(posix_calls().linkat(AT_FDCWD, from.c_str(), AT_FDCWD, at(relative).c_str(),
                                   AT_SYMLINK_FOLLOW),
              0);
  }
  // An unnamed file in x holding "abc", flushed, then named relative.
  void publish_unnamed(const std::string& relative) const {
    const int fd = unnamed("x");
    write(fd, "abc");
    // The flush stands between the writing and the naming: it covers the bytes "abc" but not the
    // name, which does not exist yet.
    syncfs("x");
    name(fd, relative);
    close(fd);
  }
  int folder(const std::string& relative) const {
    return posix_calls().open(at(relative).c_str(), O_RDONLY | O_DIRECTORY, 0);
  }
  // The ASSERT macros need a function that returns void, and a failure ends only this helper, not
  // the steps that called it. The same holds for the other void helpers.
  void write(int fd, const std::string& bytes) const {
    ASSERT_EQ(posix_calls().write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void fsync(int fd) const { ASSERT_EQ(posix_calls().fsync(fd), 0); }
  // The descriptor merely tells which file system is meant. Contents and names anywhere on it are
  // flushed, not just those in the folder.
  void syncfs(const std::string& relative) const {
    const int fd = folder(relative);
    ASSERT_EQ(posix_calls().syncfs(fd), 0);
    posix_calls().close(fd);
  }
  // An fsync of a folder covers its entries, that is which names it holds, and not the contents of
  // the files behind them. Many cases below rest on this difference from syncfs.
  void sync_folder(const std::string& relative) const {
    const int fd = folder(relative);
    fsync(fd);
    posix_calls().close(fd);
  }
  void close(int fd) const { posix_calls().close(fd); }
  void unlink(const std::string& relative) const {
    ASSERT_EQ(posix_calls().unlink(at(relative).c_str()), 0);
  }
  void rename(const std::string& from, const std::string& to) const {
    ASSERT_EQ(posix_calls().rename_noreplace(at(from).c_str(), at(to).c_str()), 0);
  }
  // A source opened as the batch opens it and moved by that open file.
  void move_open(const std::string& from, const std::string& to) const {
    FileHandle file;
    ASSERT_EQ(open_source_file(at(from).c_str(), &file), SourceOpen::Opened);
    // EXPECT and not ASSERT, so that the file is closed below even if the move fails.
    EXPECT_EQ(move_open_file(file, at(from).c_str(), at(to).c_str()),
              PublishResult::Published);
    EXPECT_TRUE(close_file(&file));
  }
  void mkdir(const std::string& relative) const {
    ASSERT_EQ(posix_calls().mkdir(at(relative).c_str(), 0777), 0);
  }
};

struct PowerLossCase {
  const char* behaviour;
  std::function<void(const Steps&)> steps;
  std::map<std::string, std::string> after;  // every file and folder ("/" at the end)
  // NothingWritten undoes whatever no flush covered. With DeletionsWritten an unflushed deletion
  // stays, while an unflushed new file or move is still undone.
  PowerLossOrder order = PowerLossOrder::NothingWritten;
};

// Every file (with its bytes) and folder (ending in '/') below root.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = read_bytes(entry.path().string());
    }
  }
  return tree;
}

// Gives the tests a disk with one folder and one file, and a journal that follows the calls made
// on it.
class StorageJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    fs::create_directory(steps_.root);
    fs::create_directory(shadow_);
    fs::create_directory(steps_.at("x"));
    write_bytes(steps_.at("x/old"), "durable bytes");
    // What exists when the journal starts counts as durable. x/old is therefore written first, and
    // by plain calls; were it made after the start, a power loss would take it away as unflushed.
    start_storage_journal(steps_.root, shadow_);
  }
  void TearDown() override {
    // The journal stops while its folders still exist, as the members, and temp_ with them, are
    // destroyed after TearDown.
    stop_storage_journal();
    reset_faults();
  }

  // Must stay the first member: steps_ and shadow_ take their paths from it when they are
  // initialised.
  TempFolder temp_;
  Steps steps_{temp_ / "disk"};
  // Beside the simulated disk and not in it, so the journal's own files do not turn up in tree_of.
  std::string shadow_ = temp_ / "shadow";
};

TEST_F(StorageJournalTest, APowerLossKeepsOnlyWhatAFlushCovered) {
  const std::map<std::string, std::string> before = {{"x/", ""},
                                                     {"x/old", "durable bytes"}};
  // Gives the start state with changes applied: "<gone>" removes a path, other values add or
  // replace one. For example, {"y/", ""} and {"y/old", "durable bytes"} give a tree of x/, x/old,
  // y/ and y/old.
  auto with = [&before](std::map<std::string, std::string> changes) {
    std::map<std::string, std::string> tree = before;
    for (const auto& [path, bytes] : changes) {
      if (bytes == "<gone>") {
        tree.erase(path);
      } else {
        tree[path] = bytes;
      }
    }
    return tree;
  };
  const PowerLossCase cases[] = {
      {"a new file that nothing flushed is gone",
       [](const Steps& s) {
         const int fd = s.create("x/new");
         s.write(fd, "abc");
         s.close(fd);
       },
       before},
      {"a file flushed by fsync whose name was not is gone",
       [](const Steps& s) {
         const int fd = s.create("x/new");
         s.write(fd, "abc");
         // Covers the bytes but not the entry in x, so after the loss no name leads to them.
         s.fsync(fd);
         s.close(fd);
       },
       before},
      {"a name flushed without its contents stands for an empty file",
       [](const Steps& s) {
         const int fd = s.create("x/new");
         s.write(fd, "abc");
         s.close(fd);
         // The reverse of the case before: the entry is durable while no byte is, which leaves a
         // name with a length of 0.
         s.sync_folder("x");
       },
       with({{"x/new", ""}})},
      {"syncfs keeps the contents and the names",
       [](const Steps& s) {
         const int fd = s.create("x/new");
         s.write(fd, "abc");
         s.close(fd);
         s.syncfs("x");
       },
       with({{"x/new", "abc"}})},
      {"bytes written after the flush are cut off",
       [](const Steps& s) {
         const int fd = s.create("x/new");
         s.write(fd, "abc");
         // Makes a length of 3 durable. The next write brings the file to 6 bytes, and the loss
         // cuts it back to 3.
         s.syncfs("x");
         s.write(fd, "def");
         s.close(fd);
       },
       with({{"x/new", "abc"}})},
      {"an unnamed file given a name that no flush covered is gone",
       [](const Steps& s) { s.publish_unnamed("x/named"); }, before},
      {"an unnamed file flushed before and after its naming stays whole",
       [](const Steps& s) {
         s.publish_unnamed("x/named");
         // The flush inside publish_unnamed covered the contents; this one covers the name.
         s.syncfs("x");
       },
       with({{"x/named", "abc"}})},
      {"an unnamed file named before its contents were flushed is empty",
       [](const Steps& s) {
         const int fd = s.unnamed("x");
         s.write(fd, "abc");
         s.name(fd, "x/named");
         // Flushes the name alone. Giving a name to a file does not make its contents durable, so
         // the order of flushing and naming decides between "abc" and an empty file.
         s.sync_folder("x");
         s.close(fd);
       },
       with({{"x/named", ""}})},
      {"a file emptied by cutting gets its old bytes back",
       [](const Steps& s) {
         // Opened without O_TRUNC, so that the emptying happens in ftruncate; emptying on opening
         // has cases of its own below.
         const int fd = posix_calls().open(s.at("x/old").c_str(), O_WRONLY, 0);
         ASSERT_EQ(posix_calls().ftruncate(fd, 0), 0);
         s.write(fd, "new");
         s.close(fd);
       },
       before},
      {"a deletion that no flush covered is undone",
       [](const Steps& s) { s.unlink("x/old"); }, before},
      {"with the deletions written, an unflushed deletion stays",
       [](const Steps& s) {
         // x/new was not flushed either and must vanish, although the later deletion of x/old is
         // kept: the disk may write the two in another order than they were made.
         const int fd = s.create("x/new");
         s.close(fd);
         s.unlink("x/old");
       },
       with({{"x/old", "<gone>"}}), PowerLossOrder::DeletionsWritten},
      {"with the deletions written, an unflushed move is still undone whole",
       [](const Steps& s) { s.rename("x/old", "x/moved"); }, before,
       PowerLossOrder::DeletionsWritten},
      {"a flushed deletion stays",
       [](const Steps& s) {
         s.unlink("x/old");
         s.sync_folder("x");
       },
       with({{"x/old", "<gone>"}})},
      {"a move that no flush covered is undone",
       [](const Steps& s) {
         s.mkdir("y");
         // Makes y itself durable, so that the move is the one unflushed change. Without it the
         // power loss would take y away as well.
         s.sync_folder(".");
         s.rename("x/old", "y/old");
       },
       with({{"y/", ""}})},
      {"a move flushed in its new folder only leaves both names",
       [](const Steps& s) {
         s.mkdir("y");
         s.sync_folder(".");
         s.rename("x/old", "y/old");
         // A move changes two folders. The new entry in y is flushed but the removal from x is
         // not, so both names lead to the file.
         s.sync_folder("y");
       },
       with({{"y/", ""}, {"y/old", "durable bytes"}})},
      {"a file emptied on opening gets its old bytes back",
       [](const Steps& s) {
         const int fd = s.empty("x/old");
         s.write(fd, "new");
         s.close(fd);
       },
       before},
      {"a file emptied and flushed keeps its new bytes",
       [](const Steps& s) {
         const int fd = s.empty("x/old");
         s.write(fd, "new");
         // Enough without a flush of the folder: the name x/old was durable from the start, and
         // only the contents changed.
         s.fsync(fd);
         s.close(fd);
       },
       with({{"x/old", "new"}})},
      {"a folder that no flush covered is gone with the files in it",
       [](const Steps& s) {
         s.mkdir("y");
         // The file depends on the entry of its folder: as y was not flushed, y/new goes with it.
         const int fd = s.create("y/new");
         s.close(fd);
       },
       before},
      {"a source moved by its open handle without a flush after is back",
       [](const Steps& s) { s.move_open("x/old", "x/moved"); }, before},
      {"a source moved by its open handle and flushed stays moved",
       [](const Steps& s) {
         s.move_open("x/old", "x/moved");
         // One syncfs covers both the new name and the removal of the old one, so the move stays
         // whole.
         s.syncfs("x");
       },
       with({{"x/old", "<gone>"}, {"x/moved", "durable bytes"}})},
      {"a file still open at the power loss loses its unflushed bytes",
       [](const Steps& s) {
         const int fd = s.create("x/new");
         s.write(fd, "abc");
         s.syncfs("x");
         // No close follows: the simulated loss has to cut back a file that still has an open
         // descriptor, with the same result as for a closed one.
         s.write(fd, "def");
       },
       with({{"x/new", "abc"}})},
  };
  for (const PowerLossCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // A journal is running at this point, from SetUp or from the round before. It is stopped
    // before the files it follows are removed, and started again when the start state is back, so
    // no case inherits anything from the last.
    stop_storage_journal();
    fs::remove_all(steps_.root);
    fs::create_directory(steps_.root);
    fs::create_directory(steps_.at("x"));
    write_bytes(steps_.at("x/old"), "durable bytes");
    start_storage_journal(steps_.root, shadow_);
    c.steps(steps_);
    simulate_power_loss(c.order);
    // Compares the whole tree, so a file left over fails the case just as a missing one does.
    EXPECT_EQ(tree_of(steps_.root), c.after);
    // Compared with an empty list, and not by a call of empty(), so that a failure prints the
    // problems themselves.
    EXPECT_EQ(storage_journal_problems(), std::vector<std::string>());
    EXPECT_TRUE(fs::is_empty(shadow_)) << "the shadow links are removed";
  }
}

TEST_F(StorageJournalTest, AFileOnAnotherFileSystemIsNotMovedAndHasItsOwnDevice) {
  // Makes this one file appear to lie on another file system although its folder does not, as a
  // file mounted over a name would.
  add_other_file_system(steps_.at("x/old"));
  struct stat file, folder;
  ASSERT_EQ(posix_calls().stat(steps_.at("x/old").c_str(), &file), 0);
  ASSERT_EQ(posix_calls().stat(steps_.at("x").c_str(), &folder), 0);
  EXPECT_NE(file.st_dev, folder.st_dev);
  // Cleared so that EXDEV below must come from the rename and not from an earlier call.
  errno = 0;
  EXPECT_EQ(posix_calls().rename_noreplace(steps_.at("x/old").c_str(),
                                           steps_.at("x/moved").c_str()),
            -1);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(posix_calls().link(steps_.at("x/old").c_str(), steps_.at("x/linked").c_str()),
            -1);
  EXPECT_EQ(errno, EXDEV);
  // The refused move may not have touched either name, since a caller would go on to copy from the
  // old one.
  EXPECT_TRUE(exists(steps_.at("x/old")));
  EXPECT_FALSE(exists(steps_.at("x/moved")));
}

TEST_F(StorageJournalTest, AFailingCallHasNoEffectToUndo) {
  // Counting from the calls made so far, the failures start with the next call, and they last, as
  // both calls below must fail.
  fail_calls_at(total_call_count(), EIO, true);
  EXPECT_EQ(posix_calls().unlink(steps_.at("x/old").c_str()), -1);
  EXPECT_EQ(posix_calls().mkdir(steps_.at("y").c_str(), 0777), -1);
  // The journal may record a change only once its call has succeeded. Had it noted the failed
  // calls, there would be something to undo here and the result would not be 0.
  EXPECT_EQ(simulate_power_loss(), 0);
  EXPECT_EQ(read_bytes(steps_.at("x/old")), "durable bytes");
  EXPECT_FALSE(exists(steps_.at("y")));
}

}  // namespace
}  // namespace fvsort::test
