// The plan that both fault-injecting platform layers follow: planned
// failures, call counts, names made to look taken and the console capture.
#ifndef FVSORT_PLATFORM_FAULT_PLAN_H_
#define FVSORT_PLATFORM_FAULT_PLAN_H_

#include <cstddef>
#include <string>

#include "platform/platform_faulty.h"

namespace fvsort {

/// Counts a call of this kind and returns true when a planned failure
/// applies to it (path: the call's path, or the path its file was opened
/// with; nullptr when it has none); *error is then the planned error number,
/// which the caller leaves where its platform keeps errors.
bool planned_failure(FaultCall call, const char* path, int* error);

/// Adds the line "<what> <path>" (or "<what> <path> -> <second>") to the
/// log of call_log(); a missing path is written "?".
void log_call(const char* what, const char* path, const char* second = nullptr);

/// True when the hook of set_taken_hook() makes path look taken.
bool looks_taken(const char* path);

/// Appends bytes to the captured console and returns true while the console
/// is captured; false (nothing done) otherwise.
bool capture_console_write(const char* bytes, std::size_t count);

/// Puts the faulty calls into the platform's call table; each platform's
/// fault layer defines it.
void install_faulty_calls();

/// Forgets what a platform's own fault layer keeps beside the plan (POSIX:
/// the failing call of a sweep, the call records, the hook and the layer
/// under it); called by reset_faults(), defined by each platform's layer.
void reset_platform_faults();

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_FAULT_PLAN_H_
