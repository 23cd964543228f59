/*
 * Hands a forwarded request to the editor function that its row in the engine's command table
 * names, and returns the outcome to the asker. For three of the four commands answer() turns the
 * Result into the reply; a viewport request is passed along whole, because its reply may have to
 * wait for a raycast. Activity notes take a separate path and move the remote cursor owned by
 * "agent".
 */
#include "editor/drive/agent_drive.h"

#include <cstdlib>

#include "editor/chat/chat_session.h"
#include "editor/state/editor_state.h"
#include "engine/agent/channel_commands.h"

namespace hv::editor {

namespace {

void answer(engine::AgentRequest request, Result<json::Value> result) {
  if (result)
    std::move(request).reply_ok(std::move(*result));
  else
    std::move(request).reply_error(result.error().message);
}

// Read on every call: only exactly "1" lets an outside tool steer the chat.
Result<json::Value> steer_agent_chat(EditorState& s, const json::Value& command) {
  const char* drive = std::getenv("HALVERN_AGENT_DRIVE");
  if (!drive || std::string_view(drive) != "1")
    return fail("agent_chat is off; start the game with HALVERN_AGENT_DRIVE=1");
  if (!s.chat) return fail("this game has no Agent tab");
  return s.chat->apply_settings(command);
}

}  // namespace

namespace {

// The editor's share of the main-thread commands, as their rows name it.
struct EditorWindowCommands final : engine::WindowCommands {
  EditorState& s;
  explicit EditorWindowCommands(EditorState& state) : s(state) {}
  void run_editor(engine::AgentRequest r) override {
    // Copied before r is moved away: the request parameter of answer() may be built before the
    // command runs, and r.args would then already be moved from.
    const json::Value args = r.args;
    answer(std::move(r), run_editor_command(s, args));
  }
  void run_plan(engine::AgentRequest r) override {
    const json::Value args = r.args;
    answer(std::move(r), run_plan_request(s, args));
  }
  void run_viewport(engine::AgentRequest r) override {
    const json::Value args = r.args;
    run_viewport_request(s, args, std::move(r));
  }
  void run_agent_chat(engine::AgentRequest r) override {
    const json::Value args = r.args;
    answer(std::move(r), steer_agent_chat(s, args));
  }
};

}  // namespace

void handle_forwarded_command(EditorState& s, engine::AgentRequest request) {
  const engine::CommandRow* row = engine::engine_commands().find(request.name);
  // A command can be in the table and still have no window handler; it is refused like an unknown
  // name.
  if (!row || !row->window) {
    const std::string name = request.name;
    return std::move(request).reply_error(name + " is not answered by the editor");
  }
  EditorWindowCommands commands(s);
  (commands.*(row->window))(std::move(request));
}

void handle_agent_activity(EditorState& s, const engine::ActivityNote& note) {
  if (note.state == 2) return;
  CursorTarget target;
  if (note.state == 1) {
    target = {CursorTargetKind::World, {note.point.x, note.point.y, note.point.z}};
  } else {
    // Here the note's point is not used: the cursor keeps its target and takes the new kind, and
    // without an agent cursor nothing happens.
    const auto it = std::find_if(s.remote_cursors.begin(), s.remote_cursors.end(),
                                 [](const RemoteCursor& c) { return c.owner == "agent"; });
    if (it == s.remote_cursors.end()) return;
    target = it->target;
  }
  s.set_remote_cursor("agent", "Agent", target, note.kind);
}

}  // namespace hv::editor
