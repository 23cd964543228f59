// The agent's editor, plan and viewport commands and the agent_chat gate,
// each check in its order with its text, the order the effects take and
// the answers; the agent's cursor following its activity.

#include <gtest/gtest.h>

#include <cmath>

#include "code/workspace/workspace.h"
#include "editor/drive/agent_drive.h"
#include "editor/tests/fake_game.h"
#include "platform/tests/scoped_env.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;

// Runs one forwarded command; its answer as "ok <result>" or "error <text>".
std::string ask(EditorState& s, std::string_view name, std::string_view args) {
  // The handler takes the request by move and answers through the reply half, so the receiver has
  // to be taken here, before the request is given away.
  auto [request, reply] = engine::CommandRequest::make(std::string(name), parse(args));
  handle_forwarded_command(s, std::move(request));
  std::optional<json::Value> answer;
  // The reply is polled once and nothing is pumped in between, so a command that must first hear
  // from the game reads "waiting". This return also guards the dereferences below, since answer is
  // still empty then.
  if (reply.poll(answer) != engine::OneShotReceiver<json::Value>::State::Ready) return "waiting";
  // Results are compared as serialized text, so the expected strings in these tests depend on the
  // key order and number format that to_text writes.
  if (answer->find("ok")->as_bool()) return "ok " + json::to_text(*answer->find("result"));
  return "error " + std::string(answer->find("error")->as_string());
}

// Refusals are table-driven: each row is one bad argument object and the exact text it must
// produce. The first row has two bad values, and getting the "open" text shows that it is checked
// ahead of "view".
TEST(EditorCommand, ChecksInTheirOrderWithTheirTexts) {
  struct Case {
    const char* args;
    const char* error;
  };
  // Names are matched with their case, so "Scene" and "Agent" are refused. Two rows fail for
  // reasons other than a malformed value: "page" with "view": "code" are each acceptable alone but
  // conflict together, and "agent" is a known tab that this fake game does not have.
  const Case cases[] = {
      {R"({"open": 1, "view": "x"})", "\"open\" must be true or false"},
      {R"({"view": "Scene"})", "\"view\" must be \"scene\", \"workshop\" or \"docs\""},
      {R"({"file": ""})", "\"file\" must be a project path"},
      {R"({"play": "yes"})", "\"play\" must be true or false"},
      {R"({"select": true})", "\"select\" must be an entity id, a list of ids or false"},
      {R"({"select": -1})", "\"select\" must be an entity id, a list of ids or false"},
      {R"({"select": 1.5})", "\"select\" must be an entity id, a list of ids or false"},
      {R"({"select": [1, "2"]})", "\"select\" must be an entity id, a list of ids or false"},
      {R"({"select": {}})", "\"select\" must be an entity id, a list of ids or false"},
      {R"({"gizmo": "spin"})", "\"gizmo\" must be \"move\", \"rotate\" or \"scale\""},
      {R"({"shading": "flat"})", "\"shading\" must be one of \"lit\", \"lighting\", \"wireframe\", \"collision\""},
      {R"({"tab": "Agent"})", "\"tab\" must be \"inspector\", \"world\", \"project\" or \"agent\""},
      {R"({"page": "  "})", "\"page\" must be a Docs page title, such as \"Your first game\""},
      {R"({"page": "Intro", "view": "code"})", "\"page\" opens the Docs view; leave out \"view\" or give \"docs\""},
      {R"({"tab": "agent"})", "this game has no Agent tab"},
  };
  for (const Case& c : cases) {
    // A fresh game per row keeps one case from hiding another, and lets the editing check below
    // speak for that row alone.
    FakeGame g;
    EXPECT_EQ(ask(g.state, "editor", c.args), std::string("error ") + c.error) << c.args;
    EXPECT_FALSE(g.state.editing) << "a refusal changes nothing: " << c.args;
  }
}

