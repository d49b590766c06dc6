// The publication batch: fixed tables of pending files and waiting sources,
// flushed together, so the cost of durability is paid per batch, not per
// source, and memory never grows with the run.
#include "output/publication.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "names/output_naming.h"
#include "names/reserved_names.h"
#include "names/unique_names.h"
#include "output/range_copy.h"
#include "report/run_record.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

// A name found free can still be taken by the time the file is published;
// it is then named again. This many rounds in a row mean the file system
// and the free-name search disagree for good.
constexpr int kMaxNamingRounds = 1000;

// Descriptors kept free for the sources, the log, the folders and the lock.
constexpr std::int64_t kSpareDescriptors = 64;

// Room for N records, each made only when it is filled: a table's pages that
// a run never fills are never touched, so its memory follows what it holds.
template <typename T, std::size_t N>
class FixedTable {
  static_assert(std::is_trivially_destructible<T>::value, "records are dropped unmade");

 public:
  T& operator[](int i) { return slots_[index(i)].record; }
  T& put(int i, const T& value) { return *new (&slots_[index(i)].record) T(value); }
  T& put(int i) { return *new (&slots_[index(i)].record) T(); }

 private:
  union Slot {
    Slot() {}  // leaves the record unmade
    T record;
  };
  static std::size_t index(int i) { return static_cast<std::size_t>(i); }
  Slot slots_[N];
};

struct Batch {
  FixedTable<PendingEntry, kMaxPendingFiles> entries;
  int entry_count = 0;
  std::int64_t bytes = 0;
  // Sources waiting for the next flush. During a flush the first
  // leaving_count of them leave, and a source copied at the last moment
  // waits anew in the place of one that has left (never ahead of the one
  // leaving).
  FixedTable<FiledSource, kMaxPendingFiles + 1> waiting;
  int waiting_count = 0;
  bool leaving_complete[kMaxPendingFiles + 1];
  int leaving_count = 0;
  int source_number = 0;  // the number of the source being handled
  int bound = kMaxPendingFiles;
};

Batch g_batch;

// The stream of a source that is copied at the last moment.
SourceStream g_late_source;

// Reports a failed publication step.
void report_publication_failure(const FinalName& name) {
  report_file_failure(kMsgShuttingDownFailed, name.archive ? name.path : nullptr);
}

// Gives the name to the pending file, or moves the source under it, naming
// again while it is taken. *outcome receives the last platform outcome.
ResultCode publish_named(FinalName* name, PendingFile* file, const char* source_path,
                         PublishResult* outcome) {
  for (int round = 1;; ++round) {
    *outcome = file != nullptr ? publish_pending_file(file, name->path)
                               : move_file(source_path, name->path);
    if (*outcome != PublishResult::NameTaken) return kSuccess;
    if (round >= kMaxNamingRounds) {
      report_no_free_name(name->path);
      return kNoFreeName;
    }
    const std::string taken = name->path;
    const ResultCode result = name_final(name);
    if (result != kSuccess) return result;
    note_renamed(taken.c_str(), name->path);
  }
}

void discard_entries(int first) {
  for (int i = first; i < g_batch.entry_count; ++i) {
    discard_pending_file(&g_batch.entries[i].file);
  }
}

// The distinct folders of the pending files, for the flush of their names.
int entry_folders(char folders[][kTextCapacity], int capacity) {
  int count = 0;
  for (int i = 0; i < g_batch.entry_count; ++i) {
    const FinalName& name = g_batch.entries[i].name;
    const std::size_t length = static_cast<std::size_t>(name.folder_length);
    bool known = false;
    for (int f = 0; f < count && !known; ++f) {
      known = std::strlen(folders[f]) == length &&
              std::memcmp(folders[f], name.plain, length) == 0;
    }
    if (known || count == capacity) continue;
    std::memcpy(folders[count], name.plain, length);
    folders[count++][length] = '\0';
  }
  return count;
}

ResultCode make_entry_names_durable() {
  char folders[8][kTextCapacity];
  const char* list[8];
  const int count = entry_folders(folders, 8);
  for (int f = 0; f < count; ++f) list[f] = folders[f];
  if (make_names_durable(list, count)) return kSuccess;
  report_file_failure(kMsgShuttingDownFailed, nullptr);
  return kIoFailed;
}

// Copies a source that could not be moved into a pending archive copy
// under its archive name; it leaves after the next flush.
ResultCode copy_late(FiledSource source) {
  char folder[kTextCapacity];
  std::memcpy(folder, source.archive.path,
              static_cast<std::size_t>(source.archive.folder_length));
  folder[source.archive.folder_length] = '\0';
  if (!open_source(&g_late_source, source.path)) {
    report_file_failure(kMsgOpeningFailed, nullptr);
    return kOpenFailed;
  }
  PendingEntry* entry = create_pending_entry(folder);
  ResultCode result = kSuccess;
  if (entry == nullptr) {
    report_file_failure(kMsgOpeningFailed, source.archive.path);
    result = kOpenFailed;
  } else {
    entry->source_number = source.number;
    const ByteRange whole = {0, source.listed_size - 1};
    CopyOptions options;
    options.path_line = source.archive.path;
    result = copy_ranges(&g_late_source, &whole, 1, entry->file.file, options);
    entry->name = source.archive;
    result = add_pending_entry(entry, source.listed_size, result, source.archive.path);
  }
  close_source(&g_late_source);
  if (result != kSuccess) return result;
  source.move = false;
  g_batch.waiting.put(g_batch.waiting_count++, source);
  reserve_name(source.archive.path);
  return kSuccess;
}

