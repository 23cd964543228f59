#pragma once
// The outliner's rows, rebuilt every frame from the entity list: the filter
// words, the groups of entities that share a display name, the agent's
// review marks and what a click on a row asks for.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/state/editor_state.h"

namespace hv::editor {

// The entity's name, or "Entity <id>" for an unnamed one.
std::string display_name(const EntitySummary& entity);
// The filter split at Unicode white space, each word in lower case.
std::vector<std::string> filter_words(std::string_view filter);
// "<display name> <mesh> #<id>" in lower case holds every word.
bool outliner_matches(const EntitySummary& entity, const std::vector<std::string>& words);
bool filter_blank(std::string_view filter);

// 'A' added, 'M' changed, for entities the agent touched and the user has not
// reviewed, from the chat's change list (none without a chat).
std::unordered_map<uint64_t, char> review_marks(const std::vector<ChangeRecord>* changes);

struct OutlinerRowItem {
  bool group = false;
  size_t entity = 0;  // index into the entity list (entity rows)
  unsigned depth = 0;
  // Groups.
  std::string name;
  std::vector<size_t> members;
  bool expanded = false;
  bool all_hidden = false;
};

std::vector<OutlinerRowItem> outliner_rows(const EditorState& state);
// A group row's mark from its members': none, 'A' when every marked one is 'A', else 'M'.
std::optional<char> group_mark(const OutlinerRowItem& group, const EditorState& state,
                               const std::unordered_map<uint64_t, char>& marks);

bool entity_selected(const EditorState& state, uint64_t id);
size_t selection_count(const EditorState& state);
// A primary click on an entity row.
void entity_row_clicked(const EditorState& state, uint64_t id, bool ctrl_or_shift, ActionQueue& actions);
// The group's eye: every matching member with the group's name shown or hidden together.
action::SetVisibility group_visibility(const EditorState& state, const OutlinerRowItem& group);
// Opens a closed group and closes an open one.
void toggle_open_group(EditorState& state, const std::string& name);

// "1 entity", "<n> entities".
std::string entity_count_text(size_t count);

}  // namespace hv::editor
