/*
 * Draws the small controls shared by the invite pop-up and the join dialog, in the toolkit's
 * immediate style. Each piece starts at the layout cursor, reserves its space with an item, and
 * paints its text by hand over that space through the window's draw list. Buttons act on the
 * client in the same frame they are clicked, through the hosting calls. The controls a pointer can
 * aim at also store their rectangles in one map shared by the whole program, keyed by label or id.
 */
#include "editor/collab_view/collab_pieces.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "editor/collab/hosting.h"
#include "editor/state/editor_state.h"
#include "editor/values/theme_places.h"
#include "platform/text/white_space.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr float kButtonWidth = 80;

ui::KitFont font_of(int family, float size) { return ui::kit_font(static_cast<ui::FontFamily>(family), size); }

bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// 12-point text wrapped within `width` from `at`; its height.
float wrapped_text(ImVec2 at, float width, std::string_view text, std::uint32_t colour) {
  // Only paints and measures: the layout cursor does not move, so the caller reserves the returned
  // height with a Dummy.
  const ui::KitFont body = ui::kit_font(ui::FontFamily::Proportional, 12);
  ImGui::GetWindowDrawList()->AddText(body.font, body.size, at, colour, text.data(), text.data() + text.size(), width);
  return body.font->CalcTextSizeA(body.size, FLT_MAX, width, text.data(), text.data() + text.size()).y;
}

// A glyph of the outlined icon font and a text beside it, 4 apart, in one colour.
void glyph_row(char32_t glyph, std::string_view text, std::uint32_t colour) {
  const ui::KitFont icon = ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16);
  const std::string g = ui::icon_glyph(glyph);
  // The glyph's width decides where the text starts and how much is left to wrap in: a glyph 16
  // wide leaves 296 - 16 - 4 = 276. The row is never lower than 16, so a one-line text still
  // clears the glyph.
  const float icon_w = ui::text_size(g, icon).x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::aligned_text(ImGui::GetWindowDrawList(), at.x, at.y + 8, ui::Align::Left, g, icon, colour);
  // The text wraps within the width left beside the glyph.
  const float height = wrapped_text({at.x + icon_w + 4, at.y + 2}, kCollabWidth - icon_w - 4, text, colour);
  ImGui::Dummy({kCollabWidth, std::max(16.0f, height)});
}

std::map<std::string, ScreenRect>& places() {
  // Built on first use and kept between frames. An entry stays until it is overwritten or the map
  // is cleared, and a name stored twice keeps the later rectangle.
  static std::map<std::string, ScreenRect> p;
  return p;
}

}  // namespace

const std::map<std::string, ScreenRect>& collab_control_places() { return places(); }
void forget_collab_control_places() { places().clear(); }
void place_collab_control(const std::string& name, const ScreenRect& rect) { places()[name] = rect; }
void place_collab_control(const std::string& name) {
  // Reads the toolkit's last item, so the call must follow its widget before another item is
  // submitted.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  places()[name] = {a.x, a.y, b.x, b.y};
}

void collab_text(std::string_view text, float size, int family, std::uint32_t colour) {
  const ui::KitFont font = font_of(family, size);
  // The position is read before the Dummy, which moves the cursor to the next line.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = ui::text_size(text, font);
  ImGui::Dummy({std::max(extent.x, 1.0f), extent.y});
  ui::aligned_text(ImGui::GetWindowDrawList(), at.x, at.y + extent.y / 2, ui::Align::Left, text, font, colour);
}

void collab_field(std::string_view caption, std::string& text, const char* id) {
  ImGui::BeginGroup();
  collab_text(caption, 12, int(ui::FontFamily::Proportional), theme_col32(Colour::TextMuted));
  // Takes back the spacing the layout added after the caption and puts 4 in its place; with a
  // spacing of 8 the field moves up by 4.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 4);
  ui::text_field(text, {.width = kCollabWidth, .id_text = std::string(id)});
  // Stored before the group ends: afterwards the last item would be the whole group, caption
  // included.
  place_collab_control(id);
  ImGui::EndGroup();
}

void collab_status_line(const CollabStatus& status) {
  if (status.error) return glyph_row(0xF8B6, status.text, theme_col32(Colour::Danger));
  // A long status (how a copy came up to date) wraps within the pop-up.
  const float height = wrapped_text(ImGui::GetCursorScreenPos(), kCollabWidth, status.text, theme_col32(Colour::TextMuted));
  ImGui::Dummy({kCollabWidth, std::max(height, 1.0f)});
}

void collab_join_warning(std::string_view text) { glyph_row(0xF083, text, theme_col32(Colour::Warning)); }

void collab_join_buttons(bool busy, JoinRequest& request, CollabClient& client, bool& keep_open) {
  const float left = ImGui::GetCursorPosX();
  // Two 80-point buttons and the gap of 8 end at the right edge: 296 - 160 - 8 = 128, so Join
  // spans 128 to 208 and the second button 216 to 296.
  ImGui::SetCursorPosX(left + kCollabWidth - 2 * kButtonWidth - 8);
  // An invite or name of nothing but white space counts as empty and keeps Join disabled.
  const bool ready = !busy && !blank(request.invite) && !blank(request.name);
  const bool join = ui::text_button({.label = "Join", .min_width = kButtonWidth, .kind = ui::ButtonKind::Primary,
                                     .enabled = ready}).clicked;
  place_collab_control("Join");
  if (join && ready) join_with_code(client, request.invite, request.name);
  ImGui::SameLine(0, 8);
  const char* second = busy ? "Stop" : "Cancel";
  const bool clicked = ui::text_button({.label = second, .min_width = kButtonWidth, .kind = ui::ButtonKind::Quiet}).clicked;
  place_collab_control(second);
  // Stop ends the session but leaves `keep_open` alone, so the dialog stays with what was typed.
  if (clicked && busy) stop_session(client);
  else if (clicked) keep_open = false;
}

