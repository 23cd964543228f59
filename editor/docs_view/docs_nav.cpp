/*
 * Draws the searchable list of Docs pages and turns clicks in it into moves of the view.
 * docs_search_field edits the view's search text first; docs_nav_panel then reads that text in the
 * same frame and draws either the hits or the grouped pages. Both lists leave a clicked row in an
 * optional target, and docs_nav_panel navigates once the list is drawn. The search text, the
 * collapsed groups and the current location live in the DocsView, so nothing is kept here between
 * frames.
 */
#include "editor/docs_view/docs_nav.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "editor/docs_view/doc_text.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr char32_t kSearchGlyph = 0xEF7A, kCollapsedGlyph = 0xE5CC, kExpandedGlyph = 0xE5CF,
                   kCommandsGlyph = 0xEB8E, kApiGlyph = 0xE86F;

// The current mark wins over hover, so the current row looks the same under the pointer. Callers
// paint the row's text after this call, or the fill would cover it.
void paint_row(ImDrawList* painter, const ui::Response& r, bool current, const ui::Theme& theme) {
  if (current) {
    painter->AddRectFilled(r.rect.min, r.rect.max, ui::col32(theme.active));
    painter->AddRectFilled(r.rect.min, {r.rect.min.x + 2, r.rect.max.y}, ui::col32(theme.accent));
  } else if (r.hovered) {
    painter->AddRectFilled(r.rect.min, r.rect.max, ui::col32(theme.hover));
  }
}

// Runs the search anew on each frame, so the rows follow the text as it is typed.
void hit_list(DocsView& view, const ui::Theme& theme, std::optional<DocsLocation>& target) {
  const std::vector<DocsSearchHit> hits = search_docs(view);
  if (hits.empty()) {
    ImGui::Dummy({1, 12});
    ui::rich_label(layout_wrapped_text({ui::FontFamily::Proportional, 12}, "No Matches", theme.faint, 1e9f));
    return;
  }
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const DocsSearchHit& hit = hits[i];
    // Both texts are laid out before the row is placed, because its height comes from their
    // wrapped sizes: 6 above the title, 2 between and 6 below make the 14. The 24 is a margin of
    // 12 on each side.
    const ui::RichLayout title = layout_wrapped_text({ui::FontFamily::FiraMedium, 13}, hit.title, theme.text, width - 24);
    const ui::RichLayout snippet =
        layout_wrapped_text({ui::FontFamily::Proportional, 12}, hit.snippet, theme.faint, width - 24);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ui::Response r = ui::interact(row_id(i), {width, title.size.y + snippet.size.y + 14},
                                        {.click = true, .drag = false, .enabled = true});
    // The row has already taken its height, so leaving out the painting of one out of sight keeps
    // the rows below in place.
    if (!r.visible) continue;
    // Page and anchor must both match, so a hit in another section of the current page stays
    // unmarked.
    paint_row(painter, r, view.current() == DocsLocation{hit.anchor, hit.page}, theme);
    ui::paint_rich_text(painter, title, {top.x + 12, top.y + 6});
    ui::paint_rich_text(painter, snippet, {top.x + 12, top.y + 6 + title.size.y + 2});
    if (r.clicked) target = DocsLocation{hit.anchor, hit.page};
  }
}

