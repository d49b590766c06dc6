// The names handed out to files that are not published yet: the free-name
// search counts them as taken, so no two waiting files get the same name.
#ifndef FVSORT_NAMES_RESERVED_NAMES_H_
#define FVSORT_NAMES_RESERVED_NAMES_H_

namespace fvsort {

/// How many names can be reserved at once; the publication flushes before
/// it would hold more.
constexpr int kMaxReservedNames = 3 * 4096 + 16;

/// Counts path (a complete path) as taken until clear_reserved_names().
/// False, with nothing changed, when kMaxReservedNames names are reserved
/// already.
bool reserve_name(const char* path);

/// True when path is reserved, or held (reserve_held_name).
bool name_reserved(const char* path);

/// Counts path as free again (its file went before it was published); a
/// path that is not reserved is left alone. The room it held is taken back
/// when the table would otherwise be full.
void release_name(const char* path);

/// Forgets every reserved name (once the files holding them are published,
/// and at the start of a run).
void clear_reserved_names();

/// Counts path as taken by a file that waits for the end of its source,
/// however many such files there are: the room for them grows, so this
/// cannot fail. A path held twice counts twice. Only the path's hash is
/// kept: another path of the same hash counts as taken too, which can only
/// skip a free name, never give a taken one.
void reserve_held_name(const char* path);

/// Takes back one hold of path (its file is held no longer); a path
/// not held is left alone.
void release_held_name(const char* path);

/// Forgets every held name.
void clear_held_names();

}  // namespace fvsort

#endif  // FVSORT_NAMES_RESERVED_NAMES_H_
