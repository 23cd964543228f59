// Cell streaming: choosing cells around the camera, applying them within
// the tick's budget, and the cells command. The reader is played by the
// test itself, on its own thread, so every tick sees exactly the results
// the test handed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_desc.h"
#include "game_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/threads/channel.h"
#include "play/cells/cell_geometry.h"
#include "play/cells/cell_update.h"
#include "play/cells/cells_command.h"
#include "play/scene/apply_scene.h"

namespace hv::play {
namespace {

// Notes what streaming asks of the game beside spawning.
class RecordingHost : public BasicSceneHost {
 public:
  std::vector<engine::EntityId> started, forgotten;
  void forget_entity_script(engine::EntityId id) override {
    forgotten.push_back(id);
    BasicSceneHost::forget_entity_script(id);
  }
  void mark_script_started(engine::EntityId id) override { started.push_back(id); }
};

using Keys = std::vector<CellKey>;

class CellStreamingTest : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    engine.project_root = project.string();
    engine.camera.position = {0, 2, 0};
    cells().settings = CellsDesc{};
    // No thread: requests wait in their channel until serve() reads them.
    hooks.start_thread = [this](std::function<void()>) -> Status {
      ++threads_started;
      return {};
    };
    // Each reading of the clock is a tenth of a millisecond later.
    hooks.clock = [this] { return now += std::chrono::microseconds(100); };
  }

  CellStreaming& cells() { return scene.cell_state; }
  void tick() { step_cell_streaming(cells(), host, engine, hooks); }
  void camera(float x, float z) { engine.camera.position = {x, 2, z}; }

  // The requests sent since the last call, in order.
  Keys take_requests() {
    Keys out;
    if (!cells().reader) return out;
    while (std::optional<CellRequest> r = cells().reader->requests()->try_recv()) {
      out.push_back(r->cell);
      waiting.push_back(std::move(*r));
    }
    return out;
  }
  // Reads the waiting requests' files as the reader thread would.
  void serve() {
    take_requests();
    for (const CellRequest& r : waiting) {
      read_labels.push_back(r.label);
      cells().reader->results()->send(read_cell_request(r));
    }
    waiting.clear();
  }
  // Ticks, serving every request, until nothing is read or queued any more.
  void settle(int max_ticks = 60) {
    for (int i = 0; i < max_ticks; ++i) {
      tick();
      EXPECT_LE(cells().pending_reads.size(), kMaxCellReads);
      serve();
      if (cells().pending_reads.empty() && cells().spawn_queue.empty() && cells().removal_queue.empty() &&
          waiting.empty())
        return;
    }
    ADD_FAILURE() << "streaming did not settle";
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out(engine.entities.names().begin(), engine.entities.names().end());
    std::sort(out.begin(), out.end());
    return out;
  }
  Result<json::Value> command(std::string_view args) {
    Result<json::Value> parsed = json::parse(args);
    EXPECT_TRUE(parsed);
    return cells_command(cells(), host, engine, *parsed);
  }

  engine::Engine engine;
  RecordingHost host;
  SceneState scene;
  CellStreamingHooks hooks;
  std::chrono::steady_clock::time_point now{};
  std::vector<CellRequest> waiting;
  std::vector<std::string> read_labels;  // every file served, in order
  int threads_started = 0;
};

