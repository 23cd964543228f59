// The undo history: recording with merging on the editor's clock, plain
// calls with the rows' inverses and their ids followed, and undo and redo
// replayed through the command path.

#include <gtest/gtest.h>

#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using namespace std::chrono_literals;
using testing::args_text;
using testing::FakeGame;
using testing::parse;

// Builds a call that brings no entity back. The id is added after parsing, and the texts compared
// in these tests list members in key order, so the order in which they were set does not matter.
HistoryCall set_call(uint64_t id, std::string_view fields) {
  json::Value args = parse(fields);
  args.set("id", id);
  return {{"set", std::move(args)}, std::nullopt};
}

// The before call is what undo sends and the after call what redo sends. Both name the same
// entity, as an edit of one thing does.
HistoryEntry set_entry(uint64_t id, std::string_view before, std::string_view after, std::string key) {
  HistoryEntry e;
  e.label = "Edit";
  e.before.push_back(set_call(id, before));
  e.after.push_back(set_call(id, after));
  e.merge_key = std::move(key);
  return e;
}

// The two pushes are 5 seconds apart, so only a shared press can join them. It is not enough by
// itself: the merge keys must match too, and two entries without a press fall back on the time
// limit and stay apart.
TEST(HistoryPush, OnePressOfAHeldWidgetMergesHoweverSlowTheFrames) {
  struct Case {
    std::optional<uint64_t> first, second;
    std::string second_key;
    size_t entries;
  };
  const Case cases[] = {{7, 7, "set:1:x", 1}, {7, 8, "set:1:x", 2}, {7, 7, "set:1:y", 2}, {std::nullopt, std::nullopt, "set:1:x", 2}};
  for (const Case& c : cases) {
    History h;
    const EditorClock::time_point t0{10s};
    HistoryEntry a = set_entry(1, R"({"x": 0})", R"({"x": 1})", "set:1:x"), b = set_entry(1, R"({"x": 1})", R"({"x": 2})", c.second_key);
    a.press = c.first;
    b.press = c.second;
    h.push(std::move(a), t0);
    h.push(std::move(b), t0 + 5s);
    EXPECT_EQ(h.entries.size(), c.entries) << c.second.value_or(0) << " " << c.second_key;
  }
}

// The limit is inclusive: 800 ms merges and one nanosecond more does not. A clock that went back
// by 300 ms merges as well.
TEST(HistoryPush, MergesOnlyWithinEightTenthsOfASecond) {
  struct Case {
    std::chrono::nanoseconds gap;
    bool merges;
  };
  const Case cases[] = {{0ns, true},       {500ms, true},   {800ms, true},  {800ms + 1ns, false},
                        {900ms, false},    {1000ms, false}, {1500ms, false}, {-300ms, true}};
  for (const Case& c : cases) {
    History h;
    const EditorClock::time_point t0{10s};
    h.push(set_entry(1, R"({"x": 0})", R"({"x": 1})", "set:1:x"), t0);
    h.push(set_entry(1, R"({"x": 1})", R"({"x": 2})", "set:1:x"), t0 + c.gap);
    EXPECT_EQ(h.entries.size(), c.merges ? 1u : 2u) << c.gap.count();
    // Changes are counted per push and not per entry, and the time of the last push moves on even
    // when the push was merged, so the limit runs from the latest edit.
    EXPECT_EQ(h.change_count, 2u);
    EXPECT_EQ(h.last_push, t0 + c.gap);
    if (c.merges) {
      // The oldest before-values and the newest after-values.
      EXPECT_EQ(json::to_text(h.entries[0].before[0].call.args), R"({"id":1,"x":0})");
      EXPECT_EQ(json::to_text(h.entries[0].after[0].call.args), R"({"id":1,"x":2})");
    }
  }
}

