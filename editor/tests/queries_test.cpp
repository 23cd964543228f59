// The timed scene queries on a clock the test moves, and the agent's
// pending picks settled by their raycasts' answers.

#include <gtest/gtest.h>

#include "editor/queries/scene_queries.h"
#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;
using Names = std::vector<std::string>;
using std::chrono::milliseconds;

// Plays the frame loop by hand. Time stands still until advance moves it, and requests pile up in
// waiting_ until answer_all, so a test decides both when a query falls due and whether the
// previous one of its kind is still open.
class SceneQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.state.editing = true;
    // Sets the starting point of the timed queries, so the seconds in the tests count from here.
    g_.state.start_query_clocks();
  }
  // The names sent by one frame's queries; an autosave's with its action.
  Names frame() {
    answer_game_requests(g_.state);
    Names out;
    for (engine::AgentRequest& r : g_.take()) {
      const json::Value* action = r.name == "autosave" ? r.args.find("action") : nullptr;
      // The name is put together before the request is moved away, because action points into its
      // arguments.
      out.push_back(action ? r.name + " " + std::string(action->as_string()) : r.name);
      waiting_.push_back(std::move(r));
    }
    return out;
  }
  // Answers everything that waits and takes the answers in.
  void answer_all() {
    for (engine::AgentRequest& r : waiting_) g_.answer(r, "{}");
    waiting_.clear();
    // Takes the replies into the editor's state. Until that has happened the answered kinds still
    // count as open and aren't sent again.
    g_.pump();
  }
  void advance(milliseconds by) { g_.clock += by; }

  FakeGame g_;
  std::vector<engine::AgentRequest> waiting_;
};

// In seconds from the start: terrain is due after 1, errors after 1.5, lighting after 2, the list
// after 3, info and materials after 5. A kind that is due but unanswered is held back, not
// dropped: terrain, sent at 1, is missing at 2 and goes out at 3, once answered.
TEST_F(SceneQueries, ThePollingBudgetNeverTwoOfAKind) {
  EXPECT_EQ(frame(), (Names{"info", "materials"})) << "only the pair goes out on the first frame";
  EXPECT_EQ(frame(), Names{});
  advance(milliseconds(1000));
  EXPECT_EQ(frame(), (Names{"terrain"}));
  advance(milliseconds(500));
  EXPECT_EQ(frame(), (Names{"errors"}));
  advance(milliseconds(500));
  EXPECT_EQ(frame(), (Names{"lighting"})) << "terrain still waits for its answer";
  answer_all();
  advance(milliseconds(1000));
  EXPECT_EQ(frame(), (Names{"list", "terrain", "errors"})) << "three seconds in";
  advance(milliseconds(2000));
  EXPECT_EQ(frame(), (Names{"lighting", "info", "materials"})) << "the unanswered ones wait";
  answer_all();
  // No time has passed since the last frame. Both were overdue and had been waiting for their
  // answers; the list, sent at 3, isn't due before 6.
  EXPECT_EQ(frame(), (Names{"terrain", "errors"}));
  answer_all();
  g_.state.playing = true;
  advance(milliseconds(1000));
  EXPECT_EQ(frame(), (Names{"list", "terrain"})) << "playing, the list every second";
  answer_all();
  g_.state.bottom_dock_open = 1;
  g_.state.bottom_dock_tab = 1;
  // The list went out at 6 and goes again at 7, one second apart where it takes three while
  // editing.
  advance(milliseconds(1000));
  EXPECT_EQ(frame(), (Names{"list", "terrain", "lighting", "errors", "log"})) << "the Output tab reads the log";
}

