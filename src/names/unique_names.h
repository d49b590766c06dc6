// Free file names by numbering: archive names and ".xml" message names.
#ifndef FVSORT_NAMES_UNIQUE_NAMES_H_
#define FVSORT_NAMES_UNIQUE_NAMES_H_

#include <cstdint>

#include "report/result_code.h"

namespace fvsort {

/// The highest number a free-name search tries; numbers start at 1.
constexpr std::int32_t kMaxNameNumber = 999999;

/// Makes the complete path free: unchanged when nothing stands there,
/// otherwise "_N" (N = 1..999999) goes before the last '.' of the final path
/// component (or at the end; a path ending in a separator gets N alone).
/// path's buffer holds at least strlen(path) + 8 bytes. Returns kSuccess with
/// the free name in path, or kNoFreeName with path unchanged (also for a path of more
/// than 269 bytes, which no 270-byte buffer holds). Reports nothing.
[[nodiscard]] ResultCode unique_archive_name(char* path);

/// Gives name (a path without extension) ".xml", or "_N.xml" (N alone behind
/// a separator) with the first free N from 1 to 999999. name's buffer holds
/// at least strlen(name) + 12 bytes. Returns kSuccess with the free path in
/// name, or kNoFreeName with the last candidate tried left there. Reports nothing.
[[nodiscard]] ResultCode unique_xml_name(char* name);

/// unique_xml_name that starts its search at candidate first instead of at
/// the beginning: 0 stands for the name with ".xml" alone, N >= 1 for the
/// N-th numbered name (behind a separator, where the name alone is never
/// tried, the search starts at 1 at the earliest). *number receives the
/// candidate that was free (0 or N). With first above 999999 nothing is tried
/// and the result is kNoFreeName with name unchanged. Reports nothing.
[[nodiscard]] ResultCode unique_xml_name_from(char* name, std::int32_t first,
                                              std::int32_t* number);

/// Writes behind name (a path without extension, its buffer as for
/// unique_xml_name()) the candidate that unique_xml_name_from() tries as
/// number: 0 for ".xml" alone, N >= 1 for the N-th numbered name. False with
/// name unchanged when the search never tries that candidate (0 behind a
/// separator, a number above 999999). Reports nothing.
bool numbered_xml_name(char* name, std::int32_t number);

/// Makes path count as taken for the free-name searches above, although
/// nothing stands there: a dry run (the check mode) hands out names without
/// creating files, and a later name must be numbered as a run would number
/// it. A run never calls it.
void plan_name(const char* path);

/// Records that a dry run has a file at path leave its folder (a filed
/// source), so that it does not hand the file out a second time.
void plan_removal(const char* path);

/// True when plan_removal() was given path.
bool removed_in_plan(const char* path);

/// Forgets every name given to plan_name() and plan_removal() (start of a
/// dry run, tests).
void forget_planned_names();

}  // namespace fvsort

#endif  // FVSORT_NAMES_UNIQUE_NAMES_H_