TEST(HistoryPush, KeysMustMatchAndEveryPushEmptiesRedo) {
  History h;
  const EditorClock::time_point t{1s};
  // Put there by hand, so that the first push has something to remove.
  h.redo.push_back(set_entry(1, "{}", "{}", "k"));
  h.push(set_entry(1, "{}", "{}", "set:1:position"), t);
  EXPECT_TRUE(h.redo.empty());
  h.push(set_entry(1, "{}", "{}", "set:1:rotation"), t);
  HistoryEntry keyless = set_entry(1, "{}", "{}", "");
  // An empty string would still be a key and equal to another empty one. Without a key the two
  // identical pushes below stay separate, which makes four entries with position and rotation.
  keyless.merge_key.reset();
  h.push(keyless, t);
  h.push(keyless, t);
  EXPECT_EQ(h.entries.size(), 4u);
}

// A name typed and put back as it was (Escape in its field) leaves no step
// to undo, and what could be redone before can be again.
TEST(HistoryPush, AnEditPutBackAsItWasLeavesNoStep) {
  History h;
  const EditorClock::time_point t{1s};
  h.push(set_entry(1, R"({"name": "a"})", R"({"name": "R1"})", "set:1:name"), t);
  // Stands for a step that was undone earlier. The push after it takes it away, and it has to come
  // back once that edit cancels itself out.
  h.redo.push_back(set_entry(1, R"({"name": "R1"})", R"({"name": "R0"})", "set:1:name"));
  h.push(set_entry(1, R"({"name": "R1"})", R"({"name": "zzz"})", "set:1:name"), t + 2s);
  // This merges with the push 300 ms before it, giving a step from R1 to R1. As its two sides are
  // equal the step is dropped, and the older one from a to R1 is left on top.
  h.push(set_entry(1, R"({"name": "zzz"})", R"({"name": "R1"})", "set:1:name"), t + 2s + 300ms);
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_EQ(json::to_text(h.entries[0].after[0].call.args), R"({"id":1,"name":"R1"})");
  EXPECT_EQ(h.change_count, 3u) << "every change is counted";
  ASSERT_EQ(h.redo.size(), 1u) << "the redo the typing took away";
  EXPECT_EQ(json::to_text(h.redo[0].after[0].call.args), R"({"id":1,"name":"R0"})");
  // The next edit is a step of its own.
  h.push(set_entry(1, R"({"name": "R1"})", R"({"name": "R2"})", "set:1:name"), t + 2s + 400ms);
  EXPECT_EQ(h.entries.size(), 2u);
  EXPECT_TRUE(h.redo.empty()) << "a real edit empties redo";
}

// For a member that both pushes have, before keeps the older value and after the newer one, so a
// goes from 1 to 3. Member b is known only to the second push and is taken from it on both sides;
// leaving it out of before would make undo forget it.
TEST(HistoryPush, NewerMembersAreKeptOnBothSides) {
  History h;
  const EditorClock::time_point t{1s};
  h.push(set_entry(3, R"({"a": 1})", R"({"a": 2})", "k"), t);
  h.push(set_entry(3, R"({"a": 2, "b": 7})", R"({"a": 3, "b": 8})", "k"), t + 100ms);
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_EQ(json::to_text(h.entries[0].before[0].call.args), R"({"a":1,"b":7,"id":3})");
  EXPECT_EQ(json::to_text(h.entries[0].after[0].call.args), R"({"a":3,"b":8,"id":3})");
}

TEST(HistoryPush, KeepsTwoHundredEntries) {
  History h;
  // The 201 entries carry no merge key, so none of them join. The limit drops the oldest, "0", and
  // keeps the newest.
  for (int i = 0; i < 201; ++i) {
    HistoryEntry e;
    e.label = std::to_string(i);
    h.push(std::move(e), EditorClock::time_point{std::chrono::seconds(i * 2)});
  }
  ASSERT_EQ(h.entries.size(), 200u);
  EXPECT_EQ(h.entries.front().label, "1");
  EXPECT_EQ(h.entries.back().label, "200");
}

