#pragma once
// The window application: the window and its GPU, the event loop on the
// main thread beside the simulation thread, and the per-frame function that
// interpolates the newest world snapshot, culls it into a draw list,
// presents it with the UI on top and serves screenshots.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/sim/app_message.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_message.h"
#include "platform/core/result.h"
#include "platform/threads/channel.h"
#include "render/gpu/quality.h"
#include "render/gpu/render_error.h"
#include "shell/app/editor_link.h"
#include "shell/app/start_ahead.h"

namespace hv::shell {

struct WindowIcon {
  std::string pixels;  // RGBA, side x side x 4 bytes
  uint32_t side = 0;
};

// What the window starts with (the engine options' share of it).
struct WindowSettings {
  std::string title;
  uint32_t width = 1600, height = 900;
  std::optional<WindowIcon> icon;
  bool fullscreen = false;
  bool vsync = true;
  bool smaa = true;
  bool splash = true;  // the loading screen
  bool player = false;
  // --edit: the editor opens at once, the game paused, in a window without
  // the system's frame.
  bool editor = false;
  std::optional<uint32_t> msaa;
  std::optional<render::QualityTier> quality;
  std::optional<std::filesystem::path> shot;  // --shot: saved 1.5 s after the first world frame, then quit
  std::optional<float> bench;                 // --bench: seconds measured after a second's warm-up, then quit
  bool vr = false;                            // --vr: the headset, when a runtime gives one
};

struct AppStart {
  WindowSettings window;
  // What start-up made ahead of the window, when the entry started it;
  // else it is started with the window.
  std::optional<StartAhead> ahead;
  std::shared_ptr<Channel<engine::AppMessage>> to_sim;
  std::shared_ptr<Channel<engine::SimMessage>> from_sim;
  std::shared_ptr<engine::FrameMailbox> mailbox;
  // Makes the editor with the window; none for a player's run.
  EditorMaker editor;
  // Set when the simulation thread has ended; the window's run ends with an
  // error when it did without saying that it quits.
  std::shared_ptr<const std::atomic<bool>> sim_finished;
  // Called on the main thread after every pass of the loop; false ends the
  // run as a close would. Tests drive the window between passes with it.
  std::function<bool()> after_pass;
};

// The error of a simulation thread that ended without saying it quits.
inline constexpr std::string_view kSimulationStopped =
    "the simulation thread stopped; the game panicked (see the message above)";

// Starts the window layer's video, which only the main thread may do, once
// a process. The error is the window layer's text (no display, most often).
Status open_event_loop();

// Runs the window until Escape, a close, --shot or a failure ends it. The
// error that ended it, when one did (it was also printed as "Halvern
// Engine: <text>").
std::expected<void, render::AppError> run_app(AppStart start);

// A modal message box with an error icon and an OK button.
void show_error_dialog(const std::string& title, const std::string& text);

}  // namespace hv::shell
