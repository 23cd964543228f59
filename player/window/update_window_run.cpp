#include "player/window/update_window_run.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include "platform/os/output.h"
#include "player/update_window/update_window_paint.h"

namespace hv::player {

WindowSpec update_window_spec() {
  WindowSpec spec;
  spec.width = 420;
  spec.height = 132;
  spec.resizable = false;
  spec.drag_anywhere = true;
  return spec;
}

UpdateWindowRun::UpdateWindowRun(std::unique_ptr<GlWindow> window, UpdateWindowApp app)
    : window_(std::move(window)), app_(std::move(app)) {}

Result<std::unique_ptr<UpdateWindowRun>> UpdateWindowRun::open(const WindowSpec& spec, UpdateWindowApp app) {
  auto window = GlWindow::open(spec);
  if (!window) return std::unexpected(window.error());
  return std::unique_ptr<UpdateWindowRun>(new UpdateWindowRun(std::move(*window), std::move(app)));
}

bool UpdateWindowRun::frame(double clock_s, FramePixels* capture) {
  SDL_Event event;
  bool open = true;
  while (SDL_PollEvent(&event))
    if (!window_->feed(event)) open = false;
  window_->begin_frame();
  const UpdateWindowFrame step = app_.update_window(clock_s);
  next_ = step.next_frame;
  paint_update_window(step.view, ImGui::GetIO().DisplaySize);
  if (!window_->end_frame(capture)) open = false;
  return open && !step.close;
}

void UpdateWindowRun::run() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::chrono::duration<double> clock = std::chrono::steady_clock::now() - start;
    if (!frame(clock.count())) return;
    SDL_Event event;
    // Input (a close, a drag) ends the wait early.
    if (SDL_WaitEventTimeout(&event, static_cast<int>(next_.count())) && !window_->feed(event)) return;
  }
}

int open_update_window(UpdateWindowApp app) {
  auto run = UpdateWindowRun::open(update_window_spec(), app);
  if (!run) {
    // The update goes on without its picture.
    err_line("halvernplay: the update window cannot open: " + run.error().message);
    return run_update_window_unpainted(app);
  }
  (*run)->run();
  return 0;
}

}  // namespace hv::player