// One state is carried through the whole test, so each answer depends on the commands before it.
// Inserting or moving a command can change the view, selection or open file that later lines
// expect.
TEST(EditorCommand, EffectsAndTheAnswer) {
  FakeGame g;
  EditorState& s = g.state;
  EXPECT_EQ(ask(s, "editor", "{}"),
            R"(ok {"file":null,"gizmo":"move","open":false,"page":null,"playing":false,"selected":null,"selection":[],"shading":"lit","tab":"inspector","view":"scene"})")
      << "a bare command leaves a closed editor closed";
  // Selecting is enough to open a closed editor. A single id fills both fields: "selected" holds
  // 12 and "selection" holds the list [12].
  EXPECT_EQ(ask(s, "editor", R"({"select": 12})"),
            R"(ok {"file":null,"gizmo":"move","open":true,"page":null,"playing":false,"selected":12,"selection":[12],"shading":"lit","tab":"inspector","view":"scene"})");
  EXPECT_TRUE(s.editing);
  g.take();
  g.others.clear();
  // The repeated id collapses, so [5, 5, 7] becomes [5,7], and the first id is the one reported as
  // "selected".
  EXPECT_EQ(ask(s, "editor", R"({"select": [5, 5, 7], "view": "code", "shading": "wireframe", "gizmo": "scale"})"),
            R"(ok {"file":null,"gizmo":"scale","open":true,"page":null,"playing":false,"selected":5,"selection":[5,7],"shading":"wireframe","tab":"inspector","view":"scene"})")
      << "select comes after view and shows the scene";
  // "code" is accepted as input but reported as "workshop", the name the refusal text uses.
  EXPECT_EQ(ask(s, "editor", R"({"view": "code"})").find(R"("view":"workshop")") != std::string::npos, true);
  // Both false and an empty list clear the selection; unlike the viewport's "frame", an empty list
  // is not an error here.
  EXPECT_EQ(ask(s, "editor", R"({"select": false})").find(R"("selection":[])") != std::string::npos, true);
  EXPECT_EQ(ask(s, "editor", R"({"select": []})").find(R"("selected":null)") != std::string::npos, true);
  EXPECT_EQ(ask(s, "editor", R"({"tab": "project"})").find(R"("tab":"project")") != std::string::npos, true);
  // Choosing a tab also has to open the dock that holds it, or the change would not be seen.
  EXPECT_TRUE(s.right_dock_open);
  // play runs the game inside the open editor.
  g.take();
  // The clear comes after take(), because draining the queue is what fills others; swapped, older
  // messages would be counted in the size check below.
  g.others.clear();
  EXPECT_NE(ask(s, "editor", R"({"play": true})").find(R"("playing":true)"), std::string::npos);
  g.take();
  ASSERT_EQ(g.others.size(), 1u);
  EXPECT_FALSE(std::get<engine::app::Paused>(g.others[0]).paused);
  // A running drag refuses the gizmo after the view already changed.
  s.gizmo_drag = GizmoDrag{};
  // "move" is a valid gizmo, so the value checks pass and the refusal comes from the running drag,
  // met while effects are already being applied. That is why the view is Docs afterwards despite
  // the error.
  EXPECT_EQ(ask(s, "editor", R"({"view": "docs", "gizmo": "move"})"), "error a gizmo drag is running; finish it first");
  EXPECT_EQ(s.view, EditorView::Docs);
  s.gizmo_drag.reset();
  // The view is put back by hand so that the Docs check after the next command proves that "page"
  // switched it, not the refused command above.
  s.view = EditorView::Scene;
  // Titles match regardless of case and surrounding spaces, and the answer gives the title in its
  // own spelling.
  EXPECT_NE(ask(s, "editor", R"({"page": " your FIRST game "})").find(R"("page":"Your first game")"), std::string::npos);
  EXPECT_EQ(s.view, EditorView::Docs);
  // A page can also be found by a section: "ragdolls" opens Physics and leaves the section as the
  // anchor. Giving "view": "docs" along with "page" is the one combination allowed.
  EXPECT_NE(ask(s, "editor", R"({"page": "ragdolls", "view": "docs"})").find(R"("page":"Physics")"), std::string::npos);
  EXPECT_EQ(s.docs->current().anchor, "ragdolls");
  // No word of this request occurs in a title, so the error falls back to listing the pages in
  // full. Adding or renaming a Docs page means updating this text.
  EXPECT_EQ(ask(s, "editor", R"({"page": "Zebra crossings"})"),
            "error no Docs page \"Zebra crossings\"; pages: Getting started, Requirements, Your first game, "
            "Building a level, Making terrain, People and animals, Menus, HUD and saves, Sharing your game, "
            "Working with friends, Working with an AI agent, Overview, Commands, Game loop, Project folder, "
            "Coordinates and units, A good loop, Scenes, Prefabs, Open worlds (Terra), Models, Textures, Materials, "
            "Sky, time of day and weather, Particles, Physics, Sounds, Scripts, Input, Player settings, Data tables, "
            "Stats and effects, Navigation, AI behaviors, Game UI, Dialogue, Quests, Cutscenes, Inventories, "
            "Saving and loading, Selling items, Translations, Multiplayer, Scene editor, Code editor, "
            "Backups and crash reports, Exporting, Extensions, VR, Plan, build, test, Production-ready games, "
            "The command channel, MCP server, Playtests, Command reference, Script API");
  // One matching word is enough for a suggestion, and it may sit inside a longer one: "scene"
  // picks Scenes, Cutscenes and Scene editor, while "thing" matches nothing and does not rule them
  // out.
  EXPECT_EQ(ask(s, "editor", R"({"page": "scene thing"})"), "error no Docs page \"scene thing\"; pages: Scenes, Cutscenes, Scene editor");
  EXPECT_NE(ask(s, "editor", R"({"view": "docs"})").find(R"("page":"Physics")"), std::string::npos)
      << "a refused page leaves the page shown";
  EXPECT_EQ(g.take().size(), 0u);
  // file: queued behind the panels' own requests and applied at once; the
  // answer names the current document, which a file not yet open becomes
  // once the game has read it.
  s.code->requests.push_back(code::request::RunCommand{code::WorkshopCommand::ToggleSideBar});
  const std::string opening = ask(s, "editor", R"({"file": "scripts/a.luau"})");
  EXPECT_NE(opening.find(R"("file":null)"), std::string::npos) << opening;
  EXPECT_NE(opening.find(R"("view":"workshop")"), std::string::npos) << opening;
  EXPECT_TRUE(s.code->requests.empty()) << "the whole queue was applied";
  EXPECT_TRUE(s.code->side_bar_hidden) << "the older request first";
  // take_one() stands for exactly one request: opening the file asks the game for its text once.
  engine::AgentRequest read = g.take_one();
  EXPECT_EQ(read.name + " " + testing::args_text(read), R"(read_file {"path":"scripts/a.luau"})");
  g.answer(read, R"({"text": "local a = 1\n", "modified": 5})");
  // The game's reply has no effect on the workshop until pump() runs. The take() after it discards
  // whatever opening the file sent, so the emptiness check below covers just the second ask.
  s.code->pump(s.code_sender());
  g.take();
  const std::string opened = ask(s, "editor", R"({"file": "scripts/a.luau", "select": 3})");
  EXPECT_NE(opened.find(R"("file":"scripts/a.luau")"), std::string::npos) << opened;
  EXPECT_EQ(s.view, EditorView::Scene) << "select comes after file";
  EXPECT_TRUE(g.take().empty()) << "an open file is only made current";
  EXPECT_NE(ask(s, "editor", "{}").find(R"("file":"scripts/a.luau")"), std::string::npos);
  // A file the game will not read: the answers after its reply say why.
  const std::string asked = ask(s, "editor", R"({"file": "scripts/big.luau"})");
  // The read has been sent but not answered, so the command cannot report a failure yet; the error
  // shows up in a later answer, after fail() and pump().
  EXPECT_EQ(asked.find("file_error"), std::string::npos) << "nothing known yet";
  engine::AgentRequest big = g.take_one();
  g.fail(big, "scripts/big.luau: larger than 2 MB");
  s.code->pump(s.code_sender());
  g.take();
  EXPECT_NE(ask(s, "editor", "{}").find(R"("file_error":"scripts/big.luau: larger than 2 MB")"), std::string::npos);
  // Asking for another file drops the remembered error, so a later bare command does not report a
  // failure that no longer concerns the agent.
  ask(s, "editor", R"({"file": "scripts/a.luau"})");
  EXPECT_EQ(ask(s, "editor", "{}").find("file_error"), std::string::npos) << "another file asked for since";
  EXPECT_NE(ask(s, "editor", R"({"open": false})").find(R"("open":false,"page":null,"playing":false)"), std::string::npos)
      << "closed, playing reads false";

  FakeGame closed;
  EXPECT_NE(ask(closed.state, "editor", R"({"play": true})").find(R"("open":true,"page":null,"playing":true)"),
            std::string::npos)
      << "play opens the editor, then runs the game in it";
}

