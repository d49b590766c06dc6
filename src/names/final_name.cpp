// The makers of final names fill every field of the record, so that the
// publication can name a file again from the record alone.
#include "names/final_name.h"

#include <cstdint>
#include <cstring>

#include "names/output_naming.h"
#include "names/unique_names.h"
#include "parameters/folder_path.h"
#include "report/report.h"

namespace fvsort {

// Copies path up to its '\0' but cuts plain after the folder and composed lengths, so plain needs
// its own terminator and their sum must stay below kTextCapacity.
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
  // Taken from length and not measured from value, which by now ends in the file name.
  name->folder_length = archive_folder->length;
  name->composed_length = 0;
  return name_final(name);
}

ResultCode name_final(FinalName* name) {
  // Each search restarts from plain, so a second call does not build on the name that the first
  // one found taken.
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
  // How much of the composed name is kept depends on the number; the folder part is never
  // shortened. path is overwritten even when the result is false.
  const std::size_t length = static_cast<std::size_t>(
      name.folder_length + kept_composed_length(name.composed_length, number));
  std::memcpy(path, name.plain, length);
  path[length] = '\0';
  return numbered_xml_name(path, number);
}

namespace {

// A kept name: a byte of flags, the folder, composed and plain lengths in
// two bytes each, the path and its '\0', then the plain name and its '\0'
// unless it is the start of the path.
constexpr std::size_t kPackedHeader = 7;
constexpr char kPackedArchive = 1;
constexpr char kPlainInPath = 2;

// Low byte first: 300 is stored as 2C 01. Two bytes hold at most 65535; higher bits would be lost.
void put_length(std::size_t value, std::string* bytes) {
  bytes->push_back(static_cast<char>(value & 0xff));
  bytes->push_back(static_cast<char>(value >> 8));
}

// Without the unsigned casts a byte from 80 up could be read as negative where char is signed, and
// spoil the sum.
int length_at(const char* bytes) {
  return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
}

}  // namespace

// Returns an offset and not a pointer, so a place stays good when bytes_ grows and moves; clear()
// ends its use.
std::uint32_t PackedNames::add(const FinalName& name) {
  const auto place = static_cast<std::uint32_t>(bytes_.size());
  const std::size_t path_length = std::strlen(name.path);
  const std::size_t plain_length = std::strlen(name.plain);
  // With plain "in/ab" and path "in/ab.xml" the plain name is not stored again: the record takes 7
  // + 10 = 17 bytes.
  const bool in_path = plain_length <= path_length &&
                       std::memcmp(name.path, name.plain, plain_length) == 0;
  bytes_.push_back(static_cast<char>((name.archive ? kPackedArchive : 0) |
                                     (in_path ? kPlainInPath : 0)));
  put_length(static_cast<std::size_t>(name.folder_length), &bytes_);
  put_length(static_cast<std::size_t>(name.composed_length), &bytes_);
  put_length(plain_length, &bytes_);
  bytes_.append(name.path, path_length + 1);
  if (!in_path) bytes_.append(name.plain, plain_length + 1);
  return place;
}

// The offsets 1, 3 and 5 follow the order in which add() writes the lengths; change both together.
void PackedNames::get(std::uint32_t place, FinalName* name) const {
  const char* at = bytes_.data() + place;
  name->archive = (at[0] & kPackedArchive) != 0;
  name->folder_length = length_at(at + 1);
  name->composed_length = length_at(at + 3);
  const auto plain_length = static_cast<std::size_t>(length_at(at + 5));
  const char* path = at + kPackedHeader;
  const std::size_t path_length = std::strlen(path);
  std::memcpy(name->path, path, path_length + 1);
  const char* plain = (at[0] & kPlainInPath) != 0 ? path : path + path_length + 1;
  // Copied by length, because a plain name shared with the path has no '\0' of its own at its end.
  std::memcpy(name->plain, plain, plain_length);
  name->plain[plain_length] = '\0';
}

// Points into bytes_, so a later add() or clear() can invalidate it; use or copy it before then.
const char* PackedNames::path(std::uint32_t place) const {
  return bytes_.data() + place + kPackedHeader;
}

void final_name_folder(const FinalName& name, char* folder) {
  std::memcpy(folder, name.plain, static_cast<std::size_t>(name.folder_length));
  folder[name.folder_length] = '\0';
}

}  // namespace fvsort
