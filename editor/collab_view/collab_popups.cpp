/*
 * Draws the title bar's invite button and the two windows that float over the editor. The button
 * is drawn first: it stores the rectangle the pop-up hangs from and flips the flag that opens it.
 * The pop-up then shows while that flag is set, and the dialog while the state holds a pending
 * join request. Both go through one helper that sets the frame's style and reports the rectangle
 * taken, which the pop-up uses to notice presses outside it.
 */
#include "editor/collab_view/collab_popups.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "editor/collab/hosting.h"
#include "editor/collab/invite_label.h"
#include "editor/collab_view/collab_panel.h"
#include "editor/collab_view/collab_pieces.h"
#include "editor/values/theme_places.h"
#include "editor/values/ui_keys.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr float kPopupWidth = 320, kTitleHeight = 34;
constexpr const char* kInvitePopup = "##collab-invite-popup";
constexpr const char* kJoinDialog = "##collab-join-dialog";
// Tab goes from field to field, as in any form.
constexpr ImGuiWindowFlags kFloating = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;

// Rounds to the nearest 1/32 of a point: 10.02 becomes 321 / 32 = 10.03125.
float to_32nds(float v) { return std::round(v * 32) / 32; }

// The window less its safe-area insets, which a desktop window has none of.
ScreenRect content_area(const EditorState& s) {
  const ScreenRect& w = s.window_rect;
  return {to_32nds(w.x0), to_32nds(w.y0), to_32nds(w.x1), to_32nds(w.y1)};
}

// All four edges count as inside.
bool contains(const ScreenRect& r, ImVec2 p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// A framed floating window; `inside` draws its content; the rectangle it took.
template <typename Inside>
ScreenRect floating(const char* id, float rounding, Inside&& inside) {
  // The four style variables and two colours pushed here are popped by count at the end, so a push
  // added or removed needs its count changed too.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_col32(Colour::PanelRaised));
  ImGui::PushStyleColor(ImGuiCol_Border, theme_col32(Colour::StrokeSoft));
  // The width is fixed and the height follows the content. 320 less the padding of 12 on each side
  // is the 296 the pieces are laid out in.
  ImGui::SetNextWindowSizeConstraints({kPopupWidth, 0}, {kPopupWidth, FLT_MAX});
  ScreenRect area;
  if (ImGui::Begin(id, nullptr, kFloating)) {
    ui::float_in_front();
    inside();
    const ImVec2 p = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    area = {p.x, p.y, p.x + size.x, p.y + size.y};
    place_collab_control(id, area);
  }
  // The toolkit wants End after every Begin, also when Begin returns false and the content was
  // skipped.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  return area;
}

void invite_popup(EditorState& s) {
  if (!s.collab_invite_open) return;
  const ScreenRect content = content_area(s);
  // Until the button has stored its rectangle, the content area stands in as the anchor.
  const ScreenRect anchor = s.invite_button_rect.value_or(content);
  const float x = invite_popup_x(anchor.x1, content.x0, content.x1);
  ImGui::SetNextWindowPos({x, content.y0 + kTitleHeight + 4});
  const ScreenRect area = floating(kInvitePopup, 4, [&] {
    // It opens ready for the name, when it asks for one.
    const CollabClient& c = *s.collab;
    // The name is asked for only while no session is under way and the user is not a member of
    // someone else's project.
    const bool asks_name = (c.phase == CollabPhase::Idle || c.phase == CollabPhase::Failed) && c.role != SelfRole::Member;
    if (ImGui::IsWindowAppearing() && asks_name) ui::focus_next_field(false);
    draw_collab_panel(s);
  });
  if (take_key(engine::keys::kEscape, {})) s.collab_invite_open = false;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    const ImVec2 p = ImGui::IsMousePosValid() ? ImGui::GetIO().MousePos : ImVec2{0, 0};
    // A press on the invite button is left to the button, which toggles.
    if (!contains(area, p) && !contains(anchor, p)) s.collab_invite_open = false;
  }
}

