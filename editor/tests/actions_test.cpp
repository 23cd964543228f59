// The actions step against a stand-in for the simulation: what each kind
// sends, records and shows.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "code/workspace/workspace.h"
#include "editor/collab/collab_client.h"
#include "editor/inspector/inspector.h"
#include "editor/tests/fake_game.h"
#include "shell/app/editor_link.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;
using Texts = std::vector<std::string>;

// Puts the state where a selected entity's answer has already come: cached answer, working copy
// and base all agree. The closing take throws away whatever was sent until then, so a test must
// collect earlier commands before it calls this, and what it reads afterwards comes from its own
// action.
void with_primary(FakeGame& g, uint64_t id, std::string_view values) {
  g.state.select_entity(true, id);
  g.state.selected_json = parse(values);
  g.state.selection_snapshot = entity_snapshot_from_json(*g.state.selected_json);
  g.state.selection_base = g.state.selection_snapshot;
  g.take();
}

TEST(Actions, DuplicateOneEntityNamesTheCopyAndMovesItAlongX) {
  FakeGame g;
  with_primary(g, 3, R"({"id": 3, "name": "Crate", "position": [2, 0, 5], "mesh": "cube"})");
  g.run(action::Duplicate{});
  // The copy's x goes from 2 to 3.0, while y and z keep the number text they had in the answer.
  // The id is left out of the spawn, since the game gives the copy its own.
  EXPECT_EQ(g.sent_texts(), (Texts{R"(spawn {"mesh":"cube","name":"Crate copy","position":[3.0,0,5]})"}));
  // The label waits in pending_spawn because the history entry cannot be made until the answer
  // brings the new entity's id.
  ASSERT_TRUE(g.state.pending_spawn);
  EXPECT_EQ(g.state.pending_spawn->label, "Duplicate");
  // Without cached values nothing happens.
  FakeGame unread;
  unread.state.select_entity(true, 3);
  unread.take();
  unread.run(action::Duplicate{});
  EXPECT_TRUE(unread.take().empty());
}

// The selection's values as their answer brings them.
void values_arrive(FakeGame& g, std::string_view values) {
  // Unlike with_primary this neither selects nor takes: the selection stays as the waiting actions
  // left it, and the commands they send in the next frame remain to be checked.
  g.state.selected_json = parse(values);
  g.state.selection_snapshot = entity_snapshot_from_json(*g.state.selected_json);
  g.state.selection_base = g.state.selection_snapshot;
}

void next_frame(FakeGame& g) {
  ActionQueue none;
  run_editor_actions(g.state, none);
}

// A shortcut pressed right after a click on a row comes before the
// selection's values: it waits for them, and what came after it waits
// behind it, so it acts on what was clicked and can be undone.
TEST(Actions, WhatActsOnTheSelectionWaitsForItsValues) {
  struct Case {
    const char* name;
    EditorAction action;
    Texts sent;
    std::vector<std::string> entries;
  };
  // Duplicate alone has no entry to expect here: its step is made when the spawn is answered, and
  // nothing answers it in this test. The other three know all they need for undo as soon as the
  // values are there, so they record at once.
  const Case cases[] = {
      {"duplicate", action::Duplicate{}, {R"(spawn {"name":"Crate copy","visible":true})"}, {}},
      {"delete", action::Delete{}, {R"(remove {"id":6})"}, {"Delete"}},
      {"hide", action::ToggleVisibility{}, {R"(set {"id":6,"visible":false})"}, {"Hide"}},
      {"material", action::SetMaterial{6, "bark"}, {R"(set {"id":6,"material":"bark"})"}, {"Edit material"}},
  };
  for (const Case& c : cases) {
    FakeGame g;
    g.state.select_entity(true, 6);
    g.take();
    // Selecting 7 behind the action tests the order. If it overtook the waiting action, the
    // command would be aimed at 7, or at nothing, rather than at the entity that was clicked.
    ActionQueue q{c.action, action::SelectOnly{7}};
    run_editor_actions(g.state, q);
    EXPECT_TRUE(g.take().empty()) << c.name;
    EXPECT_EQ(g.state.selected_id, 6u) << c.name << ": the click after it waits too";
    // Four seconds is still inside the limit, which the tests below reach at five, so the action
    // must neither go out nor be given up.
    g.clock += std::chrono::seconds(4);
    next_frame(g);
    EXPECT_TRUE(g.take().empty()) << c.name;
    values_arrive(g, R"({"id": 6, "name": "Crate", "visible": true})");
    next_frame(g);
    // One frame after the values came empties the whole queue: the command names 6, and then the
    // selection moves on to 7.
    EXPECT_EQ(g.sent_texts(), c.sent) << c.name;
    std::vector<std::string> labels;
    for (const HistoryEntry& e : g.state.history.entries) labels.push_back(e.label);
    EXPECT_EQ(labels, c.entries) << c.name;
    EXPECT_EQ(g.state.selected_id, 7u) << c.name;
    EXPECT_TRUE(g.state.waiting_actions.empty()) << c.name;
  }
}

