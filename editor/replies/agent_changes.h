#pragma once
// The agent's changes to the scene as the editor keeps them: a change a tool
// call made while the world is in edit mode marks the scene unsaved, so the
// autosave keeps it, and becomes an undo entry when its row knows the
// inverse; a change the user reverts in the review leaves no entry behind.
// What the agent changes while the game plays goes with the play session.

namespace hv::editor {

struct EditorState;

// Once a frame after the chat's poll: the new and the reverted records of
// the chat and of its subagents.
void take_agent_changes(EditorState& state);

}  // namespace hv::editor
