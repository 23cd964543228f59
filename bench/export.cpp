// `halvern-play export` of the 3d starter project: everything the export
// does after its game check (lists, the copy of the game's files and of the
// engine program, the icon images, the licence and export.json). The game
// check runs for 120 frames before it and has its own benchmark (check).
// Goal on the reference machine: the whole export under 2 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "play/branding/png_codec.h"
#include "play/export/export_game.h"
#include "play/templates/new_game.h"
#include "bench/bench_size.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::play;

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("hv-bench-export-" + std::to_string(::getpid()));
  Fixture() {
    fs::remove_all(dir);
    if (!create_new_game(dir / "Space", "Space", "3d")) std::abort();
    // A second copy whose game.json names a 1024-pixel icon: seven icon
    // images are made from it.
    if (!create_new_game(dir / "Iconic", "Iconic", "3d")) std::abort();
    std::string pixels(1024 * 1024 * 4, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>((i * 2654435761u) >> 24);
    if (!hv::write_file_atomic(dir / "Iconic/icon.png", *encode_png_rgba(pixels, 1024, 1024))) std::abort();
    std::string manifest = *hv::read_file(dir / "Iconic/game.json");
    manifest.replace(manifest.find("\"scene\""), 0, "\"icon\": \"icon.png\",\n  ");
    if (!hv::write_file_atomic(dir / "Iconic/game.json", manifest)) std::abort();
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void export_game_folder(benchmark::State& state, const char* game) {
  Fixture& f = fixture();
  ExportContext cx{.program = fs::path(HV_PLAY_PROGRAM),
                   .check = [](const fs::path&, std::uint32_t) -> hv::Result<std::vector<std::string>> {
                     return std::vector<std::string>{};
                   },
                   .out = [](std::string_view) {},
                   .err = [](std::string_view s) { std::fprintf(stderr, "%.*s", int(s.size()), s.data()); },
                   .now = [] { return std::int64_t{0}; },
                   .machine = machine_name()};
  int n = 0;
  for (auto _ : state) {
    fs::path out = f.dir / ("out" + std::to_string(n++));
    if (export_game(f.dir / game, out, {}, cx) != 0) state.SkipWithError("the export failed");
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.counters["program_MB"] = static_cast<double>(fs::file_size(HV_PLAY_PROGRAM)) / 1e6;
}

void BM_ExportStarter(benchmark::State& state) { export_game_folder(state, "Space"); }
void BM_ExportStarterWithIcon(benchmark::State& state) { export_game_folder(state, "Iconic"); }

BENCHMARK(BM_ExportStarter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(hv::bench::min_time(1));
BENCHMARK(BM_ExportStarterWithIcon)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(hv::bench::min_time(1));

}  // namespace

BENCHMARK_MAIN();