// A Ctrl+D right after another, before the first copy's answer: the second
// copies the first copy, and each is a step of the history; an undo
// meanwhile waits for the step it would take back.
// A material click is for the entity selected when it was made: another
// selected before its values came takes nothing, and values that never come
// say so.
TEST(Actions, AMaterialClickIsForTheEntitySelectedThen) {
  FakeGame g;
  g.state.select_entity(true, 6);
  g.take();
  ActionQueue q{action::SetMaterial{6, "bark"}, action::SelectOnly{7}};
  run_editor_actions(g.state, q);
  // Selecting directly goes around the queue, so the waiting click for 6 meets another primary
  // entity, whose values then arrive.
  g.state.select_entity(true, 8);
  next_frame(g);
  values_arrive(g, R"({"id": 8, "name": "Other"})");
  next_frame(g);
  EXPECT_TRUE(g.take().empty());
  // The values of 8 name no material, so the snapshot reads mesh. Finding bark here would mean
  // that the click on 6 had landed on 8.
  EXPECT_EQ(g.state.selection_snapshot->material, "mesh");
  EXPECT_TRUE(g.state.history.entries.empty());

  FakeGame never;
  never.state.select_entity(true, 6);
  never.take();
  never.run(action::SetMaterial{6, "bark"});
  never.clock += std::chrono::seconds(5);
  next_frame(never);
  EXPECT_EQ(never.notice(), "Still reading the selection");
  EXPECT_TRUE(never.take().empty());
  EXPECT_TRUE(never.state.waiting_actions.empty());
}

// Three actions in one frame, each in need of the one before. The first spawn goes out at once;
// the second needs the first copy's id 4 and its values; the undo needs the second copy's id 5.
// The test gives these answers one by one and checks what each lets through.
TEST(Actions, AnActionWaitsForTheSpawnBeforeIt) {
  FakeGame g;
  with_primary(g, 3, R"({"id": 3, "name": "Crate"})");
  ActionQueue q{action::Duplicate{}, action::Duplicate{}, action::Undo{}};
  run_editor_actions(g.state, q);
  engine::AgentRequest first = g.take_one();
  g.answer(first, R"({"id": 4})");
  g.pump();
  // The answered copy has become the selection, but its values are a separate question, so they
  // are supplied here before the second duplicate can go.
  values_arrive(g, R"({"id": 4, "name": "Crate copy"})");
  next_frame(g);
  engine::AgentRequest second = g.take_one();
  EXPECT_EQ(second.name + " " + testing::args_text(second), R"(spawn {"name":"Crate copy copy"})");
  g.answer(second, R"({"id": 5})");
  g.pump();
  next_frame(g);
  // The undo takes back the newest step, removing 5 and not 4. That step moves to redo, and the
  // first duplicate's entry stays.
  EXPECT_EQ(g.sent_texts(), (Texts{R"(remove {"id":5})"}));
  ASSERT_EQ(g.state.history.redo.size(), 1u);
  EXPECT_EQ(g.state.history.entries.size(), 1u);
}

// Ctrl+D then Ctrl+S before the copy's answer: the game writes the copy
// into the file, and the save, which waited for the copy's step to be
// counted, leaves the scene saved rather than marked unsaved.
TEST(Actions, ASaveWaitsForTheSpawnBeforeItAndLeavesTheSceneSaved) {
  FakeGame g;
  with_primary(g, 3, R"({"id": 3, "name": "Crate"})");
  ActionQueue q{action::Duplicate{}, action::SaveScene{}};
  run_editor_actions(g.state, q);
  engine::AgentRequest spawn = g.take_one();
  EXPECT_EQ(spawn.name, "spawn");
  next_frame(g);
  EXPECT_TRUE(g.take().empty()) << "the save waits for the copy's answer";
  g.answer(spawn, R"({"id": 4})");
  g.pump();
  next_frame(g);
  engine::AgentRequest save = g.take_one();
  EXPECT_EQ(save.name, "save_scene");
  g.answer(save, R"({"path": "scenes/main.json"})");
  g.pump();
  // A save's reply tag holds the change count at the moment it was sent. Sent before the copy was
  // counted, the save would mark the older count as saved, and the scene would still look changed
  // after the answer.
  EXPECT_FALSE(g.state.scene_unsaved()) << "the copy is in the file";
}

