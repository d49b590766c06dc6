// The table of the settings: each keyword of the parameter file with its
// value lengths, the field that keeps it and its default, and the orders the
// reader, the folder checks and the check mode take them in.
#ifndef FVSORT_PARAMETERS_SETTING_TABLE_H_
#define FVSORT_PARAMETERS_SETTING_TABLE_H_

#include "parameters/run_parameters.h"

namespace fvsort {

/// The default invoice and receiver message templates.
extern const char kDefaultFinvoiceFileName[];
extern const char kDefaultFinvoiceReceiverInfoFileName[];

/// What a setting holds.
enum class SettingKind { Folder, Pattern, Template, YesNo };

/// The field of RunParameters that keeps a setting, by its kind: a folder,
/// a template or a switch names its member; the patterns are the
/// SourceFiles slots, which need none.
struct SettingField {
  SettingKind kind;
  union {
    FolderParameter RunParameters::*folder;
    NameTemplate RunParameters::*name_template;
    Switch RunParameters::*switch_value;
  };
  constexpr SettingField(FolderParameter RunParameters::*field)
      : kind(SettingKind::Folder), folder(field) {}
  constexpr SettingField(NameTemplate RunParameters::*field)
      : kind(SettingKind::Template), name_template(field) {}
  constexpr SettingField(Switch RunParameters::*field)
      : kind(SettingKind::YesNo), switch_value(field) {}
  constexpr SettingField() : kind(SettingKind::Pattern), folder(nullptr) {}
};

/// One setting: its keyword, the value lengths the reader accepts, its field
/// and its default text (nullptr: none; a folder's default is relative to the
/// current folder, and with archive_inside it is the folder "Archive" inside
/// the folder named default_text). read_normalised: an output folder, which
/// the reader normalises as soon as it accepts the value; sets_log: its
/// folder also holds the log.
struct Setting {
  const char* keyword;
  int min_length;
  int max_length;
  SettingField field;
  const char* default_text;
  bool archive_inside;
  bool read_normalised;
  bool sets_log;
};

/// The thirteen settings, in the order of the fields of RunParameters.
constexpr int kSettingCount = 13;
extern const Setting kSettings[kSettingCount];

/// The settings in the order in which the reader tries their keywords on a
/// line: indexes into kSettings.
extern const int kKeywordTrialOrder[kSettingCount];

/// The eight folder settings in the order a run checks and ensures them
/// (each default archive folder right after the folder it lies in): indexes
/// into kSettings.
constexpr int kFolderSettingCount = 8;
extern const int kFolderOrder[kFolderSettingCount];

/// The folder, template or switch of parameters that setting names; the
/// setting must be of that kind.
FolderParameter& setting_folder(RunParameters* parameters, const Setting& setting);
NameTemplate& setting_template(RunParameters* parameters, const Setting& setting);
Switch& setting_switch(RunParameters* parameters, const Setting& setting);

/// True when parameters holds a value of the setting (for the patterns: at
/// least one), as read or defaulted.
bool setting_given(const RunParameters& parameters, const Setting& setting);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_SETTING_TABLE_H_