TEST_F(CellStreamingTest, TheCellsTouchingTheCameraComeFirstAndFourAtATime) {
  tick();
  EXPECT_EQ(threads_started, 1);
  EXPECT_EQ(take_requests(), (Keys{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
  ASSERT_EQ(waiting.size(), 4u);
  EXPECT_EQ(waiting[0].label, "cells/-1_-1.json");
  EXPECT_EQ(waiting[0].size, 128.0f);
  tick();
  EXPECT_TRUE(take_requests().empty());

  // One result back, one more read: the nearest of the next ring, by x then z.
  cells().reader->results()->send(read_cell_request(waiting.back()));
  waiting.pop_back();
  tick();
  EXPECT_EQ(take_requests(), (Keys{{-2, -1}}));
  EXPECT_EQ(cells().pending_reads.size(), 4u);
  EXPECT_TRUE(cells().loaded.contains({0, 0}));

  settle();
  EXPECT_EQ(threads_started, 1);
  // Within 384 m of the nearest point of the cell, and not beyond.
  for (CellKey c : Keys{{2, 2}, {3, 0}, {-4, 0}, {0, -4}, {-3, -3}}) EXPECT_TRUE(cells().loaded.contains(c)) << c.x << "_" << c.z;
  for (CellKey c : Keys{{3, 3}, {4, 0}, {-5, 0}, {-4, -3}}) EXPECT_FALSE(cells().loaded.contains(c)) << c.x << "_" << c.z;
}

TEST_F(CellStreamingTest, TheGapBetweenLoadAndUnloadKeepsCellsAsTheyAre) {
  settle();
  ASSERT_TRUE(cells().loaded.contains({3, 0}));
  // Cell 3_0 is 424 m away now and stays loaded; -4_2 is 429 m away but was
  // never loaded, so it does not load either.
  ASSERT_FALSE(cells().loaded.contains({-4, 2}));
  camera(-40, 0);
  settle();
  EXPECT_TRUE(cells().loaded.contains({3, 0}));
  EXPECT_FALSE(cells().loaded.contains({-4, 2}));
  // Beyond 448 m it goes, and leaves an empty kept state taken from its file.
  camera(-80, 0);
  settle();
  EXPECT_FALSE(cells().loaded.contains({3, 0}));
  ASSERT_TRUE(cells().kept.contains({3, 0}));
  EXPECT_TRUE(cells().kept.at({3, 0}).from_file);
  EXPECT_TRUE(cells().kept.at({3, 0}).entities.empty());
}

TEST_F(CellStreamingTest, ForcedCellsWinOverDistance) {
  ASSERT_TRUE(command(R"({"load": [40, 40]})"));
  tick();
  EXPECT_EQ(take_requests(), (Keys{{40, 40}, {-1, -1}, {-1, 0}, {0, -1}}));
  settle();
  EXPECT_TRUE(cells().loaded.contains({40, 40}));
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_TRUE(cells().loaded.contains({40, 40}));

  // Held out: unloaded at once and never read again.
  ASSERT_TRUE(command(R"({"unload": [0, 0]})"));
  tick();
  EXPECT_FALSE(cells().loaded.contains({0, 0}));
  settle();
  cells().kept.clear();
  for (int i = 0; i < 12; ++i) {
    tick();
    EXPECT_TRUE(take_requests().empty());
  }
  EXPECT_FALSE(cells().loaded.contains({0, 0}));
}

TEST_F(CellStreamingTest, AResultForACellNowOutOfRangeIsDroppedButItsErrorsAreReported) {
  write("cells/0_0.json", R"({"entities": [{"name": "a"}, {"name": "p", "prefab": "x"}]})");
  tick();
  take_requests();
  camera(10000, 0);
  serve();
  tick();
  EXPECT_EQ(host.errors, std::vector<std::string>{"cells/0_0.json: entity 1 (p): prefab is not supported in cell files "
                                                  "yet; write the entity's fields out"});
  EXPECT_FALSE(cells().loaded.contains({0, 0}));
  EXPECT_EQ(engine.entities.size(), 0u);
}

TEST_F(CellStreamingTest, WanderersAreGroupedEveryTenTicksAndComeBackAfterTheFile) {
  write("cells/8_0.json", R"({"entities": [{"name": "file", "position": [1030, 0, 1]}]})");
  camera(-100000, 0);
  tick();  // tick 1 groups
  const engine::EntityId walker = engine.entities.insert("walker", {});
  engine.entities.get_mut(walker)->position = {1025, 0, 0};
  for (int t = 2; t <= 10; ++t) {
    tick();
    EXPECT_TRUE(engine.entities.get(walker)) << "tick " << t;
  }
  tick();  // tick 11 groups again
  EXPECT_FALSE(engine.entities.get(walker));
  ASSERT_TRUE(cells().kept.contains({8, 0}));
  EXPECT_FALSE(cells().kept.at({8, 0}).from_file);
  EXPECT_EQ(cells().events, (std::vector<CellEvent>{{{8, 0}, 1, false}}));

  // In range: the file is read, and the walker comes after its entities.
  camera(1000, 0);
  settle();
  const auto ids = engine.entities.ids();
  std::vector<std::string> order;
  for (engine::EntityId id : ids) order.push_back(std::string(engine.entities.name(id)));
  const auto file_at = std::find(order.begin(), order.end(), "file");
  const auto walker_at = std::find(order.begin(), order.end(), "walker");
  ASSERT_NE(file_at, order.end());
  ASSERT_NE(walker_at, order.end());
  EXPECT_LT(file_at, walker_at);
  EXPECT_FALSE(cells().kept.contains({8, 0}));
}

TEST_F(CellStreamingTest, KeptStateComesBackWithoutItsFileAndWithoutASecondStart) {
  engine.terrain.desc = engine::TerrainDesc{};
  write("cells/0_0.json", R"({"entities": [{"name": "a", "script": "a.luau", "vars": {"n": 3}, "ground": true},
                                           {"name": "b", "position": [5, 0, 5]}]})");
  settle();
  ASSERT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ(engine.terrain.ground_queue.size(), 1u);
  EXPECT_EQ(cells().cell_entities.size(), 2u);

  camera(10000, 0);
  settle();
  EXPECT_TRUE(names().empty());
  ASSERT_TRUE(cells().kept.contains({0, 0}));
  EXPECT_TRUE(cells().kept.at({0, 0}).from_file);
  EXPECT_EQ(cells().kept.at({0, 0}).entities.size(), 2u);
  EXPECT_EQ(host.forgotten.size(), 2u);
  EXPECT_TRUE(cells().cell_entities.empty());

  // The file changed meanwhile; the kept state stands in for it.
  write("cells/0_0.json", R"({"entities": []})");
  camera(0, 0);
  settle();
  EXPECT_EQ(std::count(read_labels.begin(), read_labels.end(), "cells/0_0.json"), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host.started.size(), 2u);
  EXPECT_EQ(engine.terrain.ground_queue.size(), 1u);  // only the fresh cell's entity went to the ground
  const engine::EntityId a = engine.entities.first_named("a").value();
  EXPECT_EQ(host.capture_entity_desc(engine, a).vars->at("n"), json::Value(3));
}

TEST_F(CellStreamingTest, StopsReportTheirTextAndEndStreaming) {
  hooks.start_thread = [](std::function<void()>) -> Status { return fail("Resource temporarily unavailable"); };
  tick();
  EXPECT_TRUE(cells().stopped);
  EXPECT_EQ(host.errors.front(), "cells: cannot start the reading thread: Resource temporarily unavailable");
  const uint64_t ticks = cells().ticks;
  tick();
  EXPECT_EQ(cells().ticks, ticks);

  CellStreaming fresh;
  fresh.settings = CellsDesc{};
  fresh.settings->dir = "../outside";
  host.errors.clear();
  step_cell_streaming(fresh, host, engine, default_cell_hooks());
  EXPECT_TRUE(fresh.stopped);
  ASSERT_FALSE(host.errors.empty());
  EXPECT_EQ(host.errors.front(), "cells: \"../outside/-1_-1.json\" must be a path inside the project folder");
  EXPECT_TRUE(fresh.pending_reads.empty());
}

// ---- applying ----

std::deque<std::pair<uint64_t, engine::EntityDesc>> descriptions(int n) {
  std::deque<std::pair<uint64_t, engine::EntityDesc>> out;
  for (int i = 0; i < n; ++i) {
    engine::EntityDesc d;
    d.name = "e" + std::to_string(i);
    d.position = std::array<float, 3>{float(i % 100), 0, 1};
    out.emplace_back(i, std::move(d));
  }
  return out;
}

TEST_F(CellStreamingTest, ABudgetOfZeroAppliesNoUnitButFinishesEmptyRecords) {
  cells().spawn_queue.push_back(PendingSpawn{"cells/0_0.json", descriptions(3), {0, 0}, 3, true});
  cells().spawn_queue.push_back(PendingSpawn{"cells/1_0.json", {}, {1, 0}, 0, true});
  cells().removal_queue.push_back(PendingRemoval{{}, {}, {2, 0}, true});
  apply_within_budget(cells(), host, engine, 0, hooks.clock);
  EXPECT_EQ(cells().last_apply_units, 0u);
  EXPECT_EQ(engine.entities.size(), 0u);
  EXPECT_TRUE(cells().removal_queue.empty());
  EXPECT_TRUE(cells().kept.contains({2, 0}));
  EXPECT_EQ(cells().spawn_queue.size(), 2u);  // only the front record is looked at
  EXPECT_TRUE(cells().events.empty());
}

TEST_F(CellStreamingTest, ACellLoadsOverSeveralTicksWithinTheBudget) {
  cells().loaded.insert({0, 0});
  cells().spawn_queue.push_back(PendingSpawn{"cells/0_0.json", descriptions(50), {0, 0}, 50, true});
  int ticks = 0;
  while (!cells().spawn_queue.empty() && ticks < 10) {
    cells().events.clear();
    EXPECT_FALSE(cells().is_loaded({0, 0}));
    apply_within_budget(cells(), host, engine, 2, hooks.clock);
    ++ticks;
    // The budget is tested before each unit: the tick ends within one unit of it.
    EXPECT_LE(cells().last_apply_ms, 2.0f + 0.2f);
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(cells().last_apply_units, 50u - 2 * 19);
  EXPECT_EQ(cells().events, (std::vector<CellEvent>{{{0, 0}, 50, true}}));
  EXPECT_TRUE(cells().is_loaded({0, 0}));
  EXPECT_EQ(engine.entities.size(), 50u);
  EXPECT_GE(cells().worst_apply_ms, 2.0f);
  EXPECT_EQ(cells().ticks_over_budget, 2u);
}

TEST_F(CellStreamingTest, RemovalsComeBeforeSpawnsAndFailuresAreNamed) {
  const engine::EntityId old = engine.entities.insert("old", {});
  cells().cell_entities.insert(old);
  cells().removal_queue.push_back(PendingRemoval{{old, 999}, {}, {5, 5}, true});
  auto queue = descriptions(3);
  queue[1].second.name = "bad";
  queue[1].second.mesh = "no such mesh";
  cells().spawn_queue.push_back(PendingSpawn{"cells/0_0.json", std::move(queue), {0, 0}, 3, true});
  apply_within_budget(cells(), host, engine, 0.35f, hooks.clock);
  // Three units fit: both removals (one of an id gone already), then a spawn.
  EXPECT_EQ(cells().last_apply_units, 3u);
  EXPECT_FALSE(engine.entities.get(old));
  EXPECT_EQ(cells().kept.at({5, 5}).entities.size(), 1u);
  EXPECT_EQ(names(), std::vector<std::string>{"e0"});
  apply_within_budget(cells(), host, engine, 10, hooks.clock);
  EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e2"}));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_TRUE(host.errors[0].starts_with("cells/0_0.json: entity 1 (bad): ")) << host.errors[0];
  EXPECT_EQ(cells().events, (std::vector<CellEvent>{{{5, 5}, 1, false}, {{0, 0}, 3, true}}));
}

TEST_F(CellStreamingTest, ACellLeavingWhileItSpawnsLosesNothing) {
  hooks.clock = [this] { return now += std::chrono::milliseconds(1); };  // one unit a tick
  cells().settings->budget_ms = 1.5f;
  write("cells/0_0.json", R"({"entities": [{"name": "a"}, {"name": "b"}, {"name": "c"}, {"name": "d"}]})");
  tick();
  serve();
  tick();  // takes the file in, spawns "a"
  tick();  // spawns "b"
  ASSERT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  camera(10000, 0);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_TRUE(names().empty());
  ASSERT_TRUE(cells().kept.contains({0, 0}));
  std::vector<std::string> kept;
  for (const engine::EntityDesc& d : cells().kept.at({0, 0}).entities) kept.push_back(*d.name);
  EXPECT_EQ(kept, (std::vector<std::string>{"c", "d", "a", "b"}));
}

// ---- the cells command ----

TEST_F(CellStreamingTest, CommandWithoutCellsAnswersDisabled) {
  cells().settings.reset();
  EXPECT_EQ(json::to_text(*command("{}")), R"({"enabled":false})");
  Result<json::Value> r = command(R"({"load": [0, 0]})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the scene has no \"cells\" setting, or `clear` stopped it");
  cells().settings = CellsDesc{};
  cells().stopped = true;
  EXPECT_FALSE(command(R"({"reset": [0, 0]})"));
  EXPECT_EQ(command("{}")->find("enabled")->as_bool(), false);
}

TEST_F(CellStreamingTest, CommandArgumentsAreCheckedBeforeAnythingChanges) {
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"load": [1.0, 2]})", "\"load\" must be two whole numbers [x, z]"},
      {R"({"load": [1e3, 2]})", "\"load\" must be two whole numbers [x, z]"},
      {R"({"load": [1, "2"]})", "\"load\" must be two whole numbers [x, z]"},
      {R"({"load": [9223372036854775808, 0]})", "\"load\" must be two whole numbers [x, z]"},
      {R"({"load": [1, 2, 3]})", "\"load\" must be [x, z]"},
      {R"({"load": "1_2"})", "\"load\" must be [x, z]"},
      {R"({"unload": {}})", "\"unload\" must be [x, z]"},
      {R"({"load": [3000000000, 0]})", "\"load\" is out of range"},
      {R"({"reset": [0, -2147483649]})", "\"reset\" is out of range"},
      {R"({"load": [1, 2], "reset": [1]})", "\"reset\" must be [x, z]"},
      {R"({"load": [1, 2], "unload": [0.5, 0]})", "\"unload\" must be two whole numbers [x, z]"},
  };
  for (const auto& c : cases) {
    Result<json::Value> r = command(c.args);
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error) << c.args;
  }
  EXPECT_TRUE(cells().forced_in.empty());
  EXPECT_TRUE(command(R"({"load": null, "unload": [-2147483648, 2147483647]})"));
  EXPECT_EQ(cells().forced_out, (std::set<CellKey>{{INT32_MIN, INT32_MAX}}));

  ASSERT_TRUE(command(R"({"load": [2, 3]})"));
  ASSERT_TRUE(command(R"({"unload": [2, 3]})"));
  EXPECT_FALSE(cells().forced_in.contains({2, 3}));
  EXPECT_TRUE(cells().forced_out.contains({2, 3}));
  ASSERT_TRUE(command(R"({"load": [4, 4], "unload": [4, 4]})"));
  EXPECT_FALSE(cells().forced_in.contains({4, 4}));
  EXPECT_TRUE(cells().forced_out.contains({4, 4}));
}