// The history goes on using the id an entity had when it was recorded, and replay_call puts in the
// id it has now. Here 5 has come back as 50, so calls naming 5, alone or in a list, go out with
// 50, while 6 has no new id and stays. Numbers that are no entity ids, such as a stroke, are left
// alone.
TEST(HistoryCalls, EachCallIsSentWithTheIdsTheWorldHasNow) {
  History h;
  h.entity_came_back(5, 50);
  struct Case {
    HistoryCall call;
    std::string want;
  };
  const Case cases[] = {
      {set_call(5, R"({"visible": false})"), R"(set {"id":50,"visible":false})"},
      {set_call(6, R"({"name": "A"})"), R"(set {"id":6,"name":"A"})"},
      {{{"lighting", parse(R"({"fog": 0.1})")}, std::nullopt}, R"(lighting {"fog":0.1})"},
      {{{"spawn", parse(R"({"name": "Crate"})")}, 5}, R"(spawn {"name":"Crate"} brings back 5)"},
      {{{"remove", parse(R"({"id": 5})")}, std::nullopt}, R"(remove {"id":50})"},
      {{{"remove", parse(R"({"ids": [5, 6]})")}, std::nullopt}, R"(remove {"ids":[50,6]})"},
      {{{"terrain_history", parse(R"({"action": "undo", "stroke": 9})")}, std::nullopt},
       R"(terrain_history {"action":"undo","stroke":9})"},
  };
  for (const Case& c : cases) {
    const engine::CommandCall u = replay_call(h, c.call);
    std::string got = u.command + " " + json::to_text(u.args);
    // The id a spawn brings back stays the recorded one, 5, because it says which known entity the
    // new one stands for.
    if (c.call.brings_back) got += " brings back " + std::to_string(*c.call.brings_back);
    EXPECT_EQ(got, c.want);
  }
  // The history keeps the ids it knows the entities by.
  EXPECT_EQ(json::to_text(history_call(h, {"set", parse(R"({"id": 50, "a": 1})")}).call.args), R"({"a":1,"id":5})");
  EXPECT_EQ(json::to_text(terrain_history_step(2, true).after[0].call.args), R"({"action":"redo","stroke":2})");
  // A second return of the same entity leaves no stale reverse entry.
  h.entity_came_back(5, 51);
  EXPECT_EQ(h.live_id(5), 51u);
  EXPECT_EQ(h.history_id(51), 5u);
  EXPECT_FALSE(h.history_ids.contains(50));
}

// Merging unites the arguments, with the newer value winning. It needs the same command and one
// whose arguments are fields, such as set or lighting; in the other cases the newer call replaces
// the older one whole.
TEST(HistoryCalls, OnlyCallsOfOneFieldsCommandMerge) {
  const HistoryCall older = set_call(3, R"({"a": 1})"), newer = set_call(3, R"({"a": 2, "b": 7})");
  EXPECT_EQ(json::to_text(merge_history_calls(older, newer).call.args), R"({"a":2,"b":7,"id":3})");
  const HistoryCall fog{{"lighting", parse(R"({"fog": 1})")}, std::nullopt};
  const HistoryCall sun{{"lighting", parse(R"({"sun_intensity": 2})")}, std::nullopt};
  EXPECT_EQ(json::to_text(merge_history_calls(fog, sun).call.args), R"({"fog":1,"sun_intensity":2})");
  const HistoryCall removal{{"remove", parse(R"({"id": 3})")}, std::nullopt};
  EXPECT_EQ(merge_history_calls(older, removal), removal);
  EXPECT_EQ(merge_history_calls(removal, older), older);
  EXPECT_EQ(merge_history_calls(fog, older), older);
}

