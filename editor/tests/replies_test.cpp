// The reply pump: every kind of answer applied by its tag, with the notices
// it shows, stale reads dropped, answers in sending order, the duplicate
// batch and the export's outcome.

#include <gtest/gtest.h>

#include <functional>

#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;

// Sends one command with the tag, answers it with `answer` and pumps.
void answer_with(FakeGame& g, ReplyTag tag, std::string_view answer) {
  // The name "x" and the empty arguments stand in for any command. How the answer is applied hangs
  // on the tag, which the state keeps with the pending request.
  g.state.send_command(tag, "x", json::Value::object());
  engine::AgentRequest r = g.take_one();
  // Sending the reply changes no state by itself; the answer is applied when the pump runs, so the
  // two must stay in this order.
  r.reply.send(parse(answer));
  g.pump();
}

// One row of the table below: `before` shapes the state, `answer` arrives under `tag`, and `check`
// looks at what the pump made of it.
struct Case {
  const char* what;
  // The kind, then two numbers that each kind reads in its own way. The last one is an entity id
  // for Selection, the change count at sending for SaveScene, and the stroke's number for Brush.
  ReplyTag tag;
  const char* answer;
  // May be left empty, and the runner then skips it.
  std::function<void(EditorState&)> before;
  // Must be set: the runner calls it without a test, and an empty std::function throws when
  // called.
  std::function<void(const EditorState&)> check;
};

// No notice reads as an empty text, which keeps a failing check from dereferencing an empty
// optional. A case that needs to know that no notice was shown tests `s.notice` itself.
std::string notice_of(const EditorState& s) { return s.notice ? s.notice->text : ""; }
// False both for a plain notice and for none at all, so a case expecting false checks the text as
// well.
bool error_notice(const EditorState& s) { return s.notice && s.notice->kind == NoticeKind::Error; }

// Selects the entity and lowers the two refresh flags, so that a flag found raised in a check was
// raised by the answer and not by the selecting.
void selected(EditorState& s, uint64_t id) {
  s.select_entity(true, id);
  s.refresh_selection_now = s.refresh_files_now = false;
}

// Two steps and one to redo, three changes, one of them saved.
void unsaved_steps(EditorState& s) {
  // The entries are default-made, because the checks look only at how many steps are left.
  s.history.entries.resize(2);
  s.history.redo.resize(1);
  // With 3 changes against a saved mark of 1 the scene starts out unsaved. The cases using this
  // send the count of 3 or an earlier 2 in their tag, and the difference decides whether the scene
  // ends up saved.
  s.history.change_count = 3;
  // The clock's epoch is still a value, unlike an empty optional, so a check can see whether the
  // history was cleared.
  s.history.last_push = EditorClock::time_point{};
  s.saved_change_count = 1;
}

