// Scene edits between an editor and the room: forwarding with coalescing,
// references and batches; applying the host's ops on a member with the
// echo bookkeeping; ids translated before commands run.

#include <gtest/gtest.h>

#include "editor/tests/collab_live_room.h"

namespace hv::editor {
namespace {

using testing::J;
using testing::text_of;


// Checks how scene edits cross between a LiveSession and its room by calling the session directly
// and reading its queues. Outward, forward_local_command and forward_spawn take the editor's
// commands, flush_outgoing releases the coalesced ones, and the tests read outgoing as text.
// Inward, apply_peer_command settles echoes of the session's own ops and queues other peers' ops
// with their ids as received, which map_entity_ids rewrites before a command runs. The member
// built here is peer 5, so an op with "from":5 is its own echo; it is made live by hand because
// forwarding does nothing before that.
LiveSession live_member() {
  LiveSession m = LiveSession::start(false, 5, 1, {}, LiveInstant{});
  m.scene = SceneSync{SceneState::Live};
  m.outgoing.clear();
  return m;
}

// Empties the queue as it reads it, so each call returns just what was queued since the last one.
std::vector<std::string> sent(LiveSession& s) {
  std::vector<std::string> out;
  for (const LiveOutgoing& o : s.outgoing) out.push_back(text_of(o.message));
  s.outgoing.clear();
  return out;
}

TEST(LiveForward, CoalescesPerEntityAndKeepsLocalOrder) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  h.forward_local_command("set", J(R"({"id":7,"color":"#ff0000"})"));
  h.forward_local_command("set", J(R"({"id":9,"name":"B"})"));
  // Merges into the set already waiting for 7, which keeps its place ahead of 9: three edits leave
  // as two ops, seq 1 with both of 7's fields and seq 2 for 9.
  h.forward_local_command("set", J(R"({"id":7,"position":[1,2,3]})"));
  h.forward_local_command("set", J(R"({"id":"x","position":[1,2,3]})"));  // no unsigned id: not forwarded
  EXPECT_TRUE(h.outgoing.empty());
  h.flush_outgoing();
  EXPECT_EQ(sent(h), (std::vector<std::string>{
                         R"({"args":{"color":"#ff0000","id":7,"position":[1,2,3]},"cmd":"set","from":1,"kind":"op","n":0,"seq":1,"v":1})",
                         R"({"args":{"id":9,"name":"B"},"cmd":"set","from":1,"kind":"op","n":0,"seq":2,"v":1})"}));

  // A removal flushes what waits first; a paint only when it applies.
  h.forward_local_command("set", J(R"({"id":7,"color":"#00ff00"})"));
  // The waiting colour must leave before the removal, or the room would get a set for an entity
  // already gone. Both go out without a call to flush_outgoing.
  h.forward_local_command("remove", J(R"({"id":7})"));
  h.forward_local_command("paint", J(R"({"apply":false})"));
  h.forward_local_command("paint", J(R"({"stroke":3})"));
  h.forward_local_command("sculpt", J(R"({"apply":true,"stroke":3})"));
  h.forward_local_command("camera", J(R"({})"));
  const auto out = sent(h);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NE(out[0].find(R"("cmd":"set")"), std::string::npos);
  EXPECT_NE(out[1].find(R"("cmd":"remove")"), std::string::npos);
  EXPECT_NE(out[2].find(R"("cmd":"sculpt")"), std::string::npos);
  // Seq 3 is the set and 4 the removal, so a sculpt at 5 shows that the two paints and the camera
  // command used no number.
  EXPECT_NE(out[2].find(R"("seq":5)"), std::string::npos);
}

TEST(LiveForward, TheHostsRemovalsReachMembersAsTheEditorMadeThem) {
  // The editor removes one entity by "id" and several by "ids"; the room
  // gets the call as it was made, with only what names no entity left out.
  struct Case {
    std::string args, sent;  // sent empty: nothing goes out
  };
  const Case cases[] = {
      {R"({"id":7})", R"({"id":7})"},
      {R"({"id":7,"name":"Crate"})", R"({"id":7})"},
      {R"({"ids":[7,9]})", R"({"ids":[7,9]})"},
      {R"({"ids":[7,"x",-1],"id":9})", R"({"id":9,"ids":[7]})"},
      {R"({"id":"x"})", ""},
      {R"({"ids":[]})", ""},
  };
  // Each case makes the whole trip: the host filters the editor's arguments, and the message it
  // produced is then handed to a member.
  for (const Case& c : cases) {
    LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
    h.outgoing.clear();
    h.forward_local_command("remove", J(c.args));
    const auto out = sent(h);
    if (c.sent.empty()) {
      EXPECT_TRUE(out.empty()) << c.args;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.args;
    const json::Value op = J(out[0]);
    EXPECT_EQ(text_of(*op.find("args")), c.sent) << c.args;
    // A member queues it for its engine.
    LiveSession m = live_member();
    apply_peer_command(m, op);
    ASSERT_EQ(m.command_queue.size(), 1u) << c.args;
    EXPECT_EQ(m.command_queue[0].name, "remove");
    // The arguments are still the host's ids here. This member has no id pairs at all, yet the
    // removal is queued, because translation waits until the command is about to run.
    EXPECT_EQ(text_of(m.command_queue[0].args), c.sent);
  }
}

TEST(LiveForward, AnOpThatChangesNothingIsNotSent) {
  // The editor reads the lighting with a `lighting` of no arguments, and a
  // `set` may carry only its id: neither changes anything.
  for (const bool host : {true, false}) {
    LiveSession s = host ? LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{}) : live_member();
    // Gives the member a host id for 7, so that its set is held back for carrying nothing but the
    // id and not for naming an entity the room does not know.
    s.local_to_host[7] = 70;
    s.outgoing.clear();
    s.forward_local_command("lighting", J("{}"));
    s.forward_local_command("set", J(R"({"id":7})"));
    s.flush_outgoing();
    EXPECT_TRUE(sent(s).empty()) << host;
    // A field recorded for an op that never left would get no echo to clear it.
    EXPECT_TRUE(s.op_fields.empty()) << host;
    s.forward_local_command("lighting", J(R"({"fog":0.5})"));
    s.flush_outgoing();
    const auto out = sent(s);
    ASSERT_EQ(out.size(), 1u) << host;
    EXPECT_NE(out[0].find(R"("args":{"fog":0.5})"), std::string::npos) << out[0];
  }
}

TEST(LiveForward, MembersNameEntitiesByHostIdOrTheirOwnUntilItReturns) {
  LiveSession m = live_member();
  // The spawn goes out at once as n 1 with the member's own id as "lid". Until the host answers,
  // later ops name the entity "m:42".
  m.forward_spawn(42, J(R"({"name":"Cube"})"));
  m.forward_local_command("set", J(R"({"id":42,"color":"#ff0000"})"));
  m.flush_outgoing();
  auto out = sent(m);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], R"({"args":{"name":"Cube"},"cmd":"spawn","kind":"op","lid":42,"n":1,"v":1})");
  EXPECT_EQ(out[1], R"({"args":{"color":"#ff0000","id":"m:42"},"cmd":"set","kind":"op","n":2,"v":1})");
  // Counted under the local id 42, not under the "m:42" that was sent, so the entry does not
  // depend on which name the room uses.
  EXPECT_EQ(m.pending_fields.at({42, "color"}), 1u);

  // The host's relay of the spawn brings the host's id.
  apply_peer_command(m, J(R"({"kind":"op","from":5,"n":1,"cmd":"spawn","id":130,"lid":42,"args":{}})"));
  // The echo moves 42 from the announced ids to the id pairs, and from here on the member's ops
  // say 130.
  EXPECT_FALSE(m.announced_lids.contains(42));
  EXPECT_EQ(m.local_to_host.at(42), 130u);
  m.forward_local_command("set", J(R"({"id":42,"color":"#0000ff"})"));
  m.flush_outgoing();
  out = sent(m);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], R"({"args":{"color":"#0000ff","id":130},"cmd":"set","kind":"op","n":3,"v":1})");

  // A removal keeps the entities the room knows; with none the number is still used.
  m.forward_local_command("remove", J(R"({"ids":[42,6]})"));
  m.forward_local_command("remove", J(R"({"ids":[6]})"));
  m.forward_local_command("remove", J(R"({"id":42})"));
  out = sent(m);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], R"({"args":{"ids":[130]},"cmd":"remove","kind":"op","n":4,"v":1})");
  // The removal of 6 alone sent nothing but took n 5, hence n 6 here.
  EXPECT_EQ(out[1], R"({"args":{"id":130},"cmd":"remove","kind":"op","n":6,"v":1})");
  EXPECT_EQ(m.outgoing.size(), 0u);

  // Nothing is forwarded before the member is live.
  LiveSession waiting = LiveSession::start(false, 5, 1, {}, LiveInstant{});
  // Drops whatever starting the session queued, so that the check below sees the two forwarded
  // calls alone.
  waiting.outgoing.clear();
  waiting.forward_local_command("remove", J(R"({"id":1})"));
  waiting.forward_spawn(3, J("{}"));
  EXPECT_TRUE(waiting.outgoing.empty());
}

TEST(LiveForward, SendsAreGroupedByTargetAndSize) {
  // Builds a message of exactly the given size. The size must be at least 19, since the unsigned
  // subtraction below would otherwise wrap to a huge length.
  auto message_of = [](std::size_t bytes) {
    json::Value m = json::Value::object();
    m.set("kind", "x");
    m.set("t", std::string(bytes - 19, 'a'));  // {"kind":"x","t":""} is 19 bytes
    EXPECT_EQ(json::to_text(m).size(), bytes);
    return m;
  };
  std::vector<LiveOutgoing> queue{{std::nullopt, message_of(300'000)},
                                  {std::nullopt, message_of(300'000)},
                                  {std::nullopt, message_of(20'000)}};
  // The first two messages make 600,000 bytes and share a batch; the third would bring it to
  // 620,000, past the limit, so it starts a new group. Alone in its group, it goes out as it is,
  // without a batch around it.
  auto groups = group_live_messages(queue);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].message.find("kind")->as_string(), "batch");
  EXPECT_EQ(groups[0].message.find("items")->size(), 2u);
  EXPECT_EQ(groups[1].message.find("kind")->as_string(), "x");

  std::vector<LiveOutgoing> targets{{std::nullopt, message_of(30)}, {2, message_of(30)}, {2, message_of(30)},
                                    {3, message_of(30)}, {std::nullopt, message_of(700'000)}};
  // Groups follow the order of the queue: no target, the two for peer 2 together, the one for peer
  // 3, then the large one, which makes four.
  groups = group_live_messages(targets);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_FALSE(groups[0].to);
  EXPECT_EQ(groups[1].to, std::optional<PeerId>(2));
  EXPECT_EQ(groups[1].message.find("items")->size(), 2u);
  EXPECT_EQ(groups[2].to, std::optional<PeerId>(3));
  EXPECT_EQ(groups[3].message.find("kind")->as_string(), "x");  // too big for any group: alone
  EXPECT_TRUE(group_live_messages({}).empty());
}

TEST(LiveApply, EchoesSettleTheMembersBookkeeping) {
  LiveSession m = live_member();
  // Both directions are needed: the outgoing set turns 5 into 50, and a peer's op on 50 must be
  // traced back to 5 to find the field in flight.
  m.local_to_host[5] = 50;
  m.host_to_local[50] = 5;
  m.forward_local_command("set", J(R"({"id":5,"position":[1,1,1]})"));
  m.flush_outgoing();
  ASSERT_EQ(m.pending_fields.at({5, "position"}), 1u);

  // While the own change travels, a peer's value of that field is left out.
  apply_peer_command(m, J(R"({"kind":"op","from":3,"cmd":"set","args":{"id":50,"position":[9,9,9],"color":"#111111"}})"));
  ASSERT_EQ(m.command_queue.size(), 1u);
  EXPECT_EQ(text_of(m.command_queue[0].args), R"({"color":"#111111","id":50})");
  // With the position left out only the id remains, so nothing is queued.
  apply_peer_command(m, J(R"({"kind":"op","from":3,"cmd":"set","args":{"id":50,"position":[9,9,9]}})"));
  EXPECT_EQ(m.command_queue.size(), 1u);
  // A host id without a local entity passes unfiltered (dropped later, when it cannot be translated).
  apply_peer_command(m, J(R"({"kind":"op","from":3,"cmd":"set","args":{"id":77,"position":[9,9,9]}})"));
  EXPECT_EQ(m.command_queue.size(), 2u);

  apply_peer_command(m, J(R"({"kind":"op","from":5,"n":1,"cmd":"set","args":{"id":50,"position":[1,1,1]}})"));
  EXPECT_TRUE(m.pending_fields.empty());
  EXPECT_TRUE(m.op_fields.empty());
  // The same echo a second time finds no record of n 1 and must not count the field down again
  // from zero.
  apply_peer_command(m, J(R"({"kind":"op","from":5,"n":1,"cmd":"set","args":{"id":50,"position":[1,1,1]}})"));
  EXPECT_TRUE(m.pending_fields.empty());
  EXPECT_EQ(m.command_queue.size(), 2u);  // echoes never run again

  // A spawn echo without the host's id pairs nothing.
  m.forward_spawn(8, J("{}"));
  apply_peer_command(m, J(R"({"kind":"op","from":5,"n":2,"cmd":"spawn","lid":8,"args":{}})"));
  // 8 stays announced, so a later echo that does carry the host's id can still pair it.
  EXPECT_TRUE(m.announced_lids.contains(8));
  EXPECT_FALSE(m.local_to_host.contains(8));
}

TEST(LiveApply, PeersOpsBecomeQueuedCommands) {
  struct Case {
    std::string op;
    std::string args;  // empty: dropped
    LivePurposeKind purpose = LivePurposeKind::PeerOp;
  };
  // A removal keeps the unsigned numbers alone, so "m:1", -1 and 8.5 go, and with no id left the
  // op is dropped. A spawn needs the host's id beside its arguments. The stroke is renumbered:
  // 1000005 from peer 4097 is queued as 1125899907842629, which is 2^50 more.
  const Case cases[] = {
      {R"({"from":3,"cmd":"remove","args":{"ids":[7,"m:1",-1,8.5],"x":1}})", R"({"ids":[7]})"},
      {R"({"from":3,"cmd":"remove","args":{"ids":["m:1"]}})", ""},
      {R"({"from":3,"cmd":"remove","args":{"id":7,"name":"Crate"}})", R"({"id":7})"},
      {R"({"from":3,"cmd":"remove","args":{"id":"m:1"}})", ""},
      {R"({"from":4097,"cmd":"paint","args":{"stroke":1000005}})", R"({"stroke":1125899907842629})"},
      {R"({"from":3,"cmd":"spawn","args":{"name":"C"}})", ""},
      {R"({"from":3,"cmd":"spawn","id":40,"args":{"name":"C"}})", R"({"name":"C"})", LivePurposeKind::MirrorSpawn},
      {R"({"from":3,"cmd":"lighting","args":{"fog":1}})", ""},  // fog is in flight here
      {R"({"from":3,"cmd":"lighting","args":{"fog":1,"bloom":2}})", R"({"bloom":2})"},
      {R"({"from":3,"cmd":"set","args":{"id":"m:3","a":1}})", ""},
      {R"({"from":3,"cmd":"dance","args":{}})", ""},
      {R"({"from":3,"cmd":"set","args":{"id":1,"name":")" + std::string(kLiveArgsBytes, 'x') + R"("}})", ""},
  };
  for (const Case& c : cases) {
    LiveSession m = live_member();
    // Sent but not echoed, the fog stays in flight in every case. A peer's {"fog":1} thus loses
    // its only field and is dropped, while {"fog":1,"bloom":2} is queued as {"bloom":2}.
    m.forward_local_command("lighting", J(R"({"fog":0.2})"));
    m.flush_outgoing();
    apply_peer_command(m, J(c.op));
    if (c.args.empty()) {
      EXPECT_TRUE(m.command_queue.empty()) << c.op.substr(0, 80);
      continue;
    }
    ASSERT_EQ(m.command_queue.size(), 1u) << c.op;
    EXPECT_EQ(text_of(m.command_queue[0].args), c.args);
    EXPECT_EQ(m.command_queue[0].purpose.kind, c.purpose);
    EXPECT_TRUE(m.log_texts.empty());
  }
  LiveSession m = live_member();
  apply_peer_command(m, J(R"({"cmd":"remove","args":{"ids":[1]}})"));
  ASSERT_EQ(m.command_queue.size(), 1u);
  EXPECT_EQ(m.command_queue[0].from, std::optional<PeerId>(0));  // no "from": peer 0
}

TEST(LiveApply, IdsAreTranslatedBeforeCommandsRun) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  // The key is the sending peer and that peer's own id: "m:7" from peer 3 is the host's 70.
  h.member_lids[{3, 7}] = 70;
  struct Case {
    std::string name, args, mapped;  // mapped empty: dropped
  };
  // On the host plain numbers are already its own ids and pass unchanged; only the "m:" names are
  // looked up. An unknown one is left out of a list, and the command is dropped when no id
  // remains.
  const Case host_cases[] = {
      {"set", R"({"id":"m:7","a":1})", R"({"a":1,"id":70})"},
      {"set", R"({"id":"m:8","a":1})", ""},
      {"set", R"({"id":12,"a":1})", R"({"a":1,"id":12})"},
      {"remove", R"({"ids":["m:7","m:9",4]})", R"({"ids":[70,4]})"},
      {"remove", R"({"ids":["m:9"]})", ""},
      {"remove", R"({"id":4})", R"({"id":4})"},
      {"remove", R"({"id":"m:7"})", R"({"id":70})"},
      {"lighting", R"({"fog":1})", R"({"fog":1})"},
  };
  for (const Case& c : host_cases) {
    json::Value args = J(c.args);
    // Rewrites args in place and returns false for a command to drop, so the text is compared only
    // when it was kept.
    const bool kept = h.map_entity_ids(3, c.name, args);
    EXPECT_EQ(kept, !c.mapped.empty()) << c.args;
    if (kept) {
      EXPECT_EQ(text_of(args), c.mapped);
    }
  }
  // Another member's "m:7" is its own entity, unknown here.
  json::Value other = J(R"({"id":"m:7"})");
  EXPECT_FALSE(h.map_entity_ids(4, "set", other));

  LiveSession m = live_member();
  m.host_to_local = {{130, 13}, {131, 14}};
  m.local_to_host = {{13, 130}, {14, 131}};
  // 130 becomes 13 and 999, which has no local entity, is left out. Translating a removal also
  // erases the pair in both maps, since neither id names anything afterwards.
  json::Value removal = J(R"({"ids":[130,999]})");
  ASSERT_TRUE(m.map_entity_ids(1, "remove", removal));
  EXPECT_EQ(text_of(removal), R"({"ids":[13]})");
  EXPECT_FALSE(m.host_to_local.contains(130));
  EXPECT_FALSE(m.local_to_host.contains(13));
  json::Value single = J(R"({"id":131})");
  ASSERT_TRUE(m.map_entity_ids(1, "remove", single));
  EXPECT_EQ(text_of(single), R"({"id":14})");
  EXPECT_FALSE(m.host_to_local.contains(131));
  // The removal above erased this pair, so it is put back for the set, which needs only the
  // host-to-local direction.
  m.host_to_local[131] = 14;
  json::Value set = J(R"({"id":131,"a":1})");
  ASSERT_TRUE(m.map_entity_ids(1, "set", set));
  EXPECT_EQ(text_of(set), R"({"a":1,"id":14})");
  // A set names a single entity, so an unknown id leaves nothing to apply and the whole command is
  // refused.
  json::Value unknown = J(R"({"id":999})");
  EXPECT_FALSE(m.map_entity_ids(1, "set", unknown));
}

}  // namespace
}  // namespace hv::editor
