// The run record: plain lists filled by the batch's notes, kept only when
// the run writes a report, so that other runs pay one test per note.
#include "report/run_record.h"

#include <map>

namespace fvsort {
namespace {

struct RunRecord {
  bool kept = false;
  std::vector<RecordedSource> sources;
  // New names of pending files found taken, old name to new name.
  std::map<std::string, std::string> renamed;
  std::string failure_line;
};

RunRecord g_record;

// The latest source noted at path that is not decided yet, or nullptr.
RecordedSource* open_source_at(const char* path) {
  for (auto it = g_record.sources.rbegin(); it != g_record.sources.rend(); ++it) {
    if (it->path == path && it->outcome == SourceOutcome::Handled) return &*it;
  }
  return nullptr;
}

// The name a pending file named path ended with.
std::string final_name(std::string path) {
  for (auto it = g_record.renamed.find(path); it != g_record.renamed.end();
       it = g_record.renamed.find(path)) {
    path = it->second;
  }
  return path;
}

}  // namespace

void start_run_record() { g_record = RunRecord{true, {}, {}, {}}; }

bool run_record_kept() { return g_record.kept; }

const std::vector<RecordedSource>& recorded_sources() { return g_record.sources; }

void note_source(const char* path, std::int64_t size) {
  if (!g_record.kept) return;
  RecordedSource source;
  source.path = path;
  source.size = size;
  g_record.sources.push_back(source);
}

void note_completed_source(const char* path, std::int64_t size) {
  note_source(path, size);
  if (g_record.kept) g_record.sources.back().completed = true;
}

void note_message(const char* kind, const char* path) {
  if (!g_record.kept || g_record.sources.empty()) return;
  g_record.sources.back().messages.push_back({kind, path, false});
}

void note_source_stays(const char* reason, const char* second_line) {
  if (!g_record.kept || g_record.sources.empty()) return;
  RecordedSource& source = g_record.sources.back();
  source.outcome = SourceOutcome::Stayed;
  source.reason = reason;
  if (second_line != nullptr) source.reason += std::string(" ") + second_line;
}

void note_renamed(const char* taken_path, const char* new_path) {
  if (!g_record.kept) return;
  g_record.renamed[taken_path] = new_path;
  // A message waits under one name at a time, so the name finds it.
  for (auto it = g_record.sources.rbegin(); it != g_record.sources.rend(); ++it) {
    for (RecordedMessage& message : it->messages) {
      if (!message.published && message.path == taken_path) {
        message.path = new_path;
        return;
      }
    }
  }
}

void note_published(const char* path) {
  if (!g_record.kept) return;
  for (auto it = g_record.sources.rbegin(); it != g_record.sources.rend(); ++it) {
    for (RecordedMessage& message : it->messages) {
      if (!message.published && message.path == path) {
        message.published = true;
        return;
      }
    }
  }
}

void note_source_filed(const char* source_path, const char* archive_path) {
  if (!g_record.kept) return;
  RecordedSource* source = open_source_at(source_path);
  if (source == nullptr) return;
  source->outcome = SourceOutcome::Filed;
  source->archive = final_name(archive_path);
}

void note_source_kept(const char* source_path, const char* kept, bool disappeared) {
  if (!g_record.kept) return;
  RecordedSource* source = open_source_at(source_path);
  if (source == nullptr) return;
  source->outcome = disappeared ? SourceOutcome::Disappeared : SourceOutcome::Stayed;
  source->reason = kept;
}

void note_failure_line(const char* text, const char* detail) {
  if (!g_record.kept) return;
  g_record.failure_line = std::string(text) + (detail != nullptr ? detail : "");
}

const std::string& recorded_failure_line() { return g_record.failure_line; }

}  // namespace fvsort
