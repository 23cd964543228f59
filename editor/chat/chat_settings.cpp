// The agent_chat command: outside tools read and steer the chat with it.
// Its arguments take effect one by one in a fixed order; the first bad one
// stops the command and leaves the earlier ones in force.
#include <algorithm>
#include <array>
#include <optional>

#include "json/text/json_quote.h"
#include "editor/chat/chat_report.h"
#include "editor/chat/chat_session.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {
namespace {

// A name missing from this list is refused before any setting is read, so a new argument needs an
// entry here as well as its own block in apply_settings. "cmd" is let through but not read there.
constexpr std::array<std::string_view, 8> kChatSettingKeys = {"cmd",   "say",     "model",     "reset",
                                                              "since", "effort", "replies", "allow_all"};
constexpr std::size_t kEffortLevels = 6;

// Only a failure carries its message. The switch has no default, so the last return covers a value
// outside the four kinds.
std::string status_word(const HelperState& state) {
  switch (state.kind) {
    case HelperState::Kind::Off: return "off";
    case HelperState::Kind::Starting: return "starting";
    case HelperState::Kind::Ready: return "ready";
    case HelperState::Kind::Failed: return "failed: " + state.message;
  }
  return "off";
}

}  // namespace

// A command that is not an object changes no setting and simply gets the report, with entries from
// 0.
Result<json::Value> ChatSession::apply_settings(const json::Value& command) {
  if (command.is_object()) {
    // Keeps the alphabetically smallest unknown name, so the error does not depend on member
    // order: "zeta" and "beta" in either order report "beta".
    std::optional<std::string_view> unknown;
    for (const auto& member : command.members()) {
      const std::string_view key = member.name();
      if (std::find(kChatSettingKeys.begin(), kChatSettingKeys.end(), key) != kChatSettingKeys.end()) continue;
      if (!unknown || key < *unknown) unknown = key;
    }
    if (unknown)
      return fail("unknown argument " + json::json_quote(*unknown) +
                  "; agent_chat takes model, effort, allow_all, replies, reset, say and since");
  }
  // Comes after the name check, so an unknown argument is turned down before the helper is
  // touched, while a wrong value is found only after this call.
  start_agent_helper();
  std::size_t since = 0;
  if (command.is_object()) {
    if (const json::Value* model = command.find("model")) {
      if (!model->is_string()) return fail("\"model\" must be a model id");
      const std::string_view id = model->as_string();
      auto hit = std::find_if(models.begin(), models.end(), [&](const Model& m) { return m.id == id; });
      // An unlisted id is no error. It waits in wanted_model, and while one waits there the "say"
      // block below refuses to send.
      if (hit == models.end()) {
        wanted_model = std::string(id);
      } else if (const auto n = static_cast<std::size_t>(hit - models.begin()); n != model_index) {
        model_index = n;
        send_config();
      }
    }
    if (const json::Value* value = command.find("effort")) {
      // Tries levels 0 to 5. A value that is not a string matches none, so n ends at 6 and takes
      // the same error as an unknown word.
      std::size_t n = 0;
      while (n < kEffortLevels && !(value->is_string() && value->as_string() == effort_value(n))) ++n;
      if (n == kEffortLevels) return fail("\"effort\" must be one of low, medium, high, xhigh, max, or \"\"");
      if (n != effort) {
        effort = n;
        send_config();
      }
    }
    // Only stored: no send_config follows, unlike a changed model, effort or reply style.
    if (const json::Value* value = command.find("allow_all")) {
      if (!value->is_bool()) return fail("\"allow_all\" must be true or false");
      allow_all = value->as_bool();
    }
    if (const json::Value* value = command.find("replies")) {
      // The "?" stands for any value that is not a string, so one test below refuses both wrong
      // types and wrong words.
      const std::string_view mode = value->is_string() ? value->as_string() : std::string_view("?");
      if (mode != "simple" && mode != "technical") return fail("\"replies\" must be \"simple\" or \"technical\"");
      if (const bool technical = mode == "technical"; technical != technical_replies) {
        technical_replies = technical;
        send_config();
      }
    }
    if (const json::Value* value = command.find("reset")) {
      if (!value->is_bool()) return fail("\"reset\" must be true or false");
      // A false passes and does nothing, even during a turn; only a true can meet the refusal.
      if (value->as_bool()) {
        if (turn_running) return fail("a turn is running; reset after it ends");
        send_reset();
      }
    }
    if (const json::Value* value = command.find("say")) {
      if (!value->is_string()) return fail("\"say\" must be text");
      // Both refusals come before the composer is written, so a refused message leaves its text
      // alone.
      if (state.kind != HelperState::Kind::Ready)
        return fail("the helper is not ready (" + helper_state_text(state) + "); ask again soon");
      if (wanted_model) return fail("the model asked for is not listed yet; ask again soon");
      composer = std::string(value->as_string());
      send_user({});
    }
    // Read after "say": with {"say": "hi", "since": -1} the message has already been handed to
    // send_user when the error returns.
    if (const json::Value* value = command.find("since")) {
      auto n = json_unsigned(value);
      if (!n) return fail("\"since\" must be an entry index");
      since = static_cast<std::size_t>(*n);
    }
  }
  json::Value reply = json::Value::object();
  reply.set("status", status_word(state));
  reply.set("busy", turn_running);
  // An empty list gives an empty id here, so chosen_model is asked only when there is a model to
  // choose.
  reply.set("model", models.empty() ? std::string() : chosen_model().id);
  reply.set("models", model_ids(models));
  reply.set("cursor_note", model_note);
  reply.set("allow_all", allow_all);
  reply.set("effort", effort_value(effort));
  reply.set("replies", technical_replies ? "technical" : "simple");
  reply.set("sign_in", sign_in && sign_in->stage == SignInState::Stage::Waiting ? json::Value(sign_in->provider)
                                                                                 : json::Value());
  // The whole transcript's size, whatever "since" was.
  reply.set("count", transcript.size());
  reply.set("changes", changes.size());
  reply.set("seconds", seconds_value(turn_seconds(last_turn_took, turn_running ? turn_started : std::nullopt, now())));
  reply.set("entries", transcript_entry_records(transcript, since));
  reply.set("subagents", subagent_summaries(subagents, now()));
  return reply;
}

}  // namespace hv::editor
