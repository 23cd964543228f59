// The 3d starter on the CPU device (lavapipe under Xvfb), against the floor
// of a frame on the same driver and X server, `vkcube` at the same size, and
// against a peer engine drawing the same scene, Debian's Godot 3 on the same
// X server's CPU rasterizer (llvmpipe): godot3_starter/ beside this file is
// the starter's scene built for it (GLES3, the sun's shadow in four splits,
// glow, FXAA). Each run, at 640x360, 1280x720 and 1920x1080, times vkcube,
// Godot 3, the starter as it ships and the starter with "gi": 0, one after
// the other, so that the machine's load weighs on all alike. Goals: as it
// ships at most 0.8 times Godot 3's frame, with "gi": 0 at most 0.5 times;
// at a load under 4 at most 33 and 16 times vkcube's.
//
// The starter runs in the real program (the program entry with the editor,
// as halvern-play has them, in a child of this benchmark) with `--bench`,
// whose report gives the frame time. A
// second run of the same length prints the GPU time of each pass, the
// median over the measured frames of the timestamps written between the
// passes (in one frame of eight). The frame time is the first run's, which
// writes no stamps: each one waits for the CPU device's work before it,
// which slows the frames that have them by a few percent. vkcube's frame is
// the difference of two runs of different lengths over their frame counts,
// so its start-up drops out; Godot 3's is the mean over the same seconds as
// the starter's (its scene's script times them).
//
// The editor's frame: the starter at 1280x720 as a game, under the editor
// (`--edit`, the simple layout of fresh preferences) and in the editor's
// Workshop (`--code`), one after the other. Goals: the editor's frame at
// most 0.7 times the game's, the Workshop's at most 10 ms.
//
// A further run times the splash: from the process's start to the first
// frame that shows the world without it, at 1280x720 (goal: within 4 s).

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "bench/own_display.h"
#include "editor/host/editor_host.h"
#include "engine/stats/first_world_frame.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/entry/cli.h"
#include "render/gpu/pass_times.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Size {
  int width, height;
  std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// The passes in the order a frame records them.
constexpr const char* kPasses[] = {hv::render::kPassUploads,     hv::render::kPassSunShadows,
                                   hv::render::kPassLocalShadows, hv::render::kPassScene,
                                   hv::render::kPassBloom,        hv::render::kPassComposite,
                                   hv::render::kPassSmaaEdges,    hv::render::kPassSmaaWeights,
                                   hv::render::kPassSmaaBlend,    hv::render::kPassUi};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// ---- the children -------------------------------------------------------