// The rows run against one plan, each building on the last. The revision is the proof of change:
// it rises by one for an accepted edit that alters the plan and stays put for refusals and edits
// without effect.
TEST(PlanCommand, EditingRulesAndReplies) {
  FakeGame g;
  EditorState& s = g.state;
  struct Step {
    const char* args;
    // A null want means that just the "ok" prefix is checked, for rows where the revision is the
    // point.
    const char* want;  // "ok ..." or "error ..."
    uint64_t revision;
  };
  // Resending the same steps keeps revision 1, because " Add trees " was trimmed when stored and
  // now compares equal. Unknown arguments are reported in alphabetical order, hence "alpha" before
  // "bogus", and a bad title is reported before bad steps. A list is refused whole: [2, 3] leaves
  // step 2 untouched because 3 is out of range.
  const Step steps[] = {
      {"{}", R"(ok {"progress":"0 of 0","steps":[],"title":""})", 0},
      {R"({"steps": ["Make the ground", " Add trees "]})",
       R"(ok {"progress":"0 of 2","steps":[{"status":"active","step":1,"text":"Make the ground"},{"status":"pending","step":2,"text":"Add trees"}],"title":""})",
       1},
      {R"({"steps": ["Make the ground", "Add trees"]})", nullptr, 1},
      {R"({"done": 1})", nullptr, 2},
      {R"({"bogus": 1, "alpha": 2})", "error plan has no argument \"alpha\"; it takes title, steps, add, done, step, status, note or clear", 2},
      {R"({"done": 0})", "error done must be a step number from 1 to 2, not 0", 2},
      {R"({"done": [2, 3]})", "error done must be a step number from 1 to 2, not 3", 2},
      {R"({"done": []})", "error done needs a step number or a list of them", 2},
      {R"({"done": 1.0})", "error done must be a step number from 1 to 2, not 1.0", 2},
      {R"({"step": 2})", "error step needs a status or a note", 2},
      {R"({"status": "done"})", "error status and note need step, the step number", 2},
      {R"({"step": 2, "status": "Done"})", "error status must be \"pending\", \"active\", \"done\" or \"skipped\", not \"Done\"", 2},
      {R"({"step": 2, "note": 3})", "error note must be a string, not 3", 2},
      {R"({"steps": []})", "error steps is empty; send clear: true to drop the plan", 2},
      {R"({"steps": "x", "title": 5})", "error title must be a string, not 5", 2},
      {R"({"add": ["ok", ""]})", "error add[1] is empty", 2},
      {R"({"add": {}})", "error add must be a list of strings, not {}", 2},
      {R"({"clear": true, "title": "x"})", "error clear empties the plan; send it on its own", 2},
      {R"({"step": 2, "status": "skipped", "note": "no room"})", nullptr, 3},
      {R"({"title": "Forest"})", nullptr, 4},
      {R"({"clear": false})", nullptr, 4},
      {R"({"clear": true, "note": "x"})", R"(ok {"progress":"0 of 0","steps":[],"title":""})", 5},
  };
  for (const Step& st : steps) {
    const std::string got = ask(s, "plan", st.args);
    if (st.want) { EXPECT_EQ(got, st.want) << st.args; }
    else EXPECT_EQ(got.substr(0, 2), "ok") << st.args << " " << got;
    EXPECT_EQ(s.plan.revision, st.revision) << st.args;
  }
  EXPECT_FALSE(s.plan_panel_shown) << "the plan lost its last steps";
}

