// Simulated storage for crash tests on POSIX: a journal of what every call
// changed that is not yet on stable storage, undone as a power loss would.
#ifndef FVSORT_PLATFORM_STORAGE_JOURNAL_H_
#define FVSORT_PLATFORM_STORAGE_JOURNAL_H_

#include <string>
#include <vector>

namespace fvsort {

/// Puts the journal under the fault-injecting layer (platform_faulty.h):
/// from now on every name that a call creates, removes or moves and every
/// byte it writes is remembered until a flush covers it. fsync of a file
/// covers its contents, fsync of a folder the names in it, syncfs
/// everything on its file system; the flushes themselves do not reach the
/// disk (the journal stands for it). shadow_folder is an empty folder on the
/// same file system, outside the folders the run uses, that keeps a link to
/// every file before a name of it is removed, so that the removal can be
/// undone. Whatever existed before counts as durable. root is the folder
/// under which the run's files lie.
void start_storage_journal(const std::string& root, const std::string& shadow_folder);

/// Makes the file or folder at path (and everything below it) act as if it
/// lay on a file system of its own: status queries give it another device
/// number, a rename or link between it and the rest fails with EXDEV. The
/// names in its folder stay on the folder's file system.
void add_other_file_system(const std::string& path);

/// Makes the file or folder at path act as if it were reached through
/// another mount of the same file system (a bind mount): status queries give
/// the same device number, yet a rename or link between it and the rest
/// fails with EXDEV.
void add_other_mount(const std::string& path);

/// The order in which a disk may have written what no flush covered.
enum class PowerLossOrder {
  /// Nothing of it reached the disk.
  NothingWritten,
  /// The deletions (unlink) reached the disk, nothing else: the worst case
  /// for a program that deletes a file before what replaces it is durable.
  DeletionsWritten,
};

/// Undoes, in reverse order, every change that no flush covered (with
/// DeletionsWritten, but the deletions): names made are removed, removed
/// names come back, contents are cut to the length a flush saw (and a file
/// emptied on opening gets its old bytes back). A move is undone whole.
/// Files the run still holds open are closed first, as the machine stopping
/// would. Returns how many changes were undone; the journal then starts anew.
int simulate_power_loss(PowerLossOrder order = PowerLossOrder::NothingWritten);

/// What the undo could not do as a disk would: a folder whose own name was
/// not durable while names in it were, a name that came back where another
/// stands. Empty when all went as modelled.
const std::vector<std::string>& storage_journal_problems();

/// Takes the journal away; the calls go straight to the system again.
void stop_storage_journal();

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_STORAGE_JOURNAL_H_
