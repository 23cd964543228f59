// The side bar's Search, Notes and Extensions views.

#include "code/view/side_bar_views.h"

#include <algorithm>

#include "code/view/view_common.h"
#include "code/view/workshop_panels.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::code {

using namespace view_detail;

namespace {

ui::KitFont proportional(float size) { return ui::kit_font(ui::FontFamily::Proportional, size); }

// A 26-high header: the title 12 in, icon buttons of 26 from the right with
// a margin of 8; the index of the one clicked. Then a space of 4.
std::optional<std::size_t> view_header(std::string_view title,
                                       std::initializer_list<std::pair<char32_t, std::string_view>> buttons) {
  const ui::Rect head = take_row(26);
  // The buttons are placed by absolute position, so the cursor below the row is kept here and put
  // back after them, or the view's next item would land beside the header.
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({head.min.x + 12, head.min.y + 4});
  ui::section_header(title);
  std::optional<std::size_t> clicked;
  // Buttons are laid from right to left, so the first in the list is the rightmost: the first
  // starts 34 from the right edge, the second 60. The index returned is the place in the list, not
  // on the screen.
  float right = head.max.x - 8;
  std::size_t i = 0;
  for (const auto& [g, tip] : buttons) {
    right -= 26;
    ImGui::SetCursorScreenPos({right, head.min.y});
    ImGui::PushID(int(i));
    if (ui::text_icon_button({.glyph = ui::icon_glyph(g), .tooltip = std::string(tip), .size = 26}).clicked) clicked = i;
    ImGui::PopID();
    ++i;
  }
  ImGui::SetCursorScreenPos(back);
  ImGui::Dummy({1, 4});
  return clicked;
}

// A label 12 in, 12 high text in one line.
void small_label(std::string_view text, ui::Rgba colour) {
  const ui::Rect r = take_row(18);
  ui::aligned_text(ImGui::GetWindowDrawList(), r.min.x + 12, r.centre().y, ui::Align::Left, text, proportional(12),
                   col(colour));
}

void show_error_line(std::string_view text) { small_label(text, ui::ui_theme().danger); }

// What one row reports for the current frame. The rectangle is in screen coordinates, so callers
// draw their texts relative to it.
struct RowHit {
  ui::Rect rect;
  bool hovered = false, clicked = false, secondary_clicked = false;
};

// A clickable row of the full width; hovered rows are filled and show a hand.
RowHit click_row(const char* id, float height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The width is kept at 1 or more because an invisible button may not have a size of zero, which
  // a very narrow side bar could otherwise ask for.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::InvisibleButton(id, {width, height}, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  RowHit r;
  r.hovered = ImGui::IsItemHovered();
  // These report the press of a mouse button over the row, not its release.
  r.clicked = ImGui::IsItemClicked(0);
  r.secondary_clicked = ImGui::IsItemClicked(1);
  r.rect = {at, {at.x + width, at.y + height}};
  // The fill goes into the draw list before the caller adds its texts, so they lie on top of it.
  if (r.hovered) {
    ImGui::GetWindowDrawList()->AddRectFilled(r.rect.min, r.rect.max, col(ui::ui_theme().hover));
    ui::request_cursor(ui::CursorKind::Pointer);
  }
  return r;
}

// The child takes all the space left in the view, so it has to be the last thing a view draws. The
// body runs whatever BeginChild returns, and EndChild is called in either case, as ImGui requires.
// The body is called before this returns, so it may capture locals by reference.
void scroll_area(const char* id, const std::function<void()>& body) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  ImGui::BeginChild(id, {0, 0}, false);
  body();
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

ui::Rgba tone_colour(const ui::Theme& theme, StatusTone tone) {
  return tone == StatusTone::Error ? theme.danger : tone == StatusTone::Faint ? theme.faint : theme.muted;
}

}  // namespace

