// The publication batch: fixed tables of pending files and waiting sources,
// flushed together, so the cost of durability is paid per batch, not per
// source, and memory never grows with the run. A source's files are
// published only together with its filing: a source that stays has none.
#include "output/publication.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "names/name_memory.h"
#include "names/reserved_names.h"
#include "output/batch_record.h"
#include "output/source_open.h"
#include "report/run_record.h"

namespace fvsort {
namespace {

// A name found free can still be taken by the time the file is published;
// it is then named again. This many rounds in a row mean the file system
// and the free-name search disagree for good.
constexpr int kMaxNamingRounds = 1000;

// Descriptors kept free for the sources, the log, the folders and the lock.
constexpr std::int64_t kSpareDescriptors = 64;

// Held files that may wait without a name, each on its open descriptor,
// while the descriptors allow: the files of four flushes. Such a file is
// named only once, at its source's end, and leaves nothing behind should
// the run be killed; the held files beyond get hidden names. The bound
// keeps what the system holds for open files (an inode each that cannot
// be dropped while open) to some tens of megabytes.
constexpr std::int64_t kMaxOpenHeldFiles = 4 * std::int64_t{kMaxPendingFiles};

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

enum class EntryState { Pending, Published, Held, Discarded };

// A pending file of the batch and the name it waits for.
struct PendingEntry {
  PendingFile file;
  FinalName name;
  int source_number = 0;  // the source it came from
  EntryState state = EntryState::Pending;
};

// A message file of the source being handled that waits beyond a flush for
// its source's filing: without a name on its open descriptor where there
// is room for one, else under a hidden name, so that it holds no
// descriptor.
struct HeldFile {
  std::uint64_t number;  // of its hidden name, see held_path()
  std::uint32_t name;    // its place in Batch::held_names
  int source_number;
  bool moved;       // it has its final name
  FileHandle file;  // open while it waits without a name
};

// What the check just before the publication found at a source's path.
enum class SourceState { Ready, Changed, Gone };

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
  SourceState leaving_state[kMaxPendingFiles + 1];
  bool leaving_complete[kMaxPendingFiles + 1];
  int leaving_count = 0;
  int source_number = 0;  // the number of the source being handled
  bool holding = false;   // this flush holds the files of that source
  int bound = kMaxPendingFiles;
  // Only a source with more files than one flush takes has held files, so
  // their memory follows that source's messages.
  std::vector<HeldFile> held;
  PackedNames held_names;
  // The hidden names of held files begin with this behind their folder:
  // the owner's volume and number (see set_held_file_owner).
  std::string held_prefix = "~fvsort-held-0-0-";
  std::uint64_t held_counter = 0;
  // Held files that wait on their descriptors, and how many may.
  std::int64_t open_held = 0;
  std::int64_t open_held_room = 0;
  // The record of this flush while it is pending, and the records of the
  // run that stand until nothing of theirs waits any more.
  PendingFile record;
  FinalName record_name;
  bool record_pending = false;
  std::vector<std::string> records;
  std::string source_folder;  // of the sources filed, for the last flush of names
  bool keep_records = false;  // a source of them stays after its copy
  // Sources whose copy stands in the archive but which could not be
  // removed: never handled again as new.
  std::vector<std::string> kept_for_good;
  // For the flush under way: the places of the entries and of the held
  // files in the order of their sources' numbers (the order of the split
  // within one source), so that each leaving source finds its own files
  // without a pass over the whole table.
  int entries_by_source[kMaxPendingFiles];
  std::vector<int> held_by_source;
  // The record's text, its room kept from one flush to the next.
  std::string record_text;
};

Batch g_batch;

// The names an earlier run gave the messages of the source being split
// again, while a run completes it.
const std::vector<FinalName>* g_recorded_names = nullptr;

// The stream of a source that is copied at the last moment.
SourceStream g_late_source;

// Reports a failed publication step.
void report_publication_failure(const FinalName& name) {
  report_file_failure(kMsgShuttingDownFailed, name.archive ? name.path : nullptr);
}

// Reports that a filed source stays (changed) or is gone, its path on a line
// of its own.
void report_kept(MessageId kept, const char* path) {
  report_indented(kept);
  report_indented(path);
  note_source_kept(path, message_text(kept), kept == kMsgSourceDisappeared);
}

// How a name is given: to a pending file, by moving the open source file,
// or by moving the file at from (a held file).
struct Publisher {
  PendingFile* pending = nullptr;
  FileHandle source;
  const char* from = nullptr;
};

PublishResult publish_once(const Publisher& publisher, const char* to) {
  if (publisher.pending != nullptr) return publish_pending_file(publisher.pending, to);
  if (is_open(publisher.source)) {
    return move_open_file(publisher.source, publisher.from, to);
  }
  return move_file(publisher.from, to);
}

// Gives the name, naming again while it is taken. *outcome receives the last
// platform outcome.
[[nodiscard]] ResultCode publish_named(FinalName* name, const Publisher& publisher,
                                       PublishResult* outcome) {
  for (int round = 1;; ++round) {
    *outcome = publish_once(publisher, name->path);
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

// Gives the name and reports a failure that is not a taken name.
[[nodiscard]] ResultCode publish_reported(FinalName* name, const Publisher& publisher) {
  PublishResult outcome;
  const ResultCode result = publish_named(name, publisher, &outcome);
  if (result != kSuccess || outcome == PublishResult::Published) return result;
  report_publication_failure(*name);
  return kIoFailed;
}

// The hidden name of the held file numbered number in the folder of name,
// cut to kPendingPathCapacity bytes as a formatted name would be.
void held_path(const FinalName& name, std::uint64_t number, char* path) {
  char whole[kTextCapacity + 96];
  const auto folder = static_cast<std::size_t>(name.folder_length);
  const std::size_t prefix =
      std::min(g_batch.held_prefix.size(), sizeof whole - folder - 32);
  std::memcpy(whole, name.plain, folder);
  std::memcpy(whole + folder, g_batch.held_prefix.data(), prefix);
  char* end =
      std::to_chars(whole + folder + prefix, whole + sizeof whole - 5, number).ptr;
  std::memcpy(end, ".tmp", 5);
  const std::size_t length = std::min<std::size_t>(
      static_cast<std::size_t>(end - whole) + 4, kPendingPathCapacity - 1);
  std::memcpy(path, whole, length);
  path[length] = '\0';
}

// A held file that waits on its descriptor, as the pending file it was:
// the descriptor is all that publishing or discarding it needs.
PendingFile open_held_file(const HeldFile& held) {
  PendingFile pending;
  pending.file = held.file;
  return pending;
}

// Ends a held file that waits on its descriptor, which vanishes unnamed.
void discard_open_held_file(HeldFile* held) {
  PendingFile pending = open_held_file(*held);
  discard_pending_file(&pending);
  held->file = FileHandle{};
  --g_batch.open_held;
}

// The name of a held file.
FinalName held_name(const HeldFile& held) {
  FinalName name;
  g_batch.held_names.get(held.name, &name);
  return name;
}

// Gives held its name, which the free-name search counts as taken from here
// until the file leaves the held files (see keep_held_files).
void give_held_name(HeldFile* held, const FinalName& name) {
  held->name = g_batch.held_names.add(name);
  reserve_held_name(name.path);
}

// Keeps the held files for which keep() is true, with their names, and
// forgets the others, whose names are no longer held.
template <typename Keep>
void keep_held_files(Keep keep) {
  const auto kept_count = std::count_if(g_batch.held.begin(), g_batch.held.end(), keep);
  if (static_cast<std::size_t>(kept_count) == g_batch.held.size()) return;
  if (kept_count == 0) {
    g_batch.held.clear();
    g_batch.held_names.clear();
    clear_held_names();
    return;
  }
  PackedNames names;
  std::size_t kept = 0;
  FinalName name;
  for (HeldFile held : g_batch.held) {
    if (!keep(held)) {
      release_held_name(g_batch.held_names.path(held.name));
      continue;
    }
    g_batch.held_names.get(held.name, &name);
    held.name = names.add(name);
    g_batch.held[kept++] = held;
  }
  g_batch.held.resize(kept);
  g_batch.held_names = std::move(names);
}

// A name whose file went is free again for the rest of the run.
void give_name_back(const FinalName& name) {
  release_name(name.path);
  if (!name.archive) {
    forget_composed_name(name.path, name.folder_length, name.composed_length);
  }
}

// Ends every file of the source (all sources: -1) that is not published:
// pending files are discarded, held files deleted. With unpublish, the files
// of the source that were published in this flush go too. True when any
// file went.
bool discard_source_files(int source_number, bool unpublish) {
  bool any = false;
  for (int i = 0; i < g_batch.entry_count; ++i) {
    PendingEntry* entry = &g_batch.entries[i];
    if (source_number >= 0 && entry->source_number != source_number) continue;
    if (entry->state == EntryState::Pending) {
      discard_pending_file(&entry->file);
    } else if (entry->state == EntryState::Published && unpublish) {
      delete_file(entry->name.path);
    } else {
      continue;
    }
    entry->state = EntryState::Discarded;
    give_name_back(entry->name);
    any = true;
  }
  const auto stays = [&](const HeldFile& held) {
    return (source_number >= 0 && held.source_number != source_number) ||
           (held.moved && !unpublish);
  };
  for (HeldFile& held : g_batch.held) {
    if (stays(held)) continue;
    const FinalName name = held_name(held);
    if (is_open(held.file)) {
      discard_open_held_file(&held);
    } else {
      char path[kPendingPathCapacity];
      held_path(name, held.number, path);
      delete_file(held.moved ? name.path : path);
    }
    give_name_back(name);
    any = true;
  }
  keep_held_files(stays);
  return any;
}

// Adds the folder of name to folders unless it is there already.
int add_folder(const FinalName& name, char folders[][kTextCapacity], int count,
               int capacity) {
  const std::size_t length = static_cast<std::size_t>(name.folder_length);
  for (int f = 0; f < count; ++f) {
    if (std::strlen(folders[f]) == length &&
        std::memcmp(folders[f], name.plain, length) == 0) {
      return count;
    }
  }
  if (count == capacity) return count;
  final_name_folder(name, folders[count]);
  return count + 1;
}

// Puts on stable storage the names that the entries and the held files of
// filed sources were given.
[[nodiscard]] ResultCode make_given_names_durable() {
  constexpr int kCapacity = 8;
  char folders[kCapacity][kTextCapacity];
  const char* list[kCapacity];
  int count = 0;
  // The record's folder comes first: its name is durable before any other.
  if (!g_batch.records.empty()) {
    count = add_folder(g_batch.record_name, folders, count, kCapacity);
  }
  for (int i = 0; i < g_batch.entry_count; ++i) {
    if (g_batch.entries[i].state != EntryState::Published) continue;
    count = add_folder(g_batch.entries[i].name, folders, count, kCapacity);
  }
  for (const HeldFile& held : g_batch.held) {
    if (held.moved) count = add_folder(held_name(held), folders, count, kCapacity);
  }
  if (count == 0) return kSuccess;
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

// Copies a source that could not be moved, from its file open in file (the
// file that was split), into a pending archive copy under its archive name;
// it leaves after the next flush. The file is closed.
[[nodiscard]] ResultCode copy_late(FiledSource source, FileHandle file) {
  attach_source(&g_late_source, file, false);
  const ByteRange whole = {0, source.listed_size - 1};
  CopyOptions options;
  options.path_line = source.archive.path;
  const ResultCode result =
      write_entry(source.archive, &g_late_source, &whole, 1, options, source.number);
  close_source(&g_late_source);
  if (result != kSuccess) return result;
  source.move = false;
  source.copied_late = true;
  g_batch.waiting.put(g_batch.waiting_count++, source);
  reserve_name(source.archive.path);
  return kSuccess;
}

// Where the file at the source's path stands against the file that was
// split; the lines are reported when it is not that file.
SourceState check_source(const FiledSource& source) {
  FileIdentity now;
  if (!query_file_identity(source.path, &now)) {
    report_kept(kMsgSourceDisappeared, source.path);
    return SourceState::Gone;
  }
  if (now == source.identity) return SourceState::Ready;
  report_kept(kMsgSourceChanged, source.path);
  return SourceState::Changed;
}

// A source whose files are published stays: the records of the run are
// kept, so that the next run files it without publishing them again, and
// this run never handles it again as new.
void stays_after_publication(const FiledSource& source) {
  g_batch.keep_records = true;
  keep_for_good(source.path);
}

// Opens for its copy a source whose move was refused, where the move had
// nothing open: the file opened must be the file that was split. Reports
// and gives kOpenFailed when it cannot be opened; *same tells whether it is
// that file (else nothing is open).
[[nodiscard]] ResultCode open_refused_source(const FiledSource& source, FileHandle* file,
                                             bool* same) {
  *same = true;
  if (is_open(*file)) return kSuccess;
  if (!open_for_reading(source.path, file)) {
    report_file_failure(kMsgOpeningFailed, source.path);
    return kOpenFailed;
  }
  FileIdentity opened;
  *same = query_open_file_identity(*file, &opened) && opened == source.identity;
  if (!*same) close_file(file);
  return kSuccess;
}

// Moves the source into the archive once the file at its path, queried
// right before (where the platform can, opened: the move goes by its
// handle), is seen to be the file that was split.
[[nodiscard]] ResultCode move_source(FiledSource* source) {
  Publisher publisher;
  publisher.from = source->path;
  FileIdentity now;
  const SourceOpen opened = open_source_for_move(source->path, &publisher.source, &now);
  if (opened == SourceOpen::Failed) {
    stays_after_publication(*source);
    if (!query_file_identity(source->path, &now)) {
      report_kept(kMsgSourceDisappeared, source->path);
      return kSuccess;
    }
    report_file_failure(kMsgOpeningFailed, source->path);
    return kOpenFailed;
  }
  if (opened == SourceOpen::BeingWritten || !(now == source->identity)) {
    if (is_open(publisher.source)) close_file(&publisher.source);
    stays_after_publication(*source);
    report_kept(kMsgSourceChanged, source->path);
    return kSuccess;
  }
  PublishResult outcome;
  ResultCode result = publish_named(&source->archive, publisher, &outcome);
  if (result == kSuccess && outcome == PublishResult::Published) {
    note_source_filed(source->path, source->archive.path);
  }
  bool same = true;
  if (result == kSuccess && outcome == PublishResult::Refused) {
    result = open_refused_source(*source, &publisher.source, &same);
  }
  if (result == kSuccess && outcome == PublishResult::Refused && !same) {
    report_kept(kMsgSourceChanged, source->path);
  } else if (result == kSuccess && outcome == PublishResult::Refused) {
    result = copy_late(*source, publisher.source);
  } else if (is_open(publisher.source)) {
    close_file(&publisher.source);
  }
  if (result != kSuccess || !same) stays_after_publication(*source);
  return result;
}

// The last step of a filed source, right after the flush that covered all
// that came from it.
[[nodiscard]] ResultCode leave(FiledSource* source) {
  if (source->move) return move_source(source);
  if (check_source(*source) != SourceState::Ready) {
    stays_after_publication(*source);
    return kSuccess;
  }
  if (delete_file(source->path)) {
    note_source_filed(source->path, source->archive.path);
  } else {
    report_indented(kMsgSourceRemovalFailed);
    report_indented(source->path);
    note_source_kept(source->path, message_text(kMsgSourceRemovalFailed), false);
    stays_after_publication(*source);
  }
  return kSuccess;
}

// The sources of this flush leave from the front of the waiting table; a
// source copied at the last moment waits anew behind them. Each is checked
// first: the files of one that changed are discarded.
void take_waiting_sources() {
  g_batch.leaving_count = g_batch.waiting_count;
  g_batch.waiting_count = 0;
  for (int s = 0; s < g_batch.leaving_count; ++s) {
    const FiledSource& source = g_batch.waiting[s];
    g_batch.leaving_state[s] = check_source(source);
    // Its files are published all the same; should it stand there after all
    // (its query failed), the next run files it without publishing them
    // again.
    if (g_batch.leaving_state[s] == SourceState::Gone) stays_after_publication(source);
    if (g_batch.leaving_state[s] == SourceState::Changed) {
      discard_source_files(source.number, false);
      report_indented(kMsgFilesDiscarded);
    }
  }
}

// Fills order[0..count) with 0..count-1 sorted by the source number of each
// place, places of one source keeping their order.
template <typename NumberAt>
void order_by_source(int count, NumberAt number_at, int* order) {
  for (int i = 0; i < count; ++i) order[i] = i;
  const auto by_number = [&](int a, int b) { return number_at(a) < number_at(b); };
  // Files join in the order of their sources but for late copies.
  if (!std::is_sorted(order, order + count, by_number)) {
    std::stable_sort(order, order + count, by_number);
  }
}

// The run of order (sorted by order_by_source) whose places belong to the
// source numbered number.
template <typename NumberAt>
std::pair<const int*, const int*> places_of(int number, const int* order, int count,
                                            NumberAt number_at) {
  const int* first = std::partition_point(
      order, order + count, [&](int place) { return number_at(place) < number; });
  const int* last = std::partition_point(
      first, order + count, [&](int place) { return number_at(place) == number; });
  return {first, last};
}

int entry_source(int i) { return g_batch.entries[i].source_number; }

int held_source(int i) { return g_batch.held[static_cast<std::size_t>(i)].source_number; }

int held_count() { return static_cast<int>(g_batch.held.size()); }

// Sorts the batch's files by their sources for the flush that begins; the
// numbers of the files do not change before its sources have left.
void order_files_by_source() {
  order_by_source(g_batch.entry_count, entry_source, g_batch.entries_by_source);
  g_batch.held_by_source.resize(g_batch.held.size());
  order_by_source(held_count(), held_source, g_batch.held_by_source.data());
}

std::pair<const int*, const int*> entries_of(int number) {
  return places_of(number, g_batch.entries_by_source, g_batch.entry_count, entry_source);
}

std::pair<const int*, const int*> held_files_of(int number) {
  return places_of(number, g_batch.held_by_source.data(), held_count(), held_source);
}

// The record's text is written out whenever this much of it has gathered,
// so that the record of a source of many messages never lies whole in
// memory.
constexpr std::size_t kRecordPart = 64 * 1024;

// Writes the record's text gathered so far into its pending file in the
// archive folder, which is made with the first part. False after reporting
// a failure (the file begun is discarded).
bool write_record_part() {
  std::string& text = g_batch.record_text;
  if (!is_open(g_batch.record.file)) {
    char folder[kTextCapacity];
    final_name_folder(g_batch.record_name, folder);
    if (!create_pending_file(folder, &g_batch.record)) {
      report_file_failure(kMsgShuttingDownFailed, nullptr);
      return false;
    }
  }
  if (!write_file(g_batch.record.file, text.data(), text.size())) {
    report_file_failure(kMsgShuttingDownFailed, nullptr);
    discard_pending_file(&g_batch.record);
    return false;
  }
  text.clear();
  return true;
}

// Appends a message's name to the record, writing out what has gathered.
bool append_message(const FinalName& name) {
  append_recorded_message(name, &g_batch.record_text);
  return g_batch.record_text.size() < kRecordPart || write_record_part();
}

// Appends a checked source to the record with the names of its files:
// held files first, then those of this flush, in the order of the split.
bool append_source(const FiledSource& source) {
  append_recorded_source(source.path, source.identity, source.move, source.archive,
                         &g_batch.record_text);
  const auto held = held_files_of(source.number);
  FinalName name;
  for (const int* place = held.first; place != held.second; ++place) {
    g_batch.held_names.get(g_batch.held[static_cast<std::size_t>(*place)].name, &name);
    if (!append_message(name)) return false;
  }
  const auto entries = entries_of(source.number);
  for (const int* place = entries.first; place != entries.second; ++place) {
    const PendingEntry& entry = g_batch.entries[*place];
    if (entry.state == EntryState::Pending && !entry.name.archive &&
        !append_message(entry.name)) {
      return false;
    }
  }
  return true;
}

// Writes the record of the sources that this flush files as a pending file
// in the archive folder, so that the flush of the contents covers it.
[[nodiscard]] ResultCode write_record() {
  std::string& text = g_batch.record_text;
  text.clear();
  bool any = false;
  for (int s = 0; s < g_batch.leaving_count; ++s) {
    // A source that changed has no file published.
    if (g_batch.leaving_state[s] == SourceState::Changed) continue;
    if (!any) {
      g_batch.record_name = g_batch.waiting[s].archive;
      begin_record(&text);
      any = true;
    }
    if (!append_source(g_batch.waiting[s])) return kIoFailed;
  }
  if (!any) return kSuccess;
  end_record(&text);
  if (!write_record_part()) return kIoFailed;
  if (!finish_pending_file(&g_batch.record)) {
    report_file_failure(kMsgShuttingDownFailed, nullptr);
    discard_pending_file(&g_batch.record);
    return kIoFailed;
  }
  g_batch.record_pending = true;
  return kSuccess;
}

// Gives the durable record its name, before any file of its sources gets
// one.
[[nodiscard]] ResultCode publish_record() {
  if (!g_batch.record_pending) return kSuccess;
  g_batch.record_pending = false;
  char folder[kTextCapacity];
  final_name_folder(g_batch.record_name, folder);
  for (int round = 1;; ++round) {
    const int length =
        std::snprintf(g_batch.record_name.path, kTextCapacity, "%s%s%" PRIu64, folder,
                      kRecordNamePrefix, ++g_batch.held_counter);
    // A name cut short by the buffer would be another file's name.
    const PublishResult outcome =
        length > 0 && length < kTextCapacity
            ? publish_pending_file(&g_batch.record, g_batch.record_name.path)
            : PublishResult::Failed;
    if (outcome == PublishResult::Published) break;
    if (outcome != PublishResult::NameTaken || round >= kMaxNamingRounds) {
      report_file_failure(kMsgShuttingDownFailed, nullptr);
      discard_pending_file(&g_batch.record);
      return kIoFailed;
    }
  }
  g_batch.records.push_back(g_batch.record_name.path);
  const std::string first = g_batch.waiting[0].path;
  g_batch.source_folder = first.substr(0, first.find_last_of("/\\") + 1);
  return kSuccess;
}

// Lets a durable pending file of the source being handled wait for its
// source's filing: on its descriptor where there is room, else under a
// hidden name.
[[nodiscard]] ResultCode hold_entry(PendingEntry* entry) {
  HeldFile held;
  held.number = 0;
  held.source_number = entry->source_number;
  held.moved = false;
  const bool on_descriptor =
      is_open(entry->file.file) && g_batch.open_held < g_batch.open_held_room;
  char path[kPendingPathCapacity];
  for (int round = 1; !on_descriptor; ++round) {
    held.number = ++g_batch.held_counter;
    held_path(entry->name, held.number, path);
    const PublishResult outcome = publish_pending_file(&entry->file, path);
    if (outcome == PublishResult::Published) break;
    if (outcome != PublishResult::NameTaken || round >= kMaxNamingRounds) {
      report_publication_failure(entry->name);
      return kIoFailed;
    }
  }
  if (on_descriptor) {
    held.file = entry->file.file;
    ++g_batch.open_held;
  }
  entry->state = EntryState::Held;
  give_held_name(&held, entry->name);
  g_batch.held.push_back(held);
  return kSuccess;
}

// What the publication of the batch's files came to.
struct EntryOutcome {
  ResultCode result = kSuccess;
  bool durable = true;     // the contents and the names given are on stable storage
  int failed_source = -1;  // the source whose file could not be named
};

// Names one file of a filed source, or holds one of the source being
// handled.
[[nodiscard]] ResultCode name_entry(PendingEntry* entry) {
  if (entry->state != EntryState::Pending) return kSuccess;
  if (g_batch.holding && entry->source_number == g_batch.source_number) {
    return hold_entry(entry);
  }
  Publisher publisher;
  publisher.pending = &entry->file;
  const ResultCode result = publish_reported(&entry->name, publisher);
  if (result == kSuccess) {
    entry->state = EntryState::Published;
    note_published(entry->name.path);
  }
  return result;
}

// Gives the files of the filed sources their names, held files first; the
// first failure stops it.
void name_files(EntryOutcome* outcome) {
  outcome->result = publish_record();
  if (outcome->result != kSuccess) return;
  for (HeldFile& held : g_batch.held) {
    if (g_batch.holding && held.source_number == g_batch.source_number) continue;
    FinalName name = held_name(held);
    char path[kPendingPathCapacity];
    PendingFile pending = open_held_file(held);
    Publisher publisher;
    if (is_open(held.file)) {
      publisher.pending = &pending;
    } else {
      held_path(name, held.number, path);
      publisher.from = path;
    }
    outcome->result = publish_reported(&name, publisher);
    // Published, it no longer holds its descriptor.
    if (is_open(held.file) && !is_open(pending.file)) {
      held.file = FileHandle{};
      --g_batch.open_held;
    }
    // Named again: the new name is kept in the place of the old one.
    if (std::strcmp(name.path, g_batch.held_names.path(held.name)) != 0) {
      release_held_name(g_batch.held_names.path(held.name));
      give_held_name(&held, name);
    }
    if (outcome->result != kSuccess) {
      outcome->failed_source = held.source_number;
      return;
    }
    held.moved = true;
    note_published(name.path);
  }
  for (int i = 0; i < g_batch.entry_count; ++i) {
    PendingEntry* entry = &g_batch.entries[i];
    outcome->result = name_entry(entry);
    if (outcome->result != kSuccess) {
      outcome->failed_source = entry->source_number;
      return;
    }
  }
}

// Puts the contents of the pending files on stable storage, gives them their
// names and puts the names on stable storage. After a failure nothing of a
// source that is not complete stays published.
EntryOutcome publish_entries() {
  EntryOutcome outcome;
  bool discarded = false;
  order_files_by_source();
  outcome.result = write_record();
  if (outcome.result != kSuccess) {
    outcome.durable = false;
  } else if ((g_batch.entry_count > 0 || g_batch.record_pending) &&
             !make_pending_files_durable()) {
    report_file_failure(kMsgShuttingDownFailed, nullptr);
    outcome.result = kIoFailed;
    outcome.durable = false;
    if (g_batch.record_pending) discard_pending_file(&g_batch.record);
    g_batch.record_pending = false;
  } else {
    name_files(&outcome);
    if (outcome.failed_source >= 0) {
      discarded = discard_source_files(outcome.failed_source, true);
    }
    // The names given are flushed also after a failure, so that the sources
    // whose files all have their names can still leave; when that fails,
    // every source stays and its published files go.
    const ResultCode names = make_given_names_durable();
    if (names != kSuccess) {
      outcome.durable = false;
      if (outcome.result == kSuccess) outcome.result = names;
      discarded = discard_source_files(-1, true) || discarded;
    }
  }
  if (outcome.result != kSuccess)
    discarded = discard_source_files(-1, false) || discarded;
  if (discarded) report_indented(kMsgFilesDiscarded);
  return outcome;
}

// A leaving source is complete when it was found as it was split and every
// file that came from it is published and durable. Marked before any
// source leaves: a late copy reuses the entries.
void mark_complete_sources(const EntryOutcome& entries) {
  for (int s = 0; s < g_batch.leaving_count; ++s) {
    const int number = g_batch.waiting[s].number;
    bool complete = entries.durable && number != entries.failed_source &&
                    g_batch.leaving_state[s] == SourceState::Ready;
    const auto files = entries_of(number);
    for (const int* place = files.first; place != files.second && complete; ++place) {
      complete = g_batch.entries[*place].state == EntryState::Published;
    }
    g_batch.leaving_complete[s] = complete;
  }
}

// The complete sources leave in turn, until one fails.
[[nodiscard]] ResultCode let_sources_leave() {
  g_batch.entry_count = 0;
  g_batch.bytes = 0;
  keep_held_files([](const HeldFile& held) { return !held.moved; });
  ResultCode result = kSuccess;
  for (int s = 0; s < g_batch.leaving_count; ++s) {
    FiledSource* source = &g_batch.waiting[s];
    if (result == kSuccess && g_batch.leaving_complete[s]) {
      result = leave(source);
    } else if (source->copied_late) {
      stays_after_publication(*source);
    }
  }
  g_batch.leaving_count = 0;
  return result;
}

// What waits now, the sources copied at the last moment and their copies,
// keeps its names reserved; the held files keep theirs as held names from
// their hold to their end. Every other name is published or free.
void reserve_what_waits() {
  clear_reserved_names();
  for (int s = 0; s < g_batch.waiting_count; ++s) {
    reserve_name(g_batch.waiting[s].archive.path);
  }
  for (int i = 0; i < g_batch.entry_count; ++i) {
    if (g_batch.entries[i].state == EntryState::Pending) {
      reserve_name(g_batch.entries[i].name.path);
    }
  }
}

}  // namespace

void start_publication(std::int64_t open_file_limit) {
  g_batch.entry_count = 0;
  g_batch.bytes = 0;
  g_batch.waiting_count = 0;
  g_batch.leaving_count = 0;
  g_batch.source_number = 0;
  for (HeldFile& held : g_batch.held) {
    if (is_open(held.file)) discard_open_held_file(&held);
  }
  g_batch.held.clear();
  g_batch.held_names.clear();
  clear_held_names();
  g_batch.held_counter = 0;
  g_batch.open_held = 0;
  g_batch.record_pending = false;
  g_batch.records.clear();
  g_batch.keep_records = false;
  g_batch.kept_for_good.clear();
  const std::int64_t room = open_file_limit - kSpareDescriptors;
  g_batch.bound = static_cast<int>(
      std::max<std::int64_t>(8, std::min<std::int64_t>(kMaxPendingFiles, room)));
  // Held files on their descriptors take what a full flush leaves.
  g_batch.open_held_room =
      std::clamp<std::int64_t>(room - g_batch.bound, 0, kMaxOpenHeldFiles);
  clear_reserved_names();
}

void set_held_file_owner(std::uint64_t volume, std::uint64_t number) {
  g_batch.held_prefix =
      "~fvsort-held-" + std::to_string(volume) + "-" + std::to_string(number) + "-";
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

bool discard_current_source() {
  const bool any = discard_source_files(g_batch.source_number, false);
  while (g_batch.entry_count > 0 &&
         g_batch.entries[g_batch.entry_count - 1].state == EntryState::Discarded) {
    --g_batch.entry_count;
  }
  ++g_batch.source_number;
  return any;
}

void use_recorded_names(const std::vector<FinalName>* names) { g_recorded_names = names; }

const FinalName* recorded_message_name(int index) {
  if (g_recorded_names == nullptr || index < 0 ||
      static_cast<std::size_t>(index) >= g_recorded_names->size()) {
    return nullptr;
  }
  return &(*g_recorded_names)[static_cast<std::size_t>(index)];
}

void keep_for_good(const char* path) { g_batch.kept_for_good.push_back(path); }

bool kept_for_good(const char* path) {
  for (const std::string& kept : g_batch.kept_for_good) {
    if (kept == path) return true;
  }
  return false;
}

ResultCode remove_run_records(bool report_failure) {
  if (g_batch.records.empty() || g_batch.keep_records || publication_waiting()) {
    return kSuccess;
  }
  char archive[kTextCapacity];
  final_name_folder(g_batch.record_name, archive);
  const char* folders[2] = {archive, g_batch.source_folder.c_str()};
  // Should this fail, the records stay for the next run to complete.
  if (!make_names_durable(folders, 2)) {
    if (report_failure) report_file_failure(kMsgShuttingDownFailed, nullptr);
    return kIoFailed;
  }
  for (const std::string& path : g_batch.records) delete_file(path.c_str());
  g_batch.records.clear();
  return kSuccess;
}

bool publication_due() {
  return g_batch.entry_count >= g_batch.bound || g_batch.waiting_count >= g_batch.bound ||
         g_batch.bytes >= kMaxPendingBytes;
}

bool publication_waiting() {
  return g_batch.entry_count > 0 || g_batch.waiting_count > 0;
}

ResultCode flush_publication(bool hold_current_source) {
  g_batch.holding = hold_current_source;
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
