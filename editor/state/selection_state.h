#pragma once
// The selection and what the editor keeps of it: the primary entity with
// its working copy, the values last known in the world and its cached
// answer, the others selected beside it, the inspector's press of a field,
// and the world's entities as the outliner lists them. Part of the editor
// state; select_entity and toggle_selected change it.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/values/entity_changes.h"
#include "editor/values/entity_summary.h"
#include "json/value/value.h"

namespace hv::editor {

// Another selected entity and its last `get` answer (none until it came).
struct SelectionEntry {
  uint64_t id = 0;
  std::optional<json::Value> values;
};

struct SelectionState {
  bool has_selection = false;
  uint64_t selected_id = 0;
  std::vector<SelectionEntry> multi_selection;
  std::optional<EntitySnapshot> selection_snapshot;  // the working copy
  std::optional<EntitySnapshot> selection_base;      // the values last known in the world
  std::optional<json::Value> selected_json;
  bool inspector_editing = false;  // a field of the inspector is being edited
  uint64_t inspector_press = 0;     // counts the presses of the inspector's widgets
  uint64_t inspector_held = 0;      // the widget held now; 0 for none
  // Counts the changes of the primary selection (select_entity), and its
  // count when the widget held now was pressed: a field's open text is of
  // the entity it opened on.
  uint64_t selection_change = 0;
  uint64_t inspector_held_selection = 0;
  // The frame a widget lets go of: its last edit (typing put back by
  // Escape, a number committed) belongs to the press that ends.
  bool inspector_let_go = false;

  // The press an edit of the inspector belongs to; none outside one.
  std::optional<uint64_t> inspector_edit_press() const {
    if (inspector_editing || inspector_let_go) return inspector_press;
    return std::nullopt;
  }

  // The world's entities, as the outliner lists them.
  std::vector<EntitySummary> outliner_entities;
  uint64_t entity_total = 0;
  bool entity_list_received = false;
};

}  // namespace hv::editor
