/*
 * Answers questions about one call by letting a row's argument rule, where it has one, decide,
 * with the row's fixed fields as the fallback.
 */
#include "engine/commands/command_row.h"

namespace hv::engine {

bool call_only_reads(const CommandRow& row, const json::Value& args) {
  return row.reads_only_when ? row.reads_only_when(args) : row.read_only;
}

bool call_runs_unasked(const CommandRow& row, const json::Value& args) {
  return call_only_reads(row, args) || (row.unasked_when && row.unasked_when(args));
}

bool call_may_change_in_part(const CommandRow& row, const json::Value& args) {
  // The read check comes first, so a reading call is never reported as a partial change.
  return !call_only_reads(row, args) && row.changes_in_part_when && row.changes_in_part_when(args);
}

std::chrono::milliseconds call_time_limit(const CommandRow& row, const json::Value& args) {
  if (row.time_limit_for) return row.time_limit_for(args);
  return std::chrono::seconds(row.time_limit_s);
}

bool every_call(const json::Value&) { return true; }

}  // namespace hv::engine
