#pragma once
// The editor's reply pump: once a frame it takes the export's outcome and
// every answer that arrived, in sending order, and applies each by its tag:
// it refreshes the editor's copies of the world and the project, records the
// history entries whose ids only the answer reveals, and shows notices.
// Nothing here waits.

#include "editor/state/editor_state.h"

namespace hv::editor {

void drain_command_replies(EditorState& state);

// One answer of the pending duplicate batch: the source's index and the new
// id, or none for an answer that failed or carried no id. The last one due
// records "Duplicate <n> Entities" and selects the copies.
void finish_duplicate(EditorState& state, std::optional<std::pair<size_t, uint64_t>> answer);

// One answer applied by its tag, as the pump does.
void apply_reply(EditorState& state, const ReplyTag& tag, uint64_t generation, const json::Value& answer);

}  // namespace hv::editor
