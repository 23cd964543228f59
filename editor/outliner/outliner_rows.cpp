/*
 * Turns the scene's entity list and the filter text into the rows the outliner shows, and turns
 * clicks on those rows into queued actions. The filter is split into words, each entity is tested
 * against them, and the survivors are grouped by display name. Rows hold indexes into
 * s.outliner_entities rather than copies, so they are valid only until that list changes. Group
 * marks and the group's eye work from the built rows, while open groups are remembered by name in
 * the state.
 */
#include "editor/outliner/outliner_rows.h"

#include <algorithm>
#include <deque>

#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::editor {

std::string display_name(const EntitySummary& e) { return e.name.empty() ? "Entity " + std::to_string(e.id) : e.name; }

std::vector<std::string> filter_words(std::string_view filter) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < filter.size();) {
    char32_t c = 0;
    size_t len = decode_utf8(filter, i, c);
    // A byte that does not decode still advances by one, or the loop would never end. It counts as
    // a non-space character and its raw byte stays in the word.
    if (len == 0) len = 1, c = 0xFFFD;
    if (is_white_space(c)) {
      if (!word.empty()) words.push_back(to_lowercase_text(word));
      word.clear();
    } else {
      word.append(filter.substr(i, len));
    }
    i += len;
  }
  if (!word.empty()) words.push_back(to_lowercase_text(word));
  return words;
}

bool filter_blank(std::string_view filter) { return trim_white_space(filter).empty(); }

// Words may match in any order and across name, mesh and id, by substring: "#1" finds ids 1 and 12
// alike.
bool outliner_matches(const EntitySummary& e, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  const std::string text = to_lowercase_text(display_name(e) + " " + e.mesh + " #" + std::to_string(e.id));
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

// An addition overwrites the mark and a change only fills an empty one, so an entity both added
// and changed shows 'A' whatever the order of the records.
std::unordered_map<uint64_t, char> review_marks(const std::vector<ChangeRecord>* changes) {
  std::unordered_map<uint64_t, char> marks;
  if (!changes) return marks;
  for (const ChangeRecord& c : *changes) {
    if (c.state != ReviewState::Pending || !c.entity_id) continue;
    if (c.kind == ChangeRecordKind::EntityAdded)
      marks[*c.entity_id] = 'A';
    else if (c.kind == ChangeRecordKind::EntityChanged)
      marks.try_emplace(*c.entity_id, 'M');
  }
  return marks;
}

// For Tree, Rock, Tree the groups are Tree (first 0, count 2) and Rock (first 1, count 1), giving
// a Tree group row, its members 0 and 2 if expanded, then a plain row for entity 1.
std::vector<OutlinerRowItem> outliner_rows(const EditorState& s) {
  const std::vector<std::string> words = filter_words(s.outliner_filter);
  const bool filtering = !filter_blank(s.outliner_filter);
  const std::vector<EntitySummary>& list = s.outliner_entities;
  // Groups by display name in the order their name first appears; most
  // have one member, so members are gathered only for the others.
  std::unordered_map<std::string_view, uint32_t> by_name;
  by_name.reserve(list.size());
  struct Group {
    size_t first = 0;
    uint32_t count = 0;
  };
  std::vector<Group> groups;
  // UINT32_MAX marks an entity the filter dropped.
  std::vector<uint32_t> group_of(list.size(), UINT32_MAX);
  // The map's keys are views into these strings. A deque does not move its elements when it grows
  // at the end, so the views stay valid.
  std::deque<std::string> names;  // the display texts of unnamed entities, kept in place
  for (size_t i = 0; i < list.size(); ++i) {
    const EntitySummary& e = list[i];
    if (!outliner_matches(e, words)) continue;
    std::string_view name = e.name;
    if (name.empty()) name = names.emplace_back(display_name(e));
    auto [at, added] = by_name.try_emplace(name, uint32_t(groups.size()));
    if (added) groups.push_back({i, 0});
    ++groups[at->second].count;
    group_of[i] = at->second;
  }
  std::vector<std::vector<size_t>> members(groups.size());
  for (size_t i = 0; i < list.size(); ++i)
    if (group_of[i] != UINT32_MAX && groups[group_of[i]].count > 1) members[group_of[i]].push_back(i);
  std::vector<OutlinerRowItem> rows;
  rows.reserve(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].count == 1) {
      rows.push_back({.entity = groups[g].first});
      continue;
    }
    OutlinerRowItem row{.group = true};
    row.name = display_name(list[groups[g].first]);
    row.members = std::move(members[g]);
    // A filter or a selected member forces the group open without touching open_groups, so it
    // falls back to its stored state afterwards.
    row.expanded = filtering ||
                   std::find(s.open_groups.begin(), s.open_groups.end(), row.name) != s.open_groups.end() ||
                   (s.has_selection && std::any_of(row.members.begin(), row.members.end(),
                                                   [&](size_t m) { return list[m].id == s.selected_id; }));
    row.all_hidden = std::none_of(row.members.begin(), row.members.end(), [&](size_t m) { return list[m].visible; });
    // Copied before the row is moved into the list, since row.members can't be read after that.
    const std::vector<size_t> shown = row.expanded ? row.members : std::vector<size_t>{};
    rows.push_back(std::move(row));
    for (size_t m : shown) rows.push_back({.entity = m, .depth = 1});
  }
  return rows;
}

std::optional<char> group_mark(const OutlinerRowItem& group, const EditorState& s,
                               const std::unordered_map<uint64_t, char>& marks) {
  std::optional<char> out;
  for (size_t m : group.members) {
    const auto it = marks.find(s.outliner_entities[m].id);
    if (it == marks.end()) continue;
    if (it->second != 'A') return 'M';
    out = 'A';
  }
  return out;
}

bool entity_selected(const EditorState& s, uint64_t id) {
  if (s.has_selection && s.selected_id == id) return true;
  return std::any_of(s.multi_selection.begin(), s.multi_selection.end(),
                     [&](const SelectionEntry& e) { return e.id == id; });
}

size_t selection_count(const EditorState& s) { return (s.has_selection ? 1 : 0) + s.multi_selection.size(); }

// A plain click on the only selected entity queues nothing; with several selected it narrows the
// selection to the clicked one.
void entity_row_clicked(const EditorState& s, uint64_t id, bool ctrl_or_shift, ActionQueue& actions) {
  if (ctrl_or_shift)
    actions.push_back(action::ToggleSelected{id});
  else if (selection_count(s) > 1 || !entity_selected(s, id))
    actions.push_back(action::SelectOnly{id});
}

// Each id is paired with group.all_hidden, so a partly hidden group gets false for all its
// members, and only a wholly hidden one gets true.
action::SetVisibility group_visibility(const EditorState& s, const OutlinerRowItem& group) {
  const std::vector<std::string> words = filter_words(s.outliner_filter);
  action::SetVisibility out;
  for (const EntitySummary& e : s.outliner_entities)
    if (outliner_matches(e, words) && display_name(e) == group.name) out.entities.emplace_back(e.id, group.all_hidden);
  return out;
}

void toggle_open_group(EditorState& s, const std::string& name) {
  const auto it = std::find(s.open_groups.begin(), s.open_groups.end(), name);
  if (it != s.open_groups.end())
    s.open_groups.erase(it);
  else
    s.open_groups.push_back(name);
}

std::string entity_count_text(size_t count) {
  return count == 1 ? "1 entity" : std::to_string(count) + " entities";
}

}  // namespace hv::editor
