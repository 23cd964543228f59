// What each Messages API request carries, built afresh from the session.
#include "agent/session/messages_turn.h"
#include "agent/session/session.h"

namespace hv::agent {
namespace {

// The base of each tagged object here: callers add their members to the one "type" member.
json::Value typed(std::string_view type) {
  json::Value v = json::Value::object();
  v.set("type", type);
  return v;
}

json::Value threshold(std::string_view type, int value) {
  json::Value v = typed(type);
  v.set("value", value);
  return v;
}

json::Value web_tool(std::string_view type, std::string_view name, bool fetch) {
  json::Value v = typed(type);
  v.set("name", name);
  v.set("max_uses", 8);
  if (fetch) v.set("max_content_tokens", 24000);
  return v;
}

// The model name is compared whole, so any other name gets the second version of each tool. With
// web off the list is empty and adds nothing to the request.
std::vector<json::Value> web_tools(std::string_view model, bool web) {
  if (!web) return {};
  const bool haiku = model == "claude-haiku-5-5";
  return {web_tool(haiku ? "web_search_20250305" : "web_search_20260209", "web_search", false),
          web_tool(haiku ? "web_fetch_20250910" : "web_fetch_20260209", "web_fetch", true)};
}

// Builds up to two edits with separate thresholds. At 90000 input tokens only the clearing of old
// tool uses has reached its trigger; at 160000 compaction has too, unless the session has turned
// it off.
json::Value context_management(bool compaction) {
  json::Value clear = typed("clear_tool_uses_20250919");
  clear.set("trigger", threshold("input_tokens", 80000));
  clear.set("keep", threshold("tool_uses", 8));
  clear.set("clear_at_least", threshold("input_tokens", 20000));
  clear.set("clear_tool_inputs", true);
  // Results of these two tools are exempt from clearing, so they stay in the context however old
  // they are.
  clear.set("exclude_tools", json::Value::array({"skill", "plan"}));
  json::Value edits = json::Value::array({std::move(clear)});
  if (compaction) {
    json::Value compact = typed("compact_20260112");
    compact.set("trigger", threshold("input_tokens", 150000));
    compact.set("instructions",
                "Keep the user's goals, the plan and its open steps, decisions made, files and entities created or "
                "changed, and errors still open.");
    edits.push_back(std::move(compact));
  }
  json::Value cm = json::Value::object();
  cm.set("edits", std::move(edits));
  return cm;
}

}  // namespace

// Reads the session and changes nothing in it, so each retry can call it again and pick up a
// changed no_compact_.
ApiRequest request_params(const Session& s) {
  ApiRequest r;
  json::Value& b = r.body = json::Value::object();
  json::Value tools = json::Value::array();
  for (const auto& t : s.tools_) tools.push_back(t);
  for (auto& t : web_tools(s.model_, s.web_)) tools.push_back(std::move(t));
  b.set("model", s.model_);
  b.set("max_tokens", 64000);
  json::Value messages = json::Value::array();
  for (const auto& m : s.history_) messages.push_back(m);
  b.set("messages", std::move(messages));
  // The member is left out when there are no tools, rather than sent as an empty array.
  if (!tools.empty()) b.set("tools", std::move(tools));
  b.set("cache_control", typed("ephemeral"));
  if (!s.system_.empty()) {
    json::Value block = typed("text");
    block.set("text", s.system_);
    block.set("cache_control", typed("ephemeral"));
    b.set("system", json::Value::array({std::move(block)}));
  }
  json::Value thinking = typed("adaptive");
  thinking.set("display", "summarized");
  b.set("thinking", std::move(thinking));
  if (!s.effort_.empty()) {
    json::Value oc = json::Value::object();
    oc.set("effort", s.effort_);
    b.set("output_config", std::move(oc));
  }
  r.betas.push_back("context-management-2025-06-27");
  b.set("context_management", context_management(!s.no_compact_));
  // The same flag governs the compaction edit above and this beta name; the two must appear or
  // vanish together.
  if (!s.no_compact_) r.betas.push_back("compact-2026-01-12");
  if (s.model_ != "claude-haiku-5-5") {
    r.betas.push_back("server-side-fallback-2026-07-01");
    b.set("fallbacks", "default");
  }
  // request() reads a successful reply as an event stream, so this has to stay on.
  b.set("stream", true);
  return r;
}

}  // namespace hv::agent