TEST(Actions, SeveralEntitiesWaitForTheirValues) {
  FakeGame g;
  with_primary(g, 1, R"({"id": 1, "name": "A"})");
  // Entity 3 has no values yet. The duplicate is all or nothing: no spawn goes out for 1 and 2
  // while 3 is missing.
  g.state.multi_selection = {{2, parse(R"({"id": 2, "name": ""})")}, {3, std::nullopt}};
  g.run(action::Duplicate{});
  EXPECT_TRUE(g.take().empty());
  g.state.multi_selection[1].values = parse(R"({"id": 3, "position": [0, 1, 2]})");
  next_frame(g);
  std::vector<engine::AgentRequest> spawns = g.take();
  Texts sent;
  for (engine::AgentRequest& r : spawns) sent.push_back(r.name + " " + testing::args_text(r));
  // The primary entity comes first, then the others in the order of multi_selection. An empty name
  // stays empty instead of becoming a bare suffix, and a field the source's values lack, such as a
  // name or position, is not made up. The x of 0 becomes 1.0.
  EXPECT_EQ(sent, (Texts{R"(spawn {"name":"A copy"})", R"(spawn {"name":""})", R"(spawn {"position":[1.0,1,2]})"}));
  // The id in this tag is the source's index in the batch, not an entity: the primary is 0, so the
  // third spawn carries 2 although it copies entity 3.
  EXPECT_EQ(g.state.pending_requests[2].tag, (ReplyTag{ReplyKind::DuplicateSpawn, 0, 2}));
  ASSERT_TRUE(g.state.duplicate_batch);
  EXPECT_EQ(g.state.duplicate_batch->expected, 3u);
  // Answered, the batch selects its copies; the originals are selected again here.
  for (size_t i = 0; i < spawns.size(); ++i) g.answer(spawns[i], "{\"id\": " + std::to_string(10 + i) + "}");
  g.pump();
  with_primary(g, 1, R"({"id": 1, "name": "A"})");
  g.state.multi_selection = {{2, parse(R"({"id": 2, "name": ""})")}, {3, parse(R"({"id": 3})")}};

  // Entity 4 is not selected and must be the one row left. Entities 2 and 3 have no row at all,
  // which the delete has to bear.
  g.state.outliner_entities = {{"A", "", 1, true, EntityKind::Plain}, {"", "", 4, true, EntityKind::Plain}};
  g.run(action::Delete{});
  // Several entities go in one remove with a list of ids, where a single one is sent as id. The
  // entry is at index 1 because the three answered copies before it made one step together.
  EXPECT_EQ(g.sent_texts(), (Texts{R"(remove {"ids":[1,2,3]})"}));
  ASSERT_EQ(g.state.history.entries.size(), 2u);
  EXPECT_EQ(g.state.history.entries[1].label, "Delete 3 Entities");
  EXPECT_EQ(g.state.history.entries[1].before.size(), 3u);
  EXPECT_FALSE(g.state.has_selection);
  ASSERT_EQ(g.state.outliner_entities.size(), 1u);
  EXPECT_EQ(g.state.outliner_entities[0].id, 4u);

  // Values that never come: past five seconds the action says so and goes.
  with_primary(g, 1, R"({"id": 1, "name": "A"})");
  g.state.multi_selection = {{3, std::nullopt}};
  g.run(action::Duplicate{});
  g.clock += std::chrono::seconds(5);
  next_frame(g);
  EXPECT_EQ(g.notice(), "Still reading the selection");
  EXPECT_TRUE(g.take().empty());
  EXPECT_TRUE(g.state.waiting_actions.empty());
}

// Delete ends its wait differently from duplicate: it needs just the id, so after five seconds it
// is sent all the same. Without the earlier values there is nothing to build a spawn from, so no
// entry is recorded and undo cannot bring the entity back.
TEST(Actions, DeletingTheOnlyEntityWhoseValuesNeverCameRecordsNothing) {
  FakeGame g;
  g.state.select_entity(true, 6);
  g.take();
  g.run(action::Delete{});
  EXPECT_TRUE(g.take().empty());
  g.clock += std::chrono::seconds(5);
  next_frame(g);
  EXPECT_EQ(g.sent_texts(), (Texts{R"(remove {"id":6})"}));
  EXPECT_TRUE(g.state.history.entries.empty());
  g.run(action::Delete{});
  EXPECT_TRUE(g.take().empty()) << "nothing selected, nothing deleted";
}