TEST(HistoryCalls, TheRowsUndoRemovalsSpawnsAndSets) {
  History h;
  h.entity_came_back(4, 40);
  // The values as read from the game, under the present id 40. The spawn made from them has to
  // leave out "id" and "cmd", which are not fields of the entity.
  const json::Value values = parse(R"({"id": 40, "name": "Crate", "cmd": "get", "visible": true})");
  // Undoing a removal needs the values from before it, so that the spawn can restore them, and
  // remembers the entity as 4, the id the history knows it by.
  const std::optional<HistoryCall> spawn = inverse_history_call(h, {"remove", parse(R"({"id": 40})")}, json::Value(), &values);
  ASSERT_TRUE(spawn);
  EXPECT_EQ(spawn->brings_back, 4u);
  EXPECT_EQ(spawn->call.command, "spawn");
  EXPECT_EQ(json::to_text(spawn->call.args), R"({"name":"Crate","visible":true})");
  // A new entity's id is known only from the reply, so the inverse of a spawn is built from that
  // and not from the arguments.
  const std::optional<HistoryCall> removal = inverse_history_call(h, {"spawn", parse(R"({"name": "Crate"})")}, parse(R"({"id": 9})"), nullptr);
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->call, (engine::CommandCall{"remove", parse(R"({"id": 9})")}));
  EXPECT_FALSE(removal->brings_back);
  // The inverse holds just the members the call changes: the name goes back to Crate, and visible
  // is left out although its value is known.
  const std::optional<HistoryCall> set = inverse_history_call(h, {"set", parse(R"({"id": 40, "name": "Box"})")}, json::Value(), &values);
  ASSERT_TRUE(set);
  EXPECT_EQ(json::to_text(set->call.args), R"({"id":4,"name":"Crate"})");
  // With no old value for a member there is no inverse at all, rather than one that restores part
  // of the edit.
  EXPECT_FALSE(inverse_history_call(h, {"set", parse(R"({"id": 4, "mass": 2})")}, json::Value(), &values)) << "mass was not known";
  EXPECT_FALSE(inverse_history_call(h, {"spawn", json::Value::object()}, parse("null"), nullptr)) << "no new id";
  EXPECT_FALSE(inverse_history_call(h, {"lighting", json::Value::object()}, json::Value(), nullptr));
}

// Entity 12 selected with both snapshots known, its working copy moved.
void select_twelve(FakeGame& g) {
  g.state.select_entity(true, 12);
  EntitySnapshot s;
  s.id = 12;
  g.state.selection_snapshot = s;
  g.state.selection_base = s;
  g.state.selected_json = parse(R"({"id": 12, "position": [0, 0, 0]})");
  // Drops whatever selecting has sent, so the tests see the commands of their own edits only.
  g.take();
}

// Changes the working copy first and then hands over the same value as an edit with the id and
// that one field, which makes it the edit's merge key. Only position and rotation are carried into
// the working copy.
void edit(FakeGame& g, std::string_view key, float x) {
  if (key == "position") g.state.selection_snapshot->position = {x, 0, 0};
  if (key == "rotation") g.state.selection_snapshot->rotation = {x, 0, 0};
  json::Value args = parse(R"({"id": 12})");
  args.set(key, vec3_to_tidy_json({x, 0, 0}));
  g.state.apply_entity_edit(std::move(args));
}

