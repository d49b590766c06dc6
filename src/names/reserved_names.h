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

/// True when path is reserved.
bool name_reserved(const char* path);

/// True when no name that is not reserved yet can be until names are
/// released or cleared: reserve_name would fail for each.
bool reserved_names_full();

/// Counts path as free again (its file went before it was published); a
/// path that is not reserved is left alone. The room it held is taken back
/// when the table would otherwise be full.
void release_name(const char* path);

/// Forgets every reserved name (once the files holding them are published,
/// and at the start of a run).
void clear_reserved_names();

}  // namespace fvsort

#endif  // FVSORT_NAMES_RESERVED_NAMES_H_