TEST_F(CellStreamingTest, CommandStatusShowsEveryMember) {
  cells().settings = CellsDesc{10, 30, 40, 0.1f, "world\\cells"};
  camera(-0.5f, 10);
  cells().loaded = {{1, 1}, {-3, 0}, {0, 0}};
  cells().spawn_queue.push_back(PendingSpawn{"x", descriptions(2), {1, 1}, 2, true});
  cells().removal_queue.push_back(PendingRemoval{{7, 8, 9}, {}, {9, 9}, true});
  cells().kept[{4, 1}] = Kept{};
  cells().kept[{-4, 2}] = Kept{};
  cells().pending_reads = {{5, 5}};
  cells().waiting_for_reset = {{4, 1}};
  cells().last_apply_ms = 0.25f;
  cells().worst_apply_ms = std::numeric_limits<float>::infinity();
  cells().ticks_over_budget = 2;
  cells().last_apply_units = 7;
  Result<json::Value> r = command(R"({"load": [6, -1]})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(json::to_text(*r),
            R"({"camera_cell":[-1,1],"enabled":true,"forced_in":[[6,-1]],"forced_out":[],"kept":[[-4,2],[4,1]],)"
            R"("last_apply_ms":0.25,"last_apply_units":7,"loaded":[[-3,0],[0,0]],"loading":[[1,1]],)"
            R"("pending_reads":1,"queued_removals":3,"queued_spawns":2,)"
            R"("settings":{"budget_ms":0.10000000149011612,"dir":"world\\cells","load":30.0,"size":10.0,"unload":40.0},)"
            R"("ticks_over_budget":2,"unloading":[[9,9]],"waiting_for_reset":[[4,1]],"worst_apply_ms":null})");
}