void join_dialog(EditorState& s) {
  // Takes the request out of the state for this frame. It goes back at the end unless Cancel or
  // Escape closed the dialog, so closing needs no further step.
  std::optional<JoinRequest> taken = std::exchange(s.pending_join, std::nullopt);
  if (!taken) return;
  JoinRequest request = std::move(*taken);
  bool keep_open = true;
  CollabClient& c = *s.collab;
  // Read once, so the fields, the buttons and Escape agree within the frame even when Join starts
  // a session halfway through it.
  const bool busy = collab_busy(c);
  const ScreenRect& w = s.window_rect;
  // The pivot of one half places the dialog's middle, not its corner, on the window's centre,
  // whatever height the content takes.
  ImGui::SetNextWindowPos({(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  floating(kJoinDialog, 6, [&] {
    collab_text("Join Project", 20, int(ui::FontFamily::FiraSemibold), theme_col32(Colour::TextBright));
    // Covers the fields and the warning only. The buttons come after EndDisabled, so Stop can be
    // pressed while a join runs.
    ImGui::BeginDisabled(busy);
    // The dialog opens ready for the pasted code.
    if (ImGui::IsWindowAppearing() && !busy) ui::focus_next_field(false);
    collab_field("Invite", request.invite, "collab-invite");
    collab_field("Your Name", request.name, "collab-join-name");
    collab_join_warning("Joining copies this project's code to your PC. Its Go server runs when you play it.");
    ImGui::EndDisabled();
    if (c.phase == CollabPhase::Connecting) {
      collab_text("Joining", 13, int(ui::FontFamily::Proportional), theme_col32(Colour::TextMuted));
    } else if (c.phase == CollabPhase::Copying) {
      const std::uint64_t copied = c.file_sync ? c.file_sync->files_written() : 0;
      collab_text("Copying: " + std::to_string(copied) + " files", 13, int(ui::FontFamily::Proportional),
                  theme_col32(Colour::TextMuted));
    }
    // Information ("Joining") is said by the line above; only errors show here.
    if (c.status && c.status->error) collab_status_line(*c.status);
    collab_join_buttons(busy, request, c, keep_open);
  });
  // While busy the key is not even asked for: the dialog stays until the join is stopped or ends.
  if (!busy && take_key(engine::keys::kEscape, {})) keep_open = false;
  if (keep_open) s.pending_join = std::move(request);
}

}  // namespace

float invite_popup_x(float anchor_right, float content_left, float content_right) {
  // Must come before the clamp, whose result is undefined when the lower bound is above the upper.
  // 324 is the pop-up's 320 and the margin of 4. In a content area from 0 to 300 this gives 4;
  // from 0 to 1000, an anchor ending at 990 gives 670, and one ending at 1000 is held at 676.
  if (content_left + 4 > content_right - 324) return content_left + 4;
  return std::clamp(anchor_right - kPopupWidth, content_left + 4, content_right - 324);
}

float draw_invite_button(EditorState& s, const ScreenRect& bar, float right) {
  const std::string label = invite_button_label(*s.collab);
  // The kit's 22-point button: its 12-point label and 8 points each side.
  const float width = ui::text_size(label, ui::kit_font(ui::FontFamily::FiraMedium, 12)).x + 16;
  // Rounded so that the offset from the bar's top is whole: a bar 35 high gives 6.5, which becomes
  // 7.
  const float x = right - width, y = bar.y0 + std::round((bar.height() - 22) / 2);
  ImGui::SetCursorScreenPos({x, y});
  const ui::Response r = ui::text_button({.label = label, .height = 22, .kind = ui::ButtonKind::Secondary});
  s.invite_button_rect = ScreenRect{r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y};
  place_collab_control("Invite", *s.invite_button_rect);
  if (r.clicked) s.collab_invite_open = !s.collab_invite_open;
  return r.rect.min.x;
}

bool collab_invite_shown() { return ui::window_shown(kInvitePopup); }
bool collab_join_shown() { return ui::window_shown(kJoinDialog); }

void draw_collab_popups(EditorState& s) {
  invite_popup(s);
  join_dialog(s);
}

}  // namespace hv::editor
