// An inspector field left open while the world's values of its entity
// change under it (another person's edit in a live session, the entity
// deleted and brought back): what the field shows, and what it sends when
// it lets go. Drawn in passes of a UI context without a window, the
// editor's replies and actions run as the editor runs them.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "editor/docks/docks.h"
#include "editor/inspector/rows.h"
#include "editor/tests/fake_game.h"
#include "ui/tests/headless_pass.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;
using Texts = std::vector<std::string>;

constexpr const char* kTree = R"({"id": 7, "name": "tree", "mesh": "cube", "position": [2, 0, 0]})";

// The side dock of an editor, drawn pass by pass. One at a time: each has
// the toolkit's current context while it lives.
struct Dock {
  Dock() {
    g_.state.editing = true;
    g_.state.window_rect = {0, 0, 1280, 720};
    // As the editor's window has it: a click without a drag opens the text.
    ImGui::GetIO().ConfigDragClickToInputText = true;
  }
  // One pass of the side dock; the edits it queued run as the editor runs them.
  void frame() {
    ActionQueue q;
    set_spot_map(&spots_);
    ui_.pass([&] { draw_side_dock(g_.state, true, q); });
    set_spot_map(nullptr);
    for (const EditorAction& a : q)
      if (auto* e = std::get_if<action::EditEntity>(&a)) sent_.push_back(json::to_text(e->args));
    run_editor_actions(g_.state, q);
    g_.take();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(std::pair<float, float> at) {
    for (bool down : {false, true, false}) {
      ui_.mouse(at.first, at.second, down);
      frame();
    }
  }
  void key(ImGuiKey k) {
    ui_.key(k, true);
    frame();
    ui_.key(k, false);
    frame();
  }
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }
  // Selected with these values, as their answer brings them.
  void select(std::string_view values) {
    const json::Value v = parse(values);
    g_.state.select_entity(true, v.find("id")->number().u);
    g_.state.selected_json = v;
    g_.state.selection_snapshot = entity_snapshot_from_json(v);
    g_.state.selection_base = g_.state.selection_snapshot;
    g_.take();
    frames(2);
  }
  // The world's answer to the next read of the selection: its values, or
  // the error of an entity that is gone.
  void world_reads(std::string_view answer) {
    g_.take();
    g_.state.send_command({ReplyKind::Selection, 0, g_.state.selected_id}, "get", json::Value::object());
    engine::AgentRequest r = g_.take_one();
    r.reply.send(parse(answer));
    g_.pump();
    frames(3);
  }
  void world_has(std::string_view values) { world_reads(std::string(R"({"ok":true,"result":)") + std::string(values) + "}"); }
  // The middle of the Position row's X field: the row's spot is its last
  // field, Z, and the three are as wide, 8 points apart.
  std::pair<float, float> position_x() {
    const ScreenRect z = spots_.at("Position");
    const float w = z.x1 - z.x0;
    return {z.x0 - 2 * (w + 8) + w / 2, (z.y0 + z.y1) / 2};
  }
  std::pair<float, float> name_field() {
    const ScreenRect n = spots_.at("Name");
    return {n.x0 + 20, (n.y0 + n.y1) / 2};
  }
  // A click on the dock's empty foot: the open field lets go.
  void click_away() { click({spots_.at("Name").x0 + 2, 700}); }
  bool open() const { return ImGui::GetIO().WantTextInput; }
  float x() const { return g_.state.selection_snapshot->position[0]; }

  ui::test::HeadlessUi ui_;
  FakeGame g_;
  SpotMap spots_;
  Texts sent_;  // the edits the inspector queued
};