TEST(EntityEdits, QuickEditsOfOneThingMergeAndUndoGoesBackToTheFirst) {
  FakeGame g;
  select_twelve(g);
  edit(g, "position", 1);
  // Within the 0.8 seconds, so the second edit joins the first entry; both commands are still sent
  // at once.
  g.clock += 500ms;
  edit(g, "position", 2);
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(set {"id":12,"position":[1.0,0.0,0.0]})",
                                                       R"(set {"id":12,"position":[2.0,0.0,0.0]})"}));
  ASSERT_EQ(g.state.history.entries.size(), 1u);
  EXPECT_EQ(g.state.history.entries[0].label, "Edit position");
  EXPECT_EQ(g.state.history.entries[0].merge_key, "set:12:position");
  EXPECT_EQ(json::to_text(*g.state.selected_json), R"({"id":12,"position":[2.0,0.0,0.0]})");
  // Counts edits, not history entries: two edits, although they share one entry.
  EXPECT_EQ(g.state.edit_generation, 2u);
  // The merged entry goes from 0 to 2, so undo does not stop at 1, and the redo below goes
  // straight back to 2.
  g.run(action::Undo{});
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(set {"id":12,"position":[0.0,0.0,0.0]})"}));
  EXPECT_EQ(g.notice(), "Undid Edit position");
  g.run(action::Redo{});
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(set {"id":12,"position":[2.0,0.0,0.0]})"}));
  EXPECT_EQ(g.notice(), "Redid Edit position");

  // Another thing, or the same one 0.9 s later, is an entry of its own.
  g.clock += 100ms;
  // Another field gives another merge key, so this is a second entry however little time has
  // passed. The next rotation comes 0.9 seconds later, past the limit, and makes the third.
  edit(g, "rotation", 10);
  g.clock += 900ms;
  edit(g, "rotation", 20);
  EXPECT_EQ(g.state.history.entries.size(), 3u);
}

// Without old values there is nothing an undo could send, so no entry is made. The command still
// goes out, and the outliner's row takes over the name and visibility without waiting for a reply.
TEST(EntityEdits, WithoutBothSnapshotsNothingIsRecordedButTheEditGoesOut) {
  FakeGame g;
  g.state.select_entity(true, 12);
  g.take();
  g.state.apply_entity_edit(parse(R"({"id": 12, "name": "Door"})"));
  g.state.outliner_entities = {{"Old", "cube", 12, true, EntityKind::Plain}};
  g.state.apply_entity_edit(parse(R"({"id": 12, "name": "Door", "visible": false})"));
  EXPECT_TRUE(g.state.history.entries.empty());
  EXPECT_EQ(g.take().size(), 2u);
  EXPECT_EQ(g.state.outliner_entities[0].name, "Door");
  EXPECT_FALSE(g.state.outliner_entities[0].visible);
  // The id is left out and the keys are listed in order, so the same set of fields gives the same
  // text however the edit was written.
  EXPECT_EQ(edit_key_list(parse(R"({"rotation": 1, "id": 3, "position": 2})")), "position,rotation");
}

TEST(UndoRedo, ARespawnMustAnswerBeforeTheNextStepAndRedoRemovesTheNewId) {
  FakeGame g;
  g.state.select_entity(true, 4);
  g.state.selected_json = parse(R"({"id": 4, "name": "Crate", "position": [1, 2, 3]})");
  g.take();
  g.run(action::Delete{});
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(remove {"id":4})"}));
  g.run(action::Undo{});
  engine::AgentRequest respawn = g.take_one();
  EXPECT_EQ(respawn.name + " " + args_text(respawn), R"(spawn {"name":"Crate","position":[1,2,3]})");
  EXPECT_TRUE(g.state.has_pending(ReplyKind::Respawn));
  // A redo pressed meanwhile waits for the answer, and then removes the new id.
  g.run(action::Redo{});
  EXPECT_TRUE(g.take().empty());
  g.answer(respawn, R"({"id": 9})");
  g.pump();
  EXPECT_EQ(g.state.selected_id, 9u);
  // An empty queue is enough: the waiting redo is run by the next frame, not by the reply itself.
  ActionQueue next_frame;
  run_editor_actions(g.state, next_frame);
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(remove {"id":9})"}));
  EXPECT_EQ(g.notice(), "Redid Delete");
  // Undo and redo queued in one frame run in that order, the redo once the
  // undo's re-spawn has answered.
  ActionQueue both{action::Undo{}, action::Redo{}};
  run_editor_actions(g.state, both);
  respawn = g.take_one();
  g.answer(respawn, R"({"id": 11})");
  g.pump();
  run_editor_actions(g.state, next_frame);
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(remove {"id":11})"}));
  // A world that never answers: past five seconds the redo is refused as before.
  g.run(action::Undo{});
  respawn = g.take_one();
  g.run(action::Redo{});
  // The reply is withheld here. At five seconds the waiting redo is given up and taken off the
  // list, so it cannot run unexpectedly later.
  g.clock += std::chrono::seconds(5);
  run_editor_actions(g.state, next_frame);
  EXPECT_TRUE(g.take().empty());
  EXPECT_EQ(g.notice(), "Still undoing the last step");
  EXPECT_TRUE(g.state.waiting_actions.empty());
}

