// The result code that every operation that can fail returns; the run's final
// code is the process exit status.
#ifndef FVSORT_REPORT_RESULT_CODE_H_
#define FVSORT_REPORT_RESULT_CODE_H_

namespace fvsort {

// The codes are the written design's numbers, and two it never gives: 2 for a
// usage error and 10 for what --check found; [[nodiscard]] on the type makes
// every ignored result a warning, and no plain number passes for a code.
enum [[nodiscard]] ResultCode : int{
    kSuccess = 0,
    kNameTooLong = 1,          // parameter file name too long
    kUsageError = 2,           // an unknown option; nothing was done
    kParameterFaulty = 3,      // faulty, missing, repeated, too long
    kFolderFailed = 4,         // folder cannot be created or is a file
    kFolderNotWritable = 5,    // write test failed
    kOpenFailed = 6,           // a file cannot be opened
    kIoFailed = 7,             // read, write, positioning or close failed
    kNulByte = 8,              // a source file holds a NUL byte
    kNoFreeName = 9,           // no free file name
    kCheckFoundMistakes = 10,  // --check: a run succeeds, but lines need a look
};

}  // namespace fvsort

#endif  // FVSORT_REPORT_RESULT_CODE_H_