// A field clicked into and left open while another person's edit of it
// comes: it shows their value and keeps the caret, and letting it go (by a
// click elsewhere, Enter or Escape) sends nothing, so their edit stays.
TEST(OpenField, AFieldLeftOpenShowsAnotherPersonsEditAndLetsGoWithoutUndoingIt) {
  struct Case {
    const char* name;
    std::function<std::pair<float, float>(Dock&)> field;
    const char* theirs;  // the world's values after their edit
    std::function<bool(const EntitySnapshot&)> shows_theirs;
    std::function<void(Dock&)> let_go;
  };
  const auto by_click = [](Dock& t) { t.click_away(); };
  const auto by_enter = [](Dock& t) { t.key(ImGuiKey_Enter); };
  const auto by_escape = [](Dock& t) { t.key(ImGuiKey_Escape); };
  const auto at_x = [](Dock& t) { return t.position_x(); };
  const auto at_name = [](Dock& t) { return t.name_field(); };
  const char* moved = R"({"id": 7, "name": "tree", "mesh": "cube", "position": [8, 0, 0]})";
  const char* renamed = R"({"id": 7, "name": "oak", "mesh": "cube", "position": [2, 0, 0]})";
  const auto x_is_8 = [](const EntitySnapshot& e) { return e.position[0] == 8; };
  const auto named_oak = [](const EntitySnapshot& e) { return e.name == "oak"; };
  const Case cases[] = {
      {"a number let go by a click elsewhere", at_x, moved, x_is_8, by_click},
      {"a number let go by Enter", at_x, moved, x_is_8, by_enter},
      {"a number let go by Escape", at_x, moved, x_is_8, by_escape},
      {"the name let go by a click elsewhere", at_name, renamed, named_oak, by_click},
      {"the name let go by Enter", at_name, renamed, named_oak, by_enter},
      {"the name let go by Escape", at_name, renamed, named_oak, by_escape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dock t;
    t.select(kTree);
    t.click(c.field(t));
    t.frames(2);
    ASSERT_TRUE(t.open()) << "the click opened the field";
    t.world_has(c.theirs);
    t.frames(3);
    EXPECT_TRUE(t.open()) << "the field keeps the caret";
    EXPECT_TRUE(c.shows_theirs(*t.g_.state.selection_snapshot)) << "the open field shows their edit";
    EXPECT_EQ(t.sent_, Texts{}) << "and sends nothing";
    c.let_go(t);
    t.frames(2);
    EXPECT_FALSE(t.open());
    EXPECT_TRUE(c.shows_theirs(*t.g_.state.selection_snapshot));
    EXPECT_EQ(t.sent_, Texts{}) << "letting go sends nothing";
    EXPECT_TRUE(t.g_.state.history.entries.empty()) << "and leaves no step";
  }
}

// What is typed after their edit came starts from their value: typing is
// the person's edit, sent as they type it.
TEST(OpenField, TypingAfterAnotherPersonsEditReplacesTheirValue) {
  Dock t;
  t.select(kTree);
  t.click(t.position_x());
  t.frames(2);
  t.world_has(R"({"id": 7, "name": "tree", "mesh": "cube", "position": [8, 0, 0]})");
  // Their value shows selected, as the text opened: what is typed replaces it.
  t.type("5");
  t.key(ImGuiKey_Enter);
  t.frames(2);
  EXPECT_EQ(t.x(), 5);
  ASSERT_FALSE(t.sent_.empty());
  EXPECT_EQ(t.sent_.back(), R"({"id":7,"position":[5.0,0.0,0.0]})");
}

// The person typed before the other's edit came and lets go after it: the
// later commit is theirs, as in one editor. Escape takes their typing back
// to the other's value, not to the one the field opened with.
TEST(OpenField, ValueTypedBeforeAnotherPersonsEditIsCommittedWhenTheFieldLetsGo) {
  struct Case {
    const char* name;
    bool escape;  // else a click elsewhere
    float kept;
  };
  for (const Case& c : {Case{"let go by a click elsewhere", false, 4}, Case{"Escape", true, 8}}) {
    SCOPED_TRACE(c.name);
    Dock t;
    t.select(kTree);
    t.click(t.position_x());
    t.type("4");
    t.frames(2);
    ASSERT_EQ(t.x(), 4);
    t.world_has(R"({"id": 7, "name": "tree", "mesh": "cube", "position": [8, 0, 0]})");
    if (c.escape)
      t.key(ImGuiKey_Escape);
    else
      t.click_away();
    t.frames(2);
    EXPECT_FALSE(t.open());
    EXPECT_EQ(t.x(), c.kept);
    ASSERT_FALSE(t.sent_.empty());
    EXPECT_EQ(t.sent_.back(), "{\"id\":7,\"position\":[" + json::to_text(tidy_number(c.kept)) + ",0.0,0.0]}");
  }
}

// Typed into and left open, a field's text is of its entity alone: the
// entity deleted (its read failing), the text goes with it, and neither the
// entity selected beside it, now the one edited, nor the entity brought
// back by an undo, selected again, receives it.
TEST(OpenField, TextTypedIntoAnOpenFieldGoesWithItsEntity) {
  struct Case {
    const char* name;
    bool name_field;        // else Position X
    bool another_selected;  // a second entity, with its values, was selected beside it
    const char* typed_edit;
  };
  const Case cases[] = {
      {"a number, alone", false, false, R"({"id":7,"position":[60.0,0.0,0.0]})"},
      {"a number, with another selected", false, true, R"({"id":7,"position":[60.0,0.0,0.0]})"},
      {"the name, with another selected", true, true, R"({"id":7,"name":"tree60"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dock t;
    t.select(R"({"id": 7, "name": "tree", "mesh": "cube", "position": [50, 0, 0]})");
    if (c.another_selected)
      t.g_.state.multi_selection.push_back({9, parse(R"({"id": 9, "name": "rock", "mesh": "cube", "position": [3, 0, 0]})")});
    t.frames(2);
    t.click(c.name_field ? t.name_field() : t.position_x());
    if (c.name_field) t.key(ImGuiKey_End);
    t.type("60");
    t.frames(2);
    ASSERT_EQ(t.sent_, Texts{c.typed_edit});
    t.sent_.clear();
    t.world_reads(R"({"ok":false,"error":"no entity 7"})");
    t.frames(3);
    EXPECT_EQ(t.sent_, Texts{}) << "nothing of the text is sent";
    EXPECT_FALSE(t.open()) << "the field let go";
    if (c.another_selected) {
      ASSERT_TRUE(t.g_.state.selection_snapshot);
      EXPECT_EQ(t.g_.state.selected_id, 9u);
      EXPECT_EQ(t.x(), 3) << "the entity edited now keeps its own values";
      EXPECT_EQ(t.g_.state.selection_snapshot->name, "rock");
    }
    // Brought back by an undo, with the values it had, and selected again.
    t.select(R"({"id": 8, "name": "tree", "mesh": "cube", "position": [50, 0, 0]})");
    t.frames(3);
    t.click(c.name_field ? t.name_field() : t.position_x());
    t.frames(2);
    t.click_away();
    t.frames(2);
    EXPECT_EQ(t.sent_, Texts{});
    EXPECT_EQ(t.x(), 50);
    EXPECT_EQ(t.g_.state.selection_snapshot->name, "tree");
  }
}

}  // namespace
}  // namespace hv::editor
