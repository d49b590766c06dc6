// The makers of final names fill every field of the record, so that the
// publication can name a file again from the record alone.
#include "names/final_name.h"

#include <cstring>

#include "names/output_naming.h"
#include "names/unique_names.h"
#include "parameters/folder_path.h"
#include "report/report.h"

namespace fvsort {

void name_message_file(const FolderParameter& folder, int composed_length,
                       FinalName* name) {
  const int plain_length = folder.length + composed_length;
  name->archive = false;
  std::strcpy(name->path, folder.value);
  std::memcpy(name->plain, folder.value, static_cast<std::size_t>(plain_length));
  name->plain[plain_length] = '\0';
  name->folder_length = folder.length;
  name->composed_length = composed_length;
}

ResultCode name_archive_copy(FolderParameter* archive_folder, const char* file_name,
                             FinalName* name) {
  join_folder_name(archive_folder->value, archive_folder->length, file_name,
                   archive_folder->value);
  name->archive = true;
  std::strcpy(name->plain, archive_folder->value);
  name->folder_length = archive_folder->length;
  name->composed_length = 0;
  return name_final(name);
}

ResultCode name_final(FinalName* name) {
  std::strcpy(name->path, name->plain);
  if (name->archive) {
    if (unique_archive_name(name->path) != kSuccess) {
      report_no_free_name(name->plain);
      return kNoFreeName;
    }
    report_line(kMsgFiling, name->path);
    return kSuccess;
  }
  const ResultCode result =
      number_composed_name(name->path, name->folder_length, name->composed_length);
  if (result == kSuccess) report_indented(kMsgWriting, name->path);
  return result;
}

bool message_name_candidate(const FinalName& name, std::int32_t number, char* path) {
  const std::size_t length = static_cast<std::size_t>(
      name.folder_length + kept_composed_length(name.composed_length, number));
  std::memcpy(path, name.plain, length);
  path[length] = '\0';
  return numbered_xml_name(path, number);
}

KeptName::KeptName(const FinalName& name)
    : text_(name.path),
      folder_length_(name.folder_length),
      composed_length_(name.composed_length),
      archive_(name.archive) {
  text_.push_back('\0');
  text_.append(name.plain);
}

FinalName KeptName::name() const {
  FinalName name;
  name.archive = archive_;
  const std::size_t split = std::strlen(text_.c_str());
  std::memcpy(name.path, text_.data(), split + 1);
  std::memcpy(name.plain, text_.data() + split + 1, text_.size() - split - 1);
  name.plain[text_.size() - split - 1] = '\0';
  name.folder_length = folder_length_;
  name.composed_length = composed_length_;
  return name;
}

void final_name_folder(const FinalName& name, char* folder) {
  std::memcpy(folder, name.plain, static_cast<std::size_t>(name.folder_length));
  folder[name.folder_length] = '\0';
}

}  // namespace fvsort