TEST_F(CellStreamingTest, ResetRemovesTheCellsEntitiesButNeverASceneEntity) {
  write("cells/0_0.json", R"({"entities": [{"name": "a", "position": [1, 0, 1]}]})");
  settle();
  const engine::EntityId from_scene = engine.entities.insert("scene", {});
  cells().scene_entities.insert(from_scene);
  const engine::EntityId from_script = engine.entities.insert("script", {});
  engine.entities.get_mut(from_script)->position = {3, 0, 3};
  cells().waiting_for_reset.insert({0, 0});
  cells().kept[{0, 0}] = Kept{};
  Result<json::Value> r = command(R"({"reset": [0, 0]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(names(), std::vector<std::string>{"scene"});
  EXPECT_EQ(host.forgotten.size(), 2u);
  EXPECT_FALSE(cells().loaded.contains({0, 0}));
  EXPECT_FALSE(cells().kept.contains({0, 0}));
  EXPECT_TRUE(cells().waiting_for_reset.empty());
  EXPECT_TRUE(cells().cell_entities.empty());
  EXPECT_FALSE(remove_cell(cells(), host, engine, {0, 0}));

  // Back in range, the file applies again.
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "scene"}));
}

TEST_F(CellStreamingTest, AChangedCellWithStateWaitsForAReset) {
  EXPECT_FALSE(hold_changed_cell(cells(), {0, 0}, "cells/0_0.json"));
  cells().kept[{-2, 5}] = Kept{};
  EXPECT_EQ(hold_changed_cell(cells(), {-2, 5}, "cells/-2_5.json"),
            "cells/-2_5.json: changed while cell -2_5 has state; the game keeps its state until you run the cells "
            "command with reset [-2, 5]");
  EXPECT_TRUE(cells().waiting_for_reset.contains({-2, 5}));
}

TEST(CellGeometry, BordersAndDistances) {
  EXPECT_EQ(cell_of(-0.5f, 0, 128), (CellKey{-1, 0}));
  EXPECT_EQ(cell_of(128, 127.99f, 128), (CellKey{1, 0}));
  EXPECT_EQ(cell_distance({0, 0}, 10, 10, 128), 0.0f);
  EXPECT_EQ(cell_distance({1, 1}, 0, 0, 128), std::hypot(128.0f, 128.0f));
  EXPECT_EQ(cell_distance({-2, 0}, 0, 5, 128), 128.0f);
}

}  // namespace
}  // namespace hv::play
