// The storage journal: a layer of POSIX calls under the fault-injecting one
// that remembers what is not yet durable and undoes it on a power loss.
#include "platform/storage_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/platform_faulty.h"
#include "platform/posix_calls.h"

namespace fvsort {
namespace {

namespace fs = std::filesystem;

// What an open descriptor stands for.
struct OpenEntry {
  std::string path;  // absolute; for an unnamed file, its folder
  bool folder = false;
  // The number fstat of the C library gives, without the shift that give_device adds, because
  // undo_contents looks files up by the same unshifted number.
  dev_t device = 0;
  ino_t inode = 0;
};

// The contents of a file written through the journal.
struct ContentState {
  int volume = 0;
  std::int64_t size_now = 0;
  // The length that survives a power loss. Anything in the file past it is cut off, unless emptied
  // is set and old_bytes is written back instead.
  std::int64_t size_durable = 0;
  bool emptied = false;   // emptied on opening, not flushed since
  std::string old_bytes;  // what it held before, when emptied
};

// One name made or removed.
struct NameChange {
  bool added = false;
  bool folder = false;
  std::string path;
  std::string parent;
  int volume = 0;      // the file system of the folder that holds the name
  std::string shadow;  // removed: a link that keeps the file
  bool moved = false;  // removed by a move (the name made next is its other half)
  bool durable = false;
};

using InodeKey = std::pair<dev_t, ino_t>;

// One record of the run, filled by the journal_ calls and used up by simulate_power_loss. Contents
// are keyed by inode, so a file keeps its state through renames, extra links and several
// descriptors. Names are kept in the order they changed, which undo_names relies on.
struct JournalState {
  std::string root;
  std::string shadow_folder;
  int shadow_count = 0;
  std::vector<std::string> other_file_systems;
  // Runs parallel to other_file_systems, so both must grow together.
  std::vector<bool> own_device;  // per entry: false for another mount
  std::map<int, OpenEntry> open;
  std::map<InodeKey, ContentState> contents;
  std::vector<NameChange> names;
  std::vector<std::string> problems;
};

JournalState& journal() {
  static JournalState s;
  return s;
}

const PosixCalls& real() { return real_posix_calls(); }

// Normalises by text alone and does not resolve symbolic links. The journal compares paths as
// strings, so "/r/a/" and "/r/x/../a" must both come out as "/r/a".
std::string absolute(const char* path) {
  fs::path whole = fs::path(path);
  if (whole.is_relative()) whole = fs::current_path() / whole;
  std::string text = whole.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Expects a path from absolute(), which has a slash. "/a/b" gives "/a", and "/f" gives "/" rather
// than an empty string.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The check for a slash after the prefix keeps "/r/ab" from counting as inside "/r/a".
bool lies_in(const std::string& path, const std::string& place) {
  return path == place ||
         (path.size() > place.size() && path.compare(0, place.size(), place) == 0 &&
          path[place.size()] == '/');
}

// 0 for the file system of the run, i + 1 for the i-th simulated other one.
int volume_of(const std::string& path) {
  // The first match wins, so of two nested places the one added earlier decides.
  const auto& others = journal().other_file_systems;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (lies_in(path, others[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

void give_device(const std::string& path, struct stat* status) {
  const int volume = volume_of(path);
  // Another mount keeps the real device number. Callers then see equal devices, yet links and
  // renames across it still fail with EXDEV.
  if (volume != 0 && journal().own_device[static_cast<std::size_t>(volume - 1)]) {
    status->st_dev += static_cast<dev_t>(7919 * volume);
  }
}

// Returns at most limit bytes, which callers set to the durable size so that an unflushed tail is
// left out. With 150 bytes in the file and 100 durable, it returns the first 100. A file that
// cannot be opened gives an empty string.
std::string read_whole(const std::string& path, std::int64_t limit) {
  std::string bytes;
  const int fd = real().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = real().read(fd, block, sizeof block);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  real().close(fd);
  if (static_cast<std::int64_t>(bytes.size()) > limit) {
    bytes.resize(static_cast<std::size_t>(limit));
  }
  return bytes;
}

void note_name(bool added, bool folder, const std::string& path,
               const std::string& shadow, bool moved = false) {
  NameChange change;
  change.moved = moved;
  change.added = added;
  change.folder = folder;
  change.path = path;
  change.parent = parent_of(path);
  // Taken from the parent and not from the path, because a name is stored in the folder holding
  // it. If "/r/m" is another file system, the name "/r/m" itself still belongs to that of "/r".
  change.volume = volume_of(change.parent);
  change.shadow = shadow;
  journal().names.push_back(std::move(change));
}

// A link that keeps the file at path alive once a name of it goes; "" when
// nothing (or a folder) stands there.
std::string keep_shadow(const std::string& path) {
  struct stat status;
  if (real().lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return "";
  JournalState& s = journal();
  // The count is not reset when the journal starts again, so a shadow name is not used twice in
  // one process.
  std::string shadow = s.shadow_folder + "/" + std::to_string(++s.shadow_count);
  // A hard link needs the shadow folder to be on the same real file system as the file. On failure
  // the caller gets "", and undo_names reports the name if it has to be brought back.
  if (real().link(path.c_str(), shadow.c_str()) != 0) return "";
  return shadow;
}

void drop_shadow(const std::string& shadow) {
  if (!shadow.empty()) real().unlink(shadow.c_str());
}

bool crosses_file_systems(const std::string& from, const std::string& to) {
  return volume_of(from) != volume_of(to);
}

int journal_open(const char* path, int flags, mode_t mode) {
  JournalState& s = journal();
  const std::string whole = absolute(path);
  // O_TMPFILE is made of several bits and shares one with O_DIRECTORY, so all of them must match.
  // Otherwise opening a plain folder would pass for an unnamed file.
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  const bool creates = (flags & O_CREAT) != 0 && !unnamed;
  struct stat before;
  const bool existed = !unnamed && real().stat(whole.c_str(), &before) == 0;
  // The bytes that emptying the file on opening takes, while it still has them.
  std::string old_bytes;
  bool emptying = false;
  if (existed && (flags & O_TRUNC) != 0 && S_ISREG(before.st_mode)) {
    const auto known = s.contents.find(InodeKey(before.st_dev, before.st_ino));
    const std::int64_t durable =
        known == s.contents.end() ? before.st_size : known->second.size_durable;
    // Only the first emptying since a flush saves bytes. Say 100 bytes are durable, the file is
    // emptied, 40 new bytes are written and it is emptied again: the 100 saved first must stay, as
    // the 40 were never durable.
    emptying = durable > 0 && (known == s.contents.end() || !known->second.emptied);
    if (emptying) old_bytes = read_whole(whole, durable);
  }
  const int fd = real().open(path, flags, mode);
  if (fd < 0) return fd;
  struct stat status;
  if (fstat(fd, &status) != 0) return fd;
  // Folders and read-only files are entered too, since a later fsync or syncfs finds its target
  // through this map.
  s.open[fd] = {whole, S_ISDIR(status.st_mode), status.st_dev, status.st_ino};
  if (!S_ISREG(status.st_mode) || (flags & O_ACCMODE) == O_RDONLY) return fd;
  const InodeKey key(status.st_dev, status.st_ino);
  // A new file starts with both sizes at 0, so whatever is written before a flush is lost.
  // Assigning also replaces a stale state left under an inode number that the system has used
  // again.
  if (unnamed || (creates && !existed)) {
    ContentState fresh;
    fresh.volume = volume_of(whole);
    s.contents[key] = fresh;
    // An unnamed file gets its name change only when journal_linkat gives it a name.
    if (!unnamed) note_name(true, false, whole, "");
    return fd;
  }
  auto known = s.contents.find(key);
  if (known == s.contents.end()) {
    ContentState state;
    state.volume = volume_of(whole);
    // The file was there before the journal first saw it written, so its size before this open,
    // taken ahead of any truncation, counts as durable.
    state.size_durable = before.st_size;
    state.size_now = before.st_size;
    known = s.contents.emplace(key, state).first;
  }
  if (emptying) {
    known->second.emptied = true;
    known->second.old_bytes = std::move(old_bytes);
  }
  if ((flags & O_TRUNC) != 0) known->second.size_now = 0;
  return fd;
}

// Gives null for a folder, for a descriptor the journal did not open and for a file with no
// recorded state. A read-only descriptor does find the state if the file was also opened for
// writing, so a flush through it counts.
ContentState* contents_of(int fd) {
  JournalState& s = journal();
  const auto entry = s.open.find(fd);
  if (entry == s.open.end() || entry->second.folder) return nullptr;
  const auto found = s.contents.find(InodeKey(entry->second.device, entry->second.inode));
  return found == s.contents.end() ? nullptr : &found->second;
}

ssize_t journal_write(int fd, const void* bytes, std::size_t count) {
  const ssize_t put = real().write(fd, bytes, count);
  if (put > 0) {
    if (ContentState* state = contents_of(fd)) {
      // Asking for the position after the write covers appending as well as writing in the middle.
      // With a size of 100, writing 10 bytes at 20 ends at 30, and the maximum keeps 100.
      const off_t end = real().lseek(fd, 0, SEEK_CUR);
      state->size_now = std::max<std::int64_t>(state->size_now, end);
    }
  }
  return put;
}

void flush_contents(ContentState* state) {
  state->size_durable = state->size_now;
  state->emptied = false;
  state->old_bytes.clear();
}

// Nothing is sent to the real fsync; only the journal's record changes. Flushing a file covers its
// contents but not its name, which needs a flush of the folder.
int journal_fsync(int fd) {
  JournalState& s = journal();
  const auto entry = s.open.find(fd);
  if (entry == s.open.end()) return 0;
  if (entry->second.folder) {
    for (NameChange& change : s.names) {
      // Covers names directly in the folder only. A flush of "/r/a" makes "/r/a/x" durable, but
      // neither "/r/a/b/y" nor the name "/r/a", whose parent is "/r".
      if (change.parent == entry->second.path) change.durable = true;
    }
  } else if (ContentState* state = contents_of(fd)) {
    flush_contents(state);
  }
  return 0;
}

// Makes durable every name and all contents of the simulated file system that the descriptor lies
// on, and leaves the other volumes pending.
int journal_syncfs(int fd) {
  JournalState& s = journal();
  const auto entry = s.open.find(fd);
  if (entry == s.open.end()) return 0;
  const int volume = volume_of(entry->second.path);
  for (NameChange& change : s.names) {
    if (change.volume == volume) change.durable = true;
  }
  for (auto& [key, state] : s.contents) {
    if (state.volume == volume) flush_contents(&state);
  }
  return 0;
}

int journal_close(int fd) {
  // Only the descriptor's entry goes, as its number may be handed out again. The contents state
  // stays, because closing a file does not make it durable.
  journal().open.erase(fd);
  return real().close(fd);
}

int journal_stat(const char* path, struct stat* status) {
  const int result = real().stat(path, status);
  if (result == 0) give_device(absolute(path), status);
  return result;
}

int journal_lstat(const char* path, struct stat* status) {
  const int result = real().lstat(path, status);
  if (result == 0) give_device(absolute(path), status);
  return result;
}

int journal_mkdir(const char* path, mode_t mode) {
  const int result = real().mkdir(path, mode);
  if (result == 0) note_name(true, true, absolute(path), "");
  return result;
}

int journal_unlink(const char* path) {
  const std::string whole = absolute(path);
  // The shadow must be made before the unlink: once the last name is gone, there is nothing left
  // to link to.
  const std::string shadow = keep_shadow(whole);
  const int result = real().unlink(path);
  if (result == 0) {
    note_name(false, false, whole, shadow);
  } else {
    // Dropping the shadow makes another system call that may overwrite errno, and the caller must
    // see the error of the failed unlink.
    const int error = errno;
    drop_shadow(shadow);
    errno = error;
  }
  return result;
}

int journal_link(const char* from, const char* to) {
  // The simulated file systems may all lie on one real one, where the link would succeed, so the
  // error is produced here.
  if (crosses_file_systems(absolute(from), absolute(to))) {
    errno = EXDEV;
    return -1;
  }
  const int result = real().link(from, to);
  if (result == 0) note_name(true, false, absolute(to), "");
  return result;
}

// A rename, never replacing (renameat2 with RENAME_NOREPLACE) or replacing
// what stands at to: the name that goes and the name made, and the name
// replaced, each with a way back.
int move_name(const char* from, const char* to, bool replacing) {
  const std::string whole_from = absolute(from), whole_to = absolute(to);
  if (crosses_file_systems(whole_from, whole_to)) {
    errno = EXDEV;
    return -1;
  }
  const std::string replaced = replacing ? keep_shadow(whole_to) : "";
  const std::string shadow = keep_shadow(whole_from);
  const int result =
      replacing ? real().rename(from, to) : real().rename_noreplace(from, to);
  if (result == 0) {
    // The order matters because undo_names runs backwards: it removes the new name, brings back
    // whole_from, then puts the replaced file at whole_to. Noted after the new name, the replaced
    // file would find whole_to still taken. Marking it as moved keeps DeletionsWritten from
    // treating it as a plain deletion.
    if (!replaced.empty()) note_name(false, false, whole_to, replaced, true);
    note_name(false, false, whole_from, shadow, true);
    note_name(true, false, whole_to, "");
  } else {
    const int error = errno;
    drop_shadow(shadow);
    drop_shadow(replaced);
    errno = error;
  }
  return result;
}

int journal_rename(const char* from, const char* to) {
  return move_name(from, to, false);
}

int journal_replacing_rename(const char* from, const char* to) {
  return move_name(from, to, true);
}

int journal_fstat(int fd, struct stat* status) {
  const int result = real().fstat(fd, status);
  const auto entry = journal().open.find(fd);
  // For an unnamed file the entry holds its folder, which is enough to find the volume.
  if (result == 0 && entry != journal().open.end())
    give_device(entry->second.path, status);
  return result;
}

int journal_ftruncate(int fd, off_t length) {
  JournalState& s = journal();
  ContentState* state = contents_of(fd);
  // The bytes that a flush covered and that the cut takes, while they stand.
  std::string old_bytes;
  // A cut to any length below the durable size counts as emptying, not just a cut to 0, because
  // sizes alone cannot bring bytes back. With 100 durable, a cut to 40 saves all 100; a cut from
  // 150 to 120 saves nothing, and a power loss then trims to 100.
  const bool emptying =
      state != nullptr && !state->emptied && length < state->size_durable;
  if (emptying) old_bytes = read_whole(s.open[fd].path, state->size_durable);
  const int result = real().ftruncate(fd, length);
  if (result == 0 && state != nullptr) {
    state->size_now = length;
    if (emptying) {
      state->emptied = true;
      state->old_bytes = std::move(old_bytes);
    }
  }
  return result;
}

int journal_linkat(int from_folder, const char* from, int to_folder, const char* to,
                   int flags) {
  JournalState& s = journal();
  // The file linked: a descriptor's (AT_EMPTY_PATH, or its /proc entry) or a
  // path's.
  std::string whole_from;
  int fd = -1;
  if ((flags & AT_EMPTY_PATH) != 0 && from[0] == '\0') {
    fd = from_folder;
  } else if (std::sscanf(from, "/proc/self/fd/%d", &fd) != 1) {
    fd = -1;
    whole_from = absolute(from);
  }
  if (fd >= 0) {
    const auto entry = s.open.find(fd);
    // An unknown descriptor leaves whole_from empty, and the check for crossing file systems is
    // then skipped.
    if (entry != s.open.end()) whole_from = entry->second.path;
  }
  const std::string whole_to = absolute(to);
  if (to_folder != AT_FDCWD || (from_folder != AT_FDCWD && fd != from_folder)) {
    errno = EINVAL;  // not made by the platform layer; the journal cannot follow it
    return -1;
  }
  if (!whole_from.empty() && crosses_file_systems(whole_from, whole_to)) {
    errno = EXDEV;
    return -1;
  }
  const int result = real().linkat(from_folder, from, to_folder, to, flags);
  // The contents were recorded when the file was opened, so only the new name is noted. Until its
  // folder is flushed, a power loss takes the name away again.
  if (result == 0) note_name(true, false, whole_to, "");
  return result;
}

int journal_dup(int fd) {
  const int copy = real().dup(fd);
  JournalState& s = journal();
  const auto entry = s.open.find(fd);
  // The copy gets an entry of its own, so flushing through it works even after the first
  // descriptor is closed.
  if (copy >= 0 && entry != s.open.end()) s.open[copy] = OpenEntry(entry->second);
  return copy;
}

// Starts from the real table, so calls that change nothing the journal tracks, such as read, lseek
// and access, go straight through.
PosixCalls journal_calls() {
  PosixCalls calls = real();
  calls.open = journal_open;
  calls.write = journal_write;
  calls.fsync = journal_fsync;
  calls.syncfs = journal_syncfs;
  calls.close = journal_close;
  calls.stat = journal_stat;
  calls.lstat = journal_lstat;
  calls.mkdir = journal_mkdir;
  calls.unlink = journal_unlink;
  calls.link = journal_link;
  // Mind the pairing: journal_rename is the one that never replaces, and the plain rename entry
  // goes to journal_replacing_rename.
  calls.rename_noreplace = journal_rename;
  calls.rename = journal_replacing_rename;
  calls.fstat = journal_fstat;
  calls.ftruncate = journal_ftruncate;
  calls.linkat = journal_linkat;
  calls.dup = journal_dup;
  return calls;
}

const PosixCalls& journal_table() {
  // Static because set_lower_calls is handed its address, which must outlive the call.
  static const PosixCalls table = journal_calls();
  return table;
}

void problem(const std::string& text) { journal().problems.push_back(text); }

// Goes from the newest change to the oldest, so each step meets the state its change left behind.
// After making folder a and then a/f, the file is removed first and rmdir finds a empty. It calls
// the system directly, so undoing is not itself journaled. Returns how many changes it set out to
// undo, failed ones included.
int undo_names(PowerLossOrder order) {
  JournalState& s = journal();
  int undone = 0;
  for (auto change = s.names.rbegin(); change != s.names.rend(); ++change) {
    if (change->durable) continue;
    // In this order plain deletions reach the disk even without a flush. The removed halves of a
    // move are still undone along with the name the move made.
    if (order == PowerLossOrder::DeletionsWritten && !change->added && !change->moved) {
      continue;
    }
    ++undone;
    if (change->added && change->folder) {
      if (::rmdir(change->path.c_str()) != 0) {
        problem("folder not durable but holds durable names: " + change->path);
      }
    } else if (change->added) {
      // With the deletions written, a later deletion may have taken it.
      if (::unlink(change->path.c_str()) != 0 &&
          (errno != ENOENT || order != PowerLossOrder::DeletionsWritten)) {
        problem("name made but gone before the power loss: " + change->path);
      }
    } else if (change->shadow.empty()) {
      problem("no way to bring back the removed name " + change->path);
    } else if (::link(change->shadow.c_str(), change->path.c_str()) != 0) {
      problem("removed name taken again: " + change->path);
    }
  }
  return undone;
}

// Finds files by walking the root, since contents are keyed by inode and hold no path. Each
// recorded file goes back to its last durable bytes or length.
int undo_contents() {
  JournalState& s = journal();
  int undone = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(s.root, error), end; !error && it != end;
       it.increment(error)) {
    // Shadows share their inodes with the files they keep, so they would otherwise be found in
    // contents as well.
    if (it->path().string().rfind(s.shadow_folder, 0) == 0) continue;
    struct stat status;
    if (::lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const auto found = s.contents.find(InodeKey(status.st_dev, status.st_ino));
    if (found == s.contents.end()) continue;
    const ContentState& state = found->second;
    // Being emptied comes first, because the size says nothing here: a file emptied from 100 bytes
    // and refilled with 150 would otherwise be cut to 100 of the new bytes.
    if (state.emptied) {
      ++undone;
      const int fd = ::open(it->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd >= 0) {
        if (::write(fd, state.old_bytes.data(), state.old_bytes.size()) < 0) {
          problem("old bytes not written back: " + it->path().string());
        }
        ::close(fd);
      }
    } else if (status.st_size > state.size_durable) {
      ++undone;
      if (::truncate(it->path().c_str(), state.size_durable) != 0) {
        problem("contents not cut: " + it->path().string());
      }
    }
  }
  return undone;
}

void start_anew() {
  JournalState& s = journal();
  s.open.clear();
  s.contents.clear();
  // The names hold the only record of the shadow paths, so the links must be removed before the
  // list is cleared.
  for (const NameChange& change : s.names) drop_shadow(change.shadow);
  s.names.clear();
}

}  // namespace

// Also forgets the other file systems and mounts, so add_other_file_system and add_other_mount
// must be called after it. Both folders are made absolute because they are compared with absolute
// paths.
void start_storage_journal(const std::string& root, const std::string& shadow_folder) {
  JournalState& s = journal();
  start_anew();
  s.root = absolute(root.c_str());
  s.shadow_folder = absolute(shadow_folder.c_str());
  s.other_file_systems.clear();
  s.own_device.clear();
  s.problems.clear();
  set_lower_calls(&journal_table());
}

void add_other_file_system(const std::string& path) {
  journal().other_file_systems.push_back(absolute(path.c_str()));
  journal().own_device.push_back(true);
}

void add_other_mount(const std::string& path) {
  journal().other_file_systems.push_back(absolute(path.c_str()));
  journal().own_device.push_back(false);
}

// Leaves the journal installed with an empty record, so a test can go on with a recovery run, for
// which whatever is now on disk counts as durable. Problems are kept for storage_journal_problems.
int simulate_power_loss(PowerLossOrder order) {
  JournalState& s = journal();
  // Closes directly, since journal_close would erase entries from the map during this loop.
  for (const auto& [fd, entry] : s.open) ::close(fd);
  s.open.clear();
  const int undone = undo_names(order) + undo_contents();
  start_anew();
  return undone;
}

const std::vector<std::string>& storage_journal_problems() { return journal().problems; }

void stop_storage_journal() {
  // Removes the shadow links that are left but keeps the problems, which can still be read after
  // stopping.
  start_anew();
  set_lower_calls(nullptr);
}

}  // namespace fvsort
