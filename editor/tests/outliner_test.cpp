// The Add menu's items and descriptions, and the outliner's rows: filter
// words, groups by display name and their opening, review marks, clicks
// and the counts it shows.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/outliner/outliner_rows.h"
#include "editor/tests/fake_game.h"
#include "editor/values/add_items.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;

// Keeps the order of the items, so the tests can address a menu entry by its index.
std::vector<std::string> labels(const std::vector<AddItem>& items) {
  std::vector<std::string> out;
  for (const AddItem& i : items) out.push_back(add_item_label(i));
  return out;
}

TEST(AddItems, SixteenEntriesAndExtraMeshNames) {
  const std::vector<std::string> plain = labels(add_items({}));
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_EQ(plain[0], "Point Light");
  EXPECT_EQ(plain[1], "Spot Light");
  EXPECT_EQ(plain[2], "Cube");
  EXPECT_EQ(plain[15], "Stairs");
  // Extra names come after the 16 built-in entries: "cube" is dropped, "tree" counts once and
  // "Cube" stays, so 16 + 2 = 18. Names are compared by mesh, not by label: entry 2 already reads
  // "Cube", and entry 17 reads the same.
  const std::vector<std::string> extra = labels(add_items({"cube", "tree", "tree", "Cube"}));
  ASSERT_EQ(extra.size(), 18u) << "a primitive's name adds nothing, a repeated name once";
  EXPECT_EQ(extra[16], "tree");
  EXPECT_EQ(extra[17], "Cube") << "another letter case is another name, unchanged";
  // The lookup minds letter case, so "Cube" is no primitive here and gets the same icon as the
  // plain "mesh" does below.
  EXPECT_EQ(primitive_icon("Cube"), glyph_text(0xF720));
  EXPECT_EQ(primitive_icon("cube"), glyph_text(0xE72C));
  EXPECT_EQ(mesh_kind_label("mesh"), "Mesh");
  EXPECT_EQ(primitive_icon("mesh"), glyph_text(0xF720));
  EXPECT_EQ(mesh_kind_label(""), "");
}

TEST(AddItems, DescriptionsSixUnitsAhead) {
  engine::Camera c;
  c.position = {0, 0, 0};
  c.yaw = 0;
  c.pitch = 0;
  // With yaw and pitch at 0 the camera looks along -z, so six units ahead is z = -6. Comparing the
  // text also pins the order of the keys and the way numbers are written.
  EXPECT_EQ(json::to_text(new_entity_description(MeshItem{"cube"}, c)),
            R"({"mesh":"cube","name":"cube","position":[0.0,0.0,-6.0]})");
  EXPECT_EQ(json::to_text(new_entity_description(LightItem::Spot, c)),
            R"({"emissive":2,"light":{"type":"spot"},"mesh":"sphere","name":"spot light","position":[0.0,0.0,-6.0],"scale":0.2})");
  // A quarter turn up moves the six units from -z to +y. The float is only close to half of pi, so
  // the position is compared with a tolerance.
  c.pitch = 1.5707964f;
  const json::Value up = new_entity_description(LightItem::Point, c);
  EXPECT_NEAR(up.find("position")->items()[1].as_double(), 6, 1e-5) << "looking up";
  EXPECT_NEAR(up.find("position")->items()[2].as_double(), 0, 1e-5);
}

// Takes the id before the mesh, unlike EntitySummary's own order, so that most rows need only a
// name and an id.
EntitySummary entity(std::string name, uint64_t id, std::string mesh = "cube", bool visible = true) {
  return {std::move(name), std::move(mesh), id, visible, EntityKind::Plain};
}

// Each row as text: "Name" for an entity (indented by depth), "[Name 2+]" for an open group.
std::vector<std::string> shown(const EditorState& s) {
  std::vector<std::string> out;
  // The rows are built anew on each call, so a change to the state shows at once. An entity row
  // holds an index into outliner_entities, not an entity id.
  for (const OutlinerRowItem& r : outliner_rows(s)) {
    if (r.group)
      out.push_back("[" + r.name + " " + std::to_string(r.members.size()) + (r.expanded ? "+" : "") + "]");
    else
      out.push_back(std::string(r.depth * 2, ' ') + display_name(s.outliner_entities[r.entity]));
  }
  return out;
}