void collab_leave_buttons(bool host, CollabClient& client) {
  const char* first = host ? "Stop Hosting" : "Disconnect";
  const bool stop = ui::text_button({.label = first, .kind = ui::ButtonKind::Quiet}).clicked;
  place_collab_control(first);
  // Returns before Leave Project is drawn, so one frame never both stops the session and leaves
  // the project.
  if (stop) return stop_session(client);
  if (host) return;
  ImGui::SameLine(0, 8);
  const bool leave = ui::text_button({.label = "Leave Project", .kind = ui::ButtonKind::Danger}).clicked;
  place_collab_control("Leave Project");
  if (leave) leave_project(client);
}

void collab_invite_code_row(const CollabInviteCode& invite) {
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
  // What the 30-point Copy button and the gap of 8 leave: 258 points.
  const float room = kCollabWidth - 30 - 8;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A long code shows its start; the whole of it is what Copy takes.
  std::string shown = invite.code;
  while (!shown.empty() && ui::text_size(shown + "…", font).x > room) shown.pop_back();
  // The loop above measured the text with the ellipsis already on it, so adding it here still fits
  // the room.
  if (shown.size() < invite.code.size()) shown += "…";
  // The button paints nothing; it gives the hand-painted code its layout space and its hover. The
  // text is centred at 15, half the height.
  ImGui::InvisibleButton("##collab-invite-code", {room, 30});
  const bool hovered = ImGui::IsItemHovered();
  // Kept now, because the Copy button becomes the last item further down.
  const ui::Rect code{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  place_collab_control("invite-code");
  ui::aligned_text(ImGui::GetWindowDrawList(), at.x, at.y + 15, ui::Align::Left, shown, font,
                   theme_col32(Colour::TextBright));
  if (hovered) ui::tooltip_beside(code, "Works once, until " + invite.expires_at);
  ImGui::SameLine(0, 8);
  const ui::Response copy =
      ui::text_icon_button({.glyph = ui::icon_glyph(0xE14D), .tooltip = std::string("Copy"), .size = 30});
  place_collab_control("Copy");
  if (copy.clicked) ImGui::SetClipboardText(invite.code.c_str());
}

void collab_make_code_button(CollabClient& client) {
  const bool clicked = ui::text_button({.label = "Make Code", .kind = ui::ButtonKind::Secondary}).clicked;
  place_collab_control("Make Code");
  if (clicked) make_code(client);
}

void collab_member_row(const ProjectMember& member) {
  const ui::KitFont name_font = ui::kit_font(ui::FontFamily::Proportional, 13);
  const ui::KitFont status_font = ui::kit_font(ui::FontFamily::Proportional, 12);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float height = std::max(ui::text_size(member.name, name_font).y, 18.0f);
  ImGui::Dummy({kCollabWidth, height});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // A long name is cut short, so that the status stays in the row.
  const std::string status = member_status_text(member);
  // The status is measured first and the name gets the rest: a status 60 wide leaves 296 - 8 - 60
  // = 228. The status is then painted 8 after the end of the name, so beside a short name it does
  // not stand at the right edge.
  const float name_room = kCollabWidth - 8 - ui::text_size(status, status_font).x;
  const ui::Rect name = ui::aligned_text(painter, at.x, at.y + height / 2, ui::Align::Left,
                                         ui::elide_text(member.name, name_font, name_room), name_font,
                                         theme_col32(Colour::TextBright));
  ui::aligned_text(painter, name.max.x + 8, at.y + height / 2, ui::Align::Left, status, status_font,
                   theme_col32(Colour::TextFaint));
}

std::string member_status_text(const ProjectMember& m) {
  if (m.owner) return m.online ? "Owner, Online" : "Owner, Offline";
  return m.online ? "Online" : "Offline";
}

std::vector<ProjectMember> members_owners_first(std::vector<ProjectMember> members) {
  // The comparison is true only for an owner against a non-owner, so two of the same kind count as
  // equal and the stable sort keeps their order: member A, owner B, member C, owner D becomes B,
  // D, A, C.
  std::stable_sort(members.begin(), members.end(),
                   [](const ProjectMember& a, const ProjectMember& b) { return a.owner && !b.owner; });
  return members;
}

std::string unsynced_file_text(std::string_view path, std::uint64_t bytes) {
  char size[48];
  // 16,500,000 bytes gives "16.5" and 20,000 gives "0.0". Even the largest 64-bit count needs only
  // 16 characters, well within the buffer.
  std::snprintf(size, sizeof size, "%.1f", double(bytes) / 1'000'000.0);
  return std::string(path) + "  " + size + " MB";
}

}  // namespace hv::editor
