// The result code that every operation that can fail returns; the run's final
// code is the process exit status.
#ifndef FVSORT_REPORT_RESULT_CODE_H_
#define FVSORT_REPORT_RESULT_CODE_H_

namespace fvsort {

using ResultCode = int;

constexpr ResultCode kSuccess = 0;
constexpr ResultCode kNameTooLong = 1;        // parameter file name too long
constexpr ResultCode kParameterFaulty = 3;    // faulty, missing, repeated, too long
constexpr ResultCode kFolderFailed = 4;       // folder cannot be created or is a file
constexpr ResultCode kFolderNotWritable = 5;  // write test failed
constexpr ResultCode kOpenFailed = 6;         // a file cannot be opened
constexpr ResultCode kIoFailed = 7;           // read, write, positioning or close failed
constexpr ResultCode kNulByte = 8;            // a source file holds a NUL byte
constexpr ResultCode kNoFreeName = 9;         // no free file name

}  // namespace fvsort

#endif  // FVSORT_REPORT_RESULT_CODE_H_
