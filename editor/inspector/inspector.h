#pragma once
// The right dock's inspector: the entity tab (the selected entity), the
// world tab (the scene's lighting and the terrain's status) and the project
// tab (game.json and the export). The tabs edit the editor's working copies
// in place and queue actions; the actions step sends the edits.

#include <string>

#include "editor/state/editor_state.h"
#include "editor/values/manifest_text.h"

namespace hv::editor {

// The right dock's tab: the entity tab, World, Project, or nothing on the Agent tab.
void draw_inspector(EditorState& state, ActionQueue& actions);

// Whether the tab shown says "Loading...", its record on its way from the
// game: the selected entity's values, the world's settings, game.json.
bool inspector_awaits_record(const EditorState& state);

void draw_entity_tab(EditorState& state, float yaw, float pitch, ActionQueue& actions);
void draw_world_tab(EditorState& state, ActionQueue& actions);
void draw_project_tab(EditorState& state, ActionQueue& actions);

// The terrain section's state word: "Ready", "Building" or "Waiting".
std::string_view terrain_state_word(const TerrainStatus& terrain);
// The read error as shown: as stored when it begins "game.json", else after "game.json: ".
std::string manifest_error_text(std::string_view error);

}  // namespace hv::editor