TEST_F(SceneQueries, RefreshFlagsTheSelectionAndFiles) {
  // Uses up the first frame's info and materials. Left unanswered, they also stay out of the
  // frames that follow.
  frame();
  g_.state.refresh_files_now = true;
  g_.state.refresh_list_now = true;
  EXPECT_EQ(frame(), (Names{"list"})) << "no selection: no get, no files";
  // A flag stays raised until its query is really sent, so a request made too early isn't lost.
  EXPECT_TRUE(g_.state.refresh_files_now) << "files waits for a selection";
  // Selecting an entity asks for its values without any flag set by the test, and the waiting
  // files query can now go along.
  g_.state.select_entity(true, 4);
  EXPECT_EQ(frame(), (Names{"get", "files"}));
  EXPECT_EQ(frame(), (Names{})) << "one of each kind at a time";
  answer_all();
  g_.state.ui_busy = true;
  // Two seconds on, lighting would be due as well, but timed reads that could change a value under
  // the person's hand are left out while they are busy.
  advance(milliseconds(2000));
  EXPECT_EQ(frame(), (Names{"terrain", "errors"})) << "busy: no timed get, no timed lighting";
  g_.state.refresh_selection_now = g_.state.refresh_lighting_now = true;
  EXPECT_EQ(frame(), (Names{"get", "lighting"})) << "asked for, they go out while busy";
  // Sending lowers the flags; left raised they would send the same query again as soon as the
  // answer is in.
  EXPECT_FALSE(g_.state.refresh_selection_now || g_.state.refresh_lighting_now);
  answer_all();
  // Entity 5 has no values yet and 6 has them, so one get goes out. It isn't repeated while its
  // answer is pending.
  g_.state.multi_selection = {{5, std::nullopt}, {6, parse("{}")}};
  EXPECT_EQ(frame(), (Names{"get"})) << "the other selected entity without values, once";
  EXPECT_EQ(frame(), (Names{}));
  g_.state.right_dock_open = true;
  g_.state.right_dock_tab = 2;
  EXPECT_EQ(frame(), (Names{"read_file", "files"})) << "the Project tab reads game.json";
  EXPECT_EQ(frame(), (Names{}));
}

// An autosave needs four things: not playing, a change count other than the saved one, a change
// since the last autosave, and 30 seconds since then. The steps below take these away one at a
// time.
TEST_F(SceneQueries, AutosaveRules) {
  frame();
  answer_all();
  advance(std::chrono::seconds(30));
  const auto autosaves = [&] {
    Names names = frame();
    // Each frame's requests are answered at once, so an open autosave can't be the reason why the
    // next one is missing.
    answer_all();
    return std::count(names.begin(), names.end(), "autosave save");
  };
  EXPECT_EQ(autosaves(), 0) << "nothing unsaved";
  g_.state.history.change_count = 3;
  g_.state.playing = true;
  EXPECT_EQ(autosaves(), 0) << "playing";
  g_.state.playing = false;
  // The clock hasn't moved since the refusal while playing, so a refused autosave doesn't start
  // the 30 seconds anew.
  EXPECT_EQ(autosaves(), 1);
  g_.state.history.change_count = 4;
  advance(std::chrono::seconds(29));
  EXPECT_EQ(autosaves(), 0) << "not 30 seconds since the last";
  advance(std::chrono::seconds(1));
  EXPECT_EQ(autosaves(), 1);
  advance(std::chrono::seconds(31));
  EXPECT_EQ(autosaves(), 0) << "nothing changed since";
  g_.state.history.change_count = 5;
  // Change 5 was never autosaved, but the person saved it, which makes the two counts equal and
  // leaves nothing to keep.
  g_.state.saved_change_count = 5;
  advance(std::chrono::seconds(30));
  EXPECT_EQ(autosaves(), 0) << "saved";
  // Edits made while an autosave is on offer are autosaved too (the game
  // sets the offered one aside).
  g_.state.history.change_count = 6;
  g_.state.autosave_offer = "2027-01-01 02:17:05 UTC";
  advance(std::chrono::seconds(30));
  EXPECT_EQ(autosaves(), 1) << "offered";
  // With land too: its images go aside with it.
  ++g_.state.history.change_count;
  g_.state.project_has_terrain = true;
  advance(std::chrono::seconds(30));
  EXPECT_EQ(autosaves(), 1) << "offered, with land";
  g_.state.project_has_terrain = false;
  g_.state.autosave_offer.reset();
  ++g_.state.history.change_count;
  advance(std::chrono::seconds(30));
  EXPECT_EQ(autosaves(), 1);
  // Edits left in the Scene view are kept while the person is elsewhere.
  for (EditorView view : {EditorView::Workshop, EditorView::Docs}) {
    g_.state.view = view;
    ++g_.state.history.change_count;
    advance(std::chrono::seconds(29));
    EXPECT_EQ(autosaves(), 0) << "not 30 seconds since the last";
    advance(std::chrono::seconds(1));
    EXPECT_EQ(autosaves(), 1);
  }
}

