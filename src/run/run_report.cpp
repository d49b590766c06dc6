// The run report: the run record and the run's facts as one JSON document.
#include "run/run_report.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

// The product builds without exceptions; the library then aborts where it
// would throw, which no call below can make it do (invalid UTF-8 is
// replaced, every value is a string, number or boolean).
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "report/report.h"
#include "report/run_record.h"

namespace fvsort {
namespace {

using Json = nlohmann::ordered_json;

// Puts a path under key; where it is no valid UTF-8, key + "_hex" holds its
// bytes (and the text under key has U+FFFD for what cannot be read).
void put_path(Json* object, const char* key, const std::string& bytes) {
  std::string text;
  if (path_as_utf8(bytes, &text)) {
    (*object)[key] = text;
    return;
  }
  (*object)[key] = bytes;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  (*object)[std::string(key) + "_hex"] = hex;
}

const char* outcome_name(SourceOutcome outcome) {
  switch (outcome) {
    case SourceOutcome::Filed:
      return "filed";
    case SourceOutcome::Stayed:
    case SourceOutcome::Handled:
      return "stayed";
    case SourceOutcome::Disappeared:
      return "disappeared";
  }
  return "";
}

Json source_json(const RecordedSource& source, Json* totals) {
  Json entry = Json::object();
  put_path(&entry, "path", source.path);
  if (source.size >= 0) {
    entry["size"] = source.size;
  } else {
    entry["size"] = nullptr;
  }
  entry["outcome"] = outcome_name(source.outcome);
  if (source.outcome == SourceOutcome::Filed) put_path(&entry, "archive", source.archive);
  // A source that the run's stop left where it is stays for the failure.
  const std::string& reason =
      source.outcome == SourceOutcome::Handled ? recorded_failure_line() : source.reason;
  if (source.outcome != SourceOutcome::Filed) entry["reason"] = reason;
  Json messages = Json::array();
  for (const RecordedMessage& message : source.messages) {
    if (!message.published) continue;
    Json item = Json::object();
    item["kind"] = message.kind;
    put_path(&item, "path", message.path);
    messages.push_back(item);
    (*totals)["messages"][message.kind] =
        (*totals)["messages"][message.kind].get<int>() + 1;
  }
  entry["messages"] = messages;
  const char* outcome = outcome_name(source.outcome);
  (*totals)["sources"][outcome] = (*totals)["sources"][outcome].get<int>() + 1;
  return entry;
}

// Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
void civil_date(std::int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

std::string utc_time_now() {
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
  const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t in_day = seconds - days * 86400;
  int year = 0, month = 0, day = 0;
  civil_date(days, &year, &month, &day);
  char text[64];  // room for any year the compiler can imagine
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

std::string run_report_text(const RunFacts& facts) {
  Json report = Json::object();
  report["program"] = "fvsort";
  report["version"] = FVSORT_VERSION;
  report["start"] = facts.start_time;
  report["end"] = utc_time_now();
  put_path(&report, "working_folder", facts.working_folder);
  put_path(&report, "parameter_file", facts.parameter_file);
  report["parameter_file_found"] = facts.parameter_file_found;
  report["exit_status"] = facts.exit_status;
  Json totals = Json::object();
  totals["sources"] = {{"filed", 0}, {"stayed", 0}, {"disappeared", 0}};
  totals["messages"] = {{"Finvoice", 0}, {"Finvoiceack", 0}, {"FinvoiceReceiverInfo", 0}};
  Json sources = Json::array();
  // Sources that an earlier, interrupted run left half filed and this run
  // completed.
  Json completed = Json::array();
  for (const RecordedSource& source : recorded_sources()) {
    (source.completed ? completed : sources).push_back(source_json(source, &totals));
  }
  report["sources"] = sources;
  report["completed"] = completed;
  report["totals"] = totals;
  return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ResultCode write_run_report(const char* path, const RunFacts& facts) {
  if (replace_file_contents(path, run_report_text(facts))) return kSuccess;
  report_file_failure(kMsgWritingFailed, path);
  return kIoFailed;
}

}  // namespace fvsort
