// The editor state's command path, selection, caches and pick ray.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::args_text;
using testing::FakeGame;
using testing::parse;

// Gives the other selected ids in stored order. The primary is not among them, since it lives in
// selected_id, so the tests check the two apart.
std::vector<uint64_t> others(const EditorState& s) {
  std::vector<uint64_t> ids;
  for (const SelectionEntry& e : s.multi_selection) ids.push_back(e.id);
  return ids;
}

TEST(CommandPath, EveryCommandLeavesItsRecordEvenWhenTheChannelIsClosed) {
  FakeGame g;
  // A generation other than zero shows that the pending record took the state's current one when
  // the command was sent.
  g.state.edit_generation = 4;
  g.state.send_command({ReplyKind::Selection, 0, 3}, "get", parse(R"({"id": 3})"));
  engine::AgentRequest sent = g.take_one();
  EXPECT_EQ(sent.name, "get");
  // The command's name travels inside its own arguments as "cmd", next to the members the caller
  // gave.
  EXPECT_EQ(json::to_text(sent.args), R"({"cmd":"get","id":3})");
  ASSERT_EQ(g.state.pending_requests.size(), 1u);
  EXPECT_EQ(g.state.pending_requests[0].tag, (ReplyTag{ReplyKind::Selection, 0, 3}));
  EXPECT_EQ(g.state.pending_requests[0].generation, 4u);

  // Sending on a closed channel still adds a record, which makes two. The next pump takes one away
  // without raising a notice, while the record of the command that got through, still unanswered,
  // waits on.
  g.channel->close();
  g.state.send_command({ReplyKind::Edit}, "set", parse(R"({"id": 3})"));
  EXPECT_EQ(g.state.pending_requests.size(), 2u);
  g.pump();
  EXPECT_EQ(g.state.pending_requests.size(), 1u) << "the dropped command's record reads as closed and goes";
  EXPECT_FALSE(g.state.notice);
}

// The primary sits in selected_id and the rest in multi_selection, newest first. Select 1, toggle
// 2, toggle 3 gives primary 3 with others 2, 1; toggling 3 again promotes 2 and leaves 1.
TEST(Selection, SelectAndToggleFollowTheirRules) {
  struct Step {
    enum { Select, Clear, Toggle } op;
    uint64_t id;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool has;
    uint64_t primary;
    std::vector<uint64_t> others;
  };
  const Case cases[] = {
      {"select one", {{Step::Select, 1}}, true, 1, {}},
      {"toggling an unselected one makes it primary, the old primary first of the others",
       {{Step::Select, 1}, {Step::Toggle, 2}, {Step::Toggle, 3}}, true, 3, {2, 1}},
      {"toggling the primary makes the first other primary and keeps the rest",
       {{Step::Select, 1}, {Step::Toggle, 2}, {Step::Toggle, 3}, {Step::Toggle, 3}}, true, 2, {1}},
      {"toggling an other takes it out", {{Step::Select, 1}, {Step::Toggle, 2}, {Step::Toggle, 1}}, true, 2, {}},
      {"toggling the only one clears", {{Step::Select, 1}, {Step::Toggle, 1}}, false, 0, {}},
      {"toggling with nothing selected selects", {{Step::Toggle, 5}}, true, 5, {}},
      {"selecting the primary again empties the others", {{Step::Select, 1}, {Step::Toggle, 2}, {Step::Select, 2}},
       true, 2, {}},
      {"clearing", {{Step::Select, 1}, {Step::Toggle, 2}, {Step::Clear, 0}}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorState s;
    for (const Step& step : c.steps) {
      if (step.op == Step::Select) s.select_entity(true, step.id);
      if (step.op == Step::Clear) s.select_entity(false, 0);
      if (step.op == Step::Toggle) s.toggle_selected(step.id);
    }
    EXPECT_EQ(s.has_selection, c.has);
    // The id is compared only while something is selected, because has_selection alone tells
    // whether selected_id means anything.
    if (c.has) { EXPECT_EQ(s.selected_id, c.primary); }
    EXPECT_EQ(others(s), c.others);
  }
}

TEST(Selection, CachesGoWithThePrimaryAndComeBackFromAnOther) {
  EditorState s;
  s.select_entity(true, 1);
  EXPECT_TRUE(s.refresh_selection_now);
  EXPECT_TRUE(s.refresh_files_now);
  // Fills the caches by hand, as an answer for entity 1 would, so the steps below can follow where
  // they go.
  s.selected_json = parse(R"({"id": 1, "name": "A"})");
  s.selection_snapshot = entity_snapshot_from_json(*s.selected_json);
  s.select_entity(true, 1);
  EXPECT_TRUE(s.selected_json) << "the same selection keeps its caches";
  // Entity 1 stops being primary here. Its JSON moves into its multi_selection entry, and the new
  // primary 2 starts with an empty cache, so the values of 1 can't be taken for those of 2.
  s.toggle_selected(2);
  EXPECT_FALSE(s.selected_json);
  ASSERT_EQ(s.multi_selection.size(), 1u);
  EXPECT_EQ(json::to_text(*s.multi_selection[0].values), R"({"id":1,"name":"A"})");
  EXPECT_FALSE(s.selection_values()) << "the primary's values are not read yet";
  // With the primary's values present, selection_values has a result for the whole selection: the
  // primary's pair first, then the others in their order.
  s.selected_json = parse(R"({"id": 2})");
  const auto values = s.selection_values();
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)[0].first, 2u);
  EXPECT_EQ((*values)[1].first, 1u);
  // Toggling the primary off promotes entity 1, and its stored JSON becomes selected_json again.
  // The snapshot is there at once, and the base equals it, so the restored entity starts with no
  // unsaved difference.
  s.toggle_selected(2);
  EXPECT_EQ(s.selected_id, 1u);
  EXPECT_EQ(json::to_text(*s.selected_json), R"({"id":1,"name":"A"})");
  ASSERT_TRUE(s.selection_snapshot);
  EXPECT_EQ(s.selection_snapshot->name, "A");
  EXPECT_EQ(s.selection_base, s.selection_snapshot);
}