TEST(OutlinerRows, FilterGroupsAndTheirOpening) {
  using Rows = std::vector<std::string>;
  FakeGame g;
  EditorState& s = g.state;
  // The second Tree is listed after Rock, yet its group stands where the first Tree is. Ids 12 and
  // 120 share their first digits for the "#12" filter below.
  s.outliner_entities = {entity("Tree", 1), entity("Rock", 2, "sphere"), entity("Tree", 3), entity("", 12),
                         entity("", 120), entity("Lamp", 4, "cylinder")};
  EXPECT_EQ(shown(s), (Rows{"[Tree 2]", "Rock", "Entity 12", "Entity 120", "Lamp"})) << "unnamed never share";
  s.select_entity(true, 3);
  EXPECT_EQ(shown(s), (Rows{"[Tree 2+]", "  Tree", "  Tree", "Rock", "Entity 12", "Entity 120", "Lamp"}));
  // The row already looks open because of the selection, but the toggle still records the user's
  // own opening. That is what keeps the group open once the selection is cleared, until the second
  // toggle.
  toggle_open_group(s, "Tree");
  EXPECT_EQ(shown(s)[0], "[Tree 2+]") << "held open by the selection";
  s.select_entity(false, 0);
  EXPECT_EQ(shown(s)[0], "[Tree 2+]") << "opened by the user";
  toggle_open_group(s, "Tree");
  EXPECT_EQ(shown(s)[0], "[Tree 2]");
  struct Case {
    std::string filter;
    Rows rows;
  };
  // Every word must match, in any letter case, and a word may match the mesh: "CYLINDER lamp"
  // finds Lamp by both. A filter opens the group that the user left closed, and a name with one
  // match left, as in "tree #3", is a plain row.
  const Case cases[] = {
      {"   ", {"[Tree 2]", "Rock", "Entity 12", "Entity 120", "Lamp"}},
      {"#12", {"Entity 12", "Entity 120"}},
      {"CYLINDER lamp", {"Lamp"}},
      {"tree", {"[Tree 2+]", "  Tree", "  Tree"}},
      {"tree #3", {"Tree"}},
      {"nothing", {}},
      {"\u00c9", {}},
  };
  for (const Case& c : cases) {
    s.outliner_filter = c.filter;
    EXPECT_EQ(shown(s), c.rows) << c.filter;
  }
  // Added only after the loop, whose last case expects no match for this letter.
  s.outliner_entities.push_back(entity("\u00c9CLAIR", 9));
  s.outliner_filter = "\u00e9clair";
  EXPECT_EQ(shown(s), (Rows{"\u00c9CLAIR"})) << "filter words in Unicode lower case";
  // The ideographic space separates words as a tab does, and a no-break space counts as blank.
  EXPECT_EQ(filter_words("a\u3000b\tc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(filter_blank(" \u00a0\t"));
}

TEST(OutlinerRows, ClicksVisibilityAndCounts) {
  FakeGame g;
  EditorState& s = g.state;
  s.outliner_entities = {entity("Tree", 1, "cube", false), entity("Tree", 2, "cube", true), entity("Rock", 3)};
  // The first id in selected becomes the main selection and the others go to multi_selection. An
  // empty want means that the click queues nothing.
  struct Case {
    std::vector<uint64_t> selected;
    uint64_t row;
    bool adds;
    std::string want;
  };
  // A plain click on the only selected row does nothing, while one on a row of a larger selection
  // narrows it to that row. An adding click toggles even the only selected row.
  const Case cases[] = {
      {{3}, 3, false, ""},  {{3}, 1, false, "only 1"}, {{3, 1, 2}, 3, false, "only 3"},
      {{3}, 3, true, "toggle 3"}, {{}, 2, true, "toggle 2"},
  };
  for (const Case& c : cases) {
    s.select_entity(!c.selected.empty(), c.selected.empty() ? 0 : c.selected[0]);
    for (size_t i = 1; i < c.selected.size(); ++i) s.multi_selection.push_back({c.selected[i], std::nullopt});
    ActionQueue q;
    // The queue is only inspected here, never run.
    entity_row_clicked(s, c.row, c.adds, q);
    std::string got;
    if (!q.empty()) {
      if (auto* only = std::get_if<action::SelectOnly>(&q[0])) got = "only " + std::to_string(only->id);
      if (auto* toggle = std::get_if<action::ToggleSelected>(&q[0])) got = "toggle " + std::to_string(toggle->id);
    }
    EXPECT_EQ(got, c.want) << c.row;
  }
  const std::vector<OutlinerRowItem> rows = outliner_rows(s);
  ASSERT_TRUE(rows[0].group);
  EXPECT_FALSE(rows[0].all_hidden);
  // Each pair is an id and its new visibility. Tree 1 is hidden already but is listed too, so the
  // whole group ends up in one state.
  EXPECT_EQ(group_visibility(s, rows[0]).entities, (std::vector<std::pair<uint64_t, bool>>{{1, false}, {2, false}}))
      << "one member shown: the group hides";
  s.outliner_entities[1].visible = false;
  // all_hidden is stored in the row when it is built, so the rows above would not show this
  // change.
  const std::vector<OutlinerRowItem> hidden = outliner_rows(s);
  EXPECT_TRUE(hidden[0].all_hidden);
  EXPECT_EQ(group_visibility(s, hidden[0]).entities, (std::vector<std::pair<uint64_t, bool>>{{1, true}, {2, true}}));
  EXPECT_EQ(entity_count_text(1), "1 entity");
  EXPECT_EQ(entity_count_text(0), "0 entities");
  EXPECT_EQ(entity_count_text(1000), "1000 entities");
}

TEST(OutlinerRows, ReviewMarksFromTheChatsChanges) {
  FakeGame g;
  EditorState& s = g.state;
  s.outliner_entities = {entity("Tree", 1), entity("Tree", 2), entity("Rock", 3), entity("Box", 4)};
  EXPECT_TRUE(review_marks(nullptr).empty()) << "no chat, no marks";
  const auto change = [](ChangeRecordKind kind, uint64_t id, ReviewState state = ReviewState::Pending) {
    ChangeRecord c;
    c.kind = kind;
    c.entity_id = id;
    c.state = state;
    return c;
  };
  // Entities 1 and 3 have the same two kinds of change in opposite order, and both must show A.
  // Entity 4 has only a reverted change and a file change, neither of which gives a mark.
  std::vector<ChangeRecord> changes = {change(ChangeRecordKind::EntityChanged, 1),
                                       change(ChangeRecordKind::EntityAdded, 1),
                                       change(ChangeRecordKind::EntityChanged, 2),
                                       change(ChangeRecordKind::EntityAdded, 3),
                                       change(ChangeRecordKind::EntityChanged, 3),
                                       change(ChangeRecordKind::EntityAdded, 4, ReviewState::Reverted),
                                       change(ChangeRecordKind::FileWritten, 4)};
  const std::unordered_map<uint64_t, char> marks = review_marks(&changes);
  EXPECT_EQ(marks.at(1), 'A') << "added and changed shows A";
  EXPECT_EQ(marks.at(2), 'M');
  EXPECT_EQ(marks.at(3), 'A');
  EXPECT_FALSE(marks.contains(4)) << "reviewed, and a file";
  const std::vector<OutlinerRowItem> rows = outliner_rows(s);
  EXPECT_EQ(group_mark(rows[0], s, marks), 'M') << "one A and one M";
  OutlinerRowItem only_added = rows[0];
  // Members are indexes into outliner_entities: 0 is the Tree with id 1, marked A, and 3 below is
  // the Box with id 4, which has no mark.
  only_added.members = {0};
  EXPECT_EQ(group_mark(only_added, s, marks), 'A');
  only_added.members = {3};
  EXPECT_FALSE(group_mark(only_added, s, marks));
}

}  // namespace
}  // namespace hv::editor
