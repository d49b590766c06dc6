// The checks of the complete settings: folder values, source patterns and
// the two file-name templates, in the order a run makes them.
#include "parameters/settings_checks.h"

#include <cstddef>
#include <cstring>

#include "parameters/folder_checks.h"
#include "parameters/name_template.h"
#include "parameters/setting_table.h"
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

  // The templates in the order of the table: the invoice template first.
  for (const Setting& setting : kSettings) {
    if (setting.field.kind != SettingKind::Template) continue;
    NameTemplate* name_template = &setting_template(parameters, setting);
    result = check_name_template(name_template);
    if (result == kSuccess) result = split_name_template(name_template);
    if (result != kSuccess) {
      report_line(kMsgParameterFaulty, setting.keyword);
      return result;
    }
  }
  return kSuccess;
}

}  // namespace fvsort