TEST(PlanCommand, ActiveStepsCountsAndTheArea) {
  FakeGame g;
  EditorState& s = g.state;
  ask(s, "plan", R"({"steps": ["a", "b", "c", "d", "e"]})");
  EXPECT_TRUE(s.plan_panel_shown);
  // Hidden by hand, as if the user had closed it, so the check below shows whether ordinary step
  // updates bring it back.
  s.plan_panel_shown = false;
  ask(s, "plan", R"({"step": 1, "status": "done"})");
  ask(s, "plan", R"({"step": 2, "status": "active"})");
  EXPECT_FALSE(s.plan_panel_shown) << "a plan that keeps its steps leaves the area alone";
  // Step 1 is already done and may be named again without an error. Finishing other steps must not
  // move the active mark off step 2.
  EXPECT_EQ(ask(s, "plan", R"({"done": [3, 1]})").find(R"("status":"active","step":2)") != std::string::npos, true)
      << "step 2 stays the only active one";
  EXPECT_EQ(ask(s, "plan", R"({"done": 6})"), "error done must be a step number from 1 to 5, not 6");
  // The plan has 5 steps and 36 more would make 41, one over the limit of 40. The whole addition
  // is refused, so the size is still 5 rather than filled up to the limit.
  std::string forty = R"({"add": [)";
  for (int i = 0; i < 36; ++i) forty += std::string(i ? "," : "") + "\"x\"";
  forty += "]}";
  EXPECT_EQ(ask(s, "plan", forty), "error a plan holds at most 40 steps; group the work into fewer");
  EXPECT_EQ(s.plan.steps.size(), 5u);
  // Steps 1 and 3 are done and 4 is now skipped, which gives 3 of 5.
  EXPECT_EQ(ask(s, "plan", R"({"step": 4, "status": "skipped"})").find(R"("progress":"3 of 5")") != std::string::npos,
            true)
      << "skipped counts as finished";
  // The title is tried on both sides of its limit: 201 characters are refused and 200 accepted.
  const std::string long_text(201, 'x');
  EXPECT_EQ(ask(s, "plan", R"({"title": ")" + long_text + R"("})"), "error title is longer than 200 characters");
  EXPECT_EQ(ask(s, "plan", R"({"title": ")" + std::string(200, 'x') + R"("})").substr(0, 2), "ok");
  EXPECT_EQ(ask(s, "plan", R"({"step": 1, "note": ")" + std::string(401, 'n') + R"("})"),
            "error note is longer than 400 characters");
  FakeGame empty;
  // An empty plan has its own text, since a range "from 1 to 0" would tell the agent nothing.
  EXPECT_EQ(ask(empty.state, "plan", R"({"done": 1})"), "error done: the plan has no steps yet; send steps first");
}

