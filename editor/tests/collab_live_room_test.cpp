// The live room's dispatcher: presence, a member's receipt of the host's
// scene, the host's start of a transfer and its acceptance of members' ops,
// the queues and their bounds.

#include <gtest/gtest.h>

#include "editor/tests/collab_live_room.h"

namespace hv::editor {
namespace {

using testing::J;
using testing::text_of;

// Peer 5 in a room whose host is peer 1, so the defaults of deliver below speak as its host. A
// fresh member already holds its hello in outgoing, and a test that counts later messages has to
// clear it first.
LiveSession member_session() { return LiveSession::start(false, 5, 1, {}, LiveInstant{}); }
LiveSession host_session() { return LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{}); }

// The defaults are a member's view of the host: peer 1 with the owner flag set. A test that talks
// to a host session must pass the sender and false itself. J turns text that does not parse into a
// default value, so a typo in a literal is not reported here.
void deliver(LiveSession& s, std::string_view text, PeerId from = 1, bool owner = true) {
  route_live_message(s, from, owner, J(text), LiveInstant{});
}


TEST(LiveRoom, MemberGreetsAtStartAndIgnoresNonOwnersButTheirPresence) {
  LiveSession m = member_session();
  ASSERT_EQ(m.outgoing.size(), 1u);
  EXPECT_EQ(text_of(m.outgoing[0].message), R"({"kind":"hello","v":1})");
  EXPECT_EQ(m.outgoing[0].to, std::optional<PeerId>(1));
  EXPECT_EQ(m.scene.state, SceneState::Waiting);
  m.outgoing.clear();

  // The name is taken from peer_names and not from the message, so it has to be in place before
  // the presence arrives. Peer 8 below has no entry and becomes "Someone".
  m.peer_names[7] = "Ada";
  deliver(m, R"({"kind":"here","sel":[],"code":null,"at":[1,2,3]})", 7, false);
  ASSERT_TRUE(m.presence.contains(7));
  EXPECT_EQ(m.presence[7].name, "Ada");
  EXPECT_EQ(m.presence[7].at, (Vec3f{1, 2, 3}));
  // From a peer that is not the owner nothing but presence counts.
  deliver(m, R"({"kind":"snap_begin","epoch":1})", 7, false);
  deliver(m, R"({"kind":"reset"})", 7, false);
  // The state would be Receiving if the snap_begin had counted, and the queue cleared above shows
  // that neither message made the member answer.
  EXPECT_EQ(m.scene.state, SceneState::Waiting);
  EXPECT_TRUE(m.outgoing.empty());
  deliver(m, R"({"kind":"here"})", 8, false);
  EXPECT_EQ(m.presence[8].name, "Someone");
}

TEST(LiveRoom, PresenceKeepsItsBounds) {
  LiveSession m = member_session();
  std::string sel = "[";
  for (int i = 0; i < 70; ++i) sel += std::string(i ? "," : "") + "[" + std::to_string(100 + i) + ",[0,0,0],[1,1,1]]";
  sel += "]";
  for (int i = 0; i < 70; ++i) m.host_to_local[100 + i] = 200 + i;
  // The gap lies inside the first 64 entries, which tells two ways of counting apart. Ids 100 to
  // 163 are read, 103 has no local entity, and 63 remain; a limit on the entries kept would have
  // read on to 164 and given 64.
  m.host_to_local.erase(103);  // an entity this member does not have
  deliver(m, R"({"kind":"here","sel":)" + sel + "}");
  const auto& got = m.presence[1].selection;
  ASSERT_EQ(got.size(), 63u);  // the first 64 looked at, one of them unknown here
  EXPECT_EQ(got[0].id, 200u);
  // Entries after the gap move up: index 3 holds host id 104, which maps to 204.
  EXPECT_EQ(got[3].id, 204u);

  struct Case {
    std::string code;
    std::optional<CodeCursor> cursor;
  };
  // A cursor needs a path and two numbers. Numbers that are too large are cut to 10,000,000 and
  // 100,000, while a missing or negative number or a path with ".." drops the cursor as a whole.
  const Case cases[] = {
      {R"(["scripts/a.luau",4])", std::nullopt},
      {R"(["scripts/a.luau",20000000,5])", CodeCursor{"scripts/a.luau", 10'000'000, 5}},
      {R"(["scripts/a.luau",3,200000])", CodeCursor{"scripts/a.luau", 3, 100'000}},
      {R"(["../a.luau",1,1])", std::nullopt},
      {R"(["scripts/a.luau",-1,1])", std::nullopt},
  };
  for (const Case& c : cases) {
    // One session takes the cases in turn, so an unusable cursor must also clear the one accepted
    // before it. The "x" spoils the point in each case without costing the cursor.
    deliver(m, R"({"kind":"here","code":)" + c.code + R"(,"at":[1,"x",3]})");
    EXPECT_EQ(m.presence[1].code, c.cursor) << c.code;
    EXPECT_FALSE(m.presence[1].at);
  }
  // The host keeps the ids as they are.
  LiveSession h = host_session();
  // The second entry has a vector of two numbers and is dropped alone. The first keeps id 9, since
  // the ids on the wire are the host's own.
  deliver(h, R"({"kind":"here","sel":[[9,[0,0,0],[1,1,1]],[10,[0,0],[1,1,1]]]})", 3, false);
  ASSERT_EQ(h.presence[3].selection.size(), 1u);
  EXPECT_EQ(h.presence[3].selection[0].id, 9u);
}

TEST(LiveRoom, ATransferCompletesOnItsLastPartInEitherOrder) {
  for (bool roster_first : {false, true}) {
    LiveSession m = member_session();
    // An edit queued earlier, there to show below that storing the host's scene goes in front of
    // it.
    m.command_queue.push_back({1, "set", J(R"({"id":1})"), {}});
    deliver(m, R"({"kind":"op","from":1,"n":0,"cmd":"set","args":{"id":3,"color":"#ffffff"}})");
    EXPECT_TRUE(m.waiting_ops.empty());  // ignored while Waiting
    deliver(m, R"({"kind":"snap_begin","epoch":4})");
    ASSERT_EQ(m.scene.state, SceneState::Receiving);
    deliver(m, R"({"kind":"op","from":1,"n":0,"cmd":"set","args":{"id":3,"color":"#ffffff"}})");
    EXPECT_EQ(m.waiting_ops.size(), 1u);
    const std::string snap = R"({"kind":"snap","epoch":4,"i":0,"n":1,"text":"{}"})";
    const std::string roster = R"({"kind":"roster","epoch":4,"i":0,"n":1,"ents":[]})";
    deliver(m, roster_first ? roster : snap);
    // Each half is a single part and so complete by itself, yet the member must go on receiving
    // until the other half is in as well.
    EXPECT_EQ(m.scene.state, SceneState::Receiving);
    deliver(m, roster_first ? snap : roster);
    EXPECT_EQ(m.scene.state, SceneState::Loading);
    EXPECT_EQ(m.received_scene, "{}");
    ASSERT_EQ(m.command_queue.size(), 2u);
    // The answer to this status request names the autosave file that takes the received text, so
    // it runs ahead of the older edit.
    EXPECT_EQ(m.command_queue.front().purpose.kind, LivePurposeKind::StoreHostScene);
    EXPECT_EQ(m.command_queue.front().name, "autosave");
    EXPECT_EQ(text_of(m.command_queue.front().args), R"({"action":"status"})");
    // The op that came during the transfer is still held, because the scene it applies to is not
    // loaded here yet.
    EXPECT_EQ(m.waiting_ops.size(), 1u);
  }
}

TEST(LiveRoom, PartsOutOfOrderStartOverAndOtherEpochsAreIgnored) {
  struct Case {
    std::string part;  // after a "snap_begin" of epoch 2 and one accepted text part
    bool restarts;
  };
  // Text part 0 of 3 is in, so index 1 comes next. Index 2 skips a part, index 3 lies past the
  // count, and a count of 1026 or 0 is refused even with the right index. Roster parts are counted
  // apart from the text, so a first roster part must have index 0. The epoch is compared first:
  // with a foreign one, even a wrong index changes nothing.
  const Case cases[] = {
      {R"({"kind":"snap","epoch":2,"i":2,"n":3,"text":"c"})", true},
      {R"({"kind":"snap","epoch":9,"i":2,"n":3,"text":"c"})", false},
      {R"({"kind":"snap","epoch":2,"i":1,"n":1026,"text":"c"})", true},
      {R"({"kind":"snap","epoch":2,"i":1,"n":0,"text":"c"})", true},
      {R"({"kind":"snap","epoch":2,"i":3,"n":3,"text":"c"})", true},
      {R"({"kind":"roster","epoch":2,"i":1,"n":2,"ents":[]})", true},
      {R"({"kind":"roster","epoch":2,"i":0,"n":0,"ents":[]})", true},
      {R"({"kind":"roster","epoch":3,"i":5,"n":2,"ents":[]})", false},
      {R"({"kind":"snap","epoch":2,"i":1,"n":3,"text":7})", false},  // a text that is no string is an empty part
  };
  for (const Case& c : cases) {
    LiveSession m = member_session();
    // Without this the hello from the start would be counted with the one a restart sends.
    m.outgoing.clear();
    deliver(m, R"({"kind":"snap_begin","epoch":2})");
    deliver(m, R"({"kind":"snap","epoch":2,"i":0,"n":3,"text":"a"})");
    deliver(m, c.part);
    if (c.restarts) {
      EXPECT_EQ(m.scene.state, SceneState::Waiting) << c.part;
      ASSERT_EQ(m.log_texts.size(), 1u) << c.part;
      EXPECT_EQ(m.log_texts[0], "The host's scene arrived out of order; asking again");
      ASSERT_EQ(m.outgoing.size(), 1u);
      EXPECT_EQ(text_of(m.outgoing[0].message), R"({"kind":"hello","v":1})");
    } else {
      EXPECT_EQ(m.scene.state, SceneState::Receiving) << c.part;
      EXPECT_TRUE(m.log_texts.empty()) << c.part;
      EXPECT_TRUE(m.outgoing.empty());
    }
  }
  // A second "snap_begin" is ignored once a transfer runs.
  LiveSession m = member_session();
  deliver(m, R"({"kind":"snap_begin","epoch":2})");
  deliver(m, R"({"kind":"snap_begin","epoch":3})");
  // With the epoch still 2, the parts of the running transfer go on matching.
  EXPECT_EQ(m.scene.epoch, 2u);
}

TEST(LiveRoom, SceneTextIsBoundedAt64MiB) {
  for (std::size_t extra : {0, 1}) {
    LiveSession m = member_session();
    deliver(m, R"({"kind":"snap_begin","epoch":1})");
    // Two halves reach the limit exactly and are accepted; with extra at 1 the second part goes
    // one byte over and the transfer starts over. The count of 3 leaves a text part outstanding,
    // so the state can only change through the size.
    const std::string chunk(kLiveSceneBytes / 2, 'x');
    json::Value part = J(R"({"kind":"snap","epoch":1,"i":0,"n":3})");
    part.set("text", chunk);
    route_live_message(m, 1, true, part, {});
    part.set("i", 1);
    part.set("text", chunk + std::string(extra, 'y'));
    route_live_message(m, 1, true, part, {});
    EXPECT_EQ(m.scene.state, extra ? SceneState::Waiting : SceneState::Receiving);
  }
}

TEST(LiveRoom, RosterEntriesAreReadWithTheirLimits) {
  LiveSession m = member_session();
  deliver(m, R"({"kind":"snap_begin","epoch":1})");
  // The entry with 7 for a name is kept with an empty one, the short position and the negative id
  // cost their entries, and the name of 300 characters is cut to 256. With the fillers there are
  // 4,005 elements, of which 4,000 are read: 3 usable ones here and 3,995 fillers make 3,998.
  std::string ents = R"([[1,"Tree",[0,0,0]],[2,7,[1,1,1]],[3,"Bad",[1,1]],[-1,"Neg",[0,0,0]],[4,")" +
                     std::string(300, 'n') + R"(",[0,0,0]])";
  for (int i = 0; i < 4'000; ++i) ents += R"(,[9,"x",[0,0,0]])";
  ents += "]";
  deliver(m, R"({"kind":"roster","epoch":1,"i":0,"n":1,"ents":)" + ents + "}");
  // The empty text still counts as a part, and it is needed: the roster alone would leave the
  // member receiving.
  deliver(m, R"({"kind":"snap","epoch":1,"i":0,"n":1,"text":""})");
  ASSERT_EQ(m.scene.state, SceneState::Loading);
  // 4,000 elements looked at: the two unusable among them are skipped.
  ASSERT_EQ(m.host_roster.size(), 3'998u);
  EXPECT_EQ(m.host_roster[0], (RosterEntry{1, "Tree", {0, 0, 0}}));
  EXPECT_EQ(m.host_roster[1].name, "");
  EXPECT_EQ(m.host_roster[2].name, std::string(256, 'n'));
}

TEST(LiveRoom, HostAnswersHelloWithASaveAndAListPerEpoch) {
  LiveSession h = host_session();
  deliver(h, R"({"kind":"hello"})", 3, false);
  deliver(h, R"({"kind":"hello"})", 3, false);
  // Each hello queues a save and a list under a new epoch. The first pair stays queued, but the
  // request for peer 3 now holds epoch 2, so answers for epoch 1 no longer fit it.
  ASSERT_EQ(h.command_queue.size(), 4u);
  EXPECT_EQ(h.command_queue[0].name, "autosave");
  EXPECT_EQ(text_of(h.command_queue[0].args), R"({"action":"save"})");
  EXPECT_EQ(h.command_queue[0].purpose.kind, LivePurposeKind::SaveForJoiner);
  EXPECT_EQ(h.command_queue[0].purpose.epoch, 1u);
  EXPECT_EQ(h.command_queue[1].name, "list");
  EXPECT_EQ(text_of(h.command_queue[1].args), R"({"limit":1000000,"terra":false})");
  EXPECT_EQ(h.command_queue[1].purpose.kind, LivePurposeKind::ListForJoiner);
  EXPECT_EQ(h.command_queue[2].purpose.epoch, 2u);
  EXPECT_EQ(h.snapshot_requests.at(3).epoch, 2u);
  EXPECT_EQ(h.command_queue[0].purpose.peer, 3u);
}

TEST(LiveRoom, HostAcceptsMembersOpsWithTheirChecks) {
  struct Case {
    std::string op;
    std::string args;  // of the queued command; empty: dropped
    std::string log;
  };
  // This string alone is as long as the limit, so the object around it is certain to exceed it.
  const std::string big(kLiveArgsBytes, 'x');
  // A paint counts only with "apply" set to true. An "m:" id needs a number after the colon. A
  // remove is rebuilt from its usable ids: from 4, "m:2", "x" and -1 the first two stay, "other"
  // is left out, and with no usable id the op is dropped. The accepted paint runs under another
  // stroke number than the member's 5.
  const Case cases[] = {
      {R"({"kind":"op","n":3,"cmd":"paint","args":{"apply":false,"stroke":5}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"paint","args":{"stroke":5}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"paint","args":{"apply":true,"stroke":5}})",
       R"({"apply":true,"stroke":1125899907842629})", ""},
      {R"({"kind":"op","n":3,"cmd":"set","args":{"id":"m:12","color":"#ff0000"}})", R"({"color":"#ff0000","id":"m:12"})", ""},
      {R"({"kind":"op","n":3,"cmd":"set","args":{"id":"m:","color":"#ff0000"}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"set","args":{"id":"m:-4","color":"#ff0000"}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"set","args":{"id":"m:12a","color":"#ff0000"}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"set","args":{"id":"m:+12","color":"#ff0000"}})", R"({"color":"#ff0000","id":"m:+12"})", ""},
      {R"({"kind":"op","n":3,"cmd":"remove","args":{"ids":[4,"m:2","x",-1],"other":1}})", R"({"ids":[4,"m:2"]})", ""},
      {R"({"kind":"op","n":3,"cmd":"remove","args":{"ids":["x"]}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"remove","args":{"id":"m:2","other":1}})", R"({"id":"m:2"})", ""},
      {R"({"kind":"op","n":3,"cmd":"remove","args":{"id":"x"}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"lighting","args":{"fog":0.5}})", R"({"fog":0.5})", ""},
      {R"({"kind":"op","n":3,"cmd":"teleport","args":{}})", "", ""},
      {R"({"kind":"op","n":3,"cmd":"set","args":[1]})", "", "A peer sent an edit that is too big"},
      {R"({"kind":"op","n":3,"cmd":"set","args":{"id":1,"name":")" + big + R"("}})", "", "A peer sent an edit that is too big"},
  };
  for (const Case& c : cases) {
    LiveSession h = host_session();
    deliver(h, c.op, 4'097, false);
    if (c.args.empty()) {
      EXPECT_TRUE(h.command_queue.empty()) << c.op.substr(0, 100);
    } else {
      ASSERT_EQ(h.command_queue.size(), 1u) << c.op;
      const LiveCommand& cmd = h.command_queue[0];
      EXPECT_EQ(text_of(cmd.args), c.args);
      EXPECT_EQ(cmd.from, std::optional<PeerId>(4'097));
      EXPECT_EQ(cmd.purpose.kind, LivePurposeKind::Plain);
      // The room hears the stroke as the member sent it.
      const json::Value* prepared_args = cmd.purpose.message.find("args");
      ASSERT_TRUE(prepared_args);
      if (const json::Value* stroke = prepared_args->find("stroke")) {
        EXPECT_EQ(stroke->number().u, 5u);
      }
      // The op text has no "from", so 4097 can only be the sender given at delivery. The member's
      // own "n" is passed on unchanged.
      EXPECT_EQ(cmd.purpose.message.find("from")->number().u, 4'097u);
      EXPECT_EQ(cmd.purpose.message.find("n")->number().u, 3u);
    }
    EXPECT_EQ(h.log_texts.empty() ? "" : h.log_texts[0], c.log) << c.op.substr(0, 100);
  }
  // A spawn is relayed with the member's numbers; without a "lid" it is dropped.
  LiveSession h = host_session();
  // The "lid" is the member's own number for the new entity, and the host's id is later recorded
  // under it.
  deliver(h, R"({"kind":"op","n":2,"cmd":"spawn","args":{"name":"Cube"}})", 3, false);
  EXPECT_TRUE(h.command_queue.empty());
  deliver(h, R"({"kind":"op","n":2,"cmd":"spawn","lid":42,"args":{"name":"Cube"}})", 3, false);
  ASSERT_EQ(h.command_queue.size(), 1u);
  EXPECT_EQ(h.command_queue[0].purpose.kind, LivePurposeKind::RelaySpawn);
  EXPECT_EQ(h.command_queue[0].purpose.lid, 42u);
  EXPECT_EQ(h.command_queue[0].purpose.n, 2u);
  EXPECT_FALSE(h.command_queue[0].from);
}

TEST(LiveRoom, QueuesAndLogKeepTheirBounds) {
  LiveSession h = host_session();
  // The 25 commands past the limit are dropped, and their messages fill the log up to its own
  // bound, so one loop checks both.
  for (std::size_t i = 0; i < kLiveMaxQueued + 25; ++i) h.queue_command({std::nullopt, "list", json::Value::object(), {}});
  EXPECT_EQ(h.command_queue.size(), kLiveMaxQueued);
  ASSERT_EQ(h.log_texts.size(), kLiveLogTexts);
  EXPECT_EQ(h.log_texts.back(), "Too many live edits waiting; some were dropped");
  EXPECT_EQ(h.take_log().size(), kLiveLogTexts);
  EXPECT_TRUE(h.log_texts.empty());

  LiveSession m = member_session();
  deliver(m, R"({"kind":"snap_begin","epoch":1})");
  const json::Value op = J(R"({"kind":"op","from":1,"cmd":"set","args":{"id":1,"a":1}})");
  // The member must be receiving for ops to be held at all. The 3 past the bound are dropped
  // without a log line, unlike commands.
  for (std::size_t i = 0; i < kLiveMaxWaitingOps + 3; ++i) handle_live_message(m, 1, true, op, {});
  EXPECT_EQ(m.waiting_ops.size(), kLiveMaxWaitingOps);
  EXPECT_TRUE(m.log_texts.empty());
}

TEST(LiveRoom, BatchesAreUnpackedUpToTheirLimit) {
  LiveSession h = host_session();
  std::string items = "[";
  // Each item queues exactly one command, so the size of the queue tells how many of the 10,001
  // items were taken. This needs a command queue that holds at least 10,000.
  for (int i = 0; i < 10'001; ++i) items += std::string(i ? "," : "") + R"({"kind":"op","cmd":"lighting","args":{"fog":1}})";
  items += "]";
  deliver(h, R"({"kind":"batch","items":)" + items + "}", 2, false);
  EXPECT_EQ(h.command_queue.size(), 10'000u);
  h.command_queue.clear();
  // A hello queues two commands, so 4 in the queue would mean that the inner batch was unpacked
  // too.
  deliver(h, R"({"kind":"batch","items":[{"kind":"batch","items":[{"kind":"hello"}]},{"kind":"hello"}]})", 2, false);
  EXPECT_EQ(h.command_queue.size(), 2u);  // the inner batch skipped, the hello taken
}

TEST(LiveRoom, ForgettingAPeerDropsWhatItLeft) {
  LiveSession h = host_session();
  deliver(h, R"({"kind":"hello"})", 3, false);
  deliver(h, R"({"kind":"here","at":[0,0,0]})", 3, false);
  // Both members use the number 7 for an entity of their own. The key includes the peer, so
  // forgetting peer 3 must leave the entry of peer 4.
  h.member_lids[{3, 7}] = 70;
  h.member_lids[{4, 7}] = 71;
  h.peer_names[3] = "Bo";
  h.forget_peer(3);
  EXPECT_FALSE(h.presence.contains(3));
  EXPECT_FALSE(h.snapshot_requests.contains(3));
  EXPECT_FALSE(h.peer_names.contains(3));
  EXPECT_EQ(h.member_lids.size(), 1u);
}

}  // namespace
}  // namespace hv::editor