// While edits are unsaved, the editor asks every three seconds whether a
// change on disk that loaded the scene again kept them in the autosave.
TEST_F(SceneQueries, WhetherAReloadKeptTheUnsavedEdits) {
  // The first frame's queries are sent and answered, so that later frames can be judged by their
  // autosave requests alone.
  frame();
  answer_all();
  const auto asks = [&] {
    Names names = frame();
    answer_all();
    return std::count(names.begin(), names.end(), "autosave status");
  };
  advance(std::chrono::seconds(3));
  EXPECT_EQ(asks(), 0) << "nothing unsaved";
  g_.state.history.change_count = 3;
  // Goes out at once: the three seconds had already passed, and the unsaved change was the one
  // thing lacking.
  EXPECT_EQ(asks(), 1);
  advance(std::chrono::seconds(2));
  EXPECT_EQ(asks(), 0) << "not three seconds since the last";
  advance(std::chrono::seconds(1));
  EXPECT_EQ(asks(), 1);
  advance(std::chrono::seconds(3));
  g_.state.playing = true;
  EXPECT_EQ(asks(), 0) << "playing";
  // Playing has stopped and the question is due, so the offer set next is the sole reason why none
  // is sent.
  g_.state.playing = false;
  g_.state.autosave_offer = "2027-01-01 02:17:05 UTC";
  EXPECT_EQ(asks(), 0) << "one is offered already";
  // Nor once it is set aside: the answer would change what the band's
  // Restore reaches. The Workshop, whence Reload Project comes, asks too,
  // before its autosave.
  g_.state.autosave_offer_set_aside = true;
  advance(std::chrono::seconds(3));
  EXPECT_EQ(asks(), 0) << "the offer set aside";
  g_.state.view = EditorView::Workshop;
  g_.state.autosave_offer.reset();
  ++g_.state.history.change_count;
  advance(std::chrono::seconds(30));
  const Names names = frame();
  answer_all();
  // The whole frame is compared, not just the autosaves: after 30 seconds the Workshop still sends
  // none of the timed scene queries such as list or terrain. The order matters because the save
  // would overwrite the very autosave that the question is about.
  EXPECT_EQ(names, (Names{"autosave status", "autosave save"})) << "the question first";
}

TEST_F(SceneQueries, AMadeScriptIsAnUndoableEditOfTheSelection) {
  EntitySnapshot e;
  e.id = 4;
  g_.state.select_entity(true, 4);
  // The snapshot and its base start out equal, so the script is the one difference that can be
  // sent.
  g_.state.selection_snapshot = g_.state.selection_base = e;
  // Selecting raised these. Lowered here, they don't add a get and a files query to the requests
  // compared below.
  g_.state.refresh_selection_now = g_.state.refresh_files_now = false;
  frame();
  g_.state.pending_script = ScriptAssignment{4, "scripts/lamp.luau"};
  send_scene_queries(g_.state);
  EXPECT_EQ(g_.sent_texts(), (Names{R"(set {"id":4,"script":"scripts/lamp.luau"})"}));
  EXPECT_EQ(g_.state.history.entries.size(), 1u) << "undoable";
  EXPECT_EQ(g_.notice(), "Made scripts/lamp.luau");
  // Entity 9 isn't selected, so the editor holds no earlier values of it to undo to. The script is
  // still assigned, but no history entry is made.
  g_.state.pending_script = ScriptAssignment{9, "scripts/other.luau"};
  send_scene_queries(g_.state);
  EXPECT_EQ(g_.sent_texts(), (Names{R"(set {"id":9,"script":"scripts/other.luau"})"}));
  EXPECT_EQ(g_.state.history.entries.size(), 1u) << "another entity's is a plain set";
}