class ViewportCommand : public ::testing::Test {
 protected:
  // Sets up a camera ten units up the z axis looking along -z, with easy numbers for the tests to
  // compute with. The field of view is kept in radians; 1.0471976 comes back as 60.000004 degrees
  // in the answer because of float rounding.
  void SetUp() override {
    engine::Camera c;
    c.position = {0, 0, 10};
    c.yaw = 0;
    c.pitch = 0;
    c.fov = 1.0471976f;
    g_.state.view_camera = c;
    // The window is 1000 by 500, so fractions such as 0.25 or 0.1 convert to whole pixels.
    g_.state.window_rect = {0, 0, 1000, 500};
  }
  FakeGame g_;
};

TEST_F(ViewportCommand, ChecksInTheirOrderWithTheirTexts) {
  struct Case {
    const char* args;
    const char* error;
  };
  const char* window = "\"cursor\" must be [x, y], fractions of the window from 0 to 1";
  // "cursor" has two texts: a pair out of range gets the narrow one about fractions, while a value
  // of the wrong form gets the one listing every form. A label is measured after trimming, so
  // three spaces count as empty, and the long one is 41 characters. Zoom is bounded on both sides:
  // 0 and 101 are refused.
  const Case cases[] = {
      {R"({"pick": [0.5]})", "\"pick\" must be [x, y], fractions of the window from 0 to 1"},
      {R"({"pick": [1.01, 0]})", "\"pick\" must be [x, y], fractions of the window from 0 to 1"},
      {R"({"click": [0, -0.1]})", "\"click\" must be [x, y], fractions of the window from 0 to 1"},
      {R"({"pick": [0, 0], "click": [1, 1]})", "send \"pick\" or \"click\", not both"},
      {R"({"add": 1})", "\"add\" must be true or false"},
      {R"({"cursor": [1.01, 0]})", window},
      {R"({"cursor": true})", "\"cursor\" must be [x, y] (window fractions), {\"world\": [x, y, z]} or false"},
      {R"({"cursor": {"world": [1, 2]}})", "\"cursor\" must be [x, y] (window fractions), {\"world\": [x, y, z]} or false"},
      {R"({"cursor": [0, 0], "label": "   "})", "\"label\" must be text of 1 to 40 characters"},
      {R"({"cursor": [0, 0], "label": "12345678901234567890123456789012345678901"})", "\"label\" must be text of 1 to 40 characters"},
      {R"({"orbit": [1]})", "\"orbit\" must be [yaw, pitch] in degrees"},
      {R"({"zoom": 0})", "\"zoom\" must be a number above 0: 0.5 halves the distance to the target, 2 doubles it"},
      {R"({"zoom": 101})", "\"zoom\" must be a number above 0: 0.5 halves the distance to the target, 2 doubles it"},
      {R"({"frame": []})", "\"frame\" must be an entity id or a list of ids"},
      {R"({"frame": 1.5})", "\"frame\" must be an entity id or a list of ids"},
      {R"({"label": "Here"})", "\"label\" names the cursor; send it with \"cursor\""},
      {R"({"label": "Here", "cursor": false})", "\"label\" names the cursor; send it with \"cursor\""},
  };
  // The rows share one game, which works because a refusal leaves no trace; the two checks after
  // the loop confirm that for the whole table.
  for (const Case& c : cases) EXPECT_EQ(ask(g_.state, "viewport", c.args), std::string("error ") + c.error) << c.args;
  EXPECT_FALSE(g_.state.editing);
  EXPECT_TRUE(g_.state.remote_cursors.empty());
  // This command is well formed, so it gets past the argument checks and fails just because there
  // is no camera to work from.
  g_.state.view_camera.reset();
  EXPECT_EQ(ask(g_.state, "viewport", R"({"cursor": [1, 0]})"), "error the view has not drawn yet; try again after a frame");
}