// Rows are independent, as each runs in a game of its own. A new reply kind needs at least one row
// here, or the count at the end of EveryKindAppliesItsAnswer fails.
const Case kCases[] = {
    {"entity list", {ReplyKind::EntityList}, R"({"ok":true,"result":{"entities":[{"id":1,"name":"A"},{"id":2}],"total":9}})",
     {},
     [](const EditorState& s) {
       // A failed ASSERT returns from this lambda only. It guards the indexing below it, and the
       // runner still goes on to the next row.
       ASSERT_EQ(s.outliner_entities.size(), 2u);
       EXPECT_EQ(s.outliner_entities[0].name, "A");
       // The total is taken from the answer and not from the list: two entities came, but the
       // world reports 9.
       EXPECT_EQ(s.entity_total, 9u);
       EXPECT_TRUE(s.entity_list_received);
     }},
    {"the entity list of a world replaced under a live session greets the room again", {ReplyKind::EntityList},
     R"({"ok":true,"result":{"entities":[],"generation":4,"total":0}})",
     [](EditorState& s) {
       LiveSession& live = s.collab->live.emplace(LiveSession::start(false, 2, 1, {}, LiveInstant{}));
       // Whatever starting a session may have queued is thrown away, so the one message counted in
       // the check is the one the new world caused.
       live.outgoing.clear();
       live.scene = SceneSync{SceneState::Live};
       // The session knows generation 3 and the answer brings 4. That difference is what marks the
       // world as replaced.
       live.generation = 3;
     },
     [](const EditorState& s) {
       ASSERT_TRUE(s.collab->live);
       EXPECT_EQ(s.collab->live->generation, 4u);
       // The scene agreed with the room was that of the old world, so a Live scene falls back to
       // Waiting until the room has answered the new hello.
       EXPECT_EQ(s.collab->live->scene.state, SceneState::Waiting);
       EXPECT_EQ(s.collab->live->outgoing.size(), 1u) << "the hello";
     }},
    {"entity list without a total counts its entities", {ReplyKind::EntityList},
     R"({"ok":true,"result":{"entities":[{"id":1}],"total":-1}})", {},
     [](const EditorState& s) { EXPECT_EQ(s.entity_total, 1u); }},
    {"selection values", {ReplyKind::Selection, 0, 4}, R"({"ok":true,"result":{"id":4,"name":"Crate"}})",
     [](EditorState& s) { selected(s, 4); },
     [](const EditorState& s) {
       ASSERT_TRUE(s.selection_snapshot);
       EXPECT_EQ(s.selection_snapshot->name, "Crate");
       // The snapshot is the copy the inspector edits and the base is what the world last said.
       // They start equal, and a later difference between them marks a value the person changed.
       EXPECT_EQ(s.selection_base, s.selection_snapshot);
       EXPECT_EQ(json::to_text(*s.selected_json), R"({"id":4,"name":"Crate"})");
     }},
    {"selection values of another entity than the primary are dropped", {ReplyKind::Selection, 0, 5},
     R"({"ok":true,"result":{"id":5}})", [](EditorState& s) { selected(s, 4); },
     [](const EditorState& s) { EXPECT_FALSE(s.selected_json); }},
    {"selection values while a field is being edited come in only where the person changed nothing",
     {ReplyKind::Selection, 0, 4}, R"({"ok":true,"result":{"id":4,"name":"New","position":[2,1,5],"tag":3}})",
     [](EditorState& s) {
       selected(s, 4);
       EntitySnapshot base;
       base.id = 4;
       // Traced for the position: x is 0 in both copies and takes the answer's 2, y is 1
       // everywhere, and z was typed as -3 over a base of 0, so it keeps -3 although the answer
       // says 5.
       base.position = {0, 1, 0};
       s.selection_base = base;
       s.selection_snapshot = base;
       s.selection_snapshot->name = "Typed";
       s.selection_snapshot->position[2] = -3;
       s.inspector_editing = true;
     },
     [](const EditorState& s) {
       EXPECT_EQ(s.selection_snapshot->name, "Typed");
       EXPECT_EQ(s.selection_snapshot->position, (std::array<float, 3>{2, 1, -3}));
       // The tag was left alone by the person, so the world's value comes in even while other
       // fields are being edited.
       EXPECT_EQ(s.selection_snapshot->tag, 3u);
       EXPECT_EQ(s.selection_base->name, "");
       // The base moves only where the answer was taken. Its z stays 0 and its name stays empty,
       // so the typed values still differ from it and are kept at the next read too. Moving z to 5
       // here would lose track of what the edit started from.
       EXPECT_EQ(s.selection_base->position, (std::array<float, 3>{2, 1, 0}));
       EXPECT_EQ(s.selection_base->tag, 3u);
       EXPECT_FALSE(s.selected_json) << "the world's record is taken whole once the edit ends";
     }},
    {"the land's own tile, selected by id, leaves the selection with why", {ReplyKind::Selection, 0, 5},
     R"({"ok":true,"result":{"id":5,"mesh":"#17","roughness":0.95,"terra":true}})",
     [](EditorState& s) {
       selected(s, 5);
       // A second member is waiting behind the primary, to show who takes over when the primary is
       // turned out.
       s.multi_selection = {{2, std::nullopt}};
     },
     [](const EditorState& s) {
       EXPECT_EQ(s.selected_id, 2u) << "the next one leads";
       EXPECT_TRUE(s.multi_selection.empty());
       // The answer described entity 5. Keeping it would show the land's values under entity 2,
       // which now leads.
       EXPECT_FALSE(s.selected_json);
       EXPECT_EQ(notice_of(s), "Entity 5 is part of the terrain: shape the land with the terrain tools");
     }},
    {"a failed read of the primary takes it out of the selection", {ReplyKind::Selection, 0, 4},
     R"({"ok":false,"error":"no entity 4"})", [](EditorState& s) { selected(s, 4); },
     [](const EditorState& s) {
       // There was no other member to lead, so nothing is selected any more. The entity list is
       // asked for again, since the entity may be gone from the world.
       EXPECT_FALSE(s.has_selection);
       EXPECT_TRUE(s.refresh_list_now);
       // An entity that vanished is no error of the person's, so the read fails without a notice.
       EXPECT_FALSE(s.notice);
     }},
    {"lighting", {ReplyKind::Lighting},
     R"({"ok":true,"result":{"sun_direction":[0,1,0],"sun_intensity":3,"ambient":0.4,"fog":0,"exposure":1,"gi":0}})",
     {}, [](const EditorState& s) {
       ASSERT_TRUE(s.world_settings);
       // As with an entity, a plain read sets the edited copy and its base to the same values.
       EXPECT_EQ(s.world_settings, s.world_settings_base);
     }},
    {"lighting during an inspector edit leaves both copies", {ReplyKind::Lighting},
     R"({"ok":true,"result":{"sun_direction":[0,1,0],"sun_intensity":3,"ambient":0.4,"fog":0,"exposure":1,"gi":0}})",
     [](EditorState& s) {
       // Both copies are equal, so the person changed no lighting value, and still the answer's 3
       // is not taken below. Lighting is held back whole during an edit and is not merged field by
       // field as an entity is.
       s.world_settings = s.world_settings_base = WorldSettings{};
       s.inspector_editing = true;
     },
     [](const EditorState& s) { EXPECT_EQ(s.world_settings->sun_intensity, 0); }},
    {"a failed lighting read is an error notice", {ReplyKind::Lighting}, R"({"ok":false,"error":"no sky"})", {},
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "no sky");
       EXPECT_TRUE(error_notice(s));
     }},
    {"terrain status", {ReplyKind::TerrainStatus}, R"({"ok":true,"result":{"ready":true,"tiles":3}})", {},
     [](const EditorState& s) {
       // Presence follows `ready` in the answer.
       EXPECT_TRUE(s.terrain.present);
       EXPECT_TRUE(s.project_has_terrain);
       EXPECT_EQ(s.terrain.tiles, 3u);
     }},
    {"a scene without terrain takes the brushes away", {ReplyKind::TerrainStatus},
     R"({"ok":true,"result":{"ready":false,"size":null,"layers":[]}})",
     [](EditorState& s) { s.project_has_terrain = s.terrain.present = true; },
     [](const EditorState& s) {
       // Both flags were raised beforehand, so this shows that the answer lowers them and does not
       // merely leave them unset.
       EXPECT_FALSE(s.terrain.present);
       EXPECT_FALSE(s.project_has_terrain);
     }},
    {"a failed edit reloads the values", {ReplyKind::Edit}, R"({"ok":false,"error":"bad mesh"})", {},
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "bad mesh");
       // The inspector may be showing a value the world refused. The tag does not say whether an
       // entity or the lighting was edited, so both are read again.
       EXPECT_TRUE(s.refresh_selection_now && s.refresh_lighting_now);
     }},
    {"an edit without an error text", {ReplyKind::Edit}, R"({"ok":"yes"})", {},
     [](const EditorState& s) { EXPECT_EQ(notice_of(s), "the command failed"); }},
    {"a saved scene", {ReplyKind::SaveScene, 0, 5}, R"({"ok":true,"result":{"path":"scenes/main.json"}})",
     [](EditorState& s) {
       // Equal to the count in the tag: no edit was made between sending the save and its answer.
       s.history.change_count = 5;
       s.terrain.edited = s.terrain.painted = true;
     },
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "Saved scenes/main.json");
       EXPECT_FALSE(error_notice(s));
       // The saved mark is the count carried by the tag, not the history's present one; the next
       // case shows why that matters.
       EXPECT_EQ(s.saved_change_count, 5u);
       EXPECT_FALSE(s.scene_unsaved());
       EXPECT_TRUE(s.last_save_time);
     }},
    {"an edit made while the save was on its way stays unsaved", {ReplyKind::SaveScene, 0, 5},
     R"({"ok":true,"result":{"path":"scenes/main.json"}})", [](EditorState& s) { s.history.change_count = 6; },
     [](const EditorState& s) {
       // The history stands at 6 and the save was sent at 5. Taking the present count would mark
       // the sixth change as saved although the file lacks it.
       EXPECT_EQ(s.saved_change_count, 5u);
       EXPECT_TRUE(s.scene_unsaved()) << "the file holds the world as it was when the save was sent";
     }},
    {"a saved scene without its path", {ReplyKind::SaveScene}, R"({"ok":true,"result":{}})", {},
     [](const EditorState& s) { EXPECT_EQ(notice_of(s), "Saved the scene file"); }},
    {"a spawn records its entry and selects the new entity", {ReplyKind::Spawn}, R"({"ok":true,"result":{"id":12}})",
     [](EditorState& s) { s.pending_spawn = PendingSpawn{parse(R"({"name":"Crate","cmd":"spawn"})"), "Add Cube"}; },
     [](const EditorState& s) {
       // The entry is written only now because its undo needs the id that the answer brings; until
       // then the arguments wait in `pending_spawn`.
       ASSERT_EQ(s.history.entries.size(), 1u);
       EXPECT_EQ(s.history.entries[0].label, "Add Cube");
       EXPECT_EQ(s.history.entries[0].before[0].call, (engine::CommandCall{"remove", parse(R"({"id":12})")}));
       // The redo step keeps the spawn's arguments without the `cmd` key, which is not one of
       // them.
       EXPECT_EQ(json::to_text(s.history.entries[0].after[0].call.args), R"({"name":"Crate"})");
       // A redo gives the entity a new id. Remembering 12 here lets the history tie that new id to
       // the one its other steps use.
       EXPECT_EQ(s.history.entries[0].after[0].brings_back, 12u);
       EXPECT_FALSE(s.pending_spawn);
       EXPECT_EQ(s.selected_id, 12u);
       EXPECT_TRUE(s.refresh_list_now);
     }},
    {"a member's values", {ReplyKind::SelectionMember, 0, 2}, R"({"ok":true,"result":{"id":2,"name":"B"}})",
     [](EditorState& s) {
       selected(s, 1);
       // A member without values is one whose read has not been answered yet.
       s.multi_selection = {{2, std::nullopt}};
     },
     [](const EditorState& s) {
       ASSERT_EQ(s.multi_selection.size(), 1u);
       // The tag's id picks the member that receives the values; the primary's own record is not
       // involved.
       EXPECT_EQ(json::to_text(*s.multi_selection[0].values), R"({"id":2,"name":"B"})");
     }},
    {"a member that is the land's leaves the selection", {ReplyKind::SelectionMember, 0, 2},
     R"({"ok":true,"result":{"id":2,"terra":true}})",
     [](EditorState& s) {
       selected(s, 1);
       s.multi_selection = {{2, std::nullopt}, {3, std::nullopt}};
     },
     [](const EditorState& s) {
       // Only member 2 goes. The primary stays in the lead and member 3 keeps its place.
       EXPECT_EQ(s.selected_id, 1u);
       ASSERT_EQ(s.multi_selection.size(), 1u);
       EXPECT_EQ(s.multi_selection[0].id, 3u);
       EXPECT_EQ(notice_of(s), "Entity 2 is part of the terrain: shape the land with the terrain tools");
     }},
    {"a failed member read takes it out", {ReplyKind::SelectionMember, 0, 2}, R"({"ok":false,"error":"gone"})",
     [](EditorState& s) {
       selected(s, 1);
       s.multi_selection = {{2, std::nullopt}, {3, std::nullopt}};
     },
     [](const EditorState& s) {
       ASSERT_EQ(s.multi_selection.size(), 1u);
       // A failed read takes out the one member named in the tag and leaves the rest of the
       // selection standing.
       EXPECT_EQ(s.multi_selection[0].id, 3u);
       EXPECT_TRUE(s.refresh_list_now);
     }},
    {"a removal", {ReplyKind::Remove}, R"({"ok":true,"result":{}})", {},
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "Deleted");
       EXPECT_TRUE(s.refresh_list_now);
     }},
    {"a failed camera move", {ReplyKind::Camera}, R"({"ok":false,"error":"no camera"})", {},
     [](const EditorState& s) { EXPECT_EQ(notice_of(s), "no camera"); }},
    {"info", {ReplyKind::Info}, R"({"ok":true,"result":{"hardware":{"gpu":"llvmpipe"},"meshes":["cube",7]}})", {},
     [](const EditorState& s) {
       EXPECT_EQ(s.gpu_name, "llvmpipe");
       // A mesh entry that is not a string is kept as its JSON text, so the number 7 becomes "7".
       EXPECT_EQ(s.mesh_names, (std::vector<std::string>{"cube", "7"}));
     }},
    {"info with no meshes keeps the old list", {ReplyKind::Info}, R"({"ok":true,"result":{"meshes":[]}})",
     [](EditorState& s) { s.mesh_names = {"old"}; },
     [](const EditorState& s) { EXPECT_EQ(s.mesh_names, (std::vector<std::string>{"old"})); }},
    {"materials", {ReplyKind::Materials}, R"({"ok":true,"result":{"materials":["wood"]}})", {},
     [](const EditorState& s) { EXPECT_EQ(s.material_names, (std::vector<std::string>{"wood"})); }},
    {"errors lower the selected line", {ReplyKind::Errors}, R"({"ok":true,"result":["a","b"]})",
     [](EditorState& s) { s.selected_error = 5; },
     [](const EditorState& s) {
       EXPECT_EQ(s.error_lines.size(), 2u);
       // The line is lowered to the list's size, not to its last index: 5 becomes 2 while the
       // lines are 0 and 1. Code that indexes with it has to compare it with the size first.
       EXPECT_EQ(s.selected_error, 2u);
     }},
    {"log", {ReplyKind::Log}, R"({"ok":true,"result":["started"]})", {},
     [](const EditorState& s) { EXPECT_EQ(s.log_lines, (std::vector<std::string>{"started"})); }},
    {"a re-spawn maps the history id to the new one", {ReplyKind::Respawn, 0, 4}, R"({"ok":true,"result":{"id":30}})",
     [](EditorState& s) { s.history.entity_came_back(4, 20); },
     [](const EditorState& s) {
       // History steps go on naming the entity 4, whatever id the world gives it. It was live as
       // 20 and came back as 30, so 4 now leads to 30 and 30 back to 4.
       EXPECT_EQ(s.history.live_id(4), 30u);
       EXPECT_EQ(s.history.history_id(30), 4u);
       // The old id must go from the reverse map, or two live ids would both lead to entity 4.
       EXPECT_FALSE(s.history.history_ids.contains(20));
       EXPECT_EQ(s.selected_id, 30u);
     }},
    {"a failed autosave says so and saves again next time", {ReplyKind::AutosaveSave},
     R"({"ok":false,"error":"disk full"})", [](EditorState& s) { s.autosaved_change_count = 7; },
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "Autosave failed: disk full");
       EXPECT_TRUE(error_notice(s));
       // Forgetting the count of 7 makes the failed autosave count as not taken, so the same
       // changes are tried again.
       EXPECT_EQ(s.autosaved_change_count, 0u);
     }},
    {"an autosave that set the one on offer aside leaves the offer standing", {ReplyKind::AutosaveSave},
     R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json","set_aside":".halvern/autosave/scenes/main.kept.json"}})",
     [](EditorState& s) { s.autosave_offer = "2024-03-05 07:08:09 UTC"; },
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       // The offer keeps its text, while the flag records that its file was moved aside to make
       // room for the new autosave.
       EXPECT_TRUE(s.autosave_offer_set_aside);
       // Only the part with the path is compared, so the words around it can change without
       // breaking the case.
       EXPECT_NE(notice_of(s).find("kept in .halvern/autosave/scenes/main.kept.json"), std::string::npos) << notice_of(s);
       EXPECT_FALSE(error_notice(s));
     }},
    {"an autosave with nothing set aside leaves the offer", {ReplyKind::AutosaveSave},
     R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})",
     [](EditorState& s) { s.autosave_offer = "2024-03-05 07:08:09 UTC"; },
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       EXPECT_FALSE(s.autosave_offer_set_aside);
     }},
    {"a newer autosave is offered with its time", {ReplyKind::AutosaveStatus},
     R"({"ok":true,"result":{"newer":true,"time":1709622489000}})", {},
     [](const EditorState& s) { EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC"); }},
    {"a newer offer in place of one set aside says where that one is", {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, 3},
     R"({"ok":true,"result":{"newer":true,"kept":true,"time":1709622489000,"set_aside":".halvern/autosave/scenes/main.kept.json"}})",
     [](EditorState& s) {
       s.autosave_offer = "an earlier session";
       s.autosave_offer_set_aside = true;
     },
     [](const EditorState& s) {
       // The time is in milliseconds since the Unix epoch and is shown in UTC: 1709622489 seconds
       // leave 25689 after the last midnight, which is 07:08:09.
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       EXPECT_FALSE(s.autosave_offer_set_aside);
       // The new offer takes the place of the old one, so the notice is what still tells the
       // person where the earlier edits are.
       EXPECT_NE(notice_of(s).find("kept in .halvern/autosave/scenes/main.kept.json"), std::string::npos) << notice_of(s);
     }},
    {"a newer autosave without its time", {ReplyKind::AutosaveStatus}, R"({"ok":true,"result":{"newer":true,"time":-4}})",
     {}, [](const EditorState& s) { EXPECT_EQ(s.autosave_offer, "an earlier session"); }},
    {"an autosave a reload kept is offered", {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, 3},
     R"({"ok":true,"result":{"newer":true,"kept":true,"time":1709622489000}})", unsaved_steps,
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       // The answer does not say `unchanged`, so the world may differ from the disk: the steps and
       // the unsaved mark both stay.
       EXPECT_TRUE(s.scene_unsaved());
       EXPECT_EQ(s.history.entries.size(), 2u);
     }},
    {"a kept autosave of a world still as on disk leaves nothing unsaved",
     {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, 3},
     R"({"ok":true,"result":{"newer":true,"kept":true,"unchanged":true,"time":1709622489000}})", unsaved_steps,
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       // The world equals the disk and the tag's count of 3 is also the history's, so the saved
       // mark moves from 1 to 3 and nothing is left unsaved.
       EXPECT_FALSE(s.scene_unsaved());
       // With no change made since the question, the old undo and redo steps are dropped along
       // with the time of the last push.
       EXPECT_TRUE(s.history.entries.empty() && s.history.redo.empty());
       EXPECT_FALSE(s.history.last_push);
     }},
    {"an edit sent after the question is still unsaved", {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, 2},
     R"({"ok":true,"result":{"newer":true,"kept":true,"unchanged":true,"time":1709622489000}})", unsaved_steps,
     [](const EditorState& s) {
       EXPECT_TRUE(s.scene_unsaved());
       // The question was sent at change 2 and the history is at 3. The mark moves only as far as
       // the question, which leaves the third change unsaved.
       EXPECT_EQ(s.saved_change_count, 2u);
     }},
    {"the world is the disk's only in answer to the question for a kept autosave", {ReplyKind::AutosaveStatus},
     R"({"ok":true,"result":{"newer":true,"kept":true,"unchanged":true,"time":1709622489000}})", unsaved_steps,
     [](const EditorState& s) {
       // The same answer as before, but the tag lacks kAsksForKeptAutosave. Without it `unchanged`
       // is ignored, and neither the saved mark nor the history is touched.
       EXPECT_TRUE(s.scene_unsaved());
       EXPECT_EQ(s.history.entries.size(), 2u);
     }},
    {"the editor's own autosave is not offered while it edits", {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, 3},
     R"({"ok":true,"result":{"newer":true,"kept":false,"time":1709622489000}})", {},
     [](const EditorState& s) { EXPECT_FALSE(s.autosave_offer); }},
    {"an autosave that is not newer leaves the offer", {ReplyKind::AutosaveStatus},
     R"({"ok":true,"result":{"newer":false,"time":0}})", [](EditorState& s) { s.autosave_offer = "before"; },
     [](const EditorState& s) { EXPECT_EQ(s.autosave_offer, "before"); }},
    {"edits set aside are offered by their path when no autosave is", {ReplyKind::AutosaveStatus},
     R"({"ok":true,"result":{"exists":false,"newer":false,"time":null,)"
     R"("kept_aside":{"path":".halvern/autosave/scenes/main.kept.json","time":1709622489000}}})",
     {},
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       // The path is set when the offer is a file of edits set aside, and stays empty when the
       // offer is the autosave itself.
       EXPECT_EQ(s.autosave_offer_path, ".halvern/autosave/scenes/main.kept.json");
       EXPECT_TRUE(s.autosave_offer_set_aside) << "the autosave itself holds no offer";
       EXPECT_NE(notice_of(s).find(".halvern/autosave/scenes/main.kept.json"), std::string::npos) << notice_of(s);
     }},
    {"a newer autosave is offered before edits set aside", {ReplyKind::AutosaveStatus},
     R"({"ok":true,"result":{"newer":true,"time":1709622489000,)"
     R"("kept_aside":{"path":".halvern/autosave/scenes/main.kept.json","time":0}}})",
     {},
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       // Only one offer stands at a time. The newer autosave wins, and the path stays empty so
       // that the offer does not point at the other file.
       EXPECT_FALSE(s.autosave_offer_path);
       EXPECT_FALSE(s.autosave_offer_set_aside);
     }},
    {"the question while editing offers edits set aside", {ReplyKind::AutosaveStatus, kAsksForKeptAutosave, 3},
     R"({"ok":true,"result":{"newer":true,"kept":false,"time":1709622489000,)"
     R"("kept_aside":{"path":".halvern/autosave/scenes/main.kept-2.json"}}})",
     {},
     [](const EditorState& s) {
       // The autosave is newer but not kept, so it is the editor's own and is passed over, which
       // gives the edits set aside their turn. They came without a time, and the text falls back
       // to this wording.
       EXPECT_EQ(s.autosave_offer, "an earlier session");
       EXPECT_EQ(s.autosave_offer_path, ".halvern/autosave/scenes/main.kept-2.json");
     }},
    {"edits set aside wait while an offer stands", {ReplyKind::AutosaveStatus},
     R"({"ok":true,"result":{"newer":false,"kept_aside":{"path":".halvern/autosave/scenes/main.kept.json"}}})",
     [](EditorState& s) { s.autosave_offer = "before"; },
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "before");
       // Setting the path while keeping the old text would make the offer name one thing and lead
       // to another.
       EXPECT_FALSE(s.autosave_offer_path);
     }},
    {"a discard offers the next edits set aside", {ReplyKind::AutosaveSave},
     R"({"ok":true,"result":{"discarded":true,)"
     R"("kept_aside":{"path":".halvern/autosave/scenes/main.kept.json","time":1709622489000}}})",
     {},
     [](const EditorState& s) {
       // A discard is answered under the same kind as an autosave, and the kind's handler also
       // looks for the next edits to offer.
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       EXPECT_EQ(s.autosave_offer_path, ".halvern/autosave/scenes/main.kept.json");
       EXPECT_NE(notice_of(s).find(".halvern/autosave/scenes/main.kept.json"), std::string::npos) << notice_of(s);
     }},
    {"a restore offers the next edits set aside, its notice saying what it kept", {ReplyKind::AutosaveRestore},
     R"({"ok":true,"result":{"set_aside":".halvern/autosave/scenes/main.kept.json",)"
     R"("kept_aside":{"path":".halvern/autosave/scenes/main.kept.json","time":1709622489000}}})",
     {},
     [](const EditorState& s) {
       EXPECT_EQ(s.autosave_offer, "2024-03-05 07:08:09 UTC");
       // Both fields name the same file: the edits this restore has just replaced become the next
       // offer.
       EXPECT_EQ(s.autosave_offer_path, ".halvern/autosave/scenes/main.kept.json");
       // Restoring and offering both have something to say. The restore's notice is the one shown,
       // and it already holds the path.
       EXPECT_EQ(notice_of(s), "Restored the autosave; the edits it replaced are kept in "
                               ".halvern/autosave/scenes/main.kept.json");
     }},
    {"a restored autosave starts the history anew", {ReplyKind::AutosaveRestore}, R"({"ok":true,"result":{}})",
     [](EditorState& s) {
       s.history.entries.resize(2);
       s.history.redo.resize(1);
       s.history.change_count = 3;
       s.history.last_push = EditorClock::time_point{};
       selected(s, 1);
     },
     [](const EditorState& s) {
       EXPECT_TRUE(s.history.entries.empty() && s.history.redo.empty());
       // The counter goes on from 3 to 4 although the history is emptied. Putting it back could
       // make it equal to a saved mark and pass the restored world off as saved.
       EXPECT_EQ(s.history.change_count, 4u);
       EXPECT_FALSE(s.history.last_push);
       EXPECT_FALSE(s.has_selection);
       // A restore replaces the whole world, so the entity list and the lighting held by the
       // editor are both out of date.
       EXPECT_TRUE(s.refresh_list_now && s.refresh_lighting_now);
       EXPECT_EQ(notice_of(s), "Restored the autosave");
     }},
    {"a restore that kept the edits it replaced says where", {ReplyKind::AutosaveRestore},
     R"({"ok":true,"result":{"scene":"scenes/main.json","set_aside":".halvern/autosave/scenes/main.kept.json"}})", {},
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "Restored the autosave; the edits it replaced are kept in "
                               ".halvern/autosave/scenes/main.kept.json");
       EXPECT_FALSE(error_notice(s));
     }},
    {"game.json read into the form", {ReplyKind::ReadGameJson}, R"({"ok":true,"result":{"text":"{\"title\":\"T\"}"}})",
     {}, [](const EditorState& s) {
       ASSERT_TRUE(s.project_settings);
       // The answer carries the file as a string, so its text is parsed a second time as JSON
       // before the title reaches the form's first text.
       EXPECT_EQ(s.project_settings->texts[0], "T");
     }},
    {"game.json that is no object", {ReplyKind::ReadGameJson}, R"({"ok":true,"result":{"text":"3"}})", {},
     [](const EditorState& s) { EXPECT_EQ(s.project_settings_error, "game.json is not a JSON object"); }},
    {"game.json that did not read", {ReplyKind::ReadGameJson}, R"({"ok":false,"error":"no such file"})", {},
     [](const EditorState& s) { EXPECT_EQ(s.project_settings_error, "no such file"); }},
    {"files also reach an open form", {ReplyKind::Files}, R"({"ok":true,"result":{"files":[{"path":"scenes/a.json"}]}})",
     [](EditorState& s) { s.project_settings = GameSettingsForm{}; },
     [](const EditorState& s) {
       EXPECT_EQ(s.project_lists.scenes, (std::vector<std::string>{"scenes/a.json"}));
       // The form has its own copy of the lists, which must be renewed with the project's or its
       // choices would lag behind the files on disk.
       EXPECT_EQ(s.project_settings->lists, s.project_lists);
     }},
    {"game.json written closes the form", {ReplyKind::WriteGameJson}, R"({"ok":true,"result":{}})",
     [](EditorState& s) { s.project_settings = GameSettingsForm{}; },
     [](const EditorState& s) {
       EXPECT_FALSE(s.project_settings);
       EXPECT_EQ(notice_of(s), "Saved game.json");
     }},
    {"project facts, empty texts absent", {ReplyKind::Project},
     R"({"ok":true,"result":{"title":"Space","scene":"","root":"/games/space"}})", {},
     [](const EditorState& s) {
       EXPECT_EQ(s.project.title, "Space");
       // An empty scene becomes an absent one, so readers test one thing and need not look for
       // empty text as well.
       EXPECT_FALSE(s.project.scene);
       EXPECT_EQ(s.project.root, "/games/space");
     }},
    {"an applied stroke is recorded once", {ReplyKind::Brush, kPaintedStroke, 77},
     R"({"ok":true,"result":{"applied":true,"ring":[[1,0,2],[3]],"painted":true}})",
     [](EditorState& s) { s.terrain.pending_stroke = TerrainStatus::Stroke{77, true}; },
     [](const EditorState& s) {
       ASSERT_EQ(s.history.entries.size(), 1u);
       EXPECT_EQ(s.history.entries[0].label, "Paint");
       // The number stays behind after the pending stroke is cleared, so that a later answer to
       // the same stroke can be recognised.
       EXPECT_EQ(s.terrain.last_recorded_stroke, 77u);
       // The ring came with two points, [1,0,2] and [3]. Only the one with all three coordinates
       // is kept.
       EXPECT_EQ(s.terrain.brush_ring.size(), 1u);
       EXPECT_TRUE(s.terrain.painted);
       EXPECT_FALSE(s.terrain.pending_stroke);
     }},
    {"a stroke recorded already is not recorded again", {ReplyKind::Brush, kSculptedStroke, 77}, R"({"ok":true,"result":{"applied":true}})",
     [](EditorState& s) {
       s.terrain.pending_stroke = TerrainStatus::Stroke{77, false};
       // The stroke is pending and its number is already the last recorded, as when several dabs
       // of one stroke are answered. A second entry would split one stroke into two undo steps.
       s.terrain.last_recorded_stroke = 77;
     },
     [](const EditorState& s) { EXPECT_TRUE(s.history.entries.empty()); }},
    {"a failed preview only clears the ring", {ReplyKind::Brush, 0}, R"({"ok":false,"error":"no terrain"})",
     [](EditorState& s) { s.terrain.brush_ring = {{1, 2, 3}}; },
     [](const EditorState& s) {
       // A second number of 0 in the tag marks a preview. Its failure takes the ring off the land,
       // and no notice is shown because no stroke was lost.
       EXPECT_TRUE(s.terrain.brush_ring.empty());
       EXPECT_FALSE(s.notice);
     }},
    {"a failed stroke shows its error and drops the record", {ReplyKind::Brush, kSculptedStroke, 1}, R"({"ok":false,"error":"no terrain"})",
     [](EditorState& s) { s.terrain.pending_stroke = TerrainStatus::Stroke{1, false}; },
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "no terrain");
       // The failed stroke and the pending one are both number 1, so the record is dropped and no
       // undo step is made for it.
       EXPECT_FALSE(s.terrain.pending_stroke);
     }},
    {"a failed dab of an earlier stroke keeps the later's record", {ReplyKind::Brush, kSculptedStroke, 1},
     R"({"ok":false,"error":"no terrain"})", [](EditorState& s) { s.terrain.pending_stroke = TerrainStatus::Stroke{2, false}; },
     [](const EditorState& s) {
       ASSERT_TRUE(s.terrain.pending_stroke);
       // The failure belongs to stroke 1 while stroke 2 is pending. The numbers are compared
       // before dropping, or a late answer would cost the later stroke its undo step.
       EXPECT_EQ(s.terrain.pending_stroke->number, 2u);
     }},
    {"unlinked wins over kept", {ReplyKind::Prefab}, R"({"ok":true,"result":{"unlinked":"door","kept":1}})", {},
     [](const EditorState& s) {
       // The answers of this kind are told apart by the fields they hold, and `unlinked` is looked
       // at before `kept`.
       EXPECT_EQ(notice_of(s), "Unlinked from door");
       EXPECT_TRUE(s.refresh_list_now && s.refresh_selection_now);
       EXPECT_TRUE(s.scene_unsaved()) << "the instance's line changed";
     }},
    {"a revert", {ReplyKind::Prefab}, R"({"ok":true,"result":{"prefab":"door","kept":[]}})", {},
     [](const EditorState& s) {
       // A prefab's name with a `kept` list and no `path` is read as a revert.
       EXPECT_EQ(notice_of(s), "Reverted to door");
       EXPECT_TRUE(s.scene_unsaved());
     }},
    {"a prefab saved", {ReplyKind::Prefab}, R"({"ok":true,"result":{"prefab":"door","path":"prefabs/door.json"}})", {},
     [](const EditorState& s) {
       // Here the `path` makes the answer a save, and the notice shows that path and not the
       // prefab's name.
       EXPECT_EQ(notice_of(s), "Saved prefabs/door.json");
       EXPECT_TRUE(s.scene_unsaved()) << "the entity is the prefab's now";
     }},
    {"nothing to apply", {ReplyKind::Prefab}, R"({"ok":true,"result":{}})", {},
     [](const EditorState& s) {
       EXPECT_EQ(notice_of(s), "No overrides to apply to the prefab");
       // An answer with none of the fields changed nothing in the scene, so it is the one prefab
       // case here that leaves no unsaved mark.
       EXPECT_FALSE(s.scene_unsaved());
     }},
    {"a new script joins the sorted list and waits to be assigned", {ReplyKind::NewScript, 0, 5},
     R"({"ok":true,"result":{"path":"scripts/b.luau"}})",
     [](EditorState& s) { s.project_lists.scripts = {"scripts/a.luau", "scripts/c.luau"}; },
     [](const EditorState& s) {
       // The new path goes in between the two that are there, so the list stays sorted without
       // waiting for the next read of the files.
       EXPECT_EQ(s.project_lists.scripts,
                 (std::vector<std::string>{"scripts/a.luau", "scripts/b.luau", "scripts/c.luau"}));
       ASSERT_TRUE(s.pending_script);
       // The tag's last number is the entity the script was made for. It is kept with the path
       // until the script is assigned.
       EXPECT_EQ(s.pending_script->entity, 5u);
       EXPECT_EQ(s.pending_script->path, "scripts/b.luau");
     }},
    {"a command of a collaboration session that does not exist is dropped", {ReplyKind::Live}, R"({"ok":false,"error":"x"})",
     {}, [](const EditorState& s) { EXPECT_FALSE(s.notice); }},
};

