// The host's scene for a joining member: rosters and matching, autosave
// paths, snapshot chunks, generations, and the engine's answers to the
// session's commands, up to a member that joins through a room and replays
// the ops that arrived meanwhile.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "editor/tests/collab_live_room.h"
#include "editor/tests/collab_toy_engine.h"
#include "platform/fs/files.h"

namespace hv::editor {
namespace {

using testing::J;
using testing::text_of;
namespace fs = std::filesystem;

TEST(LiveScene, RosterMatchingByNameAndPosition) {
  const std::vector<RosterEntry> host{{1, "Tree", {0, 0, 0}}, {2, "Tree", {1, 0, 0}}, {3, "Tree", {2, 0, 0}},
                                      {4, "Rock", {5, 5, 5}}, {5, "Lamp", {0, 0, 0}}};
  const std::vector<RosterEntry> local{{11, "Tree", {0.01f, 0, 0}}, {12, "Tree", {1.0f, 0, 0}},
                                       {13, "Tree", {2.03f, 0, 0}}, {14, "Rock", {5, 5.05f, 5}}};
  // A distance of 0.01 still matches, while 0.03 for the third tree and 0.05 for the rock are too
  // far, and the lamp has no local entity of its name. Host entries 3, 4 and 5 therefore count as
  // unmatched.
  const RosterMatch m = match_roster(host, local);
  EXPECT_EQ(m.host_to_local, (std::map<std::uint64_t, std::uint64_t>{{1, 11}, {2, 12}}));
  EXPECT_EQ(m.unmatched, 3u);

  // Equal names and positions pair off, never twice with one entity.
  const std::vector<RosterEntry> twins{{1, "Box", {0, 0, 0}}, {2, "Box", {0, 0, 0}}};
  const std::vector<RosterEntry> here{{7, "Box", {0, 0, 0}}, {8, "Box", {0, 0, 0}}};
  EXPECT_EQ(match_roster(twins, here).host_to_local, (std::map<std::uint64_t, std::uint64_t>{{1, 7}, {2, 8}}));
  // Listed in another order, beyond the window: the full scan finds them.
  std::vector<RosterEntry> many_host, many_local;
  // Host entity i stands at x = i and local entity 1000 + i at x = 199 - i. Host 0 thus belongs to
  // local 1199, at the far end of the other list, and host 199 to local 1000.
  for (std::uint64_t i = 0; i < 200; ++i) {
    many_host.push_back({i, "Rock", {float(i), 0, 0}});
    many_local.push_back({1000 + i, "Rock", {float(199 - i), 0, 0}});
  }
  const RosterMatch reversed = match_roster(many_host, many_local);
  EXPECT_EQ(reversed.unmatched, 0u);
  EXPECT_EQ(reversed.host_to_local.at(0), 1199u);
  EXPECT_EQ(reversed.host_to_local.at(199), 1000u);
}

TEST(LiveScene, RosterReadFromAnAnswer) {
  // An entry needs an id that is not negative. A missing name or a position of two numbers falls
  // back to an empty name or the origin, where a roster part from the wire would lose the entry
  // over such a position.
  const auto entries = roster_entries_from_reply(
      J(R"({"entities":[{"id":1,"name":"A","position":[1,2,3]},{"id":2,"position":[1,2]},{"name":"no id"},7,{"id":-3}]})"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (RosterEntry{1, "A", {1, 2, 3}}));
  EXPECT_EQ(entries[1], (RosterEntry{2, "", {0, 0, 0}}));
  // An "entities" that is no array gives an empty list and not an error.
  EXPECT_TRUE(roster_entries_from_reply(J(R"({"entities":{}})")).empty());
}

TEST(LiveScene, AutosavePathsStayInTheAutosaveFolder) {
  const fs::path project = "/tmp/project";
  struct Case {
    std::string path;
    bool accepted;
  };
  // The path comes out of an engine's answer and is then read or written, so it must name
  // something below the autosave folder. The folder itself is refused, and so is ".." anywhere in
  // the text, even inside a name such as "a..b", and a backslash.
  const Case cases[] = {
      {".halvern/autosave/main.json", true},
      {".halvern/autosave/x", true},
      {".halvern/autosave/../../etc/passwd", false},
      {".halvern/autosave/a..b", false},
      {".halvern/autosave/a\\b", false},
      {"scenes/main.json", false},
      {".halvern/autosave", false},
  };
  for (const Case& c : cases) {
    auto got = live_autosave_path(project, c.path);
    EXPECT_EQ(got.has_value(), c.accepted) << c.path;
    if (!c.accepted) {
      EXPECT_EQ(got.error().message, c.path + ": not an autosave path");
    }
  }
  EXPECT_EQ(*live_autosave_path(project, ".halvern/autosave/main.json"), project / ".halvern/autosave/main.json");
}

TEST(LiveScene, SnapshotsGoOutInChunksOnceBothHalvesAreIn) {
  struct Case {
    std::size_t chars, entries, text_parts, roster_parts;
  };
  // A text part holds up to 65,536 characters and a roster part up to 4,000 entries; one more of
  // either starts a second part. An empty half still goes out as one part, because the receiver
  // waits for both.
  const Case cases[] = {{65'536, 0, 1, 1}, {65'537, 4'001, 2, 2}, {0, 4'000, 1, 1}};
  for (const Case& c : cases) {
    LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
    // An open request of peer 3 for epoch 4 with neither half in yet.
    h.snapshot_requests[3] = {4, std::nullopt, std::nullopt};
    std::string text;
    // Each "é" takes two bytes, so the first case would need two parts if bytes were counted.
    for (std::size_t i = 0; i < c.chars; ++i) text += "é";
    std::vector<RosterEntry> roster(c.entries, RosterEntry{9, "R", {1, 2, 3}});
    h.send_snapshot(3, 5, text, roster);  // another epoch: dropped
    EXPECT_TRUE(h.outgoing.empty());
    // The first half is held in the request, and nothing goes out until the roster follows.
    h.send_snapshot(3, 4, text, std::nullopt);
    EXPECT_TRUE(h.outgoing.empty());
    h.send_snapshot(3, 4, std::nullopt, roster);
    ASSERT_EQ(h.outgoing.size(), c.text_parts + c.roster_parts);
    // The request ends with the sending, so a late answer for it finds nothing to complete.
    EXPECT_FALSE(h.snapshot_requests.contains(3));
    std::string joined;
    for (std::size_t i = 0; i < c.text_parts; ++i) {
      // The text parts come before the roster parts, so the index into the queue is also the
      // number of the text part.
      const json::Value& m = h.outgoing[i].message;
      EXPECT_EQ(h.outgoing[i].to, std::optional<PeerId>(3));
      EXPECT_EQ(m.find("kind")->as_string(), "snap");
      EXPECT_EQ(m.find("i")->number().u, i);
      EXPECT_EQ(m.find("n")->number().u, c.text_parts);
      joined += m.find("text")->as_string();
    }
    EXPECT_EQ(joined, text);
    const json::Value& last = h.outgoing.back().message;
    EXPECT_EQ(last.find("kind")->as_string(), "roster");
    // With 4,001 entries the first roster part takes 4,000 and the last one carries the single
    // entry left.
    EXPECT_EQ(last.find("ents")->size(), c.entries == 4'001 ? 1u : c.entries);
  }
}

TEST(LiveScene, GenerationsRestartTheSynchronisation) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  h.member_lids[{2, 1}] = 5;
  // The first number seen is the starting point. The same number again or a lower one sends
  // nothing; the rise to 4 means another scene, and the room is told to start over.
  h.note_generation(3, {});
  h.note_generation(3, {});
  h.note_generation(2, {});
  EXPECT_TRUE(h.outgoing.empty());
  h.note_generation(4, {});
  ASSERT_EQ(h.outgoing.size(), 1u);
  EXPECT_EQ(text_of(h.outgoing[0].message), R"({"kind":"reset","v":1})");
  // The recorded ids belong to entities of the scene that was replaced.
  EXPECT_TRUE(h.member_lids.empty());

  LiveSession m = LiveSession::start(false, 2, 1, {}, LiveInstant{});
  m.outgoing.clear();
  m.note_generation(3, {});  // not live: ignored
  EXPECT_FALSE(m.generation);
  // Set by hand, since a member notes generations only once it is live.
  m.scene = SceneSync{SceneState::Live};
  m.host_to_local[1] = 1;
  // The first number noted while live just sets the starting point. The next, higher one sends the
  // member back to waiting, empties its id map and queues one message.
  m.note_generation(3, {});
  m.note_generation(4, {});
  EXPECT_EQ(m.scene.state, SceneState::Waiting);
  EXPECT_TRUE(m.host_to_local.empty());
  ASSERT_EQ(m.outgoing.size(), 1u);
}

TEST(LiveScene, SelectionEntriesInTheHostsIds) {
  const std::vector<SelectionRecord> records{{5, {1, 2, 3}, {1, 1, 1}}, {6, {0, 0, 0}, {2, 2, 2}}};
  EXPECT_EQ(text_of(selection_entry_json(records, true, {})), "[[5,[1.0,2.0,3.0],[1.0,1.0,1.0]],[6,[0.0,0.0,0.0],[2.0,2.0,2.0]]]");
  // Entity 5 has no id on the host and is left out; entity 6 goes out as 60. With true the ids are
  // taken as they are and the map is not needed.
  EXPECT_EQ(text_of(selection_entry_json(records, false, {{6, 60}})), "[[60,[0.0,0.0,0.0],[2.0,2.0,2.0]]]");
}

// What goes on the wire carries no noise of a float widened to a double:
// presence points to the centimetre, other vectors in the float's own digits.
TEST(LiveScene, VectorsTravelWithoutFloatNoise) {
  // Widened to a double, 3.96f would print as 3.9600000381469727, which is what the writers below
  // must avoid.
  const Vec3f point{0.29f, -2.555f, 3.96f};
  EXPECT_EQ(text_of(presence_point_json(point)), "[0.29,-2.56,3.96]");
  EXPECT_EQ(text_of(vec3_json(point)), "[0.29,-2.555,3.96]");
  // JSON has no number for NaN, so it travels as null.
  EXPECT_EQ(text_of(vec3_json({0.1f, 1e20f, std::nanf("")})), "[0.1,1e20,null]");
  const std::vector<SelectionRecord> records{{5, {1.23456f, 0, 3.96f}, {0.1f, 1, 1}}};
  // The first vector is rounded like a presence point, 1.23456 to 1.23, while the second keeps the
  // digits of its floats.
  EXPECT_EQ(text_of(selection_entry_json(records, true, {})), "[[5,[1.23,0.0,3.96],[0.1,1.0,1.0]]]");
  // Read back, each is the float it was.
  const json::Value back = J(text_of(vec3_json(point)));
  EXPECT_EQ(vec3_from_json(&back), point);
}

// Wraps a result, given as JSON text, in the form of an engine's successful answer.
json::Value ok(std::string_view result) { return J(std::string(R"({"ok":true,"result":)") + std::string(result) + "}"); }

TEST(LiveAnswers, RelayedSpawnsGoOutEvenWhenTheSpawnFailed) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  // After the kind come the peer 3, its op number 2 and its own entity number 42, which return as
  // "from", "n" and "lid" in the relayed op.
  LivePurpose p{LivePurposeKind::RelaySpawn, 3, 2, 42};
  p.args = J(R"({"name":"Cube"})");
  h.purposes[10] = p;
  // Answers are matched to purposes by request number, and the queue waits while one is awaited.
  // Handling the answer must clear this, or no further command would run.
  h.awaited_request = 10;
  handle_live_answer(&h, ok(R"({"id":130})"), 10, {});
  EXPECT_FALSE(h.awaited_request);
  // The entity the member calls 42 is 130 on the host. The key includes the peer, because members
  // number their entities independently.
  EXPECT_EQ(h.member_lids.at({3, 42}), 130u);
  h.purposes[11] = p;
  // The failed spawn is still relayed, but without an "id", so the member that sent it learns that
  // its op was handled. It takes the next "seq" like any other op.
  handle_live_answer(&h, J(R"({"ok":false,"error":"no room"})"), 11, {});
  ASSERT_EQ(h.outgoing.size(), 2u);
  EXPECT_EQ(text_of(h.outgoing[0].message),
            R"({"args":{"name":"Cube"},"cmd":"spawn","from":3,"id":130,"kind":"op","lid":42,"n":2,"seq":1,"v":1})");
  EXPECT_EQ(text_of(h.outgoing[1].message),
            R"({"args":{"name":"Cube"},"cmd":"spawn","from":3,"kind":"op","lid":42,"n":2,"seq":2,"v":1})");
  // An awaited answer with no purpose still frees the queue.
  h.awaited_request = 99;
  handle_live_answer(&h, ok("{}"), 99, {});
  EXPECT_FALSE(h.awaited_request);
}

TEST(LiveAnswers, LocalSpawnsAreForwardedWithTheEnginesId) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  // Two answers arrive for a count of 1, so the second must leave it at 0 and not take it below.
  h.pending_spawns = 1;
  forward_live_spawn(&h, ok(R"({"id":7})"), J(R"({"name":"A"})"));
  // A failed spawn of the host's own sends nothing: no other peer has heard of it, unlike a
  // member's spawn.
  forward_live_spawn(&h, J(R"({"ok":false})"), J(R"({"name":"B"})"));
  EXPECT_EQ(h.pending_spawns, 0u);
  ASSERT_EQ(h.outgoing.size(), 1u);
  EXPECT_EQ(text_of(h.outgoing[0].message), R"({"args":{"name":"A"},"cmd":"spawn","from":1,"id":7,"kind":"op","n":0,"seq":1,"v":1})");
  forward_live_spawn(nullptr, ok(R"({"id":7})"), J("{}"));  // no session: nothing
}

struct TempProject {
  // The process id keeps test processes that run at the same time in different folders.
  fs::path dir = fs::temp_directory_path() / ("hv-live-scene-" + std::to_string(::getpid()));
  TempProject() { fs::create_directories(dir); }
  ~TempProject() {
    std::error_code ec;
    // The overload with an error code does not throw on failure, which matters in a destructor.
    fs::remove_all(dir, ec);
  }
};

TEST(LiveAnswers, HostSavesTheSceneForAJoinerUpTo64MiB) {
  TempProject p;
  fs::create_directories(p.dir / ".halvern/autosave");
  for (std::size_t extra : {0, 1}) {
    LiveSession h = LiveSession::start(true, 1, std::nullopt, p.dir, LiveInstant{});
    // The roster half is already in, though empty, so the answer to the save completes the
    // snapshot by itself.
    h.snapshot_requests[3] = {1, std::nullopt, std::vector<RosterEntry>{}};
    std::ofstream(p.dir / ".halvern/autosave/a.json", std::ios::binary) << std::string(kLiveSceneBytes + extra, 'x');
    LivePurpose save{LivePurposeKind::SaveForJoiner, 3};
    // The epoch has to be that of the request, or the text would be dropped as belonging to an
    // older one.
    save.epoch = 1;
    h.purposes[1] = save;
    handle_live_answer(&h, ok(R"({"path":".halvern/autosave/a.json"})"), 1, {});
    // One byte over the limit ends the request: nothing is sent, and the log says why.
    if (extra) {
      EXPECT_TRUE(h.outgoing.empty());
      EXPECT_FALSE(h.snapshot_requests.contains(3));
      ASSERT_EQ(h.log_texts.size(), 1u);
      EXPECT_EQ(h.log_texts[0], "Could not save the scene for a joining member");
    } else {
      // 64 MiB of one-byte characters in parts of 65,536 make 1,024.
      EXPECT_EQ(h.outgoing.size(), 1'025u);  // 1,024 text chunks and one roster chunk
      EXPECT_TRUE(h.log_texts.empty());
    }
  }
  // A path outside the autosave folder is never read.
  LiveSession h = LiveSession::start(true, 1, std::nullopt, p.dir, LiveInstant{});
  h.snapshot_requests[3] = {1, std::nullopt, std::nullopt};
  LivePurpose save{LivePurposeKind::SaveForJoiner, 3};
  save.epoch = 1;
  h.purposes[1] = save;
  handle_live_answer(&h, ok(R"({"path":"../../etc/passwd"})"), 1, {});
  EXPECT_EQ(h.log_texts.size(), 1u);
  EXPECT_FALSE(h.snapshot_requests.contains(3));
}

TEST(LiveAnswers, StoringTheHostsSceneReportsWhyItFailed) {
  TempProject p;
  struct Case {
    std::string answer;
    bool scene;
    std::string log;  // empty: stored, and a restore pushed
  };
  // The rows fail at different steps: no path in the answer, no scene received, and a path outside
  // the autosave folder. Only the last one gets as far as writing the file.
  const Case cases[] = {
      {R"({"ok":false,"error":"x"})", true, "Could not load the host's scene: the game has no autosave path"},
      {R"({"ok":true,"result":{"path":".halvern/autosave/live.json"}})", false,
       "Could not load the host's scene: no scene arrived"},
      {R"({"ok":true,"result":{"path":"scenes/x.json"}})", true,
       "Could not load the host's scene: scenes/x.json: not an autosave path"},
      {R"({"ok":true,"result":{"path":".halvern/autosave/live.json"}})", true, ""},
  };
  for (const Case& c : cases) {
    LiveSession m = LiveSession::start(false, 2, 1, p.dir, LiveInstant{});
    m.scene = SceneSync{SceneState::Loading};
    if (c.scene) m.received_scene = "{\"entities\":[]}";
    m.purposes[1] = LivePurpose{LivePurposeKind::StoreHostScene};
    handle_live_answer(&m, J(c.answer), 1, {});
    if (c.log.empty()) {
      ASSERT_EQ(m.command_queue.size(), 1u);
      // The restore names the file just written, so the engine loads the host's scene from it.
      EXPECT_EQ(text_of(m.command_queue[0].args),
                R"({"action":"restore","path":".halvern/autosave/live.json","replaced_kept":true})");
      EXPECT_EQ(*read_file(p.dir / ".halvern/autosave/live.json"), "{\"entities\":[]}");
      // Storing is not loading: the member stays in this state while the restore is still queued.
      EXPECT_EQ(m.scene.state, SceneState::Loading);
    } else {
      ASSERT_EQ(m.log_texts.size(), 1u);
      EXPECT_EQ(m.log_texts[0], c.log);
      // Each failure takes the member back to waiting and leaves no half-finished load.
      EXPECT_EQ(m.scene.state, SceneState::Waiting);
    }
  }
}

TEST(LiveAnswers, AMembersOwnSceneIsKeptBeforeTheHostsTakesItsPlace) {
  // The autosave holds the member's own scene when the host's arrives: with
  // `keep_own` a copy stays in a folder of its own, named in the session's
  // log; without, with no file there or with the host's world there (seen
  // from another camera or not), nothing is copied. When no copy can be made, the member's scene stays
  // as it was and the host's is not stored. An autosave the editor offers
  // is no longer on offer once the host's scene is stored, and still is
  // when it is not.
  TempProject p;
  const fs::path autosave = p.dir / ".halvern/autosave/scenes/main.json";
  const std::string host = "{\"camera\":{\"position\":[0,2,5]},\"entities\":[{\"name\":\"Tree\"}]}";
  struct Case {
    const char* name;
    bool keep_own;
    const char* own;     // the autosave before the host's scene; null: none
    const char* answer;  // the autosave's answer
    const char* kept;    // the copy's path below the conflicts folder; null: none
    const char* failed;  // the reason the store failed; null: stored
  };
  // The order of the rows matters, because the copies stay on disk between them. With one stamp
  // for all, the first copy goes to scene-7, the next to scene-7-2 and the third to scene-7-3. The
  // last row removes the folder of copies and so has to come last. Scenes are compared by content
  // without the camera: another layout or key order is still the host's world, another entity name
  // is not.
  const Case cases[] = {
      {"not kept", false, "mine", R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})", nullptr,
       nullptr},
      {"no autosave", true, nullptr, R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})", nullptr,
       nullptr},
      {"the host's scene", true, R"({"camera":{"position":[0,2,5]},"entities":[{"name":"Tree"}]})",
       R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})", nullptr, nullptr},
      {"the host's world from another camera", true,
       "{\n  \"entities\": [{\"name\": \"Tree\"}],\n  \"camera\": {\"position\": [9, 9, 9], \"fly\": true}\n}\n",
       R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})", nullptr, nullptr},
      {"kept", true, "mine", R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})",
       "scene-7/scenes/main.json", nullptr},
      {"kept again", true, "mine too", R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})",
       "scene-7-2/scenes/main.json", nullptr},
      {"another world", true, R"({"camera":{"position":[0,2,5]},"entities":[{"name":"Rock"}]})",
       R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})", "scene-7-3/scenes/main.json", nullptr},
      {"the save failed", true, "mine", R"({"ok":false,"error":"disk full"})", nullptr,
       "your own scene could not be kept: disk full"},
      {"no folder for the copy", true, "mine", R"({"ok":true,"result":{"path":".halvern/autosave/scenes/main.json"}})",
       nullptr, "your own scene could not be kept: .halvern/collab-conflicts: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The autosave starts afresh in each row, while the folder of copies is left alone.
    fs::remove(autosave, ec);
    if (c.own) ASSERT_TRUE(write_file_atomic(autosave, c.own));
    if (std::string_view(c.name) == "no folder for the copy") {
      fs::remove_all(p.dir / ".halvern/collab-conflicts");
      // A plain file where the folder belongs makes it impossible to create the copy.
      ASSERT_TRUE(write_file_atomic(p.dir / ".halvern/collab-conflicts", "a file"));
    }
    LiveSession m = LiveSession::start(false, 2, 1, p.dir, LiveInstant{});
    // A fixed stamp makes the names of the copies predictable.
    m.conflict_stamp = "scene-7";
    m.scene = SceneSync{SceneState::Loading};
    m.received_scene = host;
    LivePurpose store{LivePurposeKind::StoreHostScene};
    store.keep_own = c.keep_own;
    store.ends_offer = c.keep_own;
    m.purposes[1] = store;
    handle_live_answer(&m, J(c.answer), 1, {});
    // The offer ends only if the store was asked to end it and also succeeded.
    EXPECT_EQ(m.offer_replaced, c.keep_own && !c.failed);
    if (c.failed) {
      // The copy is made before the autosave is overwritten, so a failure leaves the member's text
      // untouched.
      EXPECT_EQ(*read_file(autosave), c.own) << "the member's scene stays";
      EXPECT_TRUE(m.command_queue.empty());
      EXPECT_EQ(m.scene.state, SceneState::Waiting);
      ASSERT_EQ(m.log_texts.size(), 1u);
      // Only the start is compared, since the last row's message goes on with a reason that the
      // table leaves open.
      EXPECT_TRUE(m.log_texts[0].starts_with(std::string("Could not load the host's scene: ") + c.failed))
          << m.log_texts[0];
      continue;
    }
    EXPECT_EQ(*read_file(autosave), host);
    ASSERT_EQ(m.command_queue.size(), 1u) << "the restore follows";
    if (!c.kept) {
      EXPECT_TRUE(m.log_texts.empty());
      continue;
    }
    const std::string copy = std::string(".halvern/collab-conflicts/") + c.kept;
    // A missing copy reads as "(none)", which fails the comparison with a clear value.
    EXPECT_EQ(read_file(p.dir / copy).value_or("(none)"), c.own);
    ASSERT_EQ(m.log_texts.size(), 1u);
    EXPECT_EQ(m.log_texts[0], "The host's scene replaced yours; your changes are kept in " + copy);
  }
}