// Draws the query row, the status line and the hits, in that order. No search is run here:
// submitting the field or switching the case only queues a request, and the hits shown are those
// the workspace holds at the time.
void show_search_view(CodeWorkspace& w) {
  const ui::Theme theme = ui::ui_theme();
  view_header("Search", {});
  // The query row: the field, then "Aa".
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::SetCursorScreenPos({row.x + 12, row.y});
  // The wish for focus is used up as it is read. Were it left set, the field would take the focus
  // again in every frame.
  if (std::exchange(w.search_focus, false)) ui::focus_next_field(true);
  const ui::TextFieldResponse field =
      ui::text_field(w.search_query, {.width = std::max(avail - 12 - 44, 40.0f), .glyph = ui::icon_glyph(0xEF7A),
                                      .style = ui::IconStyle::Outlined, .hint = "Search", .id_text = "halvern-code-search"});
  if (field.submitted) w.requests.push_back(request::SearchInFiles{});
  ImGui::SameLine(0, 4);
  const ui::Response aa = ui::text_button({.label = "Aa", .height = 22, .kind = ui::ButtonKind::Quiet});
  if (aa.clicked) {
    // The flag is changed before the request is queued; the request itself carries neither the
    // query nor the flag.
    w.search_match_case = !w.search_match_case;
    w.requests.push_back(request::SearchInFiles{});
  }
  ui::show_tooltip(aa, w.search_match_case ? "Match Case: On" : "Match Case: Off");
  // The next item starts below whatever the row took up, but at least 26 below its top, and back
  // at the left edge.
  ImGui::SetCursorScreenPos({row.x, std::max(ImGui::GetCursorScreenPos().y, row.y + 26)});
  ImGui::Dummy({1, 8});
  if (const std::optional<SearchStatus> status = search_status(w)) {
    small_label(status->text, tone_colour(theme, status->tone));
    ImGui::Dummy({1, 4});
  }
  // The length comes from the query that was sent, not from the field, so typing a new query does
  // not change the highlighted part of the old hits.
  const uint64_t query_chars = w.search_query_sent ? char_count(*w.search_query_sent) : 0;
  const ui::Rgba match_bg = ui::theme_colours(theme)[66];
  scroll_area("halvern-code-search-hits", [&] {
    const ui::KitFont f = proportional(12);
    for (std::size_t i = 0; i < w.search_hits.size(); ++i) {
      const SearchHit& hit = w.search_hits[i];
      ImGui::PushID(int(i));
      // A file row is drawn whenever the path differs from the hit before. Hits of one file must
      // therefore stand together; a path that came back later would get a second row.
      if (i == 0 || w.search_hits[i - 1].path != hit.path) {
        if (ui::tree_row(0, ui::icon_glyph(language_icon(language_for_path(hit.path))), hit.path, ui::TreeExpander::Leaf, false).clicked)
          w.requests.push_back(request::OpenFile{hit.path, hit.line});
      }
      // Every row uses the same name; the index pushed above is what keeps their ids apart.
      const RowHit r = click_row("hit", 22);
      if (r.clicked) w.requests.push_back(request::GoToPosition{hit.path, hit.line, hit.column});
      ImDrawList* p = ImGui::GetWindowDrawList();
      const SearchHitText text = search_hit_text(hit.text, hit.column, query_chars);
      const float cy = r.rect.centre().y;
      // The text begins 28 in and ends 40 before the right edge, which leaves room for the line
      // number. A row 300 wide gives it 232, from 28 to 260.
      const float limit = r.rect.min.x + 28 + std::max(r.rect.width() - 68, 1.0f);
      float x = r.rect.min.x + 28;
      // The three pieces in turn, the last one cut where the row ends.
      auto piece = [&](const std::string& s, ui::Rgba colour, std::optional<ui::Rgba> back) {
        // Each piece starts where the one before ended. Once the limit is reached the later pieces
        // are skipped, so a long match can leave no room for the text after it.
        if (s.empty() || x >= limit) return;
        const std::string shown = ui::elide_text(s, f, limit - x);
        const ImVec2 size = ui::text_size(shown, f);
        if (back) p->AddRectFilled({x, cy - size.y / 2}, {x + size.x, cy + size.y / 2}, col(*back));
        x = ui::aligned_text(p, x, cy, ui::Align::Left, shown, f, col(colour)).max.x;
      };
      piece(text.before, theme.muted, std::nullopt);
      piece(text.match, theme.text, match_bg);
      piece(text.after, theme.muted, std::nullopt);
      ui::aligned_text(p, r.rect.max.x - 10, cy, ui::Align::Right, std::to_string(hit.line), proportional(11.5f),
                       col(theme.faint));
      ImGui::PopID();
    }
  });
}

