/*
 * Draws one pass of the whole UI in a fixed order and collects what the user did into
 * UiRootOutputs, which ui_root_messages turns into messages for the engine. The game's own UI
 * comes first, then the performance display, chat, purchase dialog and splash. What must last
 * between passes, such as the chat input and the prompt last seen, lives in the caller's
 * UiRootState. The splash and screenshot helpers are driven by the times and requests passed in.
 */
#include "shell/ui_root/ui_root.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

#include "ui/mark/mark_painter.h"

namespace hv::shell {

namespace {

// Eases from 0 to 1 with a flat start and end: 0.25 gives about 0.16 and 0.5 gives 0.5. Input
// outside 0 to 1 is clamped, so callers need not limit their times.
float smoothstep01(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

}  // namespace


UiRootOutputs draw_ui_root(const UiRootInputs& in, UiRootState& state) {
  UiRootOutputs out;
  ui::set_ui_flag(ui::ui_flag_id(ui::kReducedMotionFlag), in.reduced_motion);
  ui::set_ui_flag(ui::ui_flag_id(ui::kSeamPillsFlag), in.seam_pills);
  if (in.resize_zones && !in.game_only) out.window_drag = run_resize_zones(*in.resize_zones);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect view = in.game_view.value_or(ui::Rect{vp->Pos, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}});
  // in.game_ui is read without a test and must be set in every pass, game-only ones included.
  GameUiResults game = draw_game_ui(view, *in.game_ui, state.game_ui_textures, in.counted_buttons);
  // A game-only pass is just for its picture: its results are dropped, and the overlay, chat,
  // dialog and splash are not drawn.
  if (in.game_only) return {};
  out.game_ui = std::move(game);

  OverlayInputs overlay = in.overlay;
  // An area set by the caller wins over the game view; with neither, it stays empty and means the
  // whole window.
  if (!overlay.area) overlay.area = in.game_view;
  // Any mode but 0 and 1 shows no performance display.
  if (in.overlay_mode == 1)
    out.toggles = draw_performance_window(overlay);
  else if (in.overlay_mode == 0)
    draw_frame_rate_counter(overlay);

  out.chat_message = draw_chat_window(in.chat_lines, in.chat_enabled, state.chat_input);
  if (in.purchase) out.purchase_decision = draw_purchase_confirmation(*in.purchase, state.purchase_seen);
  if (in.splash_time) draw_splash(*in.splash_time);
  return out;
}

// Adds a message only for what happened, so an idle pass gives an empty list. The VSync switch and
// a window drag make no message here.
std::vector<engine::AppMessage> ui_root_messages(const UiRootOutputs& out) {
  std::vector<engine::AppMessage> messages;
  if (!out.game_ui.pressed.empty()) messages.emplace_back(engine::app::ButtonClicks{out.game_ui.pressed});
  if (!out.game_ui.clicks.empty()) messages.emplace_back(engine::app::UiClicks{out.game_ui.clicks});
  if (out.toggles.shadows) messages.emplace_back(engine::app::Shadows{*out.toggles.shadows});
  if (out.chat_message) messages.emplace_back(engine::app::RoomChatSent{*out.chat_message});
  if (out.purchase_decision)
    messages.emplace_back(engine::app::Purchase{engine::PurchaseAnswer{
        out.purchase_decision->kind == PurchaseDecision::Kind::Buy, out.purchase_decision->id}});
  return messages;
}

// Solid black up to 1.7 s, half gone at 1.85 s and clear from 2 s on.
float splash_background_alpha(float t) { return 1 - smoothstep01((t - 1.7f) / 0.3f); }

// Fades in over the first 0.3 s and out from 1.45 to 1.75 s, so the mark is gone before the
// background is.
float splash_mark_opacity(float t) {
  return (1 - smoothstep01((t - 1.45f) / 0.3f)) * smoothstep01(t / 0.3f);
}

// Uses the same rounding as the fill in draw_splash, so it holds just as long as the painted black
// is fully opaque.
bool splash_hides_world(float t) { return std::round(255 * splash_background_alpha(t)) >= 255; }

void draw_splash(float t) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect content{vp->Pos, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}};
  // The foreground list lies above all windows, the purchase dialog included.
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  const float b = splash_background_alpha(t);
  if (b > 0)
    painter->AddRectFilled(content.min, content.max, IM_COL32(0, 0, 0, static_cast<int>(std::round(255 * b))));
  const float c = splash_mark_opacity(t);
  if (c > 0) {
    const ImVec2 mid = content.centre();
    ui::paint_animated_mark(painter, {{mid.x - 48, mid.y - 48}, {mid.x + 48, mid.y + 48}}, ui::MarkStyle::OnDark,
                            {0, 0, 0, 255}, ui::MarkMotion::Draw, static_cast<float>(ImGui::GetTime()), c);
  }
}

// The 1.5 s run from the first call with a world frame, not from the start: a first one at 10.0 s
// makes the shot due from 11.5 s. The start is kept in delay, so later calls go on answering true
// until the caller resets it.
bool shot_due(std::chrono::steady_clock::time_point now, bool world_frame_arrived, ShotDelay& delay) {
  if (!world_frame_arrived) return false;
  if (!delay.started) delay.started = now;
  return now - *delay.started >= std::chrono::milliseconds(1500);
}

ScreenshotSplit split_screenshot_requests(std::vector<engine::ScreenshotRequest> requests, bool all_with_editor) {
  ScreenshotSplit split;
  for (engine::ScreenshotRequest& r : requests) {
    // The pointer leads into the request's own arguments, so it must be read before the request is
    // moved out below.
    const json::Value* editor = r.request.args.is_object() ? r.request.args.find("editor") : nullptr;
    // A request gets the editor only if its reply is still open and "editor" is a true boolean,
    // unless all of them do; the rest go to game_only, and each list keeps the order of arrival.
    const bool with_editor =
        all_with_editor || (r.request.reply.open() && editor && editor->is_bool() && editor->as_bool());
    (with_editor ? split.with_editor : split.game_only).push_back(std::move(r));
  }
  return split;
}

}  // namespace hv::shell
