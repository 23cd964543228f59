// The editor's input latency: from a key tapped on the X server (XTest, a
// 6 ms tap of Ctrl+K) to the frame that shows its effect (the search
// palette drawn), in frames and milliseconds, with the window's frames as
// they come and slowed to about 250 ms a frame. The 3d starter under
// `--edit` in this process's window on lavapipe. Goal: the effect is in the
// first frame the window draws after the tap (one frame at most).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_size.h"
#include "bench/own_display.h"
#include "editor/host/editor_host.h"
#include "editor/state/editor_state.h"
#include "play/entry/window_run.h"
#include "play/entry/windowless_run.h"
#include "play/templates/new_game.h"
#include "shell/tests/x_input.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Trials {
  int wanted = 0;
  std::vector<int> frames;
  std::vector<double> ms;
};

// The run's script, one step a pass of the window's loop: wait until the
// editor is up, then tap Ctrl+K and count the passes until the palette is
// drawn, tap Escape and wait until it is gone, and again.
class LatencyRun {
 public:
  LatencyRun(Trials& trials, hv::shell::testing::XInput& x) : trials_(trials), x_(x) {}

  bool after_pass() {
    if (!host_) return true;
    hv::editor::EditorState& s = host_->state();
    ++pass_;
    switch (phase_) {
      case Phase::Opening:
        if (!(s.editing && s.entity_list_received && s.scene_rect) || pass_ < 20) return true;
        if (!x_.focus_window_of(::getpid())) return false;
        phase_ = Phase::Resting;
        rest_until_ = pass_ + 5;
        return true;
      case Phase::Resting:
        if (pass_ < rest_until_) return true;
        if (int(trials_.frames.size()) >= trials_.wanted) return false;
        tapped_pass_ = pass_;
        tapped_at_ = Clock::now();
        x_.tap_chord({"Control_L", "k"});
        phase_ = Phase::Waiting;
        return true;
      case Phase::Waiting:
        // This pass drew the frame that the palette shows in.
        if (s.scene_search) {
          trials_.frames.push_back(pass_ - tapped_pass_);
          trials_.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tapped_at_).count());
          x_.tap("Escape");
          phase_ = Phase::Closing;
        } else if (pass_ - tapped_pass_ > 100) {
          return false;
        }
        return true;
      case Phase::Closing:
        if (!s.scene_search) {
          phase_ = Phase::Resting;
          rest_until_ = pass_ + 3;
        }
        return true;
    }
    return true;
  }

  hv::editor::EditorHost* host_ = nullptr;

 private:
  enum class Phase { Opening, Resting, Waiting, Closing };
  Trials& trials_;
  hv::shell::testing::XInput& x_;
  Phase phase_ = Phase::Opening;
  int pass_ = 0, tapped_pass_ = 0, rest_until_ = 0;
  Clock::time_point tapped_at_;
};

void BM_EditorInputLatency(benchmark::State& state) {
  const bool slowed = state.range(0) != 0;
  const fs::path root = fs::temp_directory_path() / ("hv-bench-input-" + std::to_string(::getpid()));
  fs::remove_all(root);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("HALVERN_MUTE", "1", 1);
  if (slowed)
    ::setenv("HALVERN_TEST_FRAME_MS", "250", 1);
  else
    ::unsetenv("HALVERN_TEST_FRAME_MS");
  if (!hv::play::create_new_game(root / "game", "Bench", "3d")) {
    state.SkipWithError("the starter could not be written");
    return;
  }
  hv::shell::testing::XInput x;
  if (!x.open()) {
    state.SkipWithError(("no X input: " + x.error()).c_str());
    return;
  }
  Trials trials;
  trials.wanted = int(hv::bench::size(slowed ? 8 : 20, 2));
  for (auto _ : state) {
    LatencyRun run(trials, x);
    hv::play::WindowHooks hooks;
    hooks.editor = [&run](hv::editor::EditorHostStart start) -> hv::shell::EditorMaker {
      return [&run, start](const hv::shell::EditorLinkStart& link) -> std::unique_ptr<hv::shell::EditorLink> {
        auto host = std::make_unique<hv::editor::EditorHost>(link, start);
        run.host_ = host.get();
        return host;
      };
    };
    hooks.after_pass = [&run] { return run.after_pass(); };
    hv::play::run_project(root / "game", hv::play::Args({"--edit", "--no-splash", "--size", "960x600"}), false,
                          hv::play::windowless_game(), hooks);
    x.release_held();
  }
  ::unsetenv("HALVERN_TEST_FRAME_MS");
  fs::remove_all(root);
  if (trials.frames.empty()) {
    state.SkipWithError("no tap reached the editor");
    return;
  }
  const auto n = double(trials.frames.size());
  double frames = 0, ms = 0;
  for (int f : trials.frames) frames += f;
  for (double m : trials.ms) ms += m;
  state.counters["taps"] = n;
  state.counters["frames_mean"] = frames / n;
  state.counters["frames_max"] = *std::max_element(trials.frames.begin(), trials.frames.end());
  state.counters["ms_mean"] = ms / n;
  state.counters["ms_max"] = *std::max_element(trials.ms.begin(), trials.ms.end());
}
BENCHMARK(BM_EditorInputLatency)->ArgName("slowed")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return hv::bench::main_on_a_display(argc, argv, "-screen 0 1600x1200x24"); }
