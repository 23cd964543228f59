// The time from a click on an entity of the 3d starter's editor to the
// frame that draws it selected (its gizmo at its place), all of it as a
// person meets it: a real click through the X server on the window, paced
// to at most 60 frames a second, the pick on the picture that was shown and
// the selected entity's values asked of the game and answered on the way.
// Each iteration clicks the tree or the torus, whichever is not selected.
// The figure is the frames from the click to that frame, beside the time;
// goal: at most 2 frames.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/bench_size.h"
#include "bench/figures.h"
#include "bench/own_display.h"
#include "editor/gizmo/gizmo.h"
#include "editor/state/editor_state.h"
#include "play/entry/window_run.h"
#include "play/templates/new_game.h"
#include "shell/tests/x_input.h"

#include <SDL2/SDL.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60;

struct Sample {
  int frames = 0;
  double ms = 0;
};

// Drives the window between its passes: waits for the editor to settle,
// then clicks, and counts passes until the clicked entity's gizmo is drawn.
class ClickDriver {
 public:
  explicit ClickDriver(int clicks) : clicks_(clicks) {}

  hv::play::WindowHooks hooks() {
    hv::play::WindowHooks h;
    h.editor = [this](hv::editor::EditorHostStart start) -> hv::shell::EditorMaker {
      return [this, start](const hv::shell::EditorLinkStart& link) -> std::unique_ptr<hv::shell::EditorLink> {
        auto host = std::make_unique<hv::editor::EditorHost>(link, start);
        host_ = host.get();
        return host;
      };
    };
    h.after_pass = [this] { return after_pass(); };
    return h;
  }

  const std::vector<Sample>& samples() const { return samples_; }
  double frame_ms() const { return passes_ > 1 ? std::chrono::duration<double, std::milli>(last_ - first_).count() / (passes_ - 1) : 0; }
  const std::string& error() const { return error_; }

 private:
  hv::editor::EditorState& s() { return host_->state(); }

  std::optional<uint64_t> id_named(std::string_view name) {
    for (const hv::editor::EntitySummary& e : s().outliner_entities)
      if (e.name == name) return e.id;
    return std::nullopt;
  }

  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool after_pass() {
    const Clock::time_point now = Clock::now();
    if (!focused_) {
      if (!host_) return fail("the editor was not made");
      if (!x_.open() || !x_.focus_window_of(::getpid())) return fail("no window to click: " + x_.error());
      focused_ = true;
    }
    ++pass_;
    if (aimed_) {
      if (passes_ == 0) first_ = now;
      ++passes_;
      last_ = now;
    }
    hv::editor::EditorState& st = s();
    if (!aimed_) {
      // The editor shows the world and has asked all it asks at first.
      if (!st.editing || !st.view_camera || !st.scene_rect || st.outliner_entities.size() < 3 ||
          !st.pending_requests.empty())
        return pass_ < 2000 || fail("the editor did not settle");
      aimed_ = true;
      ready_pass_ = pass_ + 5;
      return true;
    }
    if (clicked_at_) {
      const std::optional<hv::editor::DrawnGizmo> drawn = hv::editor::drawn_gizmo(st);
      if (st.has_selection && st.selected_id == target_ && drawn && drawn->entity == target_) {
        samples_.push_back({pass_ - click_pass_, std::chrono::duration<double, std::milli>(now - *clicked_at_).count()});
        clicked_at_.reset();
        ready_pass_ = pass_ + 4;  // the release and a quiet frame or two
      } else if (pass_ - click_pass_ > 600) {
        return fail("a click never showed its selection");
      }
      return true;
    }
    if (int(samples_.size()) >= clicks_) return false;
    if (pass_ == ready_pass_ - 2) aim();
    if (pass_ < ready_pass_) return true;
    // The pointer came to rest two passes ago; now the click alone.
    x_.tap_button(1);
    clicked_at_ = Clock::now();
    click_pass_ = pass_;
    return true;
  }

  // The pointer onto the entity that is not selected: the tree's trunk or the torus's ring.
  void aim() {
    const bool tree = !(s().has_selection && id_named("tree") == s().selected_id);
    target_ = id_named(tree ? "tree" : "spinner").value_or(0);
    const hv::editor::Vec3f at = tree ? hv::editor::Vec3f{-3, 0.8f, -2} : hv::editor::Vec3f{0.35f, 1.5f, 0};
    const auto p = hv::editor::project_point(s().window_rect, *s().view_camera, at);
    if (p) x_.move(int(std::lround((*p)[0])), int(std::lround((*p)[1])));
  }

  int clicks_;
  hv::shell::testing::XInput x_;
  hv::editor::EditorHost* host_ = nullptr;
  bool focused_ = false, aimed_ = false;
  int pass_ = 0, ready_pass_ = 0, click_pass_ = 0, passes_ = 0;
  uint64_t target_ = 0;
  std::optional<Clock::time_point> clicked_at_;
  Clock::time_point first_, last_;
  std::vector<Sample> samples_;
  std::string error_;
};

void BM_ClickToSelectionDrawn(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("hv-bench-scene-pick-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("HALVERN_MUTE", "1", 1);
  // No frame shorter than a 60 Hz display's.
  ::setenv("HALVERN_TEST_FRAME_MS", "16.667", 1);
  if (!hv::play::create_new_game(dir / "game", "Bench", "3d")) {
    state.SkipWithError("the starter was not made");
    return;
  }
  ClickDriver driver(int(hv::bench::iterations(24)));
  const std::vector<std::string> args{"--no-splash", "--edit", "--size", "800x500"};
  hv::play::run_project(dir / "game", hv::play::Args(args), false, hv::play::windowless_game(), driver.hooks());
  fs::remove_all(dir);
  if (!driver.error().empty() || driver.samples().empty()) {
    state.SkipWithError(driver.error().empty() ? "no click was measured" : driver.error().c_str());
    return;
  }
  size_t i = 0;
  int most = 0;
  double frames = 0;
  for (const Sample& s : driver.samples()) {
    most = std::max(most, s.frames);
    frames += s.frames;
  }
  for (auto _ : state) state.SetIterationTime(driver.samples()[i++ % driver.samples().size()].ms / 1000);
  state.counters["frames_mean"] = frames / double(driver.samples().size());
  state.counters["frames_most"] = most;
  state.counters["frame_ms"] = driver.frame_ms();
}
BENCHMARK(BM_ClickToSelectionDrawn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(hv::bench::iterations(24));

}  // namespace

int main(int argc, char** argv) {
  hv::bench::run_on_a_display(argc, argv, "-screen 0 1600x1200x24");
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& f) {
    const char* name = "BM_ClickToSelectionDrawn";
    if (!f.find(name)) return;
    const double frame_ms = f.counter(name, "frame_ms");
    std::printf("\nClick to selection drawn: %.1f ms, %.2f frames on average, %.0f at most, "
                "at %.1f ms a frame (%.0f fps; the pace is at most 60); goal: at most 2 frames at 60 fps (%.1f ms)\n",
                f.ms(name), f.counter(name, "frames_mean"), f.counter(name, "frames_most"), frame_ms,
                frame_ms > 0 ? 1000 / frame_ms : 0, 2 * kFrameMs);
  });
}
