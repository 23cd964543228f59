// The live session's share of an editor frame, on an editor whose commands
// go to a hand-driven stand-in for the engine.

#include <gtest/gtest.h>

#include "code/workspace/workspace.h"
#include "editor/host/live_step.h"
#include "editor/tests/collab_live_room.h"
#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;

struct LiveEditor : FakeGame {
  LiveInstant t{std::chrono::hours(2)};
  explicit LiveEditor(bool host) {
    state.collab->role = host ? SelfRole::Owner : SelfRole::Member;
    state.collab->live = LiveSession::start(host, host ? 1 : 2, host ? std::nullopt : std::optional<PeerId>(1), {}, t);
    if (!host) state.collab->live->scene = SceneSync{SceneState::Live};
    state.collab->live->outgoing.clear();
  }
  LiveSession& live() { return *state.collab->live; }
  void step(std::chrono::milliseconds later = std::chrono::milliseconds(0)) {
    t += later;
    step_live_session(state, t);
  }
  // As the client hands a message over: the session's peer names brought up to date first.
  void hear(std::string_view message, PeerId from = 1) {
    state.collab->ensure_live_session();
    route_live_message(live(), from, from == 1, testing::J(message), t);
  }
  std::vector<std::string> outgoing_texts(std::string_view kind = {}) {
    std::vector<std::string> out;
    for (const LiveOutgoing& o : live().outgoing)
      if (kind.empty() || o.message.find("kind")->as_string() == kind) out.push_back(testing::text_of(o.message));
    return out;
  }
};

