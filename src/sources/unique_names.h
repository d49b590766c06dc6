// Free file names by numbering: archive names and ".xml" message names.
#ifndef FVSORT_SOURCES_UNIQUE_NAMES_H_
#define FVSORT_SOURCES_UNIQUE_NAMES_H_

#include "report/result_code.h"

namespace fvsort {

/// Makes the complete path free: unchanged when nothing stands there,
/// otherwise "_N" (N = 1..999999) goes before the last '.' of the final path
/// component (or at the end; a path ending in a separator gets N alone).
/// path's buffer holds at least strlen(path) + 8 bytes. Returns 0 with the
/// free name in path, or 9 with path unchanged. Reports nothing.
ResultCode unique_archive_name(char* path);

/// Gives name (a path without extension) ".xml", or "_N.xml" (N alone behind
/// a separator) with the first free N from 1 to 999999. name's buffer holds
/// at least strlen(name) + 12 bytes. Returns 0 with the free path in name, or
/// 9 with the last candidate tried left there. Reports nothing.
ResultCode unique_xml_name(char* name);

}  // namespace fvsort

#endif  // FVSORT_SOURCES_UNIQUE_NAMES_H_