int run_program(const std::vector<std::string>& args) {
  std::vector<std::string> owned{"halvern-play"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // With the editor, as halvern-play has it.
  return hv::play::program_main(static_cast<int>(owned.size()), argv.data(), hv::editor::editor_maker);
}

// The program with `--bench <seconds>`; then the medians of the passes' GPU
// times over the frames of the measured seconds, the run's last.
int frame_child(const std::vector<std::string>& args) {
  double seconds = 0;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--bench") seconds = std::atof(args[i + 1].c_str());
  // One frame in eight is stamped: each stamp waits for lavapipe's work
  // before it, which would slow every frame measured.
  hv::render::time_window_passes(8);
  const int status = run_program(args);
  const auto ended = Clock::now();
  std::vector<hv::render::FramePassTimes> measured;
  std::vector<std::string> names;  // in the order the frames record them
  for (hv::render::FramePassTimes& f : hv::render::recent_pass_times()) {
    if (ended - f.finished > std::chrono::duration<double>(seconds)) continue;
    for (const hv::render::PassTime& p : f.passes)
      if (std::find(names.begin(), names.end(), p.pass) == names.end()) names.push_back(p.pass);
    measured.push_back(std::move(f));
  }
  std::vector<double> totals;
  for (const hv::render::FramePassTimes& f : measured) totals.push_back(f.total_ms);
  for (const std::string& name : names) {
    std::vector<double> ms;
    for (const hv::render::FramePassTimes& f : measured) ms.push_back(f.ms(name.c_str()));
    std::printf("gpu pass %s: %.3f\n", name.c_str(), median(ms));
  }
  std::printf("gpu frame: %.3f (%zu frames)\n", median(totals), totals.size());
  std::fflush(stdout);
  return status;
}

// The program with its splash; once the splash has given way the window is
// closed, and the time printed.
int splash_child(const std::vector<std::string>& args) {
  std::atomic<bool> done = false;
  std::thread watch([&] {
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (!done && Clock::now() < until && !hv::engine::splash_end_seconds())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Pushed until the frame loop has taken one and ended.
    while (!done) {
      SDL_PushEvent(&quit);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const int status = run_program(args);
  done = true;
  watch.join();
  const std::optional<float> world = hv::engine::first_world_frame_seconds();
  const std::optional<float> splash = hv::engine::splash_end_seconds();
  std::printf("first world frame: %.3f\nsplash end: %.3f\n", world ? *world : -1.0f, splash ? *splash : -1.0f);
  std::fflush(stdout);
  return status;
}

// ---- the measuring side -------------------------------------------------

struct Setup {
  fs::path dir;
  fs::path starter, without_gi;
  fs::path godot;   // the peer's project, copied from beside this file
  fs::path config;  // the editor's preferences folder, fresh
  std::string why_not;
};

// The value after `key` in the text, read as a number.
std::optional<double> number_after(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  try {
    return std::stod(text.substr(at + key.size()));
  } catch (...) {
    return std::nullopt;
  }
}

// A run of this program, with the editor's preferences in `config` when given.
hv::Result<hv::CapturedRun> run_self(const std::vector<std::string>& args, const fs::path& config = {}) {
  std::optional<fs::path> self = hv::program_path();
  if (!self) return hv::fail("cannot tell this program's own path");
  hv::ProcessSpec spec{*self, args};
  spec.env = {{"HALVERN_MUTE", "1"}};
  if (!config.empty()) spec.env.push_back({"XDG_CONFIG_HOME", config.string()});
  return hv::run_captured(spec);
}

bool g_set_up = false;

Setup& setup() {
  static Setup s = [] {
    g_set_up = true;
    Setup made;
    made.dir = fs::temp_directory_path() / ("hv-bench-cpu-frame-" + std::to_string(::getpid()));
    fs::remove_all(made.dir);
    made.starter = made.dir / "starter";
    made.without_gi = made.dir / "no-gi";
    made.godot = made.dir / "godot3";
    made.config = made.dir / "config";
    std::error_code copied;
    fs::create_directories(made.dir, copied);
    if (!copied) fs::copy(HV_GODOT_STARTER, made.godot, fs::copy_options::recursive, copied);
    if (copied) made.godot.clear();
    auto written = run_self({"--child", "program", "new", made.starter.string(), "Start"});
    if (!written || written->status != 0) {
      made.why_not = "could not write the 3d starter";
      return made;
    }
    std::error_code ec;
    fs::copy(made.starter, made.without_gi, fs::copy_options::recursive, ec);
    const fs::path scene = made.without_gi / "scenes" / "main.json";
    auto text = hv::read_file(scene);
    const std::string lighting = "\"lighting\": {";
    if (ec || !text || text->find(lighting) == std::string::npos) {
      made.why_not = "could not make the starter without GI";
      return made;
    }
    text->replace(text->find(lighting), lighting.size(), lighting + "\"gi\": 0, ");
    if (!hv::write_file_atomic(scene, *text)) made.why_not = "could not write the starter without GI";
    return made;
  }();
  return s;
}

struct StarterRun {
  double frame_ms = 0;
  double gpu_ms = 0;
  std::map<std::string, double> passes;
};

std::string seconds_text(double seconds) {
  char secs[32];
  std::snprintf(secs, sizeof secs, "%g", seconds);
  return secs;
}

// The frames a run of the program with `--bench` measured.
double frames_measured(const hv::CapturedRun& run) { return number_after(run.out, "Frames       ").value_or(0); }

// The program's run of the game with `--bench` and these flags. `--bench`
// measures the seconds from one after the program's start: on a loaded
// machine the world may come after them, and a run that measured no frame
// is made again, up to three times.
hv::Result<hv::CapturedRun> bench_run(const char* child, const fs::path& game, Size size, double seconds,
                                      const std::vector<std::string>& flags = {}, const fs::path& config = {}) {
  std::vector<std::string> args{"--child", child, game.string(), "--bench", seconds_text(seconds),
                                "--size", size.text(), "--no-vsync"};
  args.insert(args.end(), flags.begin(), flags.end());
  hv::Result<hv::CapturedRun> run = hv::fail("no run");
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = run_self(args, config);
    if (!run) return std::unexpected(run.error());
    if (run->status != 0) return hv::fail("the starter's run failed: " + run->err.substr(0, 400));
    if (frames_measured(*run) > 0) break;
  }
  return run;
}

// The mean frame time of a run of the program with `--bench`.
hv::Result<double> frame_time(const hv::CapturedRun& run) {
  const std::optional<double> frame = number_after(run.out, "Frame time   avg ");
  if (!frame) return hv::fail("the starter's run reported no frame time");
  if (frames_measured(run) <= 0) return hv::fail("the starter's runs measured no frame: the world came too late");
  return *frame;
}

hv::Result<StarterRun> run_starter(const fs::path& game, Size size, double seconds) {
  auto timed = bench_run("program", game, size, seconds);
  if (!timed) return std::unexpected(timed.error());
  auto run = bench_run("frames", game, size, seconds);
  if (!run) return std::unexpected(run.error());
  StarterRun out;
  const hv::Result<double> frame = frame_time(*timed);
  const std::optional<double> gpu = number_after(run->out, "gpu frame: ");
  if (!frame || !gpu) return hv::fail("the starter's run reported no frame time");
  out.frame_ms = *frame;
  out.gpu_ms = *gpu;
  for (const char* p : kPasses) out.passes[p] = number_after(run->out, std::string("gpu pass ") + p + ": ").value_or(0);
  return out;
}

// vkcube's frame time at this size, or why there is none.
hv::Result<double> run_vkcube(Size size, int short_run, int long_run) {
  // A run that fails (now and then one does, on a loaded machine, without a
  // word) is made again, up to three times.
  const auto timed = [&](int frames) -> hv::Result<double> {
    hv::ProcessSpec spec{"vkcube",
                         {"--width", std::to_string(size.width), "--height", std::to_string(size.height), "--c",
                          std::to_string(frames), "--present_mode", "0"}};
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto start = Clock::now();
      auto run = hv::run_captured(spec);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (!run)
        return hv::fail("vkcube (Debian's vulkan-tools, which make bench installs) did not start: " +
                        run.error().message);
      if (run->status == 0) return ms;
      why = "vkcube failed (status " + std::to_string(run->status) + "): " + run->err.substr(0, 300);
    }
    return hv::fail(why);
  };
  auto a = timed(short_run);
  if (!a) return a;
  auto b = timed(long_run);
  if (!b) return b;
  return std::max(*b - *a, 0.0) / double(long_run - short_run);
}

// Godot 3's frame time for the starter's scene at this size, over the
// seconds its scene's script times (from one second after its start), or
// why there is none.
hv::Result<double> run_godot(const fs::path& project, Size size, double seconds) {
  if (project.empty()) return hv::fail("the Godot 3 scene was not found beside the benchmark");
  hv::ProcessSpec spec{"godot3", {"--audio-driver", "Dummy", "--path", project.string(), "--resolution", size.text()}};
  // Its settings and logs stay in the benchmark's folder.
  const fs::path home = project.parent_path() / "godot-home";
  spec.env = {{"HV_GODOT_SECONDS", seconds_text(seconds)},
              {"XDG_DATA_HOME", (home / "data").string()},
              {"XDG_CONFIG_HOME", (home / "config").string()},
              {"XDG_CACHE_HOME", (home / "cache").string()}};
  auto run = hv::run_captured(spec);
  if (!run)
    return hv::fail("godot3 (Debian's godot3, which make bench installs) did not start: " + run.error().message);
  const std::optional<double> frame = number_after(run->out, "frame ms: ");
  if (run->status != 0 || !frame)
    return hv::fail("godot3 failed (status " + std::to_string(run->status) + "): " + run->err.substr(0, 300));
  return *frame;
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// A peer's frame for each run, or why there is none: a smoke run goes on
// without it, a full run needs it to mean anything.
struct PeerTimes {
  std::vector<double> ms;
  std::string missing;
  bool have() const { return missing.empty(); }
  void take(const hv::Result<double>& run) {
    if (!have()) return;
    if (run)
      ms.push_back(*run);
    else
      missing = run.error().message;
  }
};

void BM_CpuDeviceFrame(benchmark::State& state) {
  const Size size{int(state.range(0)), int(state.range(1))};
  Setup& s = setup();
  if (!s.why_not.empty()) {
    state.SkipWithError(s.why_not.c_str());
    return;
  }
  const double seconds = hv::bench::smoke() ? 0.5 : 4.0;
  std::vector<double> shipped, no_gi, gpu, gpu_no_gi, loads;
  std::map<std::string, std::vector<double>> passes, passes_no_gi;
  PeerTimes cube, godot;
  for (auto _ : state) {
    loads.push_back(load_average());
    if (cube.have()) cube.take(hv::bench::smoke() ? run_vkcube(size, 5, 15) : run_vkcube(size, 60, 360));
    if (godot.have()) godot.take(run_godot(s.godot, size, seconds));
    auto a = run_starter(s.starter, size, seconds);
    if (!a) {
      state.SkipWithError(a.error().message.c_str());
      return;
    }
    auto b = run_starter(s.without_gi, size, seconds);
    if (!b) {
      state.SkipWithError(b.error().message.c_str());
      return;
    }
    shipped.push_back(a->frame_ms);
    no_gi.push_back(b->frame_ms);
    gpu.push_back(a->gpu_ms);
    gpu_no_gi.push_back(b->gpu_ms);
    for (const char* p : kPasses) {
      passes[p].push_back(a->passes[p]);
      passes_no_gi[p].push_back(b->passes[p]);
    }
    state.SetIterationTime(a->frame_ms / 1000.0);
  }
  // Without the peers a smoke run still shows the starter runs; a full run
  // needs them to mean anything.
  for (const PeerTimes* peer : {&cube, &godot}) {
    if (!peer->have() && !hv::bench::smoke()) {
      state.SkipWithError(peer->missing.c_str());
      return;
    }
  }
  state.counters["load"] = median(loads);
  state.counters["starter_ms"] = median(shipped);
  state.counters["no_gi_ms"] = median(no_gi);
  state.counters["gpu_ms"] = median(gpu);
  state.counters["no_gi_gpu_ms"] = median(gpu_no_gi);
  std::string line = "  " + size.text() + " (load " + fixed(median(loads), 1) + "): starter " +
                     fixed(median(shipped), 1) + " ms, \"gi\": 0 " + fixed(median(no_gi), 1) + " ms";
  // The two frames against a peer's: its counters and its part of the line.
  const auto against = [&](const PeerTimes& peer, const std::string& name, const std::string& suffix, int digits,
                           const std::string& goals) {
    if (!peer.have() || peer.ms.empty()) {
      line += "; no " + name + ": " + peer.missing;
      return;
    }
    const double theirs = median(peer.ms);
    state.counters[suffix.empty() ? "vkcube_ms" : suffix + "_ms"] = theirs;
    state.counters["ratio" + (suffix.empty() ? "" : "_" + suffix)] = median(shipped) / theirs;
    state.counters["ratio_no_gi" + (suffix.empty() ? "" : "_" + suffix)] = median(no_gi) / theirs;
    line += "; " + name + " " + fixed(theirs, digits) + " ms: " + fixed(median(shipped) / theirs, 3 - digits) +
            "x and " + fixed(median(no_gi) / theirs, 3 - digits) + "x (goals " + goals + ")";
  };
  against(godot, "Godot 3", "godot3", 1, "0.8x and 0.5x");
  against(cube, "vkcube", "", 2, "33x and 16x");
  std::printf("%s\n    GPU per pass, ms (starter / \"gi\": 0):", line.c_str());
  for (const char* p : kPasses)
    std::printf(" %s %s / %s;", p, fixed(median(passes[p]), 2).c_str(), fixed(median(passes_no_gi[p]), 2).c_str());
  std::printf(" frame %s / %s\n", fixed(median(gpu), 2).c_str(), fixed(median(gpu_no_gi), 2).c_str());
  std::fflush(stdout);
}

// The starter as a game, under the editor and in its Workshop, at one size.
void BM_EditorFrame(benchmark::State& state) {
  const Size size{int(state.range(0)), int(state.range(1))};
  Setup& s = setup();
  if (!s.why_not.empty()) {
    state.SkipWithError(s.why_not.c_str());
    return;
  }
  const double seconds = hv::bench::smoke() ? 0.5 : 4.0;
  std::vector<double> game, editor, workshop;
  for (auto _ : state) {
    for (const auto& [flags, into] : {std::pair{std::vector<std::string>{}, &game},
                                      std::pair{std::vector<std::string>{"--edit"}, &editor},
                                      std::pair{std::vector<std::string>{"--code"}, &workshop}}) {
      auto run = bench_run("program", s.starter, size, seconds, flags, s.config);
      hv::Result<double> frame = run ? frame_time(*run) : hv::Result<double>(std::unexpected(run.error()));
      if (!frame) {
        state.SkipWithError(frame.error().message.c_str());
        return;
      }
      into->push_back(*frame);
    }
    state.SetIterationTime(editor.back() / 1000.0);
  }
  state.counters["game_ms"] = median(game);
  state.counters["editor_ms"] = median(editor);
  state.counters["workshop_ms"] = median(workshop);
  state.counters["editor_ratio"] = median(editor) / median(game);
  std::printf("  %s (load %s): game %s ms, editor %s ms (%sx, goal 0.7x), Workshop %s ms (goal 10 ms)\n",
              size.text().c_str(), fixed(load_average(), 1).c_str(), fixed(median(game), 1).c_str(),
              fixed(median(editor), 1).c_str(), fixed(median(editor) / median(game), 2).c_str(),
              fixed(median(workshop), 1).c_str());
  std::fflush(stdout);
}

void BM_Splash(benchmark::State& state) {
  Setup& s = setup();
  if (!s.why_not.empty()) {
    state.SkipWithError(s.why_not.c_str());
    return;
  }
  std::vector<double> ends;
  for (auto _ : state) {
    auto run = run_self({"--child", "splash", s.starter.string(), "--size", "1280x720", "--no-vsync"});
    if (!run || run->status != 0) {
      state.SkipWithError(run ? ("the run failed: " + run->err.substr(0, 400)).c_str() : run.error().message.c_str());
      return;
    }
    const std::optional<double> end = number_after(run->out, "splash end: ");
    if (!end || *end < 0) {
      state.SkipWithError("the splash never gave way to the world");
      return;
    }
    ends.push_back(*end);
    state.SetIterationTime(*end);
  }
  state.counters["splash_end_s"] = median(ends);
  state.counters["load"] = load_average();
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 360});
  if (hv::bench::smoke()) return;
  b->Args({1280, 720});
  b->Args({1920, 1080});
}

BENCHMARK(BM_CpuDeviceFrame)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(3));
BENCHMARK(BM_EditorFrame)
    ->Args({hv::bench::size(1280, 640), hv::bench::size(720, 360)})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(hv::bench::iterations(3));
BENCHMARK(BM_Splash)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(hv::bench::iterations(3));

}  // namespace

int main(int argc, char** argv) {
  // Everything runs in one X server.
  hv::bench::run_on_a_display(argc, argv, "-screen 0 2048x1200x24");
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    const std::string mode = argv[2];
    const std::vector<std::string> rest(argv + 3, argv + argc);
    if (mode == "frames") return frame_child(rest);
    if (mode == "splash") return splash_child(rest);
    return run_program(rest);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (g_set_up) fs::remove_all(setup().dir, ec);
  return 0;
}