// The last step of a filed source, right after the flush that covered all
// that came from it.
ResultCode leave(FiledSource* source) {
  std::int64_t size_now = -1;
  const char* kept = nullptr;
  if (!query_file_size(source->path, &size_now)) {
    kept = message_text(kMsgSourceDisappeared);
  } else if (size_now != source->listed_size) {
    kept = message_text(kMsgSourceChanged);
  }
  if (kept != nullptr) {
    report_indented(kept);
    report_indented(source->path);
    note_source_kept(source->path, kept, size_now < 0);
    return kSuccess;
  }
  if (!source->move) {
    delete_file(source->path);  // a source that cannot be deleted stays
    note_source_filed(source->path, source->archive.path);
    return kSuccess;
  }
  PublishResult outcome;
  const ResultCode result =
      publish_named(&source->archive, nullptr, source->path, &outcome);
  if (result == kSuccess && outcome == PublishResult::Published) {
    note_source_filed(source->path, source->archive.path);
  }
  if (result != kSuccess || outcome != PublishResult::Refused) return result;
  return copy_late(*source);
}

}  // namespace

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

void start_publication(std::int64_t open_file_limit) {
  g_batch.entry_count = 0;
  g_batch.bytes = 0;
  g_batch.waiting_count = 0;
  g_batch.leaving_count = 0;
  g_batch.source_number = 0;
  const std::int64_t room = open_file_limit - kSpareDescriptors;
  g_batch.bound = static_cast<int>(
      std::max<std::int64_t>(8, std::min<std::int64_t>(kMaxPendingFiles, room)));
  clear_reserved_names();
}

int pending_bound() { return g_batch.bound; }

PendingEntry* create_pending_entry(const char* folder) {
  // Callers flush when the batch is due, so this never holds; it keeps the
  // table from overflowing all the same.
  if (g_batch.entry_count >= kMaxPendingFiles) return nullptr;
  PendingEntry* entry = &g_batch.entries.put(g_batch.entry_count);
  if (!create_pending_file(folder, &entry->file)) return nullptr;
  entry->source_number = g_batch.source_number;
  return entry;
}

ResultCode add_pending_entry(PendingEntry* entry, std::int64_t bytes, ResultCode result,
                             const char* path_line) {
  if (result == kSuccess && !finish_pending_file(&entry->file)) {
    report_file_failure(kMsgShuttingDownFailed, path_line);
    result = kIoFailed;
  }
  if (result != kSuccess) {
    discard_pending_file(&entry->file);
    return result;
  }
  reserve_name(entry->name.path);
  ++g_batch.entry_count;
  g_batch.bytes += bytes;
  return kSuccess;
}

void add_filed_source(const FiledSource& source) {
  g_batch.waiting.put(g_batch.waiting_count++, source).number = g_batch.source_number;
  reserve_name(source.archive.path);
  ++g_batch.source_number;
}

bool publication_due() {
  return g_batch.entry_count >= g_batch.bound || g_batch.waiting_count >= g_batch.bound ||
         g_batch.bytes >= kMaxPendingBytes;
}

bool publication_waiting() {
  return g_batch.entry_count > 0 || g_batch.waiting_count > 0;
}

ResultCode flush_publication() {
  // The log tells what was done before anything is named or leaves.
  write_log_out();
  // The sources of this flush; a source copied at the last moment waits anew.
  g_batch.leaving_count = g_batch.waiting_count;
  g_batch.waiting_count = 0;
  const int entry_count = g_batch.entry_count;

  ResultCode result = kSuccess;
  bool durable = true;
  if (entry_count > 0 && !make_pending_files_durable()) {
    report_file_failure(kMsgShuttingDownFailed, nullptr);
    result = kIoFailed;
    durable = false;
    discard_entries(0);
  }
  int published = 0;
  for (; durable && result == kSuccess && published < entry_count; ++published) {
    PendingEntry* entry = &g_batch.entries[published];
    PublishResult outcome;
    result = publish_named(&entry->name, &entry->file, nullptr, &outcome);
    if (result == kSuccess && outcome == PublishResult::Published) {
      note_published(entry->name.path);
    }
    if (result == kSuccess && outcome != PublishResult::Published) {
      report_publication_failure(entry->name);
      result = kIoFailed;
    }
    if (result != kSuccess) {
      discard_entries(published);
      break;
    }
  }
  // The names given so far are flushed also after a failure, so that the
  // sources whose files all have their names can still leave.
  if (durable && published > 0) {
    const ResultCode names = make_entry_names_durable();
    if (names != kSuccess) {
      durable = false;
      if (result == kSuccess) result = names;
    }
  }
  g_batch.entry_count = 0;
  g_batch.bytes = 0;

  // Marked before any source leaves: a late copy reuses the entries.
  for (int s = 0; s < g_batch.leaving_count; ++s) {
    bool complete = durable;
    for (int i = published; i < entry_count && complete; ++i) {
      complete = g_batch.entries[i].source_number != g_batch.waiting[s].number;
    }
    g_batch.leaving_complete[s] = complete;
  }
  ResultCode leave_result = kSuccess;
  for (int s = 0; leave_result == kSuccess && s < g_batch.leaving_count; ++s) {
    if (g_batch.leaving_complete[s]) leave_result = leave(&g_batch.waiting[s]);
  }
  g_batch.leaving_count = 0;
  // What waits now: the sources copied at the last moment and their copies.
  clear_reserved_names();
  for (int s = 0; s < g_batch.waiting_count; ++s)
    reserve_name(g_batch.waiting[s].archive.path);
  for (int i = 0; i < g_batch.entry_count; ++i)
    reserve_name(g_batch.entries[i].name.path);
  if (result != kSuccess) return result;
  if (leave_result != kSuccess) return leave_result;
  // Late copies may have filled the batch again.
  return publication_due() ? flush_publication() : kSuccess;
}

}  // namespace fvsort
