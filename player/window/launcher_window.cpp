#include "player/window/launcher_window.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include "platform/os/output.h"
#include "platform/os/process.h"
#include "player/app/launcher_creation.h"
#include "player/frame/app_update.h"

namespace hv::player {

namespace {

// How long frames keep coming after input, so that what the input moved
// (hover fades, a pressed look) settles without more input; and at least
// how many, so that a layout measured in one frame is drawn by the next
// however slowly frames come.
constexpr auto kSettle = std::chrono::milliseconds(200);
constexpr auto kSettleFrame = std::chrono::milliseconds(16);
constexpr int kSettleFrames = 3;

}  // namespace

void FrameSchedule::input(Clock::time_point now) {
  frame_now(now);
  settle_until_ = now + kSettle;
  settle_frames_ = kSettleFrames;
}

void FrameSchedule::repaint_after(Clock::time_point now, double seconds) {
  const auto at = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  if (!due_ || at < *due_) due_ = at;
}

std::optional<std::chrono::milliseconds> FrameSchedule::wait(Clock::time_point now) const {
  if (!due_) return std::nullopt;
  if (*due_ <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(*due_ - now);
}

void FrameSchedule::ran(Clock::time_point now) {
  due_.reset();
  if (settle_frames_ > 0) --settle_frames_;
  if (settle_until_ && (now < *settle_until_ || settle_frames_ > 0))
    due_ = now + kSettleFrame;
  else
    settle_until_.reset();
}

WindowSpec launcher_window_spec() {
  WindowSpec spec;
  spec.min_width = 390;
  spec.min_height = 560;
  return spec;
}

Result<std::unique_ptr<LauncherWindow>> LauncherWindow::open(const WindowSpec& spec,
                                                             const std::function<LauncherApp()>& make_state) {
  auto window = GlWindow::open(spec);
  if (!window) return std::unexpected(window.error());
  std::unique_ptr<LauncherWindow> w(new LauncherWindow);
  w->window_ = std::move(*window);
  w->app_ = make_state();
  w->schedule_.frame_now(FrameSchedule::Clock::now());
  return w;
}

bool LauncherWindow::handle_waiting() {
  SDL_Event event;
  const auto now = FrameSchedule::Clock::now();
  while (SDL_PollEvent(&event)) {
    if (is_wake_event(event)) {
      schedule_.frame_now(now);
      continue;
    }
    if (!window_->feed(event)) ended_ = true;
    schedule_.input(now);
  }
  return !ended_;
}

bool LauncherWindow::run_frame(FramePixels* capture) {
  window_->begin_frame();
  const auto started = FrameSchedule::Clock::now();
  // What was due is done; the frame may ask for the next.
  schedule_.ran(started);
  FrameClock clock{ImGui::GetTime(), [&](double s) { schedule_.repaint_after(started, s); }};
  update_launcher(app_, clock);
  // A text field's cursor blinks while it has the keyboard.
  if (ImGui::GetIO().WantTextInput) schedule_.repaint_after(started, 0.4);
  if (!window_->end_frame(capture)) ended_ = true;
  // A frame takes one change of each key and button; the rest wait for the next.
  if (window_->input_waiting()) schedule_.frame_now(FrameSchedule::Clock::now());
  return !ended_;
}

bool LauncherWindow::step() {
  if (ended_) return false;
  SDL_Event event;
  const auto wait = schedule_.wait(FrameSchedule::Clock::now());
  const int got = wait ? SDL_WaitEventTimeout(&event, static_cast<int>(wait->count())) : SDL_WaitEvent(&event);
  if (got) {
    const auto now = FrameSchedule::Clock::now();
    if (is_wake_event(event))
      schedule_.frame_now(now);
    else if (!window_->feed(event))
      ended_ = true;
    else
      schedule_.input(now);
  }
  if (!handle_waiting()) return false;
  if (schedule_.due(FrameSchedule::Clock::now())) return run_frame(nullptr);
  return true;
}

bool LauncherWindow::frame(FramePixels* capture) {
  if (!handle_waiting()) return false;
  return run_frame(capture);
}

void LauncherWindow::run() {
  while (step()) {
  }
}

int open_launcher_window(const LaunchOptions& options) {
  LauncherServices services;
  services.google = GoogleSettings{};
  services.wake = wake_launcher_window;
  services.toolchain = ToolchainEnv::from_process();
  services.engine = EngineLookup::from_process();
  const std::optional<bool> dark = options.theme_given ? std::optional<bool>(options.dark) : std::nullopt;
  auto window = LauncherWindow::open(launcher_window_spec(), [&] {
    return create_launcher_state(dark, static_cast<StartState>(options.start_state), services);
  });
  if (!window) {
    err_line("halvernplay: the launcher window cannot open: " + window.error().message);
    return 1;
  }
  (*window)->run();
  return 0;
}

}  // namespace hv::player
