/*
 * Turns session state into JSON records and short state names. subagent_summaries draws on the
 * status and duration helpers here, while transcript entries and model ids are read straight from
 * their vectors. Nothing here changes a session, and running times are measured against the `now`
 * passed in.
 */
#include "editor/chat/chat_report.h"

#include <cmath>

#include "json/text/json_quote.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {

std::string_view entry_kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::User: return "user";
    case EntryKind::Thinking: return "thinking";
    case EntryKind::Reply: return "reply";
    case EntryKind::Tool: return "tool";
    case EntryKind::Note: return "note";
    case EntryKind::Error: return "error";
  }
  return "note";
}

std::string helper_state_text(const HelperState& state) {
  switch (state.kind) {
    case HelperState::Kind::Off: return "Off";
    case HelperState::Kind::Starting: return "Starting";
    case HelperState::Kind::Ready: return "Ready";
    case HelperState::Kind::Failed: return "Failed(" + json::json_quote(state.message) + ")";
  }
  return "Off";
}

std::string subagent_status_text(const Subagent& subagent) {
  switch (subagent.status()) {
    case SubagentStatus::Starting: return "Starting";
    case SubagentStatus::Working: return "Working";
    case SubagentStatus::Asking: return "Asking";
    case SubagentStatus::Done: return "Done";
    case SubagentStatus::Failed: return "Failed(" + json::json_quote(subagent.session->state.message) + ")";
  }
  return "Done";
}

// "i" is the position in the whole transcript, not in the result, so a caller can go on from the
// last one plus 1. A `since` at or past the end gives an empty array.
json::Value transcript_entry_records(const std::vector<ChatEntry>& transcript, std::size_t since) {
  json::Value records = json::Value::array();
  for (std::size_t i = since; i < transcript.size(); ++i) {
    const ChatEntry& entry = transcript[i];
    json::Value record = json::Value::object();
    record.set("i", i);
    record.set("kind", entry_kind_name(entry.kind));
    if (entry.kind == EntryKind::Tool) {
      record.set("name", entry.call.name);
      record.set("input", entry.call.input);
      record.set("state", tool_call_state_name(entry.call.state));
      record.set("result", first_chars(entry.call.result, kReportTextChars));
    } else {
      record.set("text", first_chars(entry.text, kReportTextChars));
    }
    records.push_back(std::move(record));
  }
  return records;
}

json::Value model_ids(const std::vector<Model>& models) {
  json::Value ids = json::Value::array();
  for (const auto& m : models) ids.push_back(m.id);
  return ids;
}

namespace {

// Whole seconds and the rest are converted apart, then added: 1.5 s becomes 1 + 500000000 / 1e9.
// The narrowing to float comes last.
float float_seconds(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  return static_cast<float>(static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9);
}

}  // namespace

std::optional<float> turn_seconds(std::optional<std::chrono::nanoseconds> last_turn_took,
                                  std::optional<ChatInstant> running_since, ChatInstant now) {
  // The finished length wins over a running start: the session clears it when a turn begins, so a
  // value here means that turn has ended. For a running turn, a clock that steps back gives 0 and
  // not a negative time.
  if (last_turn_took) return float_seconds(*last_turn_took);
  if (running_since) return float_seconds(std::max(now - *running_since, ChatInstant::duration::zero()));
  return std::nullopt;
}

json::Value seconds_value(std::optional<float> seconds) {
  // JSON has no notation for infinity or NaN, so these become null like a missing time.
  if (!seconds || !std::isfinite(*seconds)) return json::Value();
  return json::Value(*seconds);
}

json::Value subagent_summaries(const std::vector<Subagent>& subagents, ChatInstant now) {
  json::Value out = json::Value::array();
  for (const auto& sub : subagents) {
    const ChatSession& s = *sub.session;
    std::size_t calls = 0;
    // mark is where the latest task's message sits in the transcript, so calls of earlier tasks
    // are left out, while "count" below covers the whole transcript.
    for (std::size_t i = sub.mark; i < s.transcript.size(); ++i) calls += s.transcript[i].kind == EntryKind::Tool;
    // Stays 0 while a task waits to be sent; otherwise the previous task's length would show.
    std::optional<float> seconds = 0.0f;
    if (!sub.pending_task)
      if (auto t = turn_seconds(s.last_turn_took, s.turn_running ? s.turn_started : std::nullopt, now)) seconds = t;
    json::Value record = json::Value::object();
    record.set("name", sub.name);
    // chosen_model needs at least one model in the list.
    record.set("model", s.models.empty() ? std::string() : s.chosen_model().id);
    record.set("state", subagent_status_text(sub));
    record.set("calls", calls);
    record.set("seconds", seconds_value(seconds));
    record.set("count", s.transcript.size());
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace hv::editor