TEST(Actions, VisibilityOfSeveralIsOneEntry) {
  FakeGame g;
  with_primary(g, 1, R"({"id": 1, "visible": true})");
  g.state.multi_selection = {{2, parse(R"({"id": 2})")}};
  g.state.outliner_entities = {{"", "", 1, true, EntityKind::Plain}, {"", "", 2, true, EntityKind::Plain}};
  g.run(action::SetVisibility{{{1, false}, {2, false}}});
  EXPECT_EQ(g.sent_texts(), (Texts{R"(set {"id":1,"visible":false})", R"(set {"id":2,"visible":false})"}));
  ASSERT_EQ(g.state.history.entries.size(), 1u);
  EXPECT_EQ(g.state.history.entries[0].label, "Hide");
  EXPECT_FALSE(g.state.selection_snapshot->visible);
  EXPECT_FALSE(g.state.outliner_entities[1].visible);
  // The cached answer of entity 2 had no visible member. The edit writes one into it, so the
  // cache, the primary's working copy and the outliner rows agree before the game has answered.
  EXPECT_EQ(json::to_text(*g.state.multi_selection[0].values), R"({"id":2,"visible":false})");
  g.run(action::Undo{});
  // Entity 2 never said that it was visible, yet its undo sends true: a missing member counts as
  // visible. One undo covers both entities, in the order of the edit.
  EXPECT_EQ(g.sent_texts(), (Texts{R"(set {"id":1,"visible":true})", R"(set {"id":2,"visible":true})"}));
  g.run(action::SetVisibility{{{1, true}}});
  EXPECT_EQ(g.state.history.entries.back().label, "Show");
}

// An entity list asked for just before a change that the outliner shows at
// once (the game answers in order, so the list is from before it) would take
// the change back until the next list. It is asked again instead; a move,
// which the outliner does not show, keeps the list.
TEST(Actions, AListFromBeforeAChangeTheOutlinerShowsIsAskedAgain) {
  struct Case {
    const char* name;
    std::function<void(FakeGame&)> change;
    bool list_kept;
    std::function<void(const EditorState&)> shown;  // the outliner after the stale list
  };
  // Gives a copy of the outliner's row, or none when the entity is not listed, which is what the
  // deleted case looks for.
  const auto row = [](const EditorState& s, uint64_t id) {
    for (const EntitySummary& e : s.outliner_entities)
      if (e.id == id) return std::optional<EntitySummary>(e);
    return std::optional<EntitySummary>();
  };
  const std::vector<Case> cases = {
      {"hidden", [](FakeGame& g) { g.run(action::SetVisibility{{{1, false}}}); }, false,
       [row](const EditorState& s) { EXPECT_FALSE(row(s, 1)->visible); }},
      {"renamed", [](FakeGame& g) { g.state.apply_entity_edit(parse(R"({"id": 1, "name": "oak"})")); }, false,
       [row](const EditorState& s) { EXPECT_EQ(row(s, 1)->name, "oak"); }},
      {"deleted", [](FakeGame& g) { g.run(action::Delete{}); }, false,
       [row](const EditorState& s) { EXPECT_FALSE(row(s, 1)); }},
      {"moved", [](FakeGame& g) { g.state.apply_entity_edit(parse(R"({"id": 1, "position": [4, 0, 0]})")); }, true,
       [row](const EditorState& s) { EXPECT_EQ(row(s, 1)->name, "tree"); }},
  };
  // The list as the game saw it before the change: both names are the old ones and entity 1 is
  // still there. Accepting it would undo the hidden, renamed and deleted cases on screen.
  const char* list = R"({"ok":true,"result":{"entities":[{"id":1,"name":"tree"},{"id":2,"name":"rock"}]}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGame g;
    g.state.outliner_entities = {{"tree", "", 1, true, EntityKind::Plain}, {"rock", "", 2, true, EntityKind::Plain}};
    with_primary(g, 1, R"({"id": 1, "name": "tree", "visible": true, "position": [0, 0, 0]})");
    // The question is asked first and held unanswered through the change, so its answer is older
    // than what the outliner shows when it arrives.
    g.state.send_command({ReplyKind::EntityList}, "list", json::Value::object());
    engine::AgentRequest asked = g.take_one();
    c.change(g);
    g.take();
    // Cleared so that the check at the end sees a refresh asked for by the stale answer, and not
    // one left over from the change itself.
    g.state.refresh_list_now = false;
    asked.reply.send(parse(list));
    g.pump();
    c.shown(g.state);
    EXPECT_EQ(g.state.refresh_list_now, !c.list_kept) << "asked again";
  }
}

