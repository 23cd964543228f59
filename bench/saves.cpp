// Saving and loading a large game: 10,000 entities with components, half
// of them the scene's own and half in streamed cells, 20 quests under way
// and 50 containers. One benchmark captures the game and writes its slot,
// the other reads the slot back and restores it. Goal: under 100 ms each.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bench/bench_size.h"
#include "engine/core/engine.h"
#include "platform/fs/files.h"
#include "play/game/game.h"
#include "play/playtest/headless_game.h"

namespace {

namespace fs = std::filesystem;

// With the first value of each pair the game holds 5000 + 5 * 5 * 200 = 10,000 entities, with the
// second 20 + 2 * 2 * 5 = 40. saved_game() waits for this same sum.
const int kSceneEntities = hv::bench::size(5000, 20);
const int kCellGrid = hv::bench::size(5, 2);  // cells per side, 10 m each
const int kPerCell = hv::bench::size(200, 5);
const int kQuests = hv::bench::size(20, 2);
const int kContainers = hv::bench::size(50, 2);

// Everything but the name and place follows from i, so each run builds the same data. Entity 12 is
// a static sphere with tag 5 and the colour block. The caller adds the comma between entities.
std::string entity_text(const std::string& name, float x, float z, int i) {
  std::string text = "{\"name\": \"" + name + "\", \"mesh\": \"" + (i % 2 ? "cube" : "sphere") +
                     "\", \"position\": [" + std::to_string(x) + ", 0, " + std::to_string(z) + "], \"rotation\": [0, " +
                     std::to_string(i % 360) + ", 0], \"tag\": " + std::to_string(i % 7);
  // Multiples of 5 are tested first, so entity 15, which also divides by 3, gets a dynamic body
  // and not a static one.
  if (i % 5 == 0) {
    text += ", \"body\": \"dynamic\", \"mass\": 2.5";
  } else if (i % 3 == 0) {
    text += ", \"body\": \"static\"";
  }
  if (i % 4 == 0) text += ", \"color\": \"#8a6b3d\", \"scale\": 1.5, \"emissive\": 0.25";
  return text + "}";
}

fs::path make_project() {
  // The process id keeps two runs at the same time out of each other's folder; the removal below
  // clears what an earlier process with the same id left.
  const fs::path root = fs::temp_directory_path() / ("hv_bench_saves_" + std::to_string(::getpid()));
  fs::remove_all(root);
  (void)hv::write_file_atomic(root / "game.json", "{}");
  std::string scene = "{\"sky\": {\"time\": 9}, \"cells\": {\"dir\": \"cells\", \"size\": 10, \"load\": 60, \"unload\": 80},\n"
                      " \"entities\": [\n";
  // Rows of 100, one metre apart, from the corner at -500: entity 4999 stands at x -401, z -451,
  // well away from the cells, which start at 0.
  for (int i = 0; i < kSceneEntities; ++i)
    scene += "  " + entity_text("e" + std::to_string(i), -500.0f + (i % 100), -500.0f + (i / 100), i) +
             (i + 1 < kSceneEntities ? ",\n" : "\n");
  (void)hv::write_file_atomic(root / "scenes/main.json", scene + "]}\n");
  for (int cx = 0; cx < kCellGrid; ++cx) {
    for (int cz = 0; cz < kCellGrid; ++cz) {
      std::string cell = "{\"entities\": [\n";
      // The offsets keep each entity inside its own 10 m cell: in x the last of 20 columns is at
      // 0.5 + 19 * 0.45 = 9.05. The 10.0f must agree with the "size" in the scene's "cells".
      for (int i = 0; i < kPerCell; ++i)
        cell += "  " + entity_text("c" + std::to_string(cx) + "_" + std::to_string(cz) + "_" + std::to_string(i),
                                   cx * 10.0f + 0.5f + (i % 20) * 0.45f, cz * 10.0f + 0.5f + (i / 20) * 0.45f, i) +
                (i + 1 < kPerCell ? ",\n" : "\n");
      (void)hv::write_file_atomic(root / "cells" / (std::to_string(cx) + "_" + std::to_string(cz) + ".json"), cell + "]}\n");
    }
  }
  for (int q = 0; q < kQuests; ++q)
    (void)hv::write_file_atomic(root / "quests" / ("q" + std::to_string(q) + ".json"),
                                R"({"title": "Q", "start": "a", "stages": {"a": {"objectives": {"k": {"text": "K", "count": 9}}}}})");
  (void)hv::write_file_atomic(root / "scripts/game.luau",
                              "function start() this.progress = {} for i = 1, 200 do this.progress[i] = {done = i % 2 == 0, name = 'step' .. i} end end");
  return root;
}

struct SavedGame {
  fs::path root;
  std::unique_ptr<hv::play::HeadlessGame> run;
  SavedGame() = default;
  // Declaring the destructor suppresses the implicit move, and the unique_ptr member rules out
  // copying, so the move is asked for by name.
  SavedGame(SavedGame&&) = default;
  ~SavedGame() {
    // The game goes before the folder it was opened from. The error_code makes a failed deletion
    // quiet, as an exception leaving a destructor would end the program.
    run.reset();
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

// Built on the first call and then shared by both benchmarks, outside their timed loops. If
// opening throws, g's destructor removes the folder and the next call builds anew.
SavedGame& saved_game() {
  static SavedGame game = [] {
    SavedGame g;
    g.root = make_project();
    auto opened = hv::play::HeadlessGame::open(g.root, g.root / "saves");
    if (!opened) throw std::runtime_error(opened.error().message);
    g.run = std::move(*opened);
    uint64_t tick = 0;
    // Ticks until the streamed cells' entities have joined the scene's own, or 600 ticks have
    // passed.
    for (int i = 0; i < 600 && g.run->engine().entities.size() < size_t(kSceneEntities + kCellGrid * kCellGrid * kPerCell);
         ++i)
      g.run->tick(++tick);
    auto state = g.run->game().script_host.state->write();
    // The key, the stage "a" and the objective "k" match the quest files make_project() wrote.
    for (int q = 0; q < kQuests; ++q)
      state->quests.runs["q" + std::to_string(q)] = {hv::engine::QuestState::Active, "a", {{"k", uint32_t(q)}}};
    for (int c = 0; c < kContainers; ++c)
      state->inventory.containers["box" + std::to_string(c)] = {uint32_t{20}, 50.0f, {{"rope", 3}, {"lamp", 1}}};
    return g;
  }();
  return game;
}

void fresh_budget(hv::play::Game& game) {
  auto state = game.script_host.state->write();
  // The new store is built from the old one's folder before the assignment replaces the old one,
  // so the slots stay where they are.
  state->saves = hv::play::SaveStore(state->saves.folder());
}

void BM_CaptureAndWrite(benchmark::State& st) {
  SavedGame& g = saved_game();
  hv::play::Game& game = g.run->game();
  const size_t entities = g.run->engine().entities.size();
  uint64_t bytes = 0;
  for (auto _ : st) {
    // Each save starts with a new store, and the pause keeps the making of it out of the measured
    // time.
    st.PauseTiming();
    fresh_budget(game);
    st.ResumeTiming();
    auto written = game.save_game(g.run->engine(), "bench", {});
    if (!written) {
      st.SkipWithError(written.error().message.c_str());
      return;
    }
    bytes = written->size;
  }
  st.counters["entities"] = double(entities);
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CaptureAndWrite)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(10));

void BM_ReadAndRestore(benchmark::State& st) {
  SavedGame& g = saved_game();
  hv::play::Game& game = g.run->game();
  fresh_budget(game);
  // Writes the slot itself, untimed, so this benchmark also works when a filter leaves the other
  // one out.
  if (auto written = game.save_game(g.run->engine(), "bench", {}); !written) {
    st.SkipWithError(written.error().message.c_str());
    return;
  }
  for (auto _ : st) {
    auto loaded = game.load_game(g.run->engine(), "bench");
    if (!loaded) {
      st.SkipWithError(loaded.error().message.c_str());
      return;
    }
  }
}
BENCHMARK(BM_ReadAndRestore)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(10));

}  // namespace

BENCHMARK_MAIN();