TEST(UndoRedo, AnUndoneDeleteOfSeveralSelectsThemAllAgain) {
  FakeGame g;
  g.state.select_entity(true, 4);
  g.state.selected_json = parse(R"({"id": 4, "name": "Crate"})");
  g.state.multi_selection = {{5, parse(R"({"id": 5, "name": "Barrel"})")}, {6, parse(R"({"id": 6, "name": "Lamp"})")}};
  // The scene holds them as Lamp, Crate, Barrel: they come back in that order.
  g.state.outliner_entities = {{"Lamp", "", 6}, {"Floor", "", 1}, {"Crate", "", 4}, {"Barrel", "", 5}};
  g.take();
  g.run(action::Delete{});
  // The ids follow the outliner's order and not the order of selection, which was 4, 5, 6.
  EXPECT_EQ(g.sent_texts(), (std::vector<std::string>{R"(remove {"ids":[6,4,5]})"}));
  EXPECT_FALSE(g.state.has_selection);
  // Something else selected meanwhile gives way to what the undo brings back.
  g.state.select_entity(true, 2);
  g.run(action::Undo{});
  std::vector<engine::AgentRequest> respawns = g.take();
  ASSERT_EQ(respawns.size(), 3u);
  std::vector<std::string> names;
  for (const engine::AgentRequest& r : respawns) names.push_back(r.name + " " + args_text(r));
  EXPECT_EQ(names, (std::vector<std::string>{R"(spawn {"name":"Lamp"})", R"(spawn {"name":"Crate"})",
                                             R"(spawn {"name":"Barrel"})"}));
  // The answers give Lamp, Crate and Barrel the ids 10, 11 and 12. The first to come back becomes
  // the main selection and the other two join it.
  for (size_t i = 0; i < respawns.size(); ++i) g.answer(respawns[i], "{\"id\": " + std::to_string(10 + i) + "}");
  g.pump();
  EXPECT_EQ(g.state.selected_id, 10u);
  std::vector<uint64_t> others;
  for (const SelectionEntry& e : g.state.multi_selection) others.push_back(e.id);
  EXPECT_EQ(others, (std::vector<uint64_t>{11, 12}));
  // A single undone delete selects the one it brings back, alone.
  g.state.select_entity(true, 2);
  g.state.selected_json = parse(R"({"id": 2, "name": "Door"})");
  g.run(action::Delete{});
  g.take();
  g.state.select_entity(true, 3);
  // Makes a selection of two, so the checks below show that a single returning entity replaces all
  // of it and not just the main one.
  g.state.toggle_selected(7);
  g.run(action::Undo{});
  engine::AgentRequest respawn = g.take_one();
  g.answer(respawn, R"({"id": 20})");
  g.pump();
  EXPECT_EQ(g.state.selected_id, 20u);
  EXPECT_TRUE(g.state.multi_selection.empty());
}

TEST(UndoRedo, NothingToUndoShowsNothing) {
  FakeGame g;
  // With empty lists both steps return without a notice, and the change count stays at 0 because
  // no change was made.
  g.run(action::Undo{});
  g.run(action::Redo{});
  EXPECT_FALSE(g.state.notice);
  EXPECT_EQ(g.state.history.change_count, 0u);
}

}  // namespace
}  // namespace hv::editor