TEST(Actions, GroupMovesAndLightingAreMergeableEntries) {
  FakeGame g;
  with_primary(g, 1, R"({"id": 1, "position": [0, 0, 0]})");
  g.state.multi_selection = {{2, parse(R"({"id": 2, "position": [5, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]})")},
                             {3, std::nullopt}};
  // The gizmo's mode supplies the verb of the label: the entry is called Rotate although these
  // transforms change nothing but positions.
  g.state.gizmo_mode = GizmoMode::Rotate;
  std::vector<json::Value> moved = {transform_to_json(1, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}),
                                    transform_to_json(2, {6, 0, 0}, {0, 0, 0}, {1, 1, 1}),
                                    transform_to_json(3, {9, 0, 0}, {0, 0, 0}, {1, 1, 1})};
  g.run(action::TransformGroup{moved});
  ASSERT_EQ(g.state.history.entries.size(), 1u);
  EXPECT_EQ(g.state.history.entries[0].label, "Rotate 2 Entities") << "the entity without values gets no items";
  // The key names the entities that got undo items, 1 and 2. Entity 3 is still moved, so three
  // commands go out for an entry about two.
  EXPECT_EQ(g.state.history.entries[0].merge_key, "group:1,2");
  EXPECT_EQ(g.take().size(), 3u);

  // The settings and their base start equal and then the working copy alone gets the new fog, as
  // an edit in progress leaves them. The undo value is read from the base, hence 0.0 and not 0.3.
  g.state.world_settings = g.state.world_settings_base = WorldSettings{};
  g.state.world_settings->fog = 0.3f;
  g.run(action::EditLighting{parse(R"({"fog": 0.3})")});
  EXPECT_EQ(g.sent_texts(), (Texts{R"(lighting {"fog":0.3})"}));
  EXPECT_EQ(g.state.history.entries.back().label, "Edit lighting");
  EXPECT_EQ(g.state.history.entries.back().merge_key, "lighting:fog");
  EXPECT_EQ(g.state.history.entries.back().before[0].call, (engine::CommandCall{"lighting", parse(R"({"fog":0.0})")}));
  // The base has caught up with the edit, so the next lighting edit would take 0.3 as its earlier
  // value.
  EXPECT_EQ(g.state.world_settings_base, g.state.world_settings);
}

TEST(Actions, ACancelledDragTakesItsEntryBackAndRestores) {
  FakeGame g;
  with_primary(g, 1, R"({"id": 1, "position": [0, 0, 0]})");
  // The mark is read before the drag's first edit. The edit raises the count and adds an entry;
  // cancelling goes back to the mark, so a scene that was saved before the drag is not left marked
  // as changed.
  const uint64_t mark = g.state.history.change_count;
  g.state.selection_snapshot->position = {4, 0, 0};
  g.state.apply_entity_edit(parse(R"({"id": 1, "position": [4, 0, 0]})"));
  g.take();
  g.run(action::CancelDrag{parse(R"({"id": 1, "position": [0, 0, 0]})"), mark,
                           {parse(R"({"id": 2, "position": [7, 0, 0]})")}});
  EXPECT_TRUE(g.state.history.entries.empty());
  EXPECT_EQ(g.state.history.change_count, mark);
  EXPECT_FALSE(g.state.history.last_push);
  // The primary's transform is restored first and then the group's. These commands go to the game
  // without making entries of their own.
  EXPECT_EQ(g.sent_texts(), (Texts{R"(set {"id":1,"position":[0,0,0]})", R"(set {"id":2,"position":[7,0,0]})"}));
}