// An edit is merged, not swapped in: false removes the light, an object changes just the members
// it names, and a missing light is added. "cmd" and "id" are not copied, so the cached id stays 1
// though the edit says 2.
TEST(Caches, EditsReachTheCachedValues) {
  struct Case {
    const char* cached;
    const char* edit;
    const char* want;
  };
  const Case cases[] = {
      {R"({"id":1,"light":{"range":5,"type":"spot"}})", R"({"id":1,"light":false})", R"({"id":1})"},
      {R"({"id":1,"light":{"range":5,"type":"spot"}})", R"({"id":1,"light":{"range":9}})",
       R"({"id":1,"light":{"range":9,"type":"spot"}})"},
      {R"({"id":1})", R"({"id":1,"light":{"range":9}})", R"({"id":1,"light":{"range":9}})"},
      {R"({"id":1,"name":"a"})", R"({"cmd":"set","id":2,"name":"b","visible":false})",
       R"({"id":1,"name":"b","visible":false})"},
  };
  for (const Case& c : cases) {
    json::Value cached = parse(c.cached);
    apply_edit_to_cached_values(cached, parse(c.edit));
    EXPECT_EQ(json::to_text(cached), c.want) << c.edit;
  }
  EditorState s;
  s.select_entity(true, 1);
  s.toggle_selected(2);
  s.multi_selection[0].values = parse(R"({"id": 1, "name": "a"})");
  // The edit is matched by its id, so it reaches entity 1 among the others although the primary is
  // 2.
  s.apply_edit_to_selection_caches(parse(R"({"id": 1, "name": "z"})"));
  EXPECT_EQ(json::to_text(*s.multi_selection[0].values), R"({"id":1,"name":"z"})");
  // A negative, a fractional and a missing id match no entity. None of the three may write "q"
  // over the cached name.
  for (const char* bad : {R"({"id": -1, "name": "q"})", R"({"id": 1.5, "name": "q"})", R"({"name": "q"})"})
    s.apply_edit_to_selection_caches(parse(bad));
  EXPECT_EQ(json::to_text(*s.multi_selection[0].values), R"({"id":1,"name":"z"})");
}

TEST(Notices, ANewOneReplacesTheOldAndRestartsItsFourSeconds) {
  FakeGame g;
  g.state.show_notice("one", NoticeKind::Info);
  // The test moves the clock itself, so nothing waits. The second notice comes at 3 seconds and
  // expires at 7, not at the 4 the first one had.
  g.clock += std::chrono::seconds(3);
  g.state.show_notice("two", NoticeKind::Error);
  EXPECT_EQ(g.state.notice->text, "two");
  EXPECT_EQ(g.state.notice->expiry, g.clock + std::chrono::seconds(4));
}

}  // namespace
}  // namespace hv::editor
