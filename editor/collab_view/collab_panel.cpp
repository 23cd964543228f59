#include "editor/collab_view/collab_panel.h"

#include <imgui.h>

#include "editor/collab/hosting.h"
#include "editor/collab_view/collab_pieces.h"
#include "editor/values/theme_places.h"
#include "platform/text/white_space.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr int kDefault = int(ui::FontFamily::Proportional), kMedium = int(ui::FontFamily::FiraMedium),
              kSemibold = int(ui::FontFamily::FiraSemibold);

std::optional<std::filesystem::path> game_folder(const EditorState& s) {
  if (!s.project.root) return std::nullopt;
  return std::filesystem::path(*s.project.root);
}

// The whole row toggles; the check box sits 22 points in from its right end.
void allow_code_edits_row(CollabClient& c) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##collab-allow-code-edits", {kCollabWidth, 50});
  const bool hovered = ImGui::IsItemHovered();
  place_collab_control("Allow Code Edits");
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 end{at.x + kCollabWidth, at.y + 50};
  if (hovered) painter->AddRectFilled(at, end, theme_col32(Colour::SurfaceHover), 4);
  const float middle = at.y + 25;
  ui::aligned_text(painter, at.x + 16, middle - 8, ui::Align::Left, "Allow Code Edits",
                   ui::kit_font(ui::FontFamily::FiraSemibold, 13.5f), theme_col32(Colour::TextBright));
  ui::aligned_text(painter, at.x + 16, middle + 9, ui::Align::Left, "Scripts, Go, Rust, TOML and game.json",
                   ui::kit_font(ui::FontFamily::Proportional, 12), theme_col32(Colour::TextFaint));
  const ImVec2 box_min{end.x - 22 - 9, middle - 9}, box_max{end.x - 22 + 9, middle + 9};
  if (c.allow_code_edits) {
    painter->AddRectFilled(box_min, box_max, theme_col32(Colour::TextBright), 2);
    ui::aligned_text(painter, end.x - 22, middle, ui::Align::Centre, ui::icon_glyph(0xE5CA),
                     ui::kit_font(ui::FontFamily::MaterialIcons, 14), theme_col32(Colour::SurfaceDeep));
  } else {
    painter->AddRect(box_min, box_max, theme_col32(hovered ? Colour::TextFaint : Colour::StrokeSoft), 2, 0, 1.5f);
  }
  if (clicked) c.set_allow_code_edits(!c.allow_code_edits);
}

// Your Name, Allow Code Edits and Start Hosting; true when Start Hosting was clicked.
bool hosting_form(EditorState& s) {
  CollabClient& c = *s.collab;
  collab_field("Your Name", c.display_name, "collab-name");
  allow_code_edits_row(c);
  const bool can_host = s.project.root.has_value() && !trim_white_space(c.display_name).empty();
  const bool clicked = ui::text_button({.label = "Start Hosting", .min_width = kCollabWidth,
                                        .kind = ui::ButtonKind::Primary, .enabled = can_host}).clicked;
  place_collab_control("Start Hosting");
  return clicked && can_host;
}

void people(const CollabClient& c) {
  if (c.members.empty()) return;
  collab_text("People", 12, kMedium, theme_col32(Colour::TextBright));
  for (const ProjectMember& m : members_owners_first(c.members)) collab_member_row(m);
}

}  // namespace

void draw_collab_panel(EditorState& s) {
  CollabClient& c = *s.collab;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
  collab_text("Invite People", 14, kSemibold, theme_col32(Colour::TextBright));
  const bool off = c.phase == CollabPhase::Idle || c.phase == CollabPhase::Failed;
  bool start = false;
  if (off && c.role == SelfRole::Member) {
    const bool clicked = ui::text_button({.label = "Reconnect", .min_width = kCollabWidth}).clicked;
    place_collab_control("Reconnect");
    if (clicked)
      if (auto folder = game_folder(s)) c.resume(*folder);
  } else if (off) {
    start = hosting_form(s);
  } else if (c.phase == CollabPhase::Connecting) {
    collab_text("Starting", 13, kDefault, theme_col32(Colour::TextMuted));
  } else if (c.phase == CollabPhase::Copying) {
    const std::uint64_t copied = c.file_sync ? c.file_sync->files_written() : 0;
    collab_text("Copying: " + std::to_string(copied) + " files", 13, kDefault, theme_col32(Colour::TextMuted));
  } else if (c.role != SelfRole::Member) {
    collab_field("Address", c.public_address, "collab-address");
    collab_make_code_button(c);
    if (c.invite) collab_invite_code_row(*c.invite);
    people(c);
  } else {
    people(c);
  }
  if (!c.skipped_files.empty()) {
    collab_text("Not Synced (Over 16 MB)", 12, kMedium, theme_col32(Colour::TextBright));
    for (const auto& [path, bytes] : c.skipped_files)
      collab_text(unsynced_file_text(path, bytes), 12, kDefault, theme_col32(Colour::TextMuted));
  }
  if (c.status) collab_status_line(*c.status);
  if (c.phase == CollabPhase::Copying || c.phase == CollabPhase::Live) collab_leave_buttons(c.role != SelfRole::Member, c);
  ImGui::PopStyleVar();
  if (start)
    if (std::optional<std::string> notice = start_hosting(c, game_folder(s), s.project.title))
      s.show_notice(std::move(*notice), NoticeKind::Error);
}

}  // namespace hv::editor
