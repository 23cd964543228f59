#pragma once
// One queued intent of the editor's user interface. The panels, shortcuts,
// outliner and gizmo never act on the editor's state while they draw: each
// appends an action, and the actions step carries the list out after the
// UI pass, in order. The kind's number is its place in the variant.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/value/value.h"

namespace hv::editor::action {

struct SelectOnly { uint64_t id = 0; };
struct ToggleSelected { uint64_t id = 0; };
struct EditEntity { json::Value args; };              // id and the changed members
struct TransformGroup { std::vector<json::Value> transforms; };  // made by transform_to_json
struct EditLighting { json::Value args; };
struct TogglePlaying {};
struct CloseEditor {};
struct NoOp {};
struct SaveScene {};
struct Duplicate {};
struct Delete {};
struct Undo {};
struct Redo {};
struct CancelDrag {
  std::optional<json::Value> restore;  // the primary selection's values before the drag
  uint64_t history_mark = 0;
  std::vector<json::Value> members;  // the other entities' transforms before the drag
};
struct RestoreAutosave {};
struct DiscardAutosave {};
struct AddEntity {
  json::Value description;
  std::string label;
};
struct MoveCamera { json::Value args; };
struct SetVisibility { std::vector<std::pair<uint64_t, bool>> entities; };
// The selection shown if its first entity is hidden, else hidden (H).
struct ToggleVisibility {};
// A material of the Assets panel for the entity selected when it was
// clicked, applied once that entity's values are in.
struct SetMaterial {
  uint64_t id = 0;
  std::string material;
};
struct OpenInWorkshop {
  std::string path;
  std::optional<uint64_t> line;  // from 1; none: where the file was last shown
};
struct ClearErrors {};
struct WriteGameJson { std::string text; };
struct ProjectSettingsSaved {};
struct CloseProjectSettings {};
struct ExportGame {};
struct OpenCollabInvite {};
struct OpenJoinDialog {};
struct TerrainStroke {
  std::string command;  // paint or sculpt
  json::Value args;
  // Dabs along the pointer's path since the stroke's last one, sent
  // before `args` and with it, or not at all.
  std::vector<json::Value> path = {};
};
struct PrefabCommand { json::Value args; };
struct NewScript { uint64_t entity = 0; };
struct Window { uint8_t action = 0; };  // a shell::WindowAction, applied by the frame loop
// The answer to the dialog that asks before the editor ends with unsaved work.
enum class LeaveChoice : uint8_t { SaveAll, DontSave, Cancel };
struct Leave {
  LeaveChoice choice = LeaveChoice::Cancel;
  std::optional<std::string> game_json;  // Save All: the project tab's game.json, when it is edited
};

}  // namespace hv::editor::action

namespace hv::editor {

using EditorAction =
    std::variant<action::SelectOnly, action::ToggleSelected, action::EditEntity, action::TransformGroup,
                 action::EditLighting, action::TogglePlaying, action::CloseEditor, action::NoOp, action::SaveScene,
                 action::Duplicate, action::Delete, action::Undo, action::Redo, action::CancelDrag,
                 action::RestoreAutosave, action::DiscardAutosave, action::AddEntity, action::MoveCamera,
                 action::SetVisibility, action::OpenInWorkshop, action::ClearErrors, action::WriteGameJson,
                 action::ProjectSettingsSaved, action::CloseProjectSettings, action::ExportGame,
                 action::OpenCollabInvite, action::OpenJoinDialog, action::TerrainStroke, action::PrefabCommand,
                 action::NewScript, action::Window, action::Leave, action::ToggleVisibility,
                 action::SetMaterial>;

using ActionQueue = std::vector<EditorAction>;

}  // namespace hv::editor