TEST(Actions, GameJsonWaitsForASavedScene) {
  FakeGame g;
  // A change count of 1 against a saved count of 0 makes the scene unsaved. Below, the counts are
  // made equal so that the painted terrain is the one thing still in the way.
  g.state.history.change_count = 1;
  g.run(action::WriteGameJson{"{}"});
  EXPECT_EQ(g.notice(), "Save the scene first");
  EXPECT_TRUE(g.take().empty());
  g.state.saved_change_count = 1;
  g.state.terrain.painted = true;
  g.run(action::WriteGameJson{"{}"});
  EXPECT_TRUE(g.take().empty()) << "a painted terrain is unsaved too";
  g.state.terrain.painted = false;
  g.run(action::WriteGameJson{"{\"title\":\"T\"}"});
  engine::AgentRequest read = g.take_one();
  EXPECT_EQ(read.name + " " + testing::args_text(read), R"(read_file {"path":"game.json"})") << "the file is read again first";
  // The write is held until the read is answered, because the file on disk has to be compared
  // before it is replaced.
  g.answer(read, R"({"text": "{}"})");
  g.pump();
  EXPECT_EQ(g.sent_texts(), (Texts{R"(write_file {"path":"game.json","text":"{\"title\":\"T\"}"})"}));
}

// Another program changed game.json after the project tab read it: the save
// writes nothing over it, the file's new values come into the form around
// the user's edit, and the next save writes both.
TEST(Actions, GameJsonChangedOnDiskSinceTheFormReadItComesIntoTheForm) {
  FakeGame g;
  Result<GameSettingsForm> form = game_settings_form_from_text(R"({"title": "Old", "window": [1600, 900]})", {});
  ASSERT_TRUE(form);
  g.state.project_settings = std::move(*form);
  g.state.project_settings->text("title") = "New";
  // Plays one save through: takes the form's text, runs the action, answers its read with the
  // given disk contents, and returns what was sent after that. An empty result means that the save
  // stopped without writing.
  const auto save = [&](std::string_view disk) {
    std::optional<std::string> text = game_json_text(*g.state.project_settings);
    EXPECT_TRUE(text) << "the form is edited";
    g.run(action::WriteGameJson{text.value_or("")});
    engine::AgentRequest read = g.take_one();
    EXPECT_EQ(read.name, "read_file");
    json::Value answer = json::Value::object();
    answer.set("text", std::string(disk));
    std::move(read).reply_ok(std::move(answer));
    g.pump();
    return g.take();
  };
  // Against what the form loaded, the title is the same, the window differs, and version and mods
  // are new. The user's title edit and the other program's changes therefore do not collide.
  constexpr std::string_view kChanged = R"({"title": "Old", "window": [1280, 720], "version": "0.2", "mods": 3})";
  EXPECT_TRUE(save(kChanged).empty()) << "nothing written over the other program's change";
  EXPECT_EQ(g.notice(), "game.json changed on disk: the form has its new values and your changes; save again");
  const GameSettingsForm& f = *g.state.project_settings;
  EXPECT_EQ(f.texts[0], "New") << "the user's edit stays";
  EXPECT_EQ(f.texts[4], "0.2");
  // The loaded value moves along with the shown one, so the version from disk does not count as an
  // edit by the user. The title still differs from its loaded value, which keeps the form changed.
  EXPECT_EQ(f.loaded_texts[4], "0.2");
  EXPECT_EQ(f.window_width, 1280);
  EXPECT_EQ(f.loaded_width, 1280);
  EXPECT_TRUE(project_settings_changed(f));
  // The same disk contents pass this time, because the form's loaded values now match them. The
  // written text must also keep mods, which came from the disk.
  std::vector<engine::AgentRequest> written = save(kChanged);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].name, "write_file");
  const std::string text(json::string_member(written[0].args, "text"));
  for (std::string_view kept : {"\"title\": \"New\"", "\"version\": \"0.2\"", "[1280, 720]", "\"mods\": 3"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
}

// Each block removes one obstacle and meets the next, which fixes the order of the checks: unsaved
// scene, edited project form, unknown game folder, missing exe. None of these early ends may leave
// an export_result.
TEST(Actions, TheExportSaysWhatItWaitsFor) {
  FakeGame g;
  g.state.history.change_count = 2;
  g.run(action::ExportGame{});
  EXPECT_EQ(g.notice(), "Save first: the export reads the files on disk");
  g.state.saved_change_count = 2;
  g.state.project_settings = GameSettingsForm{};
  g.state.project_settings->texts[0] = "Changed";
  g.run(action::ExportGame{});
  EXPECT_EQ(g.notice(), "Save first: the export reads the files on disk");
  mark_project_settings_saved(*g.state.project_settings);
  g.run(action::ExportGame{});
  EXPECT_EQ(g.notice(), "The game folder is not known yet");
  EXPECT_FALSE(g.state.export_result);

  g.state.project.root = "/games/Space Game/";
  g.run(action::ExportGame{});
  EXPECT_EQ(g.notice(), "Cannot find the engine's exe");
  EXPECT_FALSE(g.state.export_result);
  // The form's title comes first as the export's name. The checks below empty one source after
  // another to reach the next.
  EXPECT_EQ(export_name(g.state), "Changed");
  g.state.project_settings->texts[0] = "My Game: Part 2.";
  // The colon and the final dot are dropped, while the spaces inside the name stay.
  EXPECT_EQ(export_name(g.state), "My Game Part 2");
  g.state.project_settings->texts[0] = " ?? ";
  g.state.project.title = "Space: The Game";
  // Nothing usable is left of the form's title once its question marks and spaces are gone, so the
  // project's title is used, cleaned in the same way.
  EXPECT_EQ(export_name(g.state), "Space The Game");
  g.state.project.title.reset();
  // Without a title the last folder of the root gives the name, its trailing slash ignored. A root
  // of just a slash has no such folder and ends at the fixed name Game.
  EXPECT_EQ(export_name(g.state), "Space Game");
  g.state.project.root = "/";
  EXPECT_EQ(export_name(g.state), "Game");
}

TEST(Actions, NewScriptsFindAFreeName) {
  FakeGame g;
  // The name has outer spaces, capitals and a mark, all of which must go: it becomes big_door,
  // with an underscore for the inner space.
  g.state.outliner_entities = {{"  Big Door!  ", "", 5, true, EntityKind::Plain}};
  g.run(action::NewScript{5});
  EXPECT_EQ(g.sent_texts(),
            (Texts{R"(script {"new":true,"path":"scripts/big_door.luau","source":"function start()\nend\n\nfunction update(dt)\nend\n"})"}));
  EXPECT_EQ(g.state.pending_requests.back().tag, (ReplyTag{ReplyKind::NewScript, 0, 5}));
  g.state.project_lists.scripts = {"Scripts/Big_Door.LUAU", "scripts/big_door_2.luau"};
  // Names are compared without regard to case, so the first script listed takes big_door. With
  // big_door_2 also in use, the number goes on to 3.
  EXPECT_EQ(new_script_path(g.state, 5), "scripts/big_door_3.luau");
  // No entity 99 is listed, so there is no name to build on and the fixed word entity is used.
  EXPECT_EQ(new_script_path(g.state, 99), "scripts/entity.luau");
  with_primary(g, 5, R"({"id": 5, "name": "Gate"})");
  EXPECT_EQ(new_script_path(g.state, 5), "scripts/gate.luau") << "the selection's name comes first";
}

// A stroke's dabs go while the last one's answer is on its way, each
// answer naming its stroke; a preview then waits.
TEST(Actions, AStrokeWhileTheLastIsUnansweredGoesAPreviewWaits) {
  FakeGame g;
  g.run(action::TerrainStroke{"paint", parse(R"({"apply": true, "stroke": 40, "layer": 1})")});
  EXPECT_EQ(g.state.pending_requests.back().tag, (ReplyTag{ReplyKind::Brush, kPaintedStroke, 40}));
  ASSERT_TRUE(g.state.terrain.pending_stroke);
  EXPECT_EQ(g.state.terrain.pending_stroke->number, 40u);
  EXPECT_TRUE(g.state.terrain.pending_stroke->painted);
  EXPECT_EQ(g.state.last_stroke_time, g.clock);
  g.run(action::TerrainStroke{"sculpt", parse(R"({"apply": true, "stroke": 41})")});
  EXPECT_EQ(g.state.pending_requests.back().tag, (ReplyTag{ReplyKind::Brush, kSculptedStroke, 41}));
  g.run(action::TerrainStroke{"sculpt", parse(R"({"apply": false})")});
  // The preview has apply false. With strokes unanswered it is held back, so just the two dabs are
  // found here.
  EXPECT_EQ(g.take().size(), 2u) << "both strokes, not the preview";
}

TEST(Actions, TheSimpleKinds) {
  struct Case {
    EditorAction action;
    Texts sent;
    const char* notice;
  };
  const Case cases[] = {
      {action::SaveScene{}, {"save_scene {}"}, ""},
      {action::MoveCamera{parse(R"({"position": [1, 2, 3]})")}, {R"(camera {"position":[1,2,3]})"}, ""},
      {action::AddEntity{parse(R"({"mesh": "cube"})"), "Add Cube"}, {R"(spawn {"mesh":"cube"})"}, ""},
      {action::PrefabCommand{parse(R"({"action": "make", "id": 3})")}, {R"(prefab {"action":"make","id":3})"}, ""},
      {action::RestoreAutosave{}, {R"(autosave {"action":"restore"})"}, ""},
      {action::DiscardAutosave{}, {R"(autosave {"action":"discard"})"}, ""},
      {action::ClearErrors{}, {R"(errors {"clear":true})"}, ""},
      {action::NoOp{}, {}, ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh game with an autosave on offer and an error line, so restore, discard
    // and clear have something to act on and no case sees what another left.
    FakeGame g;
    g.state.autosave_offer = "then";
    g.state.error_lines = {"x"};
    g.run(c.action);
    EXPECT_EQ(g.sent_texts(), c.sent) << c.action.index();
    EXPECT_EQ(g.notice(), c.notice) << c.action.index();
  }
  FakeGame g;
  g.state.autosave_offer = "then";
  g.run(action::RestoreAutosave{});
  // The offer goes as soon as the command is sent, without waiting for the game's answer.
  EXPECT_FALSE(g.state.autosave_offer);
  // Edits set aside on offer are named: the game restores or discards that file.
  for (const bool restore : {true, false}) {
    FakeGame aside;
    aside.state.autosave_offer = "then";
    aside.state.autosave_offer_path = ".halvern/autosave/scenes/main.kept.json";
    aside.state.autosave_offer_set_aside = true;
    if (restore)
      aside.run(action::RestoreAutosave{});
    else
      aside.run(action::DiscardAutosave{});
    EXPECT_EQ(aside.sent_texts(), Texts{std::string("autosave {\"action\":\"") + (restore ? "restore" : "discard") +
                                        R"(","path":".halvern/autosave/scenes/main.kept.json"})"});
    // The offer, its path and the set-aside flag are cleared together; a path left behind would
    // name this file in the command for a later offer.
    EXPECT_FALSE(aside.state.autosave_offer || aside.state.autosave_offer_path || aside.state.autosave_offer_set_aside);
  }
}

// Invite People opens the pop-up; Join Project opens the dialog with the
// name from Your Name, and never replaces a dialog already open.
TEST(Actions, InvitePeopleAndJoinProject) {
  FakeGame g;
  g.state.collab->display_name = "Ann";
  g.run(action::OpenCollabInvite{});
  EXPECT_TRUE(g.state.collab_invite_open);
  g.run(action::OpenJoinDialog{});
  ASSERT_TRUE(g.state.pending_join);
  EXPECT_EQ(g.state.pending_join->invite, "");
  EXPECT_EQ(g.state.pending_join->name, "Ann");
  // Text already typed must survive a second Join Project, and so must the name taken at the first
  // opening, even though the display name has changed since.
  g.state.pending_join->invite = "typed";
  g.state.collab->display_name = "Bo";
  g.run(action::OpenJoinDialog{});
  EXPECT_EQ(g.state.pending_join->invite, "typed");
  EXPECT_EQ(g.state.pending_join->name, "Ann");
  EXPECT_TRUE(g.take().empty());
  EXPECT_EQ(g.notice(), "");
}

// Opening a file in the Workshop shows the Workshop and asks the game for
// the file in the same frame.
TEST(Actions, OpenInWorkshopShowsTheWorkshopAndReadsTheFile) {
  FakeGame g;
  g.state.editing = true;
  g.run(action::OpenInWorkshop{"scripts/a.luau"});
  EXPECT_EQ(g.state.view, EditorView::Workshop);
  // The file's request has already left the workspace's queue in this same run and is now pending,
  // waiting for the game's answer.
  EXPECT_TRUE(g.state.code->requests.empty());
  ASSERT_EQ(g.state.code->pending.size(), 1u);
  EXPECT_EQ(g.notice(), "");
}

TEST(Actions, PlayingInsideTheEditorPausesAndRuns) {
  FakeGame g;
  g.state.multi_selection = {{2, parse("{}")}};
  g.run(action::TogglePlaying{});
  EXPECT_TRUE(g.state.playing);
  g.run(action::TogglePlaying{});
  EXPECT_FALSE(g.state.playing);
  g.take();
  // Pausing is a message of its own and not a command, so it is found in others after take has
  // drained the channel. The first toggle lets the game run and the second holds it again.
  ASSERT_EQ(g.others.size(), 2u);
  EXPECT_FALSE(std::get<engine::app::Paused>(g.others[0]).paused);
  EXPECT_TRUE(std::get<engine::app::Paused>(g.others[1]).paused);
  EXPECT_FALSE(g.state.multi_selection[0].values) << "paused again, the values are read anew";
}

TEST(Actions, ClosingWithUnsavedChangesAutosavesFirst) {
  FakeGame g;
  g.state.editing = true;
  g.state.history.change_count = 1;
  g.run(action::CloseEditor{});
  EXPECT_TRUE(g.take().empty() && g.others.empty()) << "unsaved work: the editor asks first";
  ASSERT_TRUE(g.state.leave_prompt);
  g.run(action::Leave{action::LeaveChoice::DontSave});
  // Taking the list out leaves it empty, so the next check sees the close that the second
  // CloseEditor asks for, and not this one.
  EXPECT_EQ(std::exchange(g.state.window_actions, {}), std::vector{shell::WindowAction::Close});
  g.run(action::CloseEditor{});
  EXPECT_EQ(g.state.window_actions, std::vector{shell::WindowAction::Close}) << "agreed, it ends as Close does";
  EXPECT_TRUE(g.take().empty() && g.others.empty()) << "the frame loop's way out writes the autosave";
  // The stand-in simulation answers the autosave a moment later.
  std::thread game([&] {
    // The answer has to come from another thread, because autosave_before_leaving holds its caller
    // until the reply arrives or its time is up.
    std::optional<engine::AppMessage> m = g.channel->recv();
    ASSERT_TRUE(m);
    auto* c = std::get_if<engine::app::Command>(&*m);
    ASSERT_TRUE(c);
    EXPECT_EQ(testing::args_text(c->request), R"({"action":"save"})");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::move(c->request).reply_ok(parse("{}"));
  });
  autosave_before_leaving(g.state);
  game.join();
  // The answered autosave records the change count it covers, here 1.
  EXPECT_EQ(g.state.autosaved_change_count, 1u);

  FakeGame saved;
  const auto before = EditorClock::now();
  autosave_before_leaving(saved.state);
  EXPECT_TRUE(saved.take().empty()) << "a saved scene needs no autosave";
  // The autosave on offer is kept for the next start beside this run's
  // edits: the game sets it aside.
  FakeGame offered;
  offered.state.history.change_count = 1;
  offered.state.autosave_offer = "an earlier session";
  // Nobody answers here, so a short limit keeps the test quick; what matters is that the save was
  // sent despite the offer.
  autosave_before_leaving(offered.state, std::chrono::milliseconds(50));
  EXPECT_EQ(offered.sent_texts(), (Texts{R"(autosave {"action":"save"})"}))
      << "this run's edits are autosaved too";
  FakeGame silent;
  silent.state.history.change_count = 1;
  autosave_before_leaving(silent.state, std::chrono::milliseconds(200));
  EXPECT_GE(EditorClock::now() - before, std::chrono::milliseconds(200)) << "an unanswered autosave is waited for";
  // The upper bound shows that the wait ends at its limit: a game that never answers must not keep
  // the editor from closing.
  EXPECT_LT(EditorClock::now() - before, std::chrono::seconds(2));
}

}  // namespace
}  // namespace hv::editor