// The project loaded again (another first scene, a change on disk): the
// editor asks anew which scene it shows, which the title bar and the close
// prompt name.
TEST(ReplyPump, AWorldOfANewGenerationAsksForTheProjectAgain) {
  // One game serves all three answers, because each generation is compared with the one seen
  // before it.
  FakeGame g;
  // There is no earlier generation to compare with, so the first list does not count as a replaced
  // world.
  answer_with(g, {ReplyKind::EntityList}, R"({"ok":true,"result":{"entities":[],"generation":4,"total":0}})");
  EXPECT_FALSE(g.state.has_pending(ReplyKind::Project)) << "the first list";
  answer_with(g, {ReplyKind::EntityList}, R"({"ok":true,"result":{"entities":[],"generation":4,"total":0}})");
  EXPECT_FALSE(g.state.has_pending(ReplyKind::Project)) << "the same world";
  // Going from 4 to 5 is the change that makes the pump send a project command of its own.
  answer_with(g, {ReplyKind::EntityList}, R"({"ok":true,"result":{"entities":[],"generation":5,"total":0}})");
  ASSERT_TRUE(g.state.has_pending(ReplyKind::Project));
  std::vector<engine::AgentRequest> sent = g.take();
  // The three list commands were taken out as they were answered, so the one left is the question
  // the pump asked.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "project");
  sent[0].reply.send(parse(R"({"ok":true,"result":{"title":"T","scene":"scenes/level2.json","root":"/g"}})"));
  g.pump();
  EXPECT_EQ(g.state.project.scene, "scenes/level2.json");
}