TEST(LiveStep, HostRunsAMembersEditInItsIdsAndTellsTheRoom) {
  LiveEditor h(true);
  h.live().member_lids[{3, 7}] = 70;
  h.hear(R"({"kind":"op","n":4,"cmd":"set","args":{"id":"m:7","color":"#ff0000"}})", 3);
  h.hear(R"({"kind":"op","n":5,"cmd":"set","args":{"id":"m:8","color":"#ff0000"}})", 3);  // unknown: dropped
  h.step();
  std::vector<engine::AgentRequest> sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name + " " + testing::args_text(sent[0]), R"(set {"color":"#ff0000","id":70})");
  EXPECT_EQ(h.outgoing_texts("op"), (std::vector<std::string>{
                                      R"({"args":{"color":"#ff0000","id":70},"cmd":"set","from":3,"kind":"op","n":4,"seq":1,"v":1})"}));
  EXPECT_TRUE(h.state.refresh_list_now);
  // The answer comes back as the session's; the command is not forwarded again.
  h.answer(sent[0], "{}");
  h.pump();
  EXPECT_TRUE(h.live().purposes.empty());
  EXPECT_TRUE(h.live().pending_edits.empty());
}

// The host's edit of a field waits on a member for its turn, and the member
// changes the same field meanwhile: the host runs the member's edit after
// its own, so the member keeps its value too, and the two worlds agree.
TEST(LiveStep, AMembersEditMadeWhileAPeersWaitedKeepsItsFields) {
  LiveEditor m(false);
  m.live().host_to_local[50] = 5;
  m.live().local_to_host[5] = 50;
  // A send a moment ago: the member's edits wait for the next.
  m.live().last_send = m.t;
  m.hear(R"({"kind":"op","from":1,"seq":1,"cmd":"set","args":{"id":50,"position":[2,1.5,0],"color":"#ff0000"}})");
  ASSERT_EQ(m.live().command_queue.size(), 1u);
  m.state.send_command({ReplyKind::Edit}, "set", testing::J(R"({"id":5,"position":[0,1.5,-3]})"));
  m.take();
  m.step(std::chrono::milliseconds(1));
  std::vector<std::string> ran;
  for (const engine::AgentRequest& r : m.take()) ran.push_back(r.name + " " + testing::args_text(r));
  EXPECT_EQ(ran, (std::vector<std::string>{R"(set {"color":"#ff0000","id":5})"}));
  // The member's edit went to the host before the peer's ran.
  const std::vector<std::string> ops = m.outgoing_texts("op");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NE(ops[0].find(R"("position":[0,1.5,-3])"), std::string::npos) << ops[0];
}

// The same when the member's edit went out and came back from the host
// while the peer's waited behind an answer the session awaits.
TEST(LiveStep, APeersEditWaitingPastTheMembersEchoKeepsItsFieldsOut) {
  LiveEditor m(false);
  m.live().host_to_local[50] = 5;
  m.live().local_to_host[5] = 50;
  m.live().awaited_request = 77;
  m.hear(R"({"kind":"op","from":1,"seq":1,"cmd":"set","args":{"id":50,"position":[2,1.5,0],"color":"#ff0000"}})");
  m.state.send_command({ReplyKind::Edit}, "set", testing::J(R"({"id":5,"position":[0,1.5,-3]})"));
  m.take();
  m.step();
  ASSERT_EQ(m.live().op_fields.size(), 1u) << "the member's edit went out";
  m.hear(R"({"kind":"op","from":2,"n":)" + std::to_string(m.live().op_fields.begin()->first) +
         R"(,"seq":2,"cmd":"set","args":{"id":50,"position":[0,1.5,-3]}})");
  EXPECT_TRUE(m.live().pending_fields.empty()) << "the echo settled it";
  m.live().awaited_request.reset();
  m.step(std::chrono::milliseconds(40));
  std::vector<std::string> ran;
  for (const engine::AgentRequest& r : m.take()) ran.push_back(r.name + " " + testing::args_text(r));
  EXPECT_EQ(ran, (std::vector<std::string>{R"(set {"color":"#ff0000","id":5})"}));
}

TEST(LiveStep, TheEditorsOwnEditsAreForwardedAndSpawnsWaitForTheirId) {
  LiveEditor h(true);
  json::Value set = testing::J(R"({"id":5,"color":"#00ff00"})");
  h.state.send_command({ReplyKind::Edit}, "set", set);
  ASSERT_EQ(h.live().pending_edits.size(), 1u);
  h.state.send_command({ReplyKind::Live, 0, 99}, "set", set);
  EXPECT_EQ(h.live().pending_edits.size(), 1u);
  h.take();

  h.state.send_command({ReplyKind::Spawn}, "spawn", testing::J(R"({"name":"Cube"})"));
  EXPECT_EQ(h.live().pending_spawns, 1u);
  std::vector<engine::AgentRequest> sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  h.answer(sent[0], R"({"id":12})");
  h.pump();
  EXPECT_EQ(h.live().pending_spawns, 0u);
  // The waiting set goes out first, then the spawn with the engine's id.
  ASSERT_EQ(h.live().outgoing.size(), 2u);
  EXPECT_NE(testing::text_of(h.live().outgoing[0].message).find(R"("cmd":"set")"), std::string::npos);
  EXPECT_EQ(testing::text_of(h.live().outgoing[1].message),
            R"({"args":{"name":"Cube"},"cmd":"spawn","from":1,"id":12,"kind":"op","n":0,"seq":2,"v":1})");
}

TEST(LiveStep, AJoinersSaveWaitsForSpawnsAndTheEditorsOwnAutosave) {
  LiveEditor h(true);
  h.live().pending_spawns = 1;
  h.hear(R"({"kind":"hello"})", 3);
  h.step();
  EXPECT_TRUE(h.take().empty());
  h.live().pending_spawns = 0;
  h.state.send_command({ReplyKind::AutosaveSave}, "autosave", testing::J(R"({"action":"save"})"));
  std::vector<engine::AgentRequest> own = h.take();
  h.step();
  EXPECT_TRUE(h.take().empty());
  h.answer(own[0], R"({"path":".halvern/autosave/a.json"})");
  h.pump();
  h.step();
  std::vector<std::string> sent = h.sent_texts();
  EXPECT_EQ(sent, (std::vector<std::string>{R"(autosave {"action":"save"})", R"(list {"limit":1000000,"terra":false})"}));
  ASSERT_EQ(h.live().outgoing.size(), 1u);
  EXPECT_EQ(testing::text_of(h.live().outgoing[0].message), R"({"epoch":1,"kind":"snap_begin","v":1})");
  EXPECT_EQ(h.live().outgoing[0].to, std::optional<PeerId>(3));
}

TEST(LiveStep, OneAwaitedAnswerAtATime) {
  LiveEditor m(false);
  m.hear(R"({"kind":"op","from":3,"cmd":"spawn","id":40,"args":{"name":"A"}})");
  m.hear(R"({"kind":"op","from":3,"cmd":"spawn","id":41,"args":{"name":"B"}})");
  m.step();
  std::vector<engine::AgentRequest> first = m.take();
  ASSERT_EQ(first.size(), 1u);
  m.step();
  EXPECT_TRUE(m.take().empty());
  m.answer(first[0], R"({"id":400})");
  m.pump();
  EXPECT_EQ(m.live().host_to_local.at(40), 400u);
  m.step();
  EXPECT_EQ(m.take().size(), 1u);
}

TEST(LiveStep, AStalledMemberGreetsTheHostAgain) {
  for (bool receiving : {false, true}) {
    LiveEditor m(false);
    live_hello_message(m.live(), m.t);
    if (receiving) {
      m.hear(R"({"kind":"snap_begin","epoch":1})");
      m.hear(R"({"kind":"snap","epoch":1,"i":0,"n":2,"text":"a"})");
    }
    m.live().outgoing.clear();
    m.live().last_here = live_here_message(m.state, m.live());  // nothing new to say
    m.step(std::chrono::seconds(14));
    EXPECT_TRUE(m.outgoing_texts().empty());
    m.step(std::chrono::seconds(2));
    m.step(std::chrono::milliseconds(40));  // the send that carries the hello
    EXPECT_EQ(m.live().scene.state, SceneState::Waiting);
    EXPECT_TRUE(m.live().outgoing.empty());  // sent, or dropped with no peers
    EXPECT_TRUE(m.live().last_send.has_value());
  }
}

TEST(LiveStep, PresenceOnlyOnChangeAndAtMostEveryTenthOfASecond) {
  LiveEditor h(true);
  h.step();
  ASSERT_EQ(h.outgoing_texts(), (std::vector<std::string>{R"({"at":null,"code":null,"kind":"here","sel":[],"v":1})"}));
  h.live().outgoing.clear();
  h.state.pointer_world = Vec3f{1, 0, 2};
  h.step(std::chrono::milliseconds(50));
  EXPECT_TRUE(h.outgoing_texts().empty());
  h.step(std::chrono::milliseconds(60));
  ASSERT_EQ(h.outgoing_texts().size(), 1u);
  EXPECT_EQ(h.outgoing_texts()[0], R"({"at":[1.0,0.0,2.0],"code":null,"kind":"here","sel":[],"v":1})");
  h.live().outgoing.clear();
  h.step(std::chrono::seconds(1));
  EXPECT_TRUE(h.outgoing_texts().empty());
  // A pointer point is said to the centimetre, without a float's noise.
  h.state.pointer_world = Vec3f{0.29f, 0, -3.33f};
  h.step(std::chrono::seconds(1));
  EXPECT_EQ(h.outgoing_texts()[0], R"({"at":[0.29,0.0,-3.33],"code":null,"kind":"here","sel":[],"v":1})");
  h.live().outgoing.clear();
  // Outside the Scene view there is no pointer point.
  h.state.view = EditorView::Docs;
  h.step(std::chrono::seconds(1));
  EXPECT_EQ(h.outgoing_texts()[0], R"({"at":null,"code":null,"kind":"here","sel":[],"v":1})");
}

TEST(LiveStep, PeersPointersBecomeCursorsUntilTheyLeave) {
  LiveEditor h(true);
  h.state.collab->peers[3] = RoomPeer{"m3", "Bo", false};
  h.hear(R"({"kind":"here","at":[1,2,3]})", 3);
  h.step();
  ASSERT_EQ(h.state.remote_cursors.size(), 1u);
  EXPECT_EQ(h.state.remote_cursors[0].owner, "peer:3");
  EXPECT_EQ(h.state.remote_cursors[0].label, "Bo");
  EXPECT_EQ(h.state.remote_cursors[0].target.at, (std::array<float, 3>{1, 2, 3}));
  h.live().forget_peer(3);
  h.step();
  EXPECT_TRUE(h.state.remote_cursors.empty());
  h.hear(R"({"kind":"here","at":[1,2,3]})", 4);
  h.step();
  h.state.collab->live.reset();  // the room ended
  h.step();
  EXPECT_TRUE(h.state.remote_cursors.empty());
}

TEST(LiveStep, TheCodeCursorIsSaidAsLineAndColumnCountedFromZero) {
  struct Case {
    std::string text;
    uint64_t head;
    std::string code;
  };
  const Case cases[] = {
      {"", 0, R"(["scripts/a.luau",0,0])"},
      {"ab\ncd\u00e9 f", 6, R"(["scripts/a.luau",1,3])"},  // columns count characters, not bytes
      {"ab\n", 3, R"(["scripts/a.luau",1,0])"},
      {"ab\ncd", 2, R"(["scripts/a.luau",0,2])"},
  };
  for (const Case& c : cases) {
    LiveEditor h(true);
    h.state.view = EditorView::Workshop;
    code::CodeDocument d;
    d.path = "scripts/a.luau";
    d.text = code::TextRope(c.text);
    d.head = d.anchor = c.head;
    h.state.code->documents.push_back(std::move(d));
    h.state.code->current = 0;
    EXPECT_EQ(testing::text_of(*live_here_message(h.state, h.live()).find("code")), c.code) << c.text;
    h.state.view = EditorView::Scene;
    EXPECT_TRUE(live_here_message(h.state, h.live()).find("code")->is_null()) << "outside the Workshop";
  }
}

TEST(LiveStep, PeersCodeCursorsBecomeMarksInTheirColourUntilTheyLeave) {
  LiveEditor h(true);
  h.state.collab->peers[3] = RoomPeer{"m3", "Bo", false};
  h.state.collab->peers[10] = RoomPeer{"m10", "Cy", false};
  auto marks = [&] { return h.state.code->code_marks; };
  h.hear(R"({"kind":"here","code":["scripts/a.luau",4,2],"at":[1,2,3]})", 3);
  h.hear(R"({"kind":"here","code":["scripts/b.luau",0,7]})", 10);
  h.step();
  ASSERT_EQ(marks().size(), 2u);
  const code::ChangeMark first = marks()[0];
  EXPECT_EQ(first.who.writer, "peer:3");
  EXPECT_EQ(first.who.writer_name, "Bo");
  EXPECT_EQ(first.who.colour, 0x85DECDu) << "peer 3: the palette's third colour";
  EXPECT_EQ(first.who.shape, 2);
  EXPECT_FALSE(first.who.is_agent);
  EXPECT_EQ(std::tie(first.path, first.line, first.column), std::tuple("scripts/a.luau", 4ull, 2ull));
  EXPECT_EQ(marks()[1].who.colour, 0xBAC582u) << "peer 10 wraps round to the second colour";
  EXPECT_EQ(marks()[1].who.shape, 1);
  ASSERT_EQ(h.state.remote_cursors.size(), 1u);

  // The same place again leaves the mark as it was; a new place replaces it.
  h.state.code->clock = [t = first.at + std::chrono::seconds(5)] { return t; };
  h.hear(R"({"kind":"here","code":["scripts/a.luau",4,2],"at":[1,2,3]})", 3);
  h.step();
  ASSERT_EQ(marks().size(), 2u);
  EXPECT_EQ(marks()[0].at, first.at);
  h.hear(R"({"kind":"here","code":["scripts/a.luau",5,0]})", 3);
  h.step();
  ASSERT_EQ(marks().size(), 2u);
  EXPECT_EQ(marks()[1].who.writer, "peer:3") << "appended after the unchanged one";
  EXPECT_EQ(marks()[1].line, 5u);
  EXPECT_EQ(marks()[1].at, first.at + std::chrono::seconds(5));
  EXPECT_EQ(h.state.remote_cursors.size(), 1u) << "gone to the Workshop, the peer keeps its last viewport cursor";

  // Back in the Scene view: no mark; gone from the room: no cursor either.
  h.hear(R"({"kind":"here","code":null,"at":[1,2,4]})", 3);
  h.step();
  ASSERT_EQ(marks().size(), 1u);
  EXPECT_EQ(marks()[0].who.writer, "peer:10");
  h.live().forget_peer(10);
  h.live().forget_peer(3);
  h.step();
  EXPECT_TRUE(marks().empty());
  EXPECT_TRUE(h.state.remote_cursors.empty());
  // The room ending takes the peers' marks but keeps the agent's change marks.
  h.hear(R"({"kind":"here","code":["scripts/a.luau",1,1]})", 4);
  h.step();
  ASSERT_EQ(marks().size(), 1u);
  h.state.code->change_marks.push_back({code::agent_writer(), "scripts/a.luau", first.at, 0, 0});
  h.state.collab->live.reset();
  h.step();
  EXPECT_TRUE(marks().empty());
  EXPECT_EQ(h.state.code->change_marks.size(), 1u);
}

TEST(LiveStep, SessionTextsBecomeNoticesAndAReplacedSceneForgetsTheHistory) {
  LiveEditor m(false);
  m.state.history.entries.push_back({});
  m.state.select_entity(true, 4);
  m.live().log("A peer sent an edit that is too big");
  m.live().scene_replaced = true;
  m.step();
  EXPECT_EQ(m.notice(), "A peer sent an edit that is too big");
  EXPECT_TRUE(m.state.history.entries.empty());
  EXPECT_FALSE(m.state.has_selection);
}

TEST(LiveStep, AMemberWhoChangedTheSceneAwayFromTheHostHasItSavedToBeKept) {
  // The host's scene arrives again (a reconnection, a new hello): a member
  // whose scene changed since it was last in step with the room (live, its
  // own edits through to the host) has the autosave save the edited world
  // first, to keep it; so does one in step whose world is not saved (the
  // host may have lost what the room had); one in step and saved, or one
  // playing, only asks where the autosave is. An autosave the band offers (an earlier run's, neither
  // restored nor discarded) is kept as it is, and its offer ends once the
  // host's scene takes its place; one an autosave of later edits set aside
  // is not the autosave any more.
  struct Case {
    const char* name;
    bool changed_away, edit_not_through, playing, kept;
    const char* offered = nullptr;  // the band's offer: "autosave", "set aside"
    bool ends_offer = false;
    bool saved = true;  // the world in step with the room is the scene file's
  };
  for (const Case& c : {Case{"in step", false, false, false, false},
                        Case{"in step, not saved", false, false, false, true, nullptr, false, false},
                        Case{"in step, not saved, playing", false, false, true, false, nullptr, false, false},
                        Case{"changed away", true, false, false, true},
                        Case{"an edit not through", false, true, false, true},
                        Case{"changed while playing", true, false, true, false},
                        Case{"offered", false, false, false, true, "autosave", true},
                        Case{"offered while playing", false, false, true, true, "autosave", true},
                        Case{"offered and changed away", true, false, false, true, "autosave", false},
                        Case{"an offer set aside", false, false, false, false, "set aside", false}}) {
    SCOPED_TRACE(c.name);
    LiveEditor m(false);
    m.state.history.change_count = 3;
    if (c.saved) m.state.saved_change_count = 3;
    m.step();  // in step with the room at 3
    if (c.edit_not_through) {
      ++m.state.history.change_count;
      m.live().op_fields[7] = {{40, "position"}};  // sent, the host's echo still to come
      m.step();
    }
    live_hello_message(m.live(), m.t);  // the room is greeted again: waiting for its scene
    if (c.changed_away) ++m.state.history.change_count;
    m.state.playing = c.playing;
    if (c.offered) m.state.autosave_offer = "2027-01-02 09:00:00 UTC";
    m.state.autosave_offer_set_aside = c.offered && std::string_view(c.offered) == "set aside";
    m.step();
    m.hear(R"({"kind":"snap_begin","epoch":1})");
    m.hear(R"({"kind":"snap","epoch":1,"i":0,"n":1,"text":"{}"})");
    m.hear(R"({"kind":"roster","epoch":1,"i":0,"n":1,"ents":[]})");
    ASSERT_EQ(m.live().scene.state, SceneState::Loading);
    m.take();
    m.step();
    const bool saves = (c.changed_away || c.edit_not_through || !c.saved) && !c.playing;
    EXPECT_EQ(m.sent_texts(), (std::vector<std::string>{saves ? R"(autosave {"action":"save"})"
                                                               : R"(autosave {"action":"status"})"}));
    ASSERT_EQ(m.live().purposes.size(), 1u);
    EXPECT_EQ(m.live().purposes.begin()->second.keep_own, c.kept);
    EXPECT_EQ(m.live().purposes.begin()->second.ends_offer, c.ends_offer);
    // The offer ends when the host's scene has taken the autosave's place.
    m.live().offer_replaced = c.ends_offer;
    m.step();
    EXPECT_EQ(m.state.autosave_offer.has_value(), c.offered && !c.ends_offer);
  }
}

TEST(LiveStep, AnotherPersonsEditLeavesTheSceneUnsavedUntilItIsSaved) {
  // On the host a member's edit, on a member another member's edit as the
  // host relays it: either leaves the world unsaved, so that leaving asks
  // first; the member's own echo and the host's scene handed to a joiner do not.
  struct Case {
    bool host;
    std::string op;
  };
  for (const Case& c : {Case{true, R"({"kind":"op","n":4,"cmd":"set","args":{"id":5,"color":"#ff0000"}})"},
                        Case{false, R"({"kind":"op","from":3,"n":9,"cmd":"set","args":{"id":40,"color":"#ff0000"}})"}}) {
    SCOPED_TRACE(c.host ? "host" : "member");
    LiveEditor e(c.host);
    if (!c.host) {
      e.live().host_to_local[40] = 5;
      e.live().local_to_host[5] = 40;
      // The echo of its own edit is already in its world and its history.
      e.hear(R"({"kind":"op","from":2,"n":1,"cmd":"set","args":{"id":40,"color":"#00ff00"}})");
    } else {
      e.hear(R"({"kind":"hello","epoch":1,"v":1})", 3);
    }
    e.step();
    for (engine::AgentRequest& r : e.take()) e.answer(r, "{}");
    e.pump();
    EXPECT_FALSE(e.state.scene_unsaved());
    e.hear(c.op, c.host ? 3 : 1);
    e.step();
    EXPECT_TRUE(e.state.scene_unsaved());
    for (engine::AgentRequest& r : e.take()) e.answer(r, "{}");
    e.pump();
    EXPECT_TRUE(e.state.scene_unsaved());
    e.state.send_command({ReplyKind::SaveScene, 0, e.state.scene_change_count()}, "save_scene",
                         json::Value::object());
    for (engine::AgentRequest& r : e.take()) e.answer(r, R"({"path":"scenes/main.json"})");
    e.pump();
    EXPECT_FALSE(e.state.scene_unsaved());
  }
}

}  // namespace
}  // namespace hv::editor
