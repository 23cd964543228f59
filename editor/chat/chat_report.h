#pragma once
// The chat's state as JSON records for outside tools: transcript entries
// from a position on, the model ids, the length of a turn, the texts of the
// helper and subagent states, and one summary per subagent.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "json/value/value.h"
#include "editor/chat/chat_session.h"

namespace hv::editor {

// A transcript entry's or an entry field's text in a report is cut here.
inline constexpr std::size_t kReportTextChars = 4000;

std::string_view entry_kind_name(EntryKind kind);
// "Off", "Starting", "Ready", or Failed with its quoted message.
std::string helper_state_text(const HelperState& state);
// "Starting" … "Done", or Failed with the quoted helper message.
std::string subagent_status_text(const Subagent& subagent);

// One object per entry at a position of at least `since`, in order.
json::Value transcript_entry_records(const std::vector<ChatEntry>& transcript, std::size_t since);
json::Value model_ids(const std::vector<Model>& models);
// The last turn's length when one ended since the last start, else the
// time the running turn has taken, else none; seconds as a 32-bit float.
std::optional<float> turn_seconds(std::optional<std::chrono::nanoseconds> last_turn_took,
                                  std::optional<ChatInstant> running_since, ChatInstant now);
// The seconds as a JSON number, or null when none or not finite.
json::Value seconds_value(std::optional<float> seconds);
json::Value subagent_summaries(const std::vector<Subagent>& subagents, ChatInstant now);

}  // namespace hv::editor