TEST(ReplyPump, EveryKindAppliesItsAnswer) {
  // Indexed by the kind's numeric value, so the kinds have to run from 0 to kReplyKindCount - 1
  // without gaps.
  std::vector<int> kinds_seen(kReplyKindCount, 0);
  for (const Case& c : kCases) {
    // Adds the row's description to each failure inside the loop, which would otherwise point only
    // at a shared line.
    SCOPED_TRACE(c.what);
    FakeGame g;
    if (c.before) c.before(g.state);
    // Drops whatever `before` may have sent, so that answer_with takes the case's own command.
    g.take();
    answer_with(g, c.tag, c.answer);
    // Holds for the rows whose answer is ignored too: an answered request leaves the list whether
    // or not it was applied.
    EXPECT_TRUE(g.state.pending_requests.empty());
    c.check(g.state);
    kinds_seen[static_cast<int>(c.tag.kind)] = 1;
  }
  for (int k = 0; k < kReplyKindCount; ++k)
    if (k != static_cast<int>(ReplyKind::DuplicateSpawn)) { EXPECT_TRUE(kinds_seen[k]) << "kind " << k; }
}

TEST(ReplyPump, ReadsSentBeforeAnEditAreDropped) {
  for (ReplyKind kind : {ReplyKind::Selection, ReplyKind::Lighting, ReplyKind::SelectionMember}) {
    FakeGame g;
    selected(g.state, 4);
    g.state.multi_selection = {{2, std::nullopt}};
    // The id fits the kind, 2 for the member and 4 for the primary, so the answer cannot be
    // dropped for naming the wrong entity and only its age is left as the reason.
    g.state.send_command({kind, 0, kind == ReplyKind::SelectionMember ? 2u : 4u}, "get", json::Value::object());
    engine::AgentRequest r = g.take_one();
    // Must fall between sending and answering: the read then describes the world before the edit,
    // and applying it would put old values back on screen.
    ++g.state.edit_generation;  // an edit of any entity
    // One answer serves all three kinds: it has the entity's id and a full set of lighting values,
    // so it is not turned away for being incomplete.
    r.reply.send(parse(R"({"ok":true,"result":{"id":4,"sun_direction":[0,1,0],"sun_intensity":1,"ambient":0,
                          "fog":0,"exposure":1,"gi":0}})"));
    g.pump();
    EXPECT_FALSE(g.state.selected_json);
    EXPECT_FALSE(g.state.world_settings);
    EXPECT_FALSE(g.state.multi_selection[0].values);
  }
}