void show_notes_view(CodeWorkspace& w) {
  const ui::Theme theme = ui::ui_theme();
  // The test is whether a button was clicked at all: the optional holds index 0 then, and still
  // counts as true.
  if (view_header("Notes  " + std::to_string(w.notes.size()), {{0xE89C, "Add a Note to the Selection (Ctrl+Alt+N)"}}))
    w.requests.push_back(request::AddNote{});
  if (w.notes_error) show_error_line(*w.notes_error);
  if (w.notes.empty()) {
    // The error says why there are none, when there is one.
    if (!w.notes_error) {
      ImGui::Dummy({1, 4});
      small_label("No Notes", theme.faint);
    }
    return;
  }
  // The requests made in this loop are only queued, so the list of notes stays as it is while its
  // rows are drawn.
  scroll_area("halvern-code-notes", [&] {
    for (std::size_t i = 0; i < w.notes.size(); ++i) {
      const Note& note = w.notes[i];
      ImGui::PushID(int(i));
      // As with the hits, the file row appears at each change of path. Here its click is not used;
      // only the note rows open something.
      if (i == 0 || w.notes[i - 1].path != note.path)
        ui::tree_row(0, ui::icon_glyph(language_icon(language_for_path(note.path))), note.path, ui::TreeExpander::Leaf, false);
      const RowHit r = click_row("note", 40);
      if (r.clicked) w.requests.push_back(request::OpenFile{note.path, note.line});
      // The popup is opened and begun under the same pushed index, so each note has a menu of its
      // own and the one drawn belongs to the note that was clicked.
      if (r.secondary_clicked) ImGui::OpenPopup("note-menu");
      ImDrawList* p = ImGui::GetWindowDrawList();
      const ui::KitFont first = proportional(12.5f);
      const std::string_view line = note_first_line(note.text);
      // A note whose first line is empty keeps its full row, with just the place line below.
      if (!line.empty())
        p->AddText(first.font, first.size, {r.rect.min.x + 28, r.rect.min.y + 4}, col(theme.text),
                   ui::elide_text(line, first, std::max(r.rect.width() - 38, 1.0f)).c_str());
      // The middle of the second line: 12 above the bottom, so 28 below the top of a row 40 high.
      const float cy = r.rect.max.y - 12;
      if (note.detached) {
        ui::aligned_text(p, r.rect.min.x + 16, cy, ui::Align::Centre, ui::icon_glyph(0xF083),
                         ui::kit_font(ui::FontFamily::MaterialIcons, 13), col(theme.warning));
        ui::aligned_text(p, r.rect.min.x + 28, cy, ui::Align::Left, note_place_text(note), proportional(11.5f),
                         col(theme.warning));
      } else {
        ui::aligned_text(p, r.rect.min.x + 28, cy, ui::Align::Left, note_place_text(note), proportional(11.5f),
                         col(theme.faint));
      }
      if (ImGui::BeginPopup("note-menu")) {
        if (ui::menu_row(ui::icon_glyph(0xF097), "Edit Note", false).clicked) {
          w.requests.push_back(request::EditNote{note.id});
          ImGui::CloseCurrentPopup();
        }
        if (ui::menu_row(ui::icon_glyph(0xE92E), "Delete Note", true).clicked) {
          w.requests.push_back(request::DeleteNote{note.id});
          ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
      }
      ImGui::PopID();
    }
  });
}

void show_extensions_view(CodeWorkspace& w) {
  const ui::Theme theme = ui::ui_theme();
  const std::optional<std::size_t> button = view_header("Extensions  " + std::to_string(w.extensions.size()),
                                                        {{0xE5D5, "Refresh"}, {0xE145, "New Extension"}});
  // An empty optional equals no index, so neither test holds when nothing was clicked. 0 is
  // Refresh, at the far right, and 1 is New Extension, to its left.
  if (button == 0u) w.requests.push_back(request::RefreshExtensions{});
  if (button == 1u) w.requests.push_back(request::RunCommand{WorkshopCommand::NewExtension});
  // Problems are listed above the scrolling part and do not end the view: extensions that are
  // there are still shown below them.
  for (const std::string& problem : w.extension_problems) show_error_line(problem);
  if (w.extensions.empty()) {
    small_label("No Extensions", theme.faint);
    return;
  }
  scroll_area("halvern-code-extensions", [&] {
    for (std::size_t i = 0; i < w.extensions.size(); ++i) {
      const ExtensionInfo& e = w.extensions[i];
      const std::string manifest = e.folder + "/extension.json";
      ImGui::PushID(int(i));
      const RowHit r = click_row("extension", 44);
      if (r.clicked) w.requests.push_back(request::OpenFile{manifest, std::nullopt});
      if (r.secondary_clicked) ImGui::OpenPopup("extension-menu");
      ImDrawList* p = ImGui::GetWindowDrawList();
      const ImVec2 o = r.rect.min;
      ui::aligned_text(p, o.x + 20, o.y + 14, ui::Align::Centre, ui::icon_glyph(0xE87B),
                       ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16), col(theme.muted));
      const ui::KitFont name_font = ui::ui_font(13, ui::FontWeight::Medium);
      p->AddText(name_font.font, name_font.size, {o.x + 36, o.y + 5}, col(theme.text), e.name.c_str());
      // The name is drawn in full, and its measured width decides where the version and place
      // begin, 8 further on.
      const float name_end = o.x + 36 + ui::text_size(e.name, name_font).x;
      ui::aligned_text(p, name_end + 8, o.y + 14, ui::Align::Left, e.version + "  " + e.place, proportional(11.5f),
                       col(theme.faint));
      const ui::KitFont about = proportional(11.5f);
      // 46 is the 36 before the text and a margin of 10 after it. The lower bound of 1 keeps the
      // width positive in a narrow side bar.
      p->AddText(about.font, about.size, {o.x + 36, o.y + 24}, col(theme.muted),
                 ui::elide_text(e.description, about, std::max(r.rect.width() - 46, 1.0f)).c_str());
      if (ImGui::BeginPopup("extension-menu")) {
        if (ui::menu_row(ui::icon_glyph(0xF097), "Open Manifest", false).clicked) {
          w.requests.push_back(request::OpenFile{manifest, std::nullopt});
          ImGui::CloseCurrentPopup();
        }
        // The place is tested first, so for other extensions the menu row is not drawn at all.
        if (e.place == "user" && ui::menu_row(ui::icon_glyph(0xE145), "Add to Game", false).clicked) {
          w.requests.push_back(request::AddExtension{e.id});
          ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
      }
      for (std::size_t c = 0; c < e.commands.size(); ++c) {
        // This index is pushed on top of the extension's own, so the first commands of two
        // extensions still have different ids.
        ImGui::PushID(int(c));
        const ui::Response row = ui::tree_row(1, ui::icon_glyph(0xEB8E), e.commands[c].name, ui::TreeExpander::Leaf, false);
        ui::show_tooltip(row, extension_command_tip(e.commands[c]));
        if (row.clicked) w.requests.push_back(request::RunExtension{e.id, e.commands[c].name});
        ImGui::PopID();
      }
      ImGui::PopID();
    }
  });
}

}  // namespace hv::code
