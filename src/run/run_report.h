// The run report of --report: a JSON document of what the run did, written
// at its end and replaced in one step.
#ifndef FVSORT_RUN_RUN_REPORT_H_
#define FVSORT_RUN_RUN_REPORT_H_

#include <string>

#include "report/result_code.h"

namespace fvsort {

/// What the run itself knows beside the run record.
struct RunFacts {
  std::string start_time;  // UTC, ISO 8601 ("2026-12-25T01:30:00Z")
  std::string working_folder;
  std::string parameter_file;
  bool parameter_file_found = false;
  ResultCode exit_status = kSuccess;
};

/// The time now, UTC, as ISO 8601 to the second.
std::string utc_time_now();

/// The report as JSON text (one object; the schema is in the manual page):
/// the facts, the end time (now), each recorded source with its outcome and
/// its published message files, and totals by kind. Paths are JSON strings
/// in UTF-8; a path that is not valid UTF-8 (on Windows: that the ANSI code
/// page cannot convert) also gets its bytes in hex beside it.
std::string run_report_text(const RunFacts& facts);

/// Writes the report to path, replacing what stands there in one step.
/// Returns kSuccess, or kIoFailed after reporting the platform's text,
/// "Writing of file not succeeded." and the path.
[[nodiscard]] ResultCode write_run_report(const char* path, const RunFacts& facts);

}  // namespace fvsort

#endif  // FVSORT_RUN_RUN_REPORT_H_
