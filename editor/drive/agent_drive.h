#pragma once
// The commands an outside agent drives the editor with, which the
// simulation forwards to the main thread: `editor` (open it, pick its view,
// select, the gizmo, shading, the right dock's tab), `plan` (its to-do
// list), `viewport` (look, click, point, orbit, zoom, frame) and
// `agent_chat` (the Agent tab's settings, behind HALVERN_AGENT_DRIVE).
// Each is answered exactly once; a refused one changes nothing.

#include "engine/commands/activity.h"
#include "engine/sim/agent_request.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::editor {

struct EditorState;  // editor_state.h

// Routes one forwarded command by its name and answers it (a pick or click
// of `viewport` answers once its raycast does).
void handle_forwarded_command(EditorState& state, engine::AgentRequest request);

// The agent did something, somewhere: its cursor moves there.
void handle_agent_activity(EditorState& state, const engine::ActivityNote& note);

// The three commands, each given its arguments; refusals are their texts.
Result<json::Value> run_editor_command(EditorState& state, const json::Value& args);
Result<json::Value> run_plan_request(EditorState& state, const json::Value& args);
void run_viewport_request(EditorState& state, const json::Value& args, engine::AgentRequest request);

// The `editor` answer: open, view, file, playing, selection, gizmo, shading, tab, page.
json::Value editor_state_answer(const EditorState& state);

}  // namespace hv::editor
