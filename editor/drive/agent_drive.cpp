#include "editor/drive/agent_drive.h"

#include <cstdlib>

namespace hv::editor {

namespace {

void answer(engine::AgentRequest request, Result<json::Value> result) {
  if (result)
    std::move(request).reply_ok(std::move(*result));
  else
    std::move(request).reply_error(result.error().message);
}

// Read on every call: only exactly "1" lets an outside tool steer the chat.
Result<json::Value> run_agent_chat(EditorState& s, const json::Value& command) {
  const char* drive = std::getenv("HALVERN_AGENT_DRIVE");
  if (!drive || std::string_view(drive) != "1")
    return fail("agent_chat is off; start the game with HALVERN_AGENT_DRIVE=1");
  if (!s.chat) return fail("this game has no Agent tab");
  return s.chat->apply_settings(command);
}

}  // namespace

void handle_forwarded_command(EditorState& s, engine::AgentRequest request) {
  const std::string name = request.name;
  const json::Value args = request.args;
  if (name == "plan") return answer(std::move(request), run_plan_request(s, args));
  if (name == "viewport") return run_viewport_request(s, args, std::move(request));
  if (name == "agent_chat") return answer(std::move(request), run_agent_chat(s, args));
  answer(std::move(request), run_editor_command(s, args));
}

void handle_agent_activity(EditorState& s, const engine::ActivityNote& note) {
  if (note.state == 2) return;
  CursorTarget target;
  if (note.state == 1) {
    target = {CursorTargetKind::World, {note.point.x, note.point.y, note.point.z}};
  } else {
    const auto it = std::find_if(s.remote_cursors.begin(), s.remote_cursors.end(),
                                 [](const RemoteCursor& c) { return c.owner == "agent"; });
    if (it == s.remote_cursors.end()) return;
    target = it->target;
  }
  s.set_remote_cursor("agent", "Agent", target, note.kind);
}

}  // namespace hv::editor
