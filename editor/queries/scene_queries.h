#pragma once
// The editor's per-frame exchange with the running game: the agent's picks
// settled by their raycasts' answers, the autosave of the scene's unsaved
// edits in every view, and, while the scene is the main view, the timed
// questions that keep the panels in step (the list, the selection,
// terrain, lighting, information, materials, errors, the log). Nothing
// here waits: one request of each purpose at most is on its way, and each
// frame only looks whether answers came.

#include "editor/state/editor_state.h"

namespace hv::editor {

// Once a frame while the editor is shown, after the reply intake and the
// agent's picks: the questions of the view shown, and the autosave.
void answer_game_requests(EditorState& state);

// The agent's pending picks: each is answered once, when its raycast
// answered or when the game dropped it.
void settle_pending_picks(EditorState& state);

// The selected entity's values, when a refresh was asked for or its timer
// is due; a pick asks at once, so that the gizmo shows on the next frame.
void send_selection_query(EditorState& state);

// The scene branch: which timed queries go out this frame, but for the
// autosave (answer_game_requests sends it in every view).
void send_scene_queries(EditorState& state);

// The Docs branch: asks the game for the generated pages once per view and
// places its answers into them.
void answer_docs_requests(EditorState& state);

// The primary selected entity's id first, then the others in their order.
json::Value selection_ids(const EditorState& state);

}  // namespace hv::editor
