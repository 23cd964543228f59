#pragma once
// The UI root of every window frame: over the 3D view it draws, in this
// order, the game's screens with its script panel, title and error window,
// the performance overlay, the in-game chat, the purchase confirmation and
// the start-up splash, and hands back what the frame must carry out. Also the helpers the frame uses around the pass: the --shot
// delay and the split of pending screenshots.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sim/app_message.h"
#include "engine/sim/sim_exchange.h"
#include "shell/ui_root/chat_window.h"
#include "shell/ui_root/game_ui.h"
#include "shell/ui_root/perf_overlay.h"
#include "shell/ui_root/purchase_dialog.h"
#include "shell/ui_root/resize_zones.h"

namespace hv::shell {

inline constexpr uint8_t kNoOverlay = 2;

struct UiRootInputs {
  OverlayInputs overlay;
  // 0 the frame-rate counter, 1 the performance window, kNoOverlay neither.
  uint8_t overlay_mode = 0;
  // The game UI view of the latest world frame; never null.
  std::shared_ptr<const GameUiView> game_ui = engine::empty_game_ui_view();
  // The screens' buttons that count quick clicks; none when null.
  const CountedButtons* counted_buttons = nullptr;
  // The part of the window the game's picture fills; the whole window
  // when absent.
  std::optional<ui::Rect> game_view;
  // A picture of the game alone: only the game UI is drawn and nothing
  // goes back to the simulation.
  bool game_only = false;
  std::optional<PurchasePrompt> purchase;
  std::vector<ChatLine> chat_lines;
  bool chat_enabled = false;
  // Editor preferences the widgets read through the UI flags.
  bool reduced_motion = false;
  bool seam_pills = true;
  // Present only while the splash shows.
  std::optional<float> splash_time;
  // The window's content area while the frameless editor window is neither
  // maximised nor full screen: its edges and corners resize it.
  std::optional<ui::Rect> resize_zones;
};

// The window application's UI memory between frames.
struct UiRootState {
  ChatInput chat_input;
  PurchaseSeen purchase_seen;
  // One per UI context: its pictures are uploaded to it once.
  GameUiTextures game_ui_textures;
};

struct UiRootOutputs {
  GameUiResults game_ui;
  OverlayToggles toggles;
  std::optional<std::string> chat_message;
  std::optional<PurchaseDecision> purchase_decision;
  // A press on a resize zone: the window follows the pointer from now on.
  std::optional<WindowDragKind> window_drag;
};

// Runs inside a pass of the window's UI context.
UiRootOutputs draw_ui_root(const UiRootInputs& in, UiRootState& state);

// What the frame sends the simulation thread after the pass, in order: the
// pressed script buttons, the screens' clicks, the shadows switch, the chat
// line, the purchase decision. A changed vsync
// stays with the frame, which re-makes the swapchain.
std::vector<engine::AppMessage> ui_root_messages(const UiRootOutputs& out);

// The splash over the whole window at animation time t: a black background
// fading out between 1.7 s and 2.0 s and the mark fading in over 0.3 s and
// out between 1.45 s and 1.75 s.
float splash_background_alpha(float t);
float splash_mark_opacity(float t);
void draw_splash(float t);
// Whether the splash's background at t is opaque, hiding the world wholly.
bool splash_hides_world(float t);

// The --shot delay: true from 1.5 s after the first world frame.
struct ShotDelay {
  std::optional<std::chrono::steady_clock::time_point> started;
};
bool shot_due(std::chrono::steady_clock::time_point now, bool world_frame_arrived, ShotDelay& delay);

// Pending screenshots split into those taken with the editor in the picture
// and the game-only ones; both keep their order.
struct ScreenshotSplit {
  std::vector<engine::ScreenshotRequest> with_editor, game_only;
};
ScreenshotSplit split_screenshot_requests(std::vector<engine::ScreenshotRequest> requests, bool all_with_editor);

}  // namespace hv::shell