TEST_F(ViewportCommand, CursorsOrbitZoomAndTheAnswer) {
  EditorState& s = g_.state;
  // With no scene_rect set, "scene" covers the full window. The target lies ten units ahead of the
  // camera, and that distance is what zoom scales below.
  EXPECT_EQ(ask(s, "viewport", R"({"cursor": [1, 0], "label": " Look "})"),
            R"(ok {"camera":{"forward":[-0.0,0.0,-1.0],"fov":60.000004,"position":[0.0,0.0,10.0],"target":[0.0,0.0,0.0]},"cursor":{"at":[1.0,0.0],"label":"Look","tool":"arrow"},"scene":[0.0,0.0,1.0,1.0],"selection":[],"window":[1000.0,500.0]})");
  EXPECT_TRUE(s.editing) << "a cursor shows the editor";
  s.view = EditorView::Docs;
  ask(s, "viewport", R"({"cursor": {"world": [1, 2, 3]}})");
  EXPECT_EQ(s.view, EditorView::Docs) << "a cursor keeps the main view";
  // Still one entry: a new target moves the agent's cursor instead of adding another. Without a
  // label it goes back to "Agent" and does not keep "Look".
  ASSERT_EQ(s.remote_cursors.size(), 1u);
  EXPECT_EQ(s.remote_cursors[0].label, "Agent");
  EXPECT_EQ(s.remote_cursors[0].previous.kind, CursorTargetKind::Window) << "it glides from its last point";
  ask(s, "viewport", R"({"cursor": false})");
  EXPECT_TRUE(s.remote_cursors.empty());
  // "scene" is given as left, top, right and bottom fractions of the window: 250/1000 = 0.25,
  // 50/500 = 0.1, 750/1000 = 0.75 and 450/500 = 0.9.
  s.scene_rect = ScreenRect{250, 50, 750, 450};
  g_.take();
  // The distance of 10 is halved to 5 while the target stays at the origin, so the camera ends at
  // z = 5 and is sent on to the game as a camera request.
  const std::string zoomed = ask(s, "viewport", R"({"zoom": 0.5})");
  EXPECT_NE(zoomed.find(R"("position":[0.0,0.0,5.0])"), std::string::npos) << zoomed;
  EXPECT_NE(zoomed.find(R"("scene":[0.25,0.1,0.75,0.9])"), std::string::npos) << zoomed;
  EXPECT_EQ(g_.sent_texts(), (std::vector<std::string>{R"(camera {"look_at":[0.0,0.0,0.0],"position":[0.0,0.0,5.0]})"}));
  // The view's camera moves when the game draws it; this one starts from it again.
  const std::string up = ask(s, "viewport", R"({"orbit": [0, 90], "zoom": 2})");
  // Drops the leading "ok " so the rest parses as JSON.
  const json::Value answer = parse(up.substr(3));
  const json::Value& position = *answer.find("camera")->find("position");
  EXPECT_NEAR(std::asin(position[1].as_double() / 20), 1.5, 1e-4) << "the elevation stops at 1.5: " << up;
  EXPECT_NEAR(position[2].as_double(), 20 * std::cos(1.5), 1e-4);
  // Framing an entity also selects it and brings back the Scene view, which was still Docs from
  // above.
  EXPECT_EQ(ask(s, "viewport", R"({"frame": 7})").find(R"("selection":[7])") != std::string::npos, true);
  EXPECT_TRUE(s.frame_request && s.frame_request_entity == 7);
  EXPECT_EQ(s.view, EditorView::Scene);
}

