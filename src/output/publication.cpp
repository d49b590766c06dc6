// The publication batch: fixed tables of pending files and waiting sources,
// flushed together, so the cost of durability is paid per batch, not per
// source, and memory never grows with the run.
#include "output/publication.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "names/reserved_names.h"
#include "output/source_open.h"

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

// A pending file of the batch and the name it waits for.
struct PendingEntry {
  PendingFile file;
  FinalName name;
  int source_number = 0;  // the source it came from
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
    const ResultCode result = name_final(name);
    if (result != kSuccess) return result;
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

// Creates, fills and finishes a pending file that came from the source
// numbered source_number, and adds it to the batch.
[[nodiscard]] ResultCode write_entry(const FinalName& name, SourceStream* stream,
                                     const ByteRange* ranges, int count,
                                     const CopyOptions& options, int source_number) {
  char folder[kTextCapacity];
  final_name_folder(name, folder);
  // Callers flush when the batch is due, so the table never overflows; the
  // test keeps it so all the same.
  PendingEntry* entry = g_batch.entry_count < kMaxPendingFiles
                            ? &g_batch.entries.put(g_batch.entry_count)
                            : nullptr;
  if (entry == nullptr || !create_pending_file(folder, &entry->file)) {
    report_file_failure(kMsgOpeningFailed, options.path_line);
    return kOpenFailed;
  }
  ResultCode result = copy_ranges(stream, ranges, count, entry->file.file, options);
  if (result == kSuccess && !finish_pending_file(&entry->file)) {
    report_file_failure(kMsgShuttingDownFailed, options.path_line);
    result = kIoFailed;
  }
  if (result != kSuccess) {
    discard_pending_file(&entry->file);
    return result;
  }
  entry->name = name;
  entry->source_number = source_number;
  reserve_name(name.path);
  ++g_batch.entry_count;
  for (int r = 0; r < count; ++r) g_batch.bytes += ranges[r].last - ranges[r].first + 1;
  return kSuccess;
}

// Copies a source that could not be moved into a pending archive copy
// under its archive name; it leaves after the next flush.
[[nodiscard]] ResultCode copy_late(FiledSource source) {
  ResultCode result = open_reported_source(&g_late_source, source.path);
  if (result != kSuccess) return result;
  const ByteRange whole = {0, source.listed_size - 1};
  CopyOptions options;
  options.path_line = source.archive.path;
  result = write_entry(source.archive, &g_late_source, &whole, 1, options, source.number);
  close_source(&g_late_source);
  if (result != kSuccess) return result;
  source.move = false;
  g_batch.waiting.put(g_batch.waiting_count++, source);
  reserve_name(source.archive.path);
  return kSuccess;
}

// The last step of a filed source, right after the flush that covered all
// that came from it.
[[nodiscard]] ResultCode leave(FiledSource* source) {
  std::int64_t size_now = -1;
  const char* kept = nullptr;
  if (!query_file_size(source->path, &size_now)) {
    kept = "Source file disappeared while it was handled.";
  } else if (size_now != source->listed_size) {
    kept = "Source file changed while it was handled; it is kept.";
  }
  if (kept != nullptr) {
    report_indented(kept);
    report_indented(source->path);
    return kSuccess;
  }
  if (!source->move) {
    delete_file(source->path);  // a source that cannot be deleted stays
    return kSuccess;
  }
  PublishResult outcome;
  const ResultCode result =
      publish_named(&source->archive, nullptr, source->path, &outcome);
  if (result != kSuccess || outcome != PublishResult::Refused) return result;
  return copy_late(*source);
}

// The sources of this flush leave from the front of the waiting table; a
// source copied at the last moment waits anew behind them.
void take_waiting_sources() {
  g_batch.leaving_count = g_batch.waiting_count;
  g_batch.waiting_count = 0;
}

// What the publication of the batch's pending files came to.
struct EntryOutcome {
  ResultCode result = kSuccess;
  bool durable = true;  // the contents and the names given are on stable storage
  int published = 0;    // the entries named, from the first
  int count = 0;        // the entries of this flush
};

// Names the entries in turn; the first that fails is discarded with all
// after it.
void name_entries(EntryOutcome* outcome) {
  for (; outcome->published < outcome->count; ++outcome->published) {
    PendingEntry* entry = &g_batch.entries[outcome->published];
    PublishResult published;
    outcome->result = publish_named(&entry->name, &entry->file, nullptr, &published);
    if (outcome->result == kSuccess && published != PublishResult::Published) {
      report_publication_failure(entry->name);
      outcome->result = kIoFailed;
    }
    if (outcome->result != kSuccess) {
      discard_entries(outcome->published);
      return;
    }
  }
}

// Puts the contents of the pending files on stable storage, gives them their
// names and puts the names on stable storage. The table of entries is free
// again afterwards (its records stay readable until new ones are put).
EntryOutcome publish_entries() {
  EntryOutcome outcome;
  outcome.count = g_batch.entry_count;
  if (outcome.count > 0 && !make_pending_files_durable()) {
    report_file_failure(kMsgShuttingDownFailed, nullptr);
    outcome.result = kIoFailed;
    outcome.durable = false;
    discard_entries(0);
  } else {
    name_entries(&outcome);
  }
  // The names given so far are flushed also after a failure, so that the
  // sources whose files all have their names can still leave.
  if (outcome.durable && outcome.published > 0) {
    const ResultCode names = make_entry_names_durable();
    if (names != kSuccess) {
      outcome.durable = false;
      if (outcome.result == kSuccess) outcome.result = names;
    }
  }
  g_batch.entry_count = 0;
  g_batch.bytes = 0;
  return outcome;
}

// A leaving source is complete when every file that came from it is
// published and durable. Marked before any source leaves: a late copy
// reuses the entries.
void mark_complete_sources(const EntryOutcome& entries) {
  for (int s = 0; s < g_batch.leaving_count; ++s) {
    bool complete = entries.durable;
    for (int i = entries.published; i < entries.count && complete; ++i) {
      complete = g_batch.entries[i].source_number != g_batch.waiting[s].number;
    }
    g_batch.leaving_complete[s] = complete;
  }
}

// The complete sources leave in turn, until one fails.
[[nodiscard]] ResultCode let_sources_leave() {
  ResultCode result = kSuccess;
  for (int s = 0; result == kSuccess && s < g_batch.leaving_count; ++s) {
    if (g_batch.leaving_complete[s]) result = leave(&g_batch.waiting[s]);
  }
  g_batch.leaving_count = 0;
  return result;
}

// What waits now, the sources copied at the last moment and their copies,
// keeps its names reserved; every other name is published or free.
void reserve_what_waits() {
  clear_reserved_names();
  for (int s = 0; s < g_batch.waiting_count; ++s) {
    reserve_name(g_batch.waiting[s].archive.path);
  }
  for (int i = 0; i < g_batch.entry_count; ++i) {
    reserve_name(g_batch.entries[i].name.path);
  }
}

}  // namespace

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

ResultCode write_pending_file(const FinalName& name, SourceStream* stream,
                              const ByteRange* ranges, int count,
                              const CopyOptions& options) {
  return write_entry(name, stream, ranges, count, options, g_batch.source_number);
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
  for (;;) {
    // The log tells what was done before anything is named or leaves.
    write_log_out();
    take_waiting_sources();
    const EntryOutcome entries = publish_entries();
    mark_complete_sources(entries);
    const ResultCode left = let_sources_leave();
    reserve_what_waits();
    if (entries.result != kSuccess) return entries.result;
    if (left != kSuccess) return left;
    // Late copies may have filled the batch again.
    if (!publication_due()) return kSuccess;
  }
}

}  // namespace fvsort
