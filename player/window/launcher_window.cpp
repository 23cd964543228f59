#include "player/window/launcher_window.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <functional>
#include <string_view>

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
// Frames in a row that follow a changed picture.
constexpr int kChangedFrames = 30;

// What a frame drew: its vertices, indices and draw commands.
std::uint64_t picture_digest(const ImDrawData& data) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](const void* bytes, std::size_t n) {
    h ^= std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(bytes), n));
    h *= 1099511628211ull;
  };
  mix(&data.DisplaySize, sizeof data.DisplaySize);
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    mix(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      mix(&cmd.ClipRect, sizeof cmd.ClipRect);
      mix(&cmd.TextureId, sizeof cmd.TextureId);
      mix(&cmd.ElemCount, sizeof cmd.ElemCount);
    }
  }
  return h;
}

}  // namespace

void FrameSchedule::input(Clock::time_point now) {
  frame_now(now);
  settle_until_ = now + kSettle;
  settle_frames_ = kSettleFrames;
  changed_frames_ = 0;
}

void FrameSchedule::drew(Clock::time_point now, std::uint64_t picture) {
  const bool changed = picture_ && *picture_ != picture;
  picture_ = picture;
  if (!changed) {
    changed_frames_ = 0;
    return;
  }
  if (changed_frames_ >= kChangedFrames) return;
  ++changed_frames_;
  const auto at = now + kSettleFrame;
  if (!due_ || at < *due_) due_ = at;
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
  if (const ImDrawData* drawn = ImGui::GetDrawData())
    schedule_.drew(FrameSchedule::Clock::now(), picture_digest(*drawn));
  // A frame takes one change of each key and button; the rest wait for the
  // next. What a frame's input changed (a click that opens a window) is
  // drawn only by the frame after it.
  if (window_->input_waiting() || window_->took_input()) schedule_.frame_now(FrameSchedule::Clock::now());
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