TEST_F(ViewportCommand, PicksWaitForTheirRaycast) {
  EditorState& s = g_.state;
  // The answer needs to know what lies under the point, so the reply stays open until the game
  // answers the raycast; this test never answers it.
  EXPECT_EQ(ask(s, "viewport", R"({"click": [0.5, 0.5], "add": true})"), "waiting");
  EXPECT_TRUE(s.editing) << "a click shows the editor";
  std::vector<engine::AgentRequest> sent = g_.take();
  ASSERT_FALSE(sent.empty());
  // Showing the editor may queue requests of its own first, so the raycast is taken from the end.
  // A click in the middle of the view gives a ray straight along the camera's forward direction.
  engine::AgentRequest raycast = std::move(sent.back());
  EXPECT_EQ(raycast.name, "raycast");
  EXPECT_EQ(testing::args_text(raycast), R"({"dir":[0.0,0.0,-1.0],"from":[0.0,0.0,10.0]})");
  EXPECT_EQ(s.pending_picks.size(), 1u);
  EXPECT_EQ(s.pending_picks[0].mode, PickMode::Toggle);
  // The first pick is still unanswered, so the new one is queued behind it and has to be read with
  // back(). "pick" looks without selecting, where "click" with "add" toggles the selection.
  ask(s, "viewport", R"({"pick": [1, 0]})");
  EXPECT_EQ(s.pending_picks.back().mode, PickMode::Look);
}

TEST(AgentChatGate, OnlyExactlyOne) {
  ScopedEnv env;
  struct Case {
    const char* value;
    const char* want;
  };
  // The variable is compared as text, not as a number or a truth value, so "01" and "true" stay
  // off. With "1" the gate opens and the command reaches the next check, which fails because the
  // fake game has no Agent tab.
  const Case cases[] = {
      {nullptr, "error agent_chat is off; start the game with HALVERN_AGENT_DRIVE=1"},
      {"true", "error agent_chat is off; start the game with HALVERN_AGENT_DRIVE=1"},
      {"01", "error agent_chat is off; start the game with HALVERN_AGENT_DRIVE=1"},
      {"1", "error this game has no Agent tab"},
  };
  for (const Case& c : cases) {
    // Each row sets or unsets the variable itself, so neither the previous row nor the surrounding
    // environment decides the result.
    if (c.value)
      env.set("HALVERN_AGENT_DRIVE", c.value);
    else
      env.set("HALVERN_AGENT_DRIVE", std::nullopt);
    FakeGame g;
    EXPECT_EQ(ask(g.state, "agent_chat", "{}"), c.want) << (c.value ? c.value : "unset");
  }
}

TEST(AgentActivity, MovesTheAgentsCursor) {
  FakeGame g;
  EditorState& s = g.state;
  // A first value of 0 means the activity has no point. With no cursor to update either, there is
  // nowhere to draw one.
  handle_agent_activity(s, {0, {}, 3});
  EXPECT_TRUE(s.remote_cursors.empty()) << "no point and no cursor yet: dropped";
  handle_agent_activity(s, {1, {1, 2, 3}, 2});
  ASSERT_EQ(s.remote_cursors.size(), 1u);
  EXPECT_EQ(s.remote_cursors[0].target, (CursorTarget{CursorTargetKind::World, {1, 2, 3}}));
  EXPECT_EQ(s.remote_cursors[0].shape, 2);
  // Again no point, but now a cursor exists: it keeps its place in the world and takes on the new
  // shape, 4 instead of 2.
  handle_agent_activity(s, {0, {}, 4});
  ASSERT_EQ(s.remote_cursors.size(), 1u);
  EXPECT_EQ(s.remote_cursors[0].target, (CursorTarget{CursorTargetKind::World, {1, 2, 3}})) << "kept";
  EXPECT_EQ(s.remote_cursors[0].shape, 4);
  EXPECT_EQ(s.remote_cursors[0].label, "Agent");
}

}  // namespace
}  // namespace hv::editor