using testing::ToyEngine;

TEST(LiveAnswers, AMemberJoinsThroughTheRoomAndReplaysWhatWaited) {
  TempProject host_dir, member_dir;
  fs::create_directories(host_dir.dir / ".halvern/autosave");
  // The room begins with the host alone, and the member is pushed afterwards. Its id must be 2,
  // because the room addresses peers by their place in the vector plus one.
  testing::LiveRoom room(0);
  room.host().project_folder = host_dir.dir;
  ToyEngine host_engine{{{1, {"Tree", {0, 0, 0}, {}}}, {2, {"Tree", {1, 0, 0}, {}}}, {3, {"Rock", {4, 0, 0}, {}}}}, 10};
  ToyEngine member_engine{{}, 500};
  room.peers.push_back(LiveSession::start(false, 2, 1, member_dir.dir, room.now));
  // The host is looked up at each call. A reference kept from before the member was pushed could
  // dangle, since the vector may move its elements.
  room.run_commands = [&](LiveSession& s) {
    if (&s == &room.host()) host_engine.run(s, host_dir.dir);
    else member_engine.run(s, member_dir.dir);
  };
  // The hello reaches the host, which saves and lists; its parts are in
  // flight when the host moves an entity.
  room.deliver(1);
  host_engine.run(room.host(), host_dir.dir);
  room.host().forward_local_command("set", J(R"({"id":3,"position":[9,0,0]})"));
  // Forwarding only reports an edit to the session, so the toy engine's own entity has to be
  // changed by hand.
  host_engine.entities[3].position = {9, 0, 0};
  room.host().flush_outgoing();
  room.deliver();

  LiveSession& m = room.member(0);
  ASSERT_EQ(m.scene.state, SceneState::Live);
  EXPECT_EQ(m.unmatched, 0u);
  EXPECT_TRUE(m.waiting_ops.empty());
  ASSERT_EQ(member_engine.entities.size(), 3u);
  // The op that arrived while loading ran after the maps were in place.
  const std::uint64_t rock = m.host_to_local.at(3);
  EXPECT_EQ(member_engine.entities.at(rock).position, (Vec3f{9, 0, 0}));
  EXPECT_TRUE(m.scene_replaced);
  EXPECT_TRUE(m.scene_changed);

  // Now the member spawns and moves its new entity before the host's id
  // returns; the host relays both and every engine agrees.
  const std::uint64_t lid = member_engine.next_id++;
  member_engine.entities[lid] = {"Cube", {0, 0, 0}, {}};
  // The spawn goes first, so that the edit after it can refer to an entity the session already
  // knows as its own.
  m.forward_spawn(lid, J(R"({"name":"Cube"})"));
  m.forward_local_command("set", J(std::string(R"({"id":)") + std::to_string(lid) + R"(,"position":[2,2,2]})"));
  member_engine.entities[lid].position = {2, 2, 2};
  m.flush_outgoing();
  room.deliver();
  // The host's id comes back with the relayed spawn, and from then on the member can translate its
  // own number.
  ASSERT_TRUE(m.local_to_host.contains(lid));
  const std::uint64_t host_id = m.local_to_host.at(lid);
  EXPECT_EQ(host_engine.entities.at(host_id), (testing::ToyEntity{"Cube", {2, 2, 2}, {}}));
  EXPECT_TRUE(m.pending_fields.empty());

  // The host removes the rock; the member follows.
  room.host().forward_local_command("remove", J(R"({"ids":[3]})"));
  host_engine.entities.erase(3);
  room.deliver();
  EXPECT_FALSE(member_engine.entities.contains(rock));
  EXPECT_EQ(member_engine.entities.size(), host_engine.entities.size());
}

}  // namespace
}  // namespace hv::editor
