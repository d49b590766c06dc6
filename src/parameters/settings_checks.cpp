// The checks of the complete settings: folder values, source patterns and
// the two file-name templates, in the order a run makes them.
#include "parameters/settings_checks.h"

#include <cstddef>
#include <cstring>

#include "parameters/folder_checks.h"
#include "parameters/name_template.h"
#include "report/report.h"

namespace fvsort {

ResultCode check_source_patterns(const RunParameters& parameters) {
  for (int i = 0; i < parameters.SourceFileCount; ++i) {
    const char* pattern = parameters.SourceFiles[i];
    // A pattern with a folder part would search outside the source folder.
    if (static_cast<std::size_t>(parameters.SourceFolder.length) + std::strlen(pattern) >=
            static_cast<std::size_t>(kMaxSourcePathLength) ||
        std::strpbrk(pattern, "/\\") != nullptr) {
      report_line(kMsgParameterFaulty, "SourceFiles");
      return kParameterFaulty;
    }
  }
  return kSuccess;
}

ResultCode check_settings(RunParameters* parameters) {
  ResultCode result = check_folders(parameters);
  if (result == kSuccess) result = check_source_patterns(*parameters);
  if (result != kSuccess) return result;

  struct {
    NameTemplate* name_template;
    const char* keyword;
  } const templates[] = {
      {&parameters->FinvoiceFileName, "FinvoiceFileName"},
      {&parameters->FinvoiceReceiverInfoFileName, "FinvoiceReceiverInfoFileName"},
  };
  for (const auto& entry : templates) {
    result = check_name_template(entry.name_template);
    if (result == kSuccess) result = split_name_template(entry.name_template);
    if (result != kSuccess) {
      report_line(kMsgParameterFaulty, entry.keyword);
      return result;
    }
  }
  return kSuccess;
}

}  // namespace fvsort
