// save_scene of a large level: 100,000 entities, a tenth of them prefab
// instances, on a sculpted terrain of 2049 x 2049 samples with 8 painted
// layers. The whole command, then its parts on their own: the scene text,
// the sculpt EXR and the splat PNGs. Goal: the command under 1.5 s, the two
// image jobs running side by side.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_size.h"
#include "engine/core/engine.h"
#include "engine/terrain/image_export.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_build.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/game/game.h"
#include "play/playtest/headless_game.h"
#include "platform/fs/project_backup.h"
#include "play/scene/scene_writer.h"

namespace {

namespace fs = std::filesystem;

const int kEntities = hv::bench::size(100000, 50);
// Both edges carry a sample, so 2,048 metres give 2,049 samples a side.
const int kTerrainSize = hv::bench::size(2048, 64);  // metres, a sample a metre

// Writes a complete project and returns its folder, which the caller must delete; Level does so.
fs::path make_level() {
  const fs::path root = fs::temp_directory_path() / ("hv_bench_save_scene_" + std::to_string(::getpid()));
  fs::remove_all(root);
  (void)hv::write_file_atomic(root / "game.json", R"({"scene": "scenes/main.json"})");
  (void)hv::write_file_atomic(root / "prefabs/tree.json", R"({"mesh": "cone", "color": "#2f6b2a", "scale": [1, 3, 1]})");
  std::string scene = "{\"terrain\": {\"size\": " + std::to_string(kTerrainSize) +
                      ", \"spacing\": 1, \"height\": 120, \"erosion\": 0, \"layers\": [";
  const char* colours[] = {"#3c6e2a", "#8a7d4b", "#c2b280", "#6e6e6e", "#f0f0f0", "#5a3d22", "#2a4f6e", "#9c4a2f"};
  for (int i = 0; i < 8; ++i) scene += std::string(i ? ", " : "") + "{\"color\": \"" + colours[i] + "\"}";
  scene += "]},\n \"entities\": [\n";
  const char* meshes[] = {"cube", "sphere", "cylinder", "cone"};
  for (int i = 0; i < kEntities; ++i) {
    // The fractions are joined on as text, so they point away from zero. Entities stand 2 m apart
    // in rows of 1,000: i = 1234 gives x -532.5, y 2 and z -98.25.
    const std::string position = "[" + std::to_string((i % 1000) * 2 - 1000) + ".5, " + std::to_string(i % 7) + ", " +
                                 std::to_string((i / 1000) * 2 - 100) + ".25]";
    // Every second instance also overrides the prefab's colour, so the writer meets instances with
    // and without changes of their own: 0 and 20 have one, 10 and 30 do not.
    if (i % 10 == 0) {
      scene += "  {\"name\": \"tree" + std::to_string(i) + "\", \"prefab\": \"tree\", \"position\": " + position +
               (i % 20 == 0 ? ", \"color\": \"#446622\"" : "") + "}";
    } else {
      scene += "  {\"name\": \"prop" + std::to_string(i) + "\", \"mesh\": \"" + meshes[i % 4] +
               "\", \"position\": " + position + ", \"rotation\": [0, " + std::to_string(i % 360) + ", 0]" +
               (i % 3 == 0 ? ", \"body\": \"static\"" : ", \"scale\": 1.5, \"tag\": " + std::to_string(i % 50)) + "}";
    }
    // JSON allows no comma after the last entity.
    scene += i + 1 < kEntities ? ",\n" : "\n";
  }
  (void)hv::write_file_atomic(root / "scenes/main.json", scene + "]}\n");
  return root;
}

// Text that does not parse becomes a default Value instead of an error, so a slip in a command
// shows up only in what the command does.
hv::json::Value args(std::string_view text) { return hv::json::parse(text).value_or(hv::json::Value()); }

// Owns the project folder and the game opened on it; the game is let go first, then its folder is
// removed. The error_code form keeps a failed removal from throwing out of the destructor.
struct Level {
  fs::path root;
  std::unique_ptr<hv::play::HeadlessGame> run;
  Level() = default;
  // The declared destructor suppresses the implicit move, and the unique_ptr rules out copying, so
  // level() could not return its Level without this line.
  Level(Level&&) = default;
  ~Level() {
    run.reset();
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  // Valid only once `run` is set.
  hv::engine::Terrain& terrain() { return run->engine().terrain; }
};

// Built by the first benchmark that asks and shared by the rest, so the set-up is paid once and
// lasts until the program exits. If a step throws, `made` still removes its folder, and the next
// call starts again from the beginning.
Level& level() {
  static Level l = [] {
    Level made;
    made.root = make_level();
    // The saves lie inside the project folder, so they are removed with it.
    auto opened = hv::play::HeadlessGame::open(made.root, made.root / "saves");
    if (!opened) throw std::runtime_error(opened.error().message);
    made.run = std::move(*opened);
    made.run->tick(1);
    // The benchmarks dereference the heights, so the build has to be finished before any of them
    // runs.
    hv::engine::TerrainBuilder::wait_ready(made.terrain());
    if (!made.terrain().heights) throw std::runtime_error("the terrain was not built");
    // The engine's own brushes: a few hills and valleys, each layer painted.
    const float half = kTerrainSize / 2.0f;
    // Even steps raise and odd ones lower. With half = 1,024 the sculpt strokes run from x =
    // -819.2 to 614.4, with z at -307.2, 0 or 307.2; the paint strokes swap the two axes.
    for (int i = 0; i < 8; ++i) {
      const std::string x = std::to_string(-half * 0.8f + i * half * 0.2f), z = std::to_string(half * 0.3f * (i % 3 - 1));
      made.run->run_command("sculpt", args(R"({"cmd": "sculpt", "mode": ")" + std::string(i % 2 ? "lower" : "raise") +
                                           R"(", "x": )" + x + R"(, "z": )" + z + R"(, "radius": 40, "strength": 1})"));
      made.run->run_command("paint", args(R"({"cmd": "paint", "layer": )" + std::to_string(i) + R"(, "x": )" + z +
                                          R"(, "z": )" + x + R"(, "radius": 60, "strength": 1})"));
    }
    // Stops here if either brush had no effect, as the image benchmarks would then measure an
    // untouched terrain.
    if (!made.terrain().edited || !made.terrain().painted) throw std::runtime_error("the brushes changed nothing");
    return made;
  }();
  return l;
}

void BM_SaveScene(benchmark::State& st) {
  Level& l = level();
  // Parsed once outside the loop, and saved under another name so that the level's own main.json
  // stays as it was generated.
  const hv::json::Value command = args(R"({"cmd": "save_scene", "path": "scenes/bench.json"})");
  for (auto _ : st) {
    st.PauseTiming();
    // Unsaved brush work each time, so both image jobs run.
    l.terrain().edited = true;
    // Set while the clock is paused, along with the flag above, so the timing holds the command
    // alone.
    l.terrain().painted = true;
    st.ResumeTiming();
    std::optional<hv::json::Value> reply = l.run->run_command("save_scene", command);
    // Both a missing reply and one with an "error" member end the benchmark, so a failed save is
    // not reported as a fast one.
    if (!reply || reply->find("error")) {
      st.SkipWithError(reply ? hv::json::to_text(*reply).c_str() : "no reply");
      return;
    }
  }
  st.counters["entities"] = double(l.run->engine().entities.size());
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

// Measures building the text in memory; nothing is written to disk here.
void BM_SceneText(benchmark::State& st) {
  Level& l = level();
  hv::play::Game& game = l.run->game();
  size_t bytes = 0;
  for (auto _ : st) {
    const std::string text = hv::play::write_scene(game.scene, game, l.run->engine(), false);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_SceneText)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

// The images through the same backup-keeping write as the command.
hv::engine::ImageFileWrite backed_up(const fs::path& root) {
  // The root is captured by value because the returned function outlives the parameter's
  // reference. The backup write takes a path relative to the project: root/terrain/part-sculpt.exr
  // becomes "terrain/part-sculpt.exr".
  return [root](const fs::path& full, std::string_view bytes) {
    return hv::write_file_with_backup(root, fs::relative(full, root).generic_string(), bytes);
  };
}

// Every pass replaces the same file, so the time includes the backup-keeping write and not just
// the encoding. The full size has 2,049 × 2,049 = 4,198,401 samples.
void BM_SculptExr(benchmark::State& st) {
  Level& l = level();
  const auto write = backed_up(l.root);
  for (auto _ : st) {
    if (hv::Status s = hv::engine::export_heightmap_exr(l.root / "terrain/part-sculpt.exr", *l.terrain().heights, write);
        !s) {
      st.SkipWithError(s.error().message.c_str());
      return;
    }
  }
  st.counters["samples"] = double(l.terrain().heights->heights.size());
}
BENCHMARK(BM_SculptExr)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

void BM_SplatPngs(benchmark::State& st) {
  Level& l = level();
  const auto write = backed_up(l.root);
  // The eight painted layers are spread over two images, so the call gets two paths.
  const std::vector<fs::path> paths{l.root / "terrain/part-splat-1.png", l.root / "terrain/part-splat-2.png"};
  for (auto _ : st) {
    if (hv::Status s = hv::engine::write_splat_images(l.terrain().splat, paths, write); !s) {
      st.SkipWithError(s.error().message.c_str());
      return;
    }
  }
  // Converting the width first makes the product a double, so it cannot overflow an integer.
  st.counters["texels"] = double(l.terrain().splat->width) * l.terrain().splat->height;
}
BENCHMARK(BM_SplatPngs)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
