// Opening a source: the batch, its dry run and the late archive copy open
// their sources here.
#include "output/source_open.h"

#include "report/report.h"

namespace fvsort {

ResultCode open_reported_source(SourceStream* stream, const char* path) {
  if (open_source(stream, path)) return kSuccess;
  report_file_failure(kMsgOpeningFailed, nullptr);
  return kOpenFailed;
}

}  // namespace fvsort
