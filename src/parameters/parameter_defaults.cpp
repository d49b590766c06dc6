// The defaults of the settings, as the table of the settings gives them.
#include "parameters/parameter_defaults.h"

#include <cstdio>

#include "platform/platform.h"

namespace fvsort {
namespace {

// A default folder: its name, and with archive set the archive inside it.
void default_folder(FolderParameter* folder, const char* name, bool archive) {
  if (folder->value[0] != '\0') return;
  if (archive) {
    std::snprintf(folder->value, sizeof folder->value, "%s%cArchive", name,
                  folder_separator());
  } else {
    std::snprintf(folder->value, sizeof folder->value, "%s", name);
  }
}

void default_template(NameTemplate* name_template, const char* text) {
  if (name_template->text[0] != '\0') return;
  std::snprintf(name_template->text, sizeof name_template->text, "%s", text);
}

void default_patterns(RunParameters* parameters, const char* pattern) {
  if (parameters->SourceFileCount != 0) return;
  std::snprintf(parameters->SourceFiles[0], sizeof parameters->SourceFiles[0], "%s",
                pattern);
  parameters->SourceFileCount = 1;
}

}  // namespace

void apply_defaults(RunParameters* parameters) {
  for (const Setting& setting : kSettings) {
    switch (setting.field.kind) {
      case SettingKind::Folder:
        default_folder(&setting_folder(parameters, setting), setting.default_text,
                       setting.archive_inside);
        break;
      case SettingKind::Pattern:
        default_patterns(parameters, setting.default_text);
        break;
      case SettingKind::Template:
        default_template(&setting_template(parameters, setting), setting.default_text);
        break;
      case SettingKind::YesNo:
        break;  // not given acts as YES
    }
  }
}

}  // namespace fvsort