void grouped_list(DocsView& view, const ui::Theme& theme, std::optional<DocsLocation>& target) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ui::KitFont icons = ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16);
  const ui::KitFont group_font = ui::kit_font(ui::FontFamily::FiraSemibold, 12);
  const ui::KitFont title_font = ui::kit_font(ui::FontFamily::Proportional, 13);
  for (const auto& [group, pages] : group_docs_pages(view.pages)) {
    // The group's name scopes the ids inside, since each header uses the same "group" id.
    ImGui::PushID(group.c_str());
    // Read before the header's click is handled. The click edits the list of names, but the rows
    // below still go by this value, so a group opens or closes on the next frame.
    const bool collapsed = std::find(view.collapsed_groups.begin(), view.collapsed_groups.end(), group) !=
                           view.collapsed_groups.end();
    const ui::Response header = ui::interact(ImGui::GetID("group"), {width, 26}, {.click = true, .drag = false, .enabled = true});
    if (header.visible) {
      if (header.hovered) painter->AddRectFilled(header.rect.min, header.rect.max, ui::col32(theme.hover));
      const float mid = header.rect.centre().y;
      ui::aligned_text(painter, header.rect.min.x + 18, mid, ui::Align::Centre,
                       ui::icon_glyph(collapsed ? kCollapsedGlyph : kExpandedGlyph), icons, ui::col32(theme.faint));
      ui::aligned_text(painter, header.rect.min.x + 30, mid, ui::Align::Left, group, group_font, ui::col32(theme.muted));
    }
    if (header.clicked) {
      if (collapsed) std::erase(view.collapsed_groups, group);
      else view.collapsed_groups.push_back(group);
    }
    if (!collapsed) {
      for (std::size_t page : pages) {
        const DocsPage& p = view.pages[page];
        const ui::Response r = ui::interact(row_id(page), {width, 26}, {.click = true, .drag = false, .enabled = true});
        if (r.visible) {
          // The page alone decides here, so a page stays marked while one of its sections is the
          // current location.
          const bool current = view.current().page == page;
          paint_row(painter, r, current, theme);
          const ui::Rgba colour = current ? theme.text : theme.muted;
          const float mid = r.rect.centre().y;
          float left = r.rect.min.x + 30;
          // 0 stands for no icon and leaves the title 30 points in; an icon centred at 38 pushes
          // it to 52.
          const char32_t glyph = p.id == "command-reference" ? kCommandsGlyph : p.id == "script-api" ? kApiGlyph : 0;
          if (glyph) {
            ui::aligned_text(painter, r.rect.min.x + 38, mid, ui::Align::Centre, ui::icon_glyph(glyph), icons,
                             ui::col32(colour));
            left += 22;
          }
          // A row 240 wide leaves 240 - 30 - 8 = 202 for the title, or 180 beside an icon; the
          // floor of 10 keeps the width positive in a very narrow panel.
          const std::string title = ui::elide_text(p.title, title_font, std::max(r.rect.max.x - left - 8, 10.0f));
          ui::aligned_text(painter, left, mid, ui::Align::Left, title, title_font, ui::col32(colour));
        }
        if (r.clicked) target = DocsLocation{std::nullopt, page};
      }
    }
    ImGui::Dummy({1, 4});
    ImGui::PopID();
  }
}

}  // namespace

void docs_search_field(DocsView& view) {
  ImGui::Dummy({1, 12});
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 12, ImGui::GetCursorScreenPos().y});
  // The exchange uses the request up, so the focus is asked for once, and it has to come before
  // the field it is meant for.
  if (std::exchange(view.focus_search, false)) ui::focus_next_field(true);
  const ui::TextFieldResponse field = ui::text_field(
      view.search_text, {.width = ImGui::GetContentRegionAvail().x - 12, .glyph = ui::icon_glyph(kSearchGlyph),
                         .style = ui::IconStyle::Outlined, .hint = "Search Docs"});
  // The edit gives up the keyboard on Escape and puts back the text it
  // began with; the field empties all the same.
  if ((field.response.focused || field.lost_focus) && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    view.search_text.clear();
    // The edit has its own buffer, which would otherwise write the old text back; the state is
    // null when the edit no longer belongs to this field.
    if (ImGuiInputTextState* edit = ImGui::GetInputTextState(field.response.id)) edit->ClearText();
  }
  if (field.submitted) {
    // Goes by the text as this frame's edit left it. The list is drawn afterwards and so already
    // marks the new location.
    const std::vector<DocsSearchHit>& hits = search_docs(view);
    if (!hits.empty()) view.navigate({hits.front().anchor, hits.front().page});
  }
}

void docs_nav_panel(DocsView& view, const ui::Theme& theme) {
  std::optional<DocsLocation> target;
  // The choice rests on the normalised text, so input that normalises to nothing still shows the
  // grouped pages.
  if (!normalise_search_text(view.search_text).empty()) hit_list(view, theme, target);
  else grouped_list(view, theme, target);
  // Waits until the list is finished, so that all its rows are compared with one and the same
  // location.
  if (target) view.navigate(*target);
}

void show_docs_nav_panel(DocsView& view, const ui::Theme& theme) {
  docs_search_field(view);
  ImGui::Dummy({1, 8});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  if (ImGui::BeginChild("halvern-docs-nav-list", {0, 0}, false)) docs_nav_panel(view, theme);
  // EndChild is due whatever BeginChild returned; only the contents depend on it.
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

}  // namespace hv::editor