TEST(ReplyPump, AnswersApplyInSendingOrderAndWaitingOnesStay) {
  FakeGame g;
  g.state.send_command({ReplyKind::Log}, "log", json::Value::object());
  g.state.send_command({ReplyKind::Materials}, "materials", json::Value::object());
  // A second command of the same kind, so that both answers write the same field and the order of
  // applying them shows.
  g.state.send_command({ReplyKind::Log}, "log", json::Value::object());
  std::vector<engine::AgentRequest> sent = g.take();
  g.pump();
  EXPECT_EQ(g.state.pending_requests.size(), 3u) << "a frame with no answers changes nothing";
  // The replies arrive in the reverse of the sending order. Applied as they arrived, they would
  // leave "first" in the log.
  g.answer(sent[2], R"(["second"])");
  g.answer(sent[0], R"(["first"])");
  g.pump();
  EXPECT_EQ(g.state.log_lines, (std::vector<std::string>{"second"})) << "the later-sent answer wins";
  // The unanswered command between the two stays in the list and does not hold up the one sent
  // after it.
  ASSERT_EQ(g.state.pending_requests.size(), 1u);
  EXPECT_EQ(g.state.pending_requests[0].tag.kind, ReplyKind::Materials);
}

TEST(DuplicateBatch, TheLastAnswerRecordsOneEntryAndSelectsTheCopies) {
  FakeGame g;
  selected(g.state, 1);
  // Three copies' arguments, no results yet, and a count of 3 answers still to come.
  g.state.duplicate_batch = DuplicateBatch{{parse(R"({"name":"a copy"})"), parse(R"({"name":"b copy"})"),
                                            parse(R"({"name":"c copy"})")},
                                           {},
                                           3};
  // The pair holds the copy's index among the arguments and its new id. The third copy answers
  // first here, to show that arrival order does not matter.
  finish_duplicate(g.state, std::pair{size_t(2), uint64_t(30)});
  // A failed spawn still uses up one of the awaited answers; otherwise the batch would wait for
  // ever.
  finish_duplicate(g.state, std::nullopt);  // the second spawn failed
  EXPECT_TRUE(g.state.history.entries.empty());
  finish_duplicate(g.state, std::pair{size_t(0), uint64_t(10)});
  ASSERT_EQ(g.state.history.entries.size(), 1u);
  const HistoryEntry& e = g.state.history.entries[0];
  // The label counts the copies that were made, 2 of the 3 asked for.
  EXPECT_EQ(e.label, "Duplicate 2 Entities");
  ASSERT_EQ(e.before.size(), 2u);
  // The steps follow the copies' indexes: entity 10 is index 0 and comes before entity 30 at index
  // 2, though 30 answered first.
  EXPECT_EQ(e.before[0].call, (engine::CommandCall{"remove", parse(R"({"id":10})")}));
  // Arguments are paired by index, so the second step holds "c copy" and skips the failed "b
  // copy".
  EXPECT_EQ(json::to_text(e.after[1].call.args), R"({"name":"c copy"})");
  EXPECT_EQ(e.after[1].brings_back, 30u);
  // The first copy leads the selection and the others become its members, in place of the original
  // that was selected.
  EXPECT_EQ(g.state.selected_id, 10u);
  ASSERT_EQ(g.state.multi_selection.size(), 1u);
  EXPECT_EQ(g.state.multi_selection[0].id, 30u);
  EXPECT_FALSE(g.state.duplicate_batch);

  FakeGame all_failed;
  selected(all_failed.state, 1);
  all_failed.state.duplicate_batch = DuplicateBatch{{json::Value(), json::Value()}, {}, 2};
  finish_duplicate(all_failed.state, std::nullopt);
  finish_duplicate(all_failed.state, std::nullopt);
  // With no copy made there is nothing to undo, and an entry would be a step without effect. The
  // original stays selected as well.
  EXPECT_TRUE(all_failed.state.history.entries.empty());
  EXPECT_EQ(all_failed.state.selected_id, 1u);
}