// A pick waiting for its raycast, with the answer prepared before it.
engine::AgentRequest pick(FakeGame& g, PickMode mode, engine::OneShotReceiver<json::Value>& answer,
                          engine::AgentRequest& raycast) {
  // Two request pairs are made. The viewport's reply end goes to the caller, who reads the final
  // answer there. The raycast is split the other way: the caller keeps the request, to answer,
  // fail or drop it, and the pending pick keeps the receiving end.
  auto [request, reply] = engine::CommandRequest::make("viewport", json::Value::object());
  answer = std::move(reply);
  auto [cast, cast_reply] = engine::CommandRequest::make("raycast", json::Value::object());
  raycast = std::move(cast);
  json::Value prepared = json::Value::object();
  // The selection as it was before the pick. Settling has to bring it up to date, as the expected
  // answers show the selection afterwards.
  prepared.set("selection", selection_ids(g.state));
  g.state.pending_picks.push_back({std::move(cast_reply), std::move(request), std::move(prepared), mode});
  return {};
}

// Each case starts with entity 1 selected. Select replaces the selection and a miss empties it;
// Toggle adds the hit in front and a miss changes nothing; Look leaves the selection alone. An id
// that is no whole number from 0 up, such as 3.0 or -3, selects nothing, yet the hit is handed on
// as it came.
TEST(PendingPicks, ModesAndTheirAnswers) {
  struct Case {
    PickMode mode;
    const char* result;  // none: the game dropped it; "!..." an error
    std::string want;
    std::vector<uint64_t> selection;
  };
  const Case cases[] = {
      {PickMode::Select, R"({"id": 3, "name": "Rock"})", R"({"hit":{"id":3,"name":"Rock"},"selection":[3]})", {3}},
      {PickMode::Select, R"({"hit": false})", R"({"hit":{"hit":false},"selection":[]})", {}},
      {PickMode::Select, R"({"id": 3.0})", R"({"hit":{"id":3.0},"selection":[]})", {}},
      {PickMode::Select, R"({"id": -3})", R"({"hit":{"id":-3},"selection":[]})", {}},
      {PickMode::Toggle, R"({"id": 3})", R"({"hit":{"id":3},"selection":[3,1]})", {3, 1}},
      {PickMode::Toggle, R"({"hit": false})", R"({"hit":{"hit":false},"selection":[1]})", {1}},
      {PickMode::Look, R"({"id": 3})", R"({"hit":{"id":3},"selection":[1]})", {1}},
      {PickMode::Look, nullptr, R"(error: the game stopped before the raycast answered)", {1}},
      {PickMode::Look, "!no world", R"(error: no world)", {1}},
  };
  for (const Case& c : cases) {
    FakeGame g;
    g.state.select_entity(true, 1);
    engine::OneShotReceiver<json::Value> answer;
    engine::AgentRequest raycast;
    pick(g, c.mode, answer, raycast);
    // Settling runs while the raycast is still open, so it must neither block nor throw the pick
    // away.
    settle_pending_picks(g.state);
    EXPECT_EQ(g.state.pending_picks.size(), 1u) << "unanswered, it waits";
    if (!c.result)
      raycast = engine::AgentRequest{};  // dropped: its channel closes
    else if (c.result[0] == '!')
      g.fail(raycast, c.result + 1);
    else
      g.answer(raycast, c.result);
    settle_pending_picks(g.state);
    EXPECT_TRUE(g.state.pending_picks.empty());
    std::optional<json::Value> got;
    // Ends the test if no answer came, since the lines below read from it. A dropped or failed
    // raycast must produce one too, or the agent would wait for ever.
    ASSERT_EQ(answer.poll(got), engine::OneShotReceiver<json::Value>::State::Ready) << c.want;
    const bool ok = got->find("ok")->as_bool();
    const std::string text =
        ok ? json::to_text(*got->find("result")) : "error: " + std::string(got->find("error")->as_string());
    EXPECT_EQ(text, c.want);
    std::vector<uint64_t> selection;
    // The main selected entity first, then the others, the same order as in the answer's
    // "selection". That way the editor's state and what the agent is told are checked against each
    // other.
    if (g.state.has_selection) selection.push_back(g.state.selected_id);
    for (const SelectionEntry& e : g.state.multi_selection) selection.push_back(e.id);
    EXPECT_EQ(selection, c.selection) << c.want;
  }
}

}  // namespace
}  // namespace hv::editor