TEST(ExportOutcome, NoticesAndReports) {
  struct Case {
    std::optional<ExportOutcome> outcome;  // none: the thread ended without one
    const char* notice;
    bool error;
    const char* report;
  };
  // A success shows the first line of its text, cut before the \r\n, or "Exported" when the text
  // is empty. A failure shows a fixed notice and leaves its reason to the report, which holds the
  // full text in every case.
  const Case cases[] = {
      {ExportOutcome{true, "Exported 11 files\r\nNot exported: docs"}, "Exported 11 files", false,
       "Exported 11 files\r\nNot exported: docs"},
      {ExportOutcome{true, ""}, "Exported", false, ""},
      {ExportOutcome{false, "disk full"}, "Export failed", true, "disk full"},
      {std::nullopt, "Export failed", true, "The export stopped without a report"},
  };
  for (const Case& c : cases) {
    FakeGame g;
    auto channel = std::make_shared<Channel<ExportOutcome>>();
    g.state.export_result = channel;
    g.pump();
    // A channel that is open and empty means the export is still running, so the pump has to leave
    // it in place.
    EXPECT_TRUE(g.state.export_result) << "nothing yet keeps the slot";
    if (c.outcome) channel->send(*c.outcome);
    // Closing comes after sending, and an outcome already sent must still be read. Closed with
    // nothing in it, the channel counts as a failed export.
    channel->close();
    g.pump();
    EXPECT_FALSE(g.state.export_result);
    EXPECT_EQ(g.notice(), c.notice);
    EXPECT_EQ(g.state.notice->kind == NoticeKind::Error, c.error);
    ASSERT_TRUE(g.state.export_report);
    EXPECT_EQ(g.state.export_report->text, c.report);
    EXPECT_EQ(g.state.export_report->failed, c.error);
  }
}

TEST(ReplyPump, TheSameStrokeErrorTwiceShowsOneNotice) {
  FakeGame g;
  answer_with(g, {ReplyKind::Brush, 1}, R"({"ok":false,"error":"no terrain"})");
  // Copied before the second answer, since that one could replace the notice.
  const EditorClock::time_point first = g.state.notice->expiry;
  // Moves the game's clock on, so that a notice shown anew would expire a second later and the
  // comparison would notice it.
  g.clock += std::chrono::seconds(1);
  answer_with(g, {ReplyKind::Brush, 1}, R"({"ok":false,"error":"no terrain"})");
  // A repeated error neither replaces the standing notice nor prolongs it, so a stroke whose dabs
  // all fail shows one message.
  EXPECT_EQ(g.state.notice->expiry, first);
}

}  // namespace
}  // namespace hv::editor
