/*
 * Draws the pieces of the Workshop inside the rectangles its frame hands out: the side bar, the
 * editor area with its tabs, banners and find bar, the problems list, the debugger strip, the
 * palette, the dialogs and the notice. Clicks that touch files, documents or notes become requests
 * on the workspace's queue, so the lists being drawn do not change under the loops, while plain
 * view state such as the find bar or the palette's selection is set on the spot. Pieces are
 * stacked by the window's cursor: one that places things freely inside its row puts the cursor
 * back below it. Closing a prompt or bar sets `focus_editor`, which returns the keyboard to the
 * text.
 */
#include "code/view/workshop_panels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "code/text/positions.h"
#include "code/view/code_editor.h"
#include "code/view/side_bar_views.h"
#include "code/view/view_common.h"
#include "code/workspace/reply_records.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::code {

using namespace view_detail;

namespace {

// Only a forward slash separates here: "src/a.rs" gives "a.rs", and a path without one comes back
// whole.
std::string file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string glyph(char32_t c) { return ui::icon_glyph(c); }

ui::KitFont font(ui::FontFamily family, float size) { return ui::kit_font(family, size); }

// The row takes the full width and only the text is indented. The text is neither cut nor wrapped,
// so a long one runs on to the window's clip edge.
void label_row(float indent, float height, std::string_view text, ui::KitFont f, ui::Rgba colour) {
  const ui::Rect r = take_row(height);
  ui::aligned_text(ImGui::GetWindowDrawList(), r.min.x + indent, r.centre().y, ui::Align::Left, text, f, col(colour));
}

void header_row(float indent, std::string_view title) {
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
  ui::section_header(title);
}

// A banner across the area: warning fill, border line, the message and
// buttons from the right; the index of the button clicked.
std::optional<std::size_t> banner(std::string_view message, std::initializer_list<std::string_view> buttons) {
  const ui::Theme theme = ui::ui_theme();
  const ui::Rect r = take_row(34);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(r.min, r.max, col(theme.warning_soft));
  p->AddLine({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, col(theme.border));
  // The message keeps to the room left of the buttons; cut, it shows whole
  // under the pointer.
  float buttons_width = 0;
  // 24 is a button's room beyond its label and 8 the gap after it. The loop that places the
  // buttons uses the same font and numbers; changed in one place only, the message would run under
  // a button or stop short.
  for (std::string_view label : buttons) buttons_width += ui::text_size(label, ui::ui_font(12, ui::FontWeight::Medium)).x + 24 + 8;
  const ui::KitFont font = ui::ui_font(12.5f, ui::FontWeight::Medium);
  // In a row 800 wide with labels of 60 and 90, the buttons take 92 + 122 = 214, and the message
  // gets 800 - 16 - 214 - 8 - 16 = 546. A row too narrow gives 0, not a negative width.
  const float room = std::max(0.0f, r.max.x - 16 - buttons_width - 8 - (r.min.x + 16));
  const std::string shown = ui::elide_text(message, font, room);
  ui::aligned_text(p, r.min.x + 16, r.centre().y, ui::Align::Left, shown, font, col(theme.warning));
  if (shown != message && ImGui::IsMouseHoveringRect({r.min.x + 16, r.min.y}, {r.min.x + 16 + room, r.max.y}))
    ui::tooltip_beside({{r.min.x + 16, r.min.y}, {r.min.x + 16 + room, r.max.y}}, message);
  std::optional<std::size_t> clicked;
  float right = r.max.x - 16;
  std::size_t i = 0;
  // Placing the buttons moves the cursor into the banner's row; without going back to this point
  // the next piece would be drawn beside them.
  const ImVec2 back = ImGui::GetCursorScreenPos();
  for (std::string_view label : buttons) {
    const float width = ui::text_size(label, ui::ui_font(12, ui::FontWeight::Medium)).x + 24;
    // The first label ends up furthest right, yet the index returned is its place in the list,
    // which is what the callers compare with 0.
    ImGui::SetCursorScreenPos({right - width, r.min.y + 6});
    ImGui::PushID(int(i));
    if (ui::text_button({.label = std::string(label), .height = 22, .kind = ui::ButtonKind::Secondary}).clicked) clicked = i;
    ImGui::PopID();
    right -= ImGui::GetItemRectSize().x + 8;
    ++i;
  }
  ImGui::SetCursorScreenPos(back);
  return clicked;
}

// The tabs in a strip that scrolls sideways: by the wheel over it, and to
// show the current tab whenever another becomes current.
void document_tabs(CodeWorkspace& w, WorkshopView& v) {
  const ui::Theme theme = ui::ui_theme();
  const ui::Rect strip = take_row(30);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(strip.min, strip.max, col(theme.base));
  p->AddLine({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, col(theme.border));
  // Measuring and drawing share this choice, since the current tab's medium weight has another
  // width than the rest.
  const auto tab_font = [&](std::size_t i) {
    return w.current == i ? ui::ui_font(13, ui::FontWeight::Medium) : font(ui::FontFamily::Proportional, 13);
  };
  // Every width is needed before the first tab is drawn, for the scroll's limit and the current
  // tab's place. The 68 is 34 on each side of the label: a label of 80 makes a tab of 148, with
  // text from 34 to 114 and the close box from 122 to 140.
  std::vector<float> widths;
  for (std::size_t i = 0; i < w.documents.size(); ++i)
    widths.push_back(ui::text_size(file_name(w.documents[i].path), tab_font(i)).x + 68);
  const float total = std::accumulate(widths.begin(), widths.end(), 0.0f);
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 mouse = io.MousePos;
  if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(strip.min, strip.max))
    v.tabs_scroll -= (io.MouseWheel + io.MouseWheelH) * 60;
  // Done only when the current tab differs from the last frame's; done in every frame, it would
  // pull the strip back from wherever the wheel took it. The size test keeps the index inside
  // `widths`.
  if (w.current && w.current != v.tabs_current && *w.current < widths.size()) {
    // In a strip 500 wide, a tab at 700 that is 150 wide allows scrolls from 350 to 700: from 0
    // the strip moves to 350, where the tab's right edge just shows, and from 900 back to 700. The
    // `min` also keeps the lower bound from passing the upper, which `std::clamp` requires.
    const float left = std::accumulate(widths.begin(), widths.begin() + std::ptrdiff_t(*w.current), 0.0f);
    // A tab wider than the strip shows its start.
    v.tabs_scroll = std::clamp(v.tabs_scroll, std::min(left + widths[*w.current] - strip.width(), left), left);
  }
  v.tabs_current = w.current;
  // Runs in every frame, because closing tabs or widening the strip can leave the old scroll past
  // the end. When all tabs fit, the upper limit is 0.
  v.tabs_scroll = std::clamp(v.tabs_scroll, 0.0f, std::max(0.0f, total - strip.width()));
  ImGui::PushClipRect(strip.min, strip.max, true);
  float x = strip.min.x - std::round(v.tabs_scroll);
  for (std::size_t i = 0; i < w.documents.size(); ++i) {
    const CodeDocument& d = w.documents[i];
    const bool current = w.current == i;
    const std::string label = file_name(d.path);
    const ui::KitFont f = tab_font(i);
    const ui::Rect tab{{x, strip.min.y}, {x + widths[i], strip.max.y}};
    // Moved on before the skip below, so that tabs out of view still push the later ones along.
    x += widths[i];
    if (tab.min.x > strip.max.x || tab.max.x < strip.min.x) continue;
    // The strip is tested as well as the tab: a tab cut off at the strip's edge has a rectangle
    // that reaches beyond it, and the pointer there must not count.
    const bool hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(tab.min, tab.max) &&
                         ImGui::IsMouseHoveringRect(strip.min, strip.max);
    if (hovered) ui::request_cursor(ui::CursorKind::Pointer);
    p->AddRectFilled(tab.min, tab.max, col(current ? theme.bg : hovered ? theme.hover : theme.base));
    p->AddLine({tab.max.x - 0.5f, tab.min.y}, {tab.max.x - 0.5f, tab.max.y}, col(theme.border));
    if (current) p->AddRectFilled(tab.min, {tab.max.x, tab.min.y + 2}, col(theme.accent));
    else p->AddLine({tab.min.x, tab.max.y - 0.5f}, {tab.max.x, tab.max.y - 0.5f}, col(theme.border));
    const float cy = tab.centre().y;
    ui::aligned_text(p, tab.min.x + 12, cy, ui::Align::Left, glyph(language_icon(d.language)),
                     font(ui::FontFamily::MaterialIconsOutlined, 16), col(current ? theme.text : theme.faint));
    ui::aligned_text(p, tab.min.x + 34, cy, ui::Align::Left, label, f, col(current ? theme.text : theme.muted));
    const ImVec2 box_c{tab.max.x - 17, cy};
    const bool on_box = hovered && std::abs(mouse.x - box_c.x) <= 11 && std::abs(mouse.y - box_c.y) <= 11;
    // An unsaved tab shows a dot where its close box goes, until the pointer is over the tab. Tabs
    // with nothing unsaved show the box only when current or hovered.
    if (d.dirty && !hovered) {
      p->AddCircleFilled(box_c, 4, col(theme.muted), 12);
    } else if (d.dirty || current || hovered) {
      if (on_box) p->AddRectFilled({box_c.x - 9, box_c.y - 9}, {box_c.x + 9, box_c.y + 9}, col(theme.active), 3);
      ui::aligned_text(p, box_c.x, box_c.y, ui::Align::Centre, glyph(0xE5CD), font(ui::FontFamily::MaterialIconsOutlined, 14),
                       col(on_box ? theme.text : theme.faint));
    }
    // A middle click closes from anywhere on the tab, a left click only from the box. This test
    // comes first, so a click on the box does not select the tab too. The requests carry the tab's
    // index in this frame's order.
    if (hovered && (ImGui::IsMouseClicked(2) || (ImGui::IsMouseClicked(0) && on_box)))
      w.requests.push_back(request::CloseDocument{i});
    else if (hovered && ImGui::IsMouseClicked(0))
      w.requests.push_back(request::SelectDocument{i});
  }
  ImGui::PopClipRect();
}

void breadcrumbs(const CodeDocument& d) {
  const ui::Theme theme = ui::ui_theme();
  const ui::Rect r = take_row(24);
  ImDrawList* p = ImGui::GetWindowDrawList();
  float x = r.min.x + 16;
  std::string_view rest = d.path;
  const ui::KitFont f = font(ui::FontFamily::Proportional, 12);
  const ui::KitFont chevron = font(ui::FontFamily::MaterialIconsOutlined, 14);
  // Each turn draws one piece and, unless it was the last, a chevron: "src/ui/a.rs" gives "src",
  // "ui" and "a.rs", the last in the brighter colour. The next x comes from the drawn text's own
  // right edge.
  for (;;) {
    const std::size_t slash = rest.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view piece = last ? rest : rest.substr(0, slash);
    x = ui::aligned_text(p, x, r.centre().y, ui::Align::Left, piece, f, col(last ? theme.text : theme.muted)).max.x + 2;
    if (last) break;
    x = ui::aligned_text(p, x, r.centre().y, ui::Align::Left, glyph(0xE5CC), chevron, col(theme.faint)).max.x + 2;
    rest.remove_prefix(slash + 1);
  }
}

void find_bar(CodeWorkspace& w) {
  const ui::Theme theme = ui::ui_theme();
  FindState& find = w.find;
  // The second row starts 36 below the top and adds 30 to the height. Taking the whole height
  // first leaves the cursor below the bar, which is where `back` returns to.
  const ui::Rect r = take_row(find.replace_mode ? 68 : 38);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(r.min, r.max, col(theme.base));
  p->AddLine({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, col(theme.border));
  const ImVec2 back = ImGui::GetCursorScreenPos();
  std::string count;
  bool count_error = false;
  // The match is counted from 0 and shown from 1, so a current match of 2 among 12 reads "3 of
  // 12". With matches but none current, only their number shows. An empty query also reads "No
  // Results", but not as an error.
  if (!find.matches.empty() && find.current_match)
    count = std::to_string(*find.current_match + 1) + " of " + std::to_string(find.matches.size());
  else if (!find.matches.empty())
    count = std::to_string(find.matches.size()) + " results";
  else {
    count = "No Results";
    count_error = !find.query.empty();
  }
  // 340 is kept for the count and the buttons: a bar 600 wide gives a field of 260, one of 400 the
  // least, 140, and one of 1000 the most, 360.
  const float field_w = std::clamp(r.width() - 340, 140.0f, 360.0f);
  ImGui::SetCursorScreenPos({r.min.x + 8, r.min.y + 4});
  // Both flags are cleared as they are read, so the focus is asked for once. `select_query` is
  // read only along with a focus request and otherwise stays set for the next one. The call
  // applies to the field that follows, so nothing may come between them.
  if (std::exchange(find.focus_query, false)) ui::focus_next_field(std::exchange(find.select_query, false));
  const ui::TextFieldResponse q = ui::text_field(find.query, {.width = field_w, .glyph = glyph(0xEF7A),
                                                              .style = ui::IconStyle::Outlined, .hint = "Find",
                                                              .id_text = "halvern-code-find", .error = count_error});
  // Enter steps forward and Shift+Enter back. The focus flag was already read above, so setting it
  // here brings the keyboard back to the field in the next frame, and Enter can be pressed again
  // and again.
  if (q.submitted || (q.response.focused && ImGui::IsKeyPressed(key::kEnter))) {
    w.requests.push_back(request::FindStep{!ImGui::GetIO().KeyShift});
    find.focus_query = true;
  }
  ImGui::SameLine(0, 8);
  const float text_y = ImGui::GetCursorScreenPos().y + 15;
  const ui::KitFont count_font = font(ui::FontFamily::Proportional, 12);
  const float count_x = ImGui::GetCursorScreenPos().x;
  const ui::Rect counted = ui::aligned_text(p, count_x, text_y, ui::Align::Left, count, count_font,
                                            col(count_error ? theme.danger : theme.muted));
  // The count keeps the room of its widest usual text, so the buttons after
  // it stay where they are while it changes: a second click on "Aa" lands on
  // "Aa" again.
  float count_room = counted.width();
  for (const char* widest : {"No Results", "999 of 999", "999 results"})
    count_room = std::max(count_room, ui::text_size(widest, count_font).x);
  ImGui::SetCursorScreenPos({std::round(count_x + count_room) + 8, r.min.y + 4});
  auto icon = [&](char32_t g, const char* tip, bool on = false) {
    return ui::text_icon_button({.glyph = glyph(g), .tooltip = std::string(tip), .size = 30, .highlighted = on}).clicked;
  };
  if (icon(0xE316, "Previous Match (Shift+F3)")) w.requests.push_back(request::FindStep{false});
  ImGui::SameLine(0, 2);
  if (icon(0xE313, "Next Match (F3)")) w.requests.push_back(request::FindStep{true});
  ImGui::SameLine(0, 2);
  if (icon(0xE881, "Replace (Ctrl+H)", find.replace_mode)) find.replace_mode = !find.replace_mode;
  ImGui::SameLine(0, 2);
  const ui::Response aa = ui::text_button({.label = "Aa", .height = 22, .kind = ui::ButtonKind::Quiet});
  // Only the flag changes here. `draw_workshop` refreshes the matches before it draws, so the
  // count and the matches follow in the next frame.
  if (aa.clicked) find.match_case = !find.match_case;
  ui::show_tooltip(aa, find.match_case ? "Match case: on" : "Match case: off");
  ImGui::SameLine(0, 2);
  if (icon(0xE5CD, "Close (Esc)")) {
    find.bar_open = false;
    w.focus_editor = true;
  }
  if (find.replace_mode) {
    ImGui::SetCursorScreenPos({r.min.x + 8, r.min.y + 36});
    if (std::exchange(find.focus_replacement, false)) ui::focus_next_field(false);
    const ui::TextFieldResponse with = ui::text_field(find.replacement, {.width = field_w, .glyph = glyph(0xE881),
                                                                          .style = ui::IconStyle::Outlined, .hint = "Replace",
                                                                          .id_text = "halvern-code-replace"});
    // Enter replaces the current match and keeps the field, for the next.
    if (with.submitted || (with.response.focused && ImGui::IsKeyPressed(key::kEnter))) {
      w.requests.push_back(request::ReplaceCurrent{});
      find.focus_replacement = true;
    }
    ImGui::SameLine(0, 8);
    if (ui::text_button({.label = "Replace", .height = 22}).clicked) w.requests.push_back(request::ReplaceCurrent{});
    ImGui::SameLine(0, 4);
    if (ui::text_button({.label = "Replace All", .height = 22}).clicked) w.requests.push_back(request::ReplaceAll{});
  }
  ImGui::SetCursorScreenPos(back);
}

// These are the languages `trust_server_names` has a server for. A language added to one must be
// added to the other, or the trust banner would name no server or not appear for it.
bool any_rust_or_go(const CodeWorkspace& w) {
  return std::any_of(w.documents.begin(), w.documents.end(), [](const CodeDocument& d) {
    return d.language == CodeLanguage::Rust || d.language == CodeLanguage::Go;
  });
}

}  // namespace

// The default covers the remaining languages, so a new one gets the general code icon until it is
// given its own case.
char32_t language_icon(CodeLanguage l) {
  switch (l) {
    case CodeLanguage::Json:
    case CodeLanguage::Toml: return 0xEAD3;
    case CodeLanguage::Markdown: return 0xEF42;
    case CodeLanguage::PlainText: return 0xE873;
    default: return 0xE86F;
  }
}

std::string trust_server_names(const CodeWorkspace& w) {
  std::vector<std::string> names;
  for (const CodeDocument& d : w.documents) {
    if (d.language == CodeLanguage::Rust) names.push_back("rust-analyzer");
    if (d.language == CodeLanguage::Go) names.push_back("gopls");
  }
  // `std::unique` drops only equal neighbours, hence the sort. Two Rust files and a Go file,
  // opened in any order, read "gopls and rust-analyzer"; with neither language open the result is
  // empty.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? " and " : "") + names[i];
  return out;
}

std::string root_folder_name(std::string_view root) {
  while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.remove_suffix(1);
  // Both kinds of slash count. "/work/game/" has lost its trailing slash by now and gives "game".
  const std::size_t cut = root.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? root : root.substr(cut + 1);
  // These name no folder a reader would know, so the result is empty: "C:\" is trimmed to "C:" and
  // ends here. A root of slashes alone is trimmed to nothing and comes out empty too.
  if (last == ".." || last == "." || (last.size() == 2 && last[1] == ':')) return "";
  return std::string(last);
}

// The root is compared as exact text with the list: another spelling of the same folder, or a
// folder inside a listed one, does not match. Without a root the answer is false.
bool root_is_trusted(const CodeWorkspace& w) {
  return w.root && std::find(w.trusted_folders.begin(), w.trusted_folders.end(), *w.root) != w.trusted_folders.end();
}

std::string note_heading(std::string_view path, uint64_t first, uint64_t last) {
  std::string out = std::string(path) + "  " + std::to_string(first);
  if (first < last) out += "-" + std::to_string(last);
  return out;
}

// A note of white space alone, or an empty one, does not count. The note dialog holds its button
// and Ctrl+Enter to this same test.
bool note_savable(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") != std::string_view::npos; }

void show_side_bar_tabs(CodeWorkspace& w, const ui::Rect& strip) {
  struct Tab {
    SideBarTab tab;
    char32_t glyph;
    const char* tip;
  };
  static constexpr Tab kTabs[] = {{SideBarTab::Explorer, 0xE2C7, "Explorer (Ctrl+B)"},
                                  {SideBarTab::Search, 0xEF7A, "Search (Ctrl+Shift+F)"},
                                  {SideBarTab::Notes, 0xF1FC, "Notes (Ctrl+Alt+N Adds One)"},
                                  {SideBarTab::Extensions, 0xE87B, "Extensions"}};
  float y = strip.min.y + 4;
  for (const Tab& t : kTabs) {
    ImGui::SetCursorScreenPos({strip.min.x + 4, y});
    ImGui::PushID(int(t.tab));
    // With the side bar hidden no tab is lit, though `side_bar_tab` still remembers which was last
    // shown.
    const bool selected = !w.side_bar_hidden && w.side_bar_tab == t.tab;
    if (ui::text_icon_button({.glyph = glyph(t.glyph), .tooltip = std::string(t.tip), .size = 36, .selected = selected}).clicked)
      w.requests.push_back(request::ShowSideBarTab{t.tab});
    ImGui::PopID();
    y += 36 + 4;
  }
}

void show_side_bar(CodeWorkspace& w, WorkshopView& v, const ui::Rect& panel) {
  const ui::Theme theme = ui::ui_theme();
  // The other three views draw the whole panel themselves and return; only the explorer goes on
  // below.
  switch (w.side_bar_tab) {
    case SideBarTab::Search: return show_search_view(w);
    case SideBarTab::Notes: return show_notes_view(w);
    case SideBarTab::Extensions: return show_extensions_view(w);
    case SideBarTab::Explorer: break;
  }
  // The header: the title and, from the right, refresh and new file.
  const ui::Rect head = take_row(26);
  ImGui::SetCursorScreenPos({head.min.x + 12, head.min.y + 4});
  ui::section_header("Explorer");
  ImGui::SetCursorScreenPos({head.max.x - 8 - 26, head.min.y});
  if (ui::text_icon_button({.glyph = glyph(0xE5D5), .tooltip = "Refresh the File List", .size = 26}).clicked)
    w.requests.push_back(request::RefreshFiles{});
  ImGui::SetCursorScreenPos({head.max.x - 8 - 52, head.min.y});
  if (ui::text_icon_button({.glyph = glyph(0xE89C), .tooltip = "New File", .size = 26}).clicked)
    w.requests.push_back(request::RunCommand{WorkshopCommand::NewFile});
  ImGui::SetCursorScreenPos({panel.min.x, head.max.y + 4});
  // An error takes the place of the tree, even if files from an earlier listing are still held.
  if (w.files_error) {
    ImGui::Dummy({1, 16});
    label_row(16, 16, "No files: " + *w.files_error, font(ui::FontFamily::Proportional, 12), theme.danger);
    return;
  }
  const std::vector<ExplorerRow> rows = build_explorer_rows(w.files, w.collapsed_folders);
  // With no error, an empty list is taken as still loading. The rectangle is set only in the
  // frames that show this text, as `draw_workshop` clears it at the start of each.
  if (rows.empty()) {
    ImGui::Dummy({1, 16});
    label_row(16, 16, "Loading files...", font(ui::FontFamily::Proportional, 12), theme.faint);
    v.explorer_loading = ui::Rect{{panel.min.x, head.max.y}, panel.max};
    return;
  }
  const CodeDocument* current = w.current_document();
  std::vector<CodeRequest> asked;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  ImGui::BeginChild("halvern-code-explorer", {0, 0}, false);
  for (const ExplorerRow& row : rows) {
    const char32_t g = row.is_folder ? (row.expanded ? 0xE2C8 : 0xE2C7) : language_icon(language_for_path(row.path));
    // The path goes into the ID because each row uses the same menu name. `OpenPopup` and
    // `BeginPopup` both run under it, so the menu appears once, for the row that was clicked.
    ImGui::PushID(row.path.c_str());
    const ui::Response r = ui::tree_row(unsigned(row.depth), glyph(g), row.name,
                                        row.is_folder ? (row.expanded ? ui::TreeExpander::Expanded : ui::TreeExpander::Collapsed)
                                                      : ui::TreeExpander::Leaf,
                                        !row.is_folder && current && current->path == row.path);
    if (r.clicked) {
      if (row.is_folder) asked.push_back(request::ToggleFolder{row.path});
      else asked.push_back(request::OpenFile{row.path, std::nullopt});
    }
    if (r.hovered && ImGui::IsMouseClicked(1)) {
      v.menu_row = row.path;
      ImGui::OpenPopup("halvern-code-row-menu");
    }
    if (ImGui::BeginPopup("halvern-code-row-menu")) {
      if (ui::menu_row(glyph(0xE89C), "New File", false).clicked) {
        // Kept in the view until the rows are done, then handed to `file_prompt` below. The `true`
        // asks for the keyboard, which the dialog's field takes once.
        v.menu_prompt = prompt::NewFile{new_file_prefill(row), true};
        ImGui::CloseCurrentPopup();
      }
      // A folder's menu ends with New File; renaming and deleting are offered for files only.
      if (!row.is_folder) {
        if (ui::menu_row(glyph(0xE9A2), "Rename", false).clicked) {
          v.menu_prompt = prompt::Rename{row.path, row.path, true};
          ImGui::CloseCurrentPopup();
        }
        if (ui::menu_row(glyph(0xE92E), "Delete", true).clicked) {
          v.menu_prompt = prompt::DeleteFile{row.path};
          ImGui::CloseCurrentPopup();
        }
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  // Dear ImGui wants `EndChild` after each `BeginChild`, whatever that returned, and the pushed
  // colour popped after it to match.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // The exchange leaves the view's copy empty, so one choice in the menu opens one prompt, and a
  // prompt already closed does not come back.
  if (v.menu_prompt) w.file_prompt = std::exchange(v.menu_prompt, std::nullopt);
  for (CodeRequest& r : asked) w.requests.push_back(std::move(r));
}

// The pieces come in reading order, each moving the cursor down by its height, and the editor gets
// what is left. `d` points into the workspace's documents and is used to the end, so nothing
// called here may open or close one directly.
void show_editor_area(CodeWorkspace& w, WorkshopView& v, const ui::Rect& area) {
  ImGui::SetCursorScreenPos(area.min);
  CodeDocument* d = w.current_document();
  if (!w.documents.empty()) document_tabs(w, v);
  if (d) breadcrumbs(*d);
  if (any_rust_or_go(w) && w.root && !root_is_trusted(w) && !w.trust_prompt_dismissed) {
    const std::string message = trust_server_names(w) + " runs build scripts and macros from " +
                                root_folder_name(*w.root) + ". Start it only for code you trust.";
    if (auto b = banner(message, {"Not Now", "Trust Folder"})) {
      // 0 is the first label given to `banner`, "Not Now". The order of the labels and this test
      // must change together, or the answers would swap.
      if (*b == 0) w.requests.push_back(request::NotNow{});
      else w.requests.push_back(request::TrustFolder{});
      // The banner goes; the keys go back to the text.
      w.focus_editor = true;
    }
  }
  // A change the editor could not read asks even without unsaved edits:
  // the text shown is no longer the file's.
  if (d && d->changed_on_disk && (d->dirty || d->unreadable_on_disk)) {
    const std::size_t index = *w.current;
    const std::string message =
        d->unreadable_on_disk
            ? file_name(d->path) + " changed on disk and cannot be read here: " + *d->unreadable_on_disk + "."
            : file_name(d->path) + " changed on disk, and you have unsaved edits.";
    if (auto b = banner(message, {"Keep Mine", "Reload"})) {
      // 0 is "Keep Mine". The request names the document by the index it has now.
      if (*b == 0) w.requests.push_back(request::KeepMine{index});
      else w.requests.push_back(request::ReloadFromDisk{index});
      w.focus_editor = true;
    }
  }
  // A field asked for goes with the bar or its replace row, or gives way
  // to the query asked for after it.
  if (!w.find.bar_open || !w.find.replace_mode || w.find.focus_query) w.find.focus_replacement = false;
  if (d && w.find.bar_open) find_bar(w);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // `fixed_panel` sets the item spacing to 0, so the heights simply add up: with tabs, breadcrumbs
  // and a one-row find bar the editor starts 30 + 24 + 38 = 92 below the area's top. The left edge
  // is the area's own, not the cursor's.
  show_code_editor(w, v, {{area.min.x, at.y}, area.max});
}

void show_problems_panel(CodeWorkspace& w, const ui::Rect& panel) {
  const ui::Theme theme = ui::ui_theme();
  const std::vector<ProblemEntry> problems = collect_problems(w);
  const ui::Rect head = take_row(24);
  ImGui::SetCursorScreenPos({head.min.x + 16, head.min.y + 2});
  ui::section_header("Problems  " + std::to_string(problems.size()));
  ImGui::SetCursorScreenPos({head.max.x - 8 - 16, head.min.y + 4});
  // Only noted here and applied at the end, so the panel is drawn whole in the frame that laid it
  // out.
  const bool close = ui::text_icon_button({.glyph = glyph(0xE5CD), .tooltip = "Close the Panel", .size = 16}).clicked;
  ImGui::SetCursorScreenPos({panel.min.x, head.max.y});
  std::vector<CodeRequest> asked;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  // The rows scroll in a child window of their own, which keeps the header and its close button in
  // place.
  ImGui::BeginChild("halvern-code-problem-rows", {0, 0}, false);
  if (problems.empty()) {
    label_row(16, 24, "No problems in the open files or the game.", font(ui::FontFamily::Proportional, 12.5f), theme.faint);
  }
  ImDrawList* p = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const ProblemEntry& e = problems[i];
    ImGui::PushID(int(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // At least 1, because Dear ImGui refuses an invisible button of zero width.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const bool clicked = ImGui::InvisibleButton("problem", {width, 24});
    ImGui::PopID();
    const ui::Rect row{at, {at.x + width, at.y + 24}};
    // The hover test is about the last item, the button above; drawing on the list adds no item,
    // so it stays valid. The fill goes in before the text so that it lies under it.
    if (ImGui::IsItemHovered()) p->AddRectFilled(row.min, row.max, col(theme.hover));
    const float cy = row.centre().y;
    ui::aligned_text(p, row.min.x + 22, cy, ui::Align::Centre, glyph(e.is_warning ? 0xF083 : 0xF8B6),
                     font(ui::FontFamily::MaterialIcons, 15), col(e.is_warning ? theme.warning : theme.danger));
    // A message of several lines (a script error's stack) shows its first.
    const ui::Rect m = ui::aligned_text(p, row.min.x + 38, cy, ui::Align::Left, first_line(e.message),
                                        font(ui::FontFamily::Proportional, 12.5f), col(theme.text));
    // With a file this reads "main.luau [12, 5]", without one only "[12, 5]". It is placed 12
    // after the end of the message, so its column differs from row to row.
    const std::string where = (e.file ? *e.file + " " : "") + "[" + std::to_string(e.line) + ", " +
                              std::to_string(e.column) + "]";
    ui::aligned_text(p, m.max.x + 12, cy, ui::Align::Left, where, font(ui::FontFamily::Proportional, 12), col(theme.faint));
    if (clicked) asked.push_back(request::GoToPosition{e.file, e.line, e.column});
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  if (close) w.problems_shown = false;
  for (CodeRequest& r : asked) w.requests.push_back(std::move(r));
}

void show_debugger_strip(CodeWorkspace&, WorkshopView& v, const ui::Rect& panel) {
  if (!v.debug_pause) return;
  const ui::Theme theme = ui::ui_theme();
  // A reference into the view's copy of the stop. It holds for the whole strip because the buttons
  // only queue actions, which `apply_debug_actions` passes on after all panels are drawn.
  const engine::DebugStop& stop = *v.debug_pause;
  header_row(16, "Paused");
  label_row(16, 20, stop.file + ":" + std::to_string(stop.line), font(ui::FontFamily::Proportional, 12), theme.muted);
  // The four ways on, in order.
  struct Resume {
    const char* label;
    char32_t icon;
    ui::ButtonKind kind;
    uint8_t action;
  };
  static constexpr Resume kResumes[] = {{"Continue", 0xE037, ui::ButtonKind::Primary, engine::kResumeContinue},
                                        {"Step Over", 0, ui::ButtonKind::Secondary, engine::kResumeOver},
                                        {"Step Into", 0, ui::ButtonKind::Secondary, engine::kResumeInto},
                                        {"Step Out", 0, ui::ButtonKind::Secondary, engine::kResumeOut}};
  // The buttons go onto another line where the panel is too narrow for them.
  const float left = ImGui::GetCursorScreenPos().x + 16, right = panel.max.x - 8;
  ImGui::SetCursorScreenPos({left, ImGui::GetCursorScreenPos().y});
  for (std::size_t i = 0; i < std::size(kResumes); ++i) {
    const Resume& r = kResumes[i];
    ui::TextButton b{.label = r.label, .height = 22, .kind = r.kind};
    if (r.icon) {
      b.lead_icon = glyph(r.icon);
      b.lead_style = ui::IconStyle::Outlined;
    }
    if (i) {
      const float width = ui::text_button_size(b).x;
      // Joins the line first to learn where the button would start; `NewLine` then leaves that
      // line again if its right edge would pass the limit. The first button skips this, having
      // nothing to move away from.
      ImGui::SameLine(0, 4);
      if (ImGui::GetCursorScreenPos().x + width > right) {
        ImGui::NewLine();
        ImGui::Dummy({1, 4});
        ImGui::SetCursorScreenPos({left, ImGui::GetCursorScreenPos().y});
      }
    }
    if (ui::text_button(b).clicked) v.debug_actions.push_back(debug_action::Resume{r.action});
  }
  ImGui::Dummy({1, 8});
  // Each row boxed; a long value is cut at the row's middle, so that the
  // name and type on the left stay whole.
  const ui::KitFont mono = font(ui::FontFamily::Monospace, 12);
  auto debugger_row = [&](std::string_view left_text, std::string_view right_text, ui::Rgba left_colour) {
    const ui::Rect row = take_row(24);
    ImDrawList* p = ImGui::GetWindowDrawList();
    p->AddRectFilled({row.min.x + 10, row.min.y + 1}, {row.max.x - 10, row.max.y - 1}, col(theme.surface));
    p->AddRect({row.min.x + 10, row.min.y + 1}, {row.max.x - 10, row.max.y - 1}, col(theme.border));
    ui::aligned_text(p, row.min.x + 18, row.centre().y, ui::Align::Left, left_text, mono, col(left_colour));
    // The value is aligned to the right, so one that reaches past the middle loses its beginning
    // and keeps its end. The clip is narrowed within the current one, so rows scrolled out of the
    // list stay hidden.
    p->PushClipRect({row.centre().x, row.min.y}, {row.max.x - 14, row.max.y}, true);
    ui::aligned_text(p, row.max.x - 18, row.centre().y, ui::Align::Right, right_text, mono, col(theme.muted));
    p->PopClipRect();
  };
  // The stack and the locals scroll, below the buttons.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  // False means nothing of the child would show, so the rows are skipped, but `EndChild` is still
  // due. The background colour is read when the child begins and can be popped straight after.
  const bool listed = ImGui::BeginChild("##halvern-code-debug-list", {0, 0}, false);
  ImGui::PopStyleColor();
  if (listed) {
    header_row(16, "Call Stack");
    for (std::size_t i = 0; i < stop.frames.size(); ++i)
      debugger_row(stop.frames[i].function, stop.frames[i].source + ":" + std::to_string(stop.frames[i].line),
                   i == 0 ? theme.text : theme.muted);
    ImGui::Dummy({1, 8});
    header_row(16, "Locals  " + std::to_string(stop.locals.size()));
    for (const engine::DebugLocal& l : stop.locals) debugger_row(l.name + "  " + l.type, l.value, theme.text);
  }
  ImGui::EndChild();
}

// Runs only while `palette_query` holds a value, as it is read without a test. One pass finds the
// rows for the query, moves the selection, draws the field and rows, and acts on the choice last.
// The rows come from the query as it stood before this frame's typing.
void show_palette(CodeWorkspace& w, const ui::Rect& window) {
  const ui::Theme theme = ui::ui_theme();
  const float content = 560;
  // The rows of this frame.
  std::vector<std::string> labels, captions;
  std::vector<std::string> candidates;
  if (w.palette_mode == PaletteMode::GoToFile) {
    for (const ProjectFile& f : w.files) candidates.push_back(f.path);
  } else if (w.palette_mode == PaletteMode::Commands) {
    // The built-in commands go in first, in the order of their table, and the extensions' after
    // them; the captions below rely on that to tell them apart by index.
    for (const WorkshopCommandRow& r : workshop_command_rows()) candidates.emplace_back(r.label);
    for (const ExtensionInfo& e : w.extensions)
      for (const auto& c : e.commands) candidates.push_back("Extension: " + e.name + ": " + c.name);
  }
  if (w.palette_mode != PaletteMode::GoToLine) {
    const auto rows = workshop_command_rows();
    std::vector<PaletteMatch> matches = palette_matches(*w.palette_query, candidates);
    // Only files are cut to 12; every matching command stays in the list.
    if (w.palette_mode == PaletteMode::GoToFile && matches.size() > 12) matches.resize(12);
    for (const PaletteMatch& m : matches) {
      labels.push_back(candidates[m.index]);
      // With 20 built-in rows, match 3 takes the caption of row 3, while match 23 is an
      // extension's command and gets none. `labels` and `captions` grow together, so one index
      // serves both.
      captions.emplace_back(w.palette_mode == PaletteMode::Commands && m.index < rows.size() ? rows[m.index].caption : "");
    }
  }
  const std::size_t n = labels.size();
  if (n > 0) {
    ui::count_presses(ui::CountedKeys::plain_keys({key::kDown, key::kUp}));
    // Both moves wrap around. Of 5 rows with row 1 selected, 7 presses up give (1 + 5 - 2) % 5 =
    // 4; adding `n` first keeps the unsigned sum from going below zero. The test for rows above
    // keeps the remainder from dividing by zero.
    if (const int down = take_chord({key::kDown, false})) w.palette_selected = (w.palette_selected + down) % n;
    else if (const int up = take_chord({key::kUp, false})) w.palette_selected = (w.palette_selected + n - up % n) % n;
  }
  // The list can be shorter than in the last frame, so the selection is pulled back to its last
  // row, or to 0 when there are none.
  w.palette_selected = n ? std::min<std::size_t>(w.palette_selected, n - 1) : 0;
  bool run = take_chord({key::kEnter, false}) || take_chord({key::kPadEnter, false});
  bool close = take_chord({key::kEscape, false});
  std::optional<std::size_t> chosen;

  // The point given is the middle of the top edge: at a centre of 500 the window, 576 wide, runs
  // from 212 to 788.
  ImGui::SetNextWindowPos({window.centre().x, window.min.y + 64}, ImGuiCond_Always, {0.5f, 0});
  ImGui::SetNextWindowSize({content + 16, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme.surface));
  ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border));
  if (ImGui::Begin("##halvern-code-palette", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    ui::float_in_front();
    // Remembered before the flag is cleared. In this frame the field has yet to get the keyboard,
    // and letting go of the click that opened the palette would otherwise count as a click outside
    // and close it.
    const bool focus_pending = w.palette_focus;
    if (std::exchange(w.palette_focus, false)) ImGui::SetKeyboardFocusHere();
    std::string hint = w.palette_mode == PaletteMode::GoToFile ? "Go to File"
                       : w.palette_mode == PaletteMode::Commands ? "Type a Command"
                                                                 : "";
    if (w.palette_mode == PaletteMode::GoToLine) {
      const CodeDocument* d = w.current_document();
      const uint64_t lines = d ? d->text.lines() : 1;
      hint = "Line number (1 to " + std::to_string(lines) + ")";
    }
    const ui::TextFieldResponse field = ui::text_field(*w.palette_query, {.width = content, .glyph = glyph(0xEF7A),
                                                                          .style = ui::IconStyle::Outlined, .hint = hint,
                                                                          .id_text = "halvern-code-picker-field"});
    // New text gives another list, so the selection starts again from its first row.
    if (field.response.changed) w.palette_selected = 0;
    if (field.submitted) run = true;
    // Return with nothing to run leaves the query as it was, and the field
    // keeps the keyboard (its Return let go of it), so typing goes on in it.
    if (run && n == 0 && w.palette_mode != PaletteMode::GoToLine) ui::give_keyboard_to_field("halvern-code-picker-field");
    if (!field.response.focused && !focus_pending && ImGui::IsMouseReleased(0) && !ImGui::IsWindowHovered())
      close = true;
    if (w.palette_mode == PaletteMode::GoToLine) {
      // Enter closes the palette here even when the text is not a line number; then no request
      // goes out and the caret stays.
      if (run) {
        close = true;
        if (std::optional<uint64_t> line = parse_go_to_line(*w.palette_query)) w.requests.push_back(request::GoToLine{*line});
      }
    } else {
      ImGui::Dummy({1, 4});
      ImDrawList* p = ImGui::GetWindowDrawList();
      if (labels.empty())
        label_row(12, 26, "No Matches", font(ui::FontFamily::Proportional, 12.5f), theme.faint);
      for (std::size_t i = 0; i < n; ++i) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushID(int(i));
        if (ImGui::InvisibleButton("row", {content, 26})) chosen = i;
        ImGui::PopID();
        const bool lit = i == w.palette_selected;
        if (ImGui::IsItemHovered()) ui::request_cursor(ui::CursorKind::Pointer);
        if (lit) {
          p->AddRectFilled(at, {at.x + content, at.y + 26}, col(theme.accent_soft));
          p->AddRectFilled(at, {at.x + 2, at.y + 26}, col(theme.accent));
        } else if (ImGui::IsItemHovered()) {
          p->AddRectFilled(at, {at.x + content, at.y + 26}, col(theme.hover));
        }
        float caption_w = 0;
        // The caption is drawn first because the label is cut to what it leaves. A caption of 90
        // starts at 460 and the label gets 560 - 90 - 34 = 436, from 12 to 448, which keeps 12
        // between them.
        if (!captions[i].empty())
          caption_w = ui::aligned_text(p, at.x + content - 10, at.y + 13, ui::Align::Right, captions[i],
                                       font(ui::FontFamily::Proportional, 11.5f), col(theme.faint)).width();
        const ui::KitFont lf = lit ? ui::ui_font(13, ui::FontWeight::Medium) : font(ui::FontFamily::Proportional, 13);
        ui::aligned_text(p, at.x + 12, at.y + 13, ui::Align::Left,
                         ui::elide_text(labels[i], lf, std::max(20.0f, content - caption_w - 34)), lf, col(theme.text));
      }
      // Comes after the rows, so if a click and Enter fall in the same frame, the selected row
      // wins over the clicked one.
      if (run && n > 0) chosen = w.palette_selected;
    }
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (chosen) {
    // A command is found again by its text, built-in ones first, and the first match is the one
    // that runs. The extension text is put together here just as it was for the candidates; if the
    // two differed, choosing such a row would only close the palette.
    const std::string& label = labels[*chosen];
    if (w.palette_mode == PaletteMode::GoToFile) {
      w.requests.push_back(request::OpenFile{label, std::nullopt});
    } else {
      bool found = false;
      for (const WorkshopCommandRow& r : workshop_command_rows())
        if (r.label == label) {
          w.requests.push_back(request::RunCommand{r.command});
          found = true;
          break;
        }
      for (const ExtensionInfo& e : w.extensions)
        for (const auto& c : e.commands)
          if (!found && "Extension: " + e.name + ": " + c.name == label) {
            w.requests.push_back(request::RunExtension{e.id, c.name});
            found = true;
          }
    }
    close = true;
  }
  // Left until last, since the field and the list both read the query through the optional that is
  // cleared here.
  if (close) {
    w.palette_query.reset();
    w.focus_editor = true;
  }
}

namespace {

// The Workshop's dialogs, by their windows' names.
constexpr const char* kNoteDialog = "##halvern-code-note";
constexpr const char* kNamePrompt = "##halvern-code-name-prompt";
constexpr const char* kClosePrompt = "##halvern-code-close-prompt";

// The note window's top-left corner: under the line being noted, or where
// the Workshop puts it for a file not shown, kept inside the window.
ImVec2 note_window_corner(const CodeWorkspace& w, const ui::Rect& window, ImVec2 size) {
  // Where the note is larger than the window, the upper bound would fall below the lower: a note
  // 384 wide in a window from 0 to 300 gives -84. The inner `max` lifts it to 0, so the note
  // starts at the left edge and runs over the right.
  const auto [x, y] = w.note_window_pos.value_or(std::pair{320.0f, 120.0f});
  return {std::clamp(x, window.min.x, std::max(window.min.x, window.max.x - size.x)),
          std::clamp(y, window.min.y, std::max(window.min.y, window.max.y - size.y))};
}

}  // namespace

// The same condition under which `draw_workshop` calls `show_workshop_dialogs`; a new kind of
// dialog has to be added to both.
bool workshop_dialog_asked(const CodeWorkspace& w) {
  return w.note_editor || w.file_prompt || w.close_prompt;
}

// Goes by the windows' names instead of the workspace's state, so it and `workshop_dialog_asked`
// can differ. The names are the constants the dialogs are opened with, so a renamed window is
// still found.
bool workshop_dialog_shown() {
  return ui::window_shown(kNoteDialog) || ui::window_shown(kNamePrompt) || ui::window_shown(kClosePrompt);
}

// Shows one dialog at a time: the note comes before the file prompt, and that before the close
// prompt, which waits, still set, until the others are gone. The bodies only set flags; the state
// they refer to is cleared after their window has ended.
void show_workshop_dialogs(CodeWorkspace& w, const ui::Rect& window) {
  const ui::Theme theme = ui::ui_theme();
  // The prompts' places are the whole screen's, not the Workshop's region.
  const ImGuiViewport* screen = ImGui::GetMainViewport();
  const ImVec2 screen_centre{screen->Pos.x + screen->Size.x / 2, screen->Pos.y + screen->Size.y / 2};
  struct Frame {
    ImVec2 at;
    ImVec2 pivot;  // the point of the window put at `at`, as fractions of its size
    float margin = 16, rounding = 0;
  };
  auto dialog = [&](const char* id, float width, const std::function<void()>& body, Frame frame) {
    ImGui::SetNextWindowPos(frame.at, ImGuiCond_Always, frame.pivot);
    // A height of 0 with the auto-resize flag lets the content decide it, so only the width is
    // fixed.
    ImGui::SetNextWindowSize({width, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {frame.margin, frame.margin});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.rounding);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border));
    if (ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_AlwaysAutoResize)) {
      ui::float_in_front();
      body();
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
  };
  const ui::KitFont title = ui::ui_font(14, ui::FontWeight::Semibold);
  auto title_row = [&](std::string_view text) { label_row(0, 20, text, title, theme.text); };
  // Read without being taken, for the note and the file prompt. The close prompt does not use it:
  // `read_workshop_chords` has already closed that one by the time this runs.
  const bool escape = ImGui::IsKeyPressed(key::kEscape, false);

  if (w.note_editor) {
    NoteEditor& note = *w.note_editor;
    bool save = false, cancel = escape;
    constexpr float kNoteWidth = 360, kNoteMargin = 12;
    // An auto-sized window's height is known only once it has been drawn, so the last one is used
    // to keep the note inside the window. The first time there is none, and 150 stands in for it.
    const ImGuiWindow* shown = ImGui::FindWindowByName(kNoteDialog);
    const ImVec2 size{kNoteWidth + 2 * kNoteMargin, shown ? shown->Size.y : 150};
    const Frame frame{note_window_corner(w, window, size), {0, 0}, kNoteMargin, 4};
    dialog(kNoteDialog, kNoteWidth + 2 * kNoteMargin, [&] {
      label_row(0, 18, note_heading(note.path, note.line, note.end_line), font(ui::FontFamily::Proportional, 12), theme.muted);
      ImGui::Dummy({1, 4});
      if (std::exchange(note.focus, false)) ImGui::SetKeyboardFocusHere();
      ui::text_field(note.text, {.id_text = "halvern-code-note-text", .rows = 3});
      ImGui::Dummy({1, 8});
      const bool savable = note_savable(note.text);
      if (ui::text_button({.label = note.editing ? "Save Note" : "Add Note", .height = 26,
                           .kind = ui::ButtonKind::Primary, .enabled = savable}).clicked)
        save = true;
      // Ctrl+Enter saves, as plain Enter belongs to the text's own rows. It is held to the same
      // test as the button, which shows disabled while the note is blank.
      if (savable && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(key::kEnter, false)) save = true;
      ImGui::SameLine(0, 8);
      if (ui::text_button({.label = "Cancel", .height = 26, .kind = ui::ButtonKind::Quiet}).clicked) cancel = true;
      if (note.editing) {
        ImGui::SameLine(0, 8);
        if (ui::text_icon_button({.glyph = glyph(0xE92E), .tooltip = "Delete Note", .size = 26}).clicked) {
          w.requests.push_back(request::DeleteNote{*note.editing});
          // Deleting also closes the editor, by the same way as Cancel, so the text being edited
          // is dropped along with the note.
          cancel = true;
        }
      }
    }, frame);
    // Cancelled, it gives the open document the keyboard back (saved, it
    // does once the note is stored).
    if (save) {
      // The request carries no text, so the editor has to stay as it is until the request is
      // handled. Saving is tested first and wins over an Escape in the same frame.
      w.requests.push_back(request::SaveNote{});
    } else if (cancel) {
      w.note_editor.reset();
      w.focus_editor = true;
    }
    return;
  }
  if (w.file_prompt) {
    bool done = escape;
    std::optional<CodeRequest> asked;
    dialog(kNamePrompt, 420, [&] {
      // The body is compiled once for each kind of prompt. The `if constexpr` branches are needed
      // because the kinds hold different fields: a deletion has a path but no name to edit.
      std::visit(
          [&](auto& p) {
            using P = std::decay_t<decltype(p)>;
            constexpr bool is_delete = std::is_same_v<P, prompt::DeleteFile>;
            title_row(std::is_same_v<P, prompt::NewFile>   ? "New File"
                      : std::is_same_v<P, prompt::Rename>  ? "Rename"
                      : is_delete                          ? "Delete File"
                                                           : "New Extension");
            ImGui::Dummy({1, 8});
            bool confirm = false;
            if constexpr (is_delete) {
              label_row(0, 20, p.path, font(ui::FontFamily::Monospace, 12.5f), theme.muted);
            } else {
              if (std::exchange(p.focus, false)) ImGui::SetKeyboardFocusHere();
              // Typing keeps the folder: a new name goes after it, a rename
              // replaces the file's name only.
              std::size_t keep = p.name.size();
              if constexpr (std::is_same_v<P, prompt::Rename>) {
                const std::size_t slash = p.name.rfind('/');
                // Renaming "src/a.rs" keeps the first 4 characters and selects "a.rs"; without a
                // slash the whole name is selected. A new file prefilled with "src/" keeps all 4,
                // so typing goes on after the slash.
                keep = slash == std::string::npos ? 0 : slash + 1;
              }
              confirm = ui::text_field(p.name, {.id_text = "halvern-code-file-name", .focus_selects_from = keep}).submitted;
            }
            ImGui::Dummy({1, 12});
            const char* action = std::is_same_v<P, prompt::Rename> ? "Rename" : is_delete ? "Delete" : "Create";
            if (ui::text_button({.label = action, .height = 26,
                                 .kind = is_delete ? ui::ButtonKind::Danger : ui::ButtonKind::Primary}).clicked)
              confirm = true;
            ImGui::SameLine(0, 8);
            if (ui::text_button({.label = "Cancel", .height = 26, .kind = ui::ButtonKind::Quiet}).clicked) done = true;
            // Leaves the body only. A Cancel noted just above still closes the prompt, as `done`
            // is read after the window has ended.
            if (!confirm) return;
            done = true;
            if constexpr (std::is_same_v<P, prompt::NewFile>) asked = request::NewFile{std::string(trim_text(p.name))};
            else if constexpr (std::is_same_v<P, prompt::Rename>) asked = request::RenameFile{p.old_path, std::string(trim_text(p.name))};
            else if constexpr (is_delete) asked = request::DeleteFile{p.path};
            else asked = request::NewExtension{std::string(trim_text(p.name))};
          },
          *w.file_prompt);
    }, {{screen_centre.x, screen->Pos.y + 96}, {0.5f, 0}});
    // Sent before the prompt is cleared below. Confirming closes the prompt at once, without
    // waiting to see how the request turns out.
    if (asked) w.requests.push_back(std::move(*asked));
    // Gone, it gives the open document the keyboard back.
    if (done) {
      w.file_prompt.reset();
      w.focus_editor = true;
    }
    return;
  }
  if (w.close_prompt) {
    const std::string path = *w.close_prompt;
    // The prompt remembers a path, not an index, because documents can be closed or moved while it
    // is open. The index is looked up anew in each frame, just before a request needs it.
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < w.documents.size(); ++i)
      if (w.documents[i].path == path) index = i;
    bool done = false;
    dialog(kClosePrompt, 360, [&] {
      title_row("Save changes to " + file_name(path) + "?");
      ImGui::Dummy({1, 12});
      if (ui::text_button({.label = "Save", .height = 26, .kind = ui::ButtonKind::Primary}).clicked && index) {
        w.requests.push_back(request::SaveAndClose{*index});
        done = true;
      }
      ImGui::SameLine(0, 8);
      if (ui::text_button({.label = "Don't Save", .height = 26}).clicked && index) {
        w.requests.push_back(request::CloseWithoutSaving{*index});
        done = true;
      }
      ImGui::SameLine(0, 8);
      if (ui::text_button({.label = "Cancel", .height = 26, .kind = ui::ButtonKind::Quiet}).clicked) done = true;
    }, {{screen_centre.x, screen_centre.y - 40}, {0.5f, 0.5f}});
    // Also closes by itself when the document is no longer open, as there is nothing left to save.
    if (done || !index) {
      w.close_prompt.reset();
      w.focus_editor = true;
    }
  }
}

void show_workspace_notice(CodeWorkspace& w, WorkshopView& v, const ui::Rect& window) {
  if (!w.notice) return;
  // The time is checked before drawing, so a notice whose time has come is not shown for another
  // frame.
  if (w.notice->expires <= w.now()) {
    w.notice.reset();
    return;
  }
  const ui::Theme theme = ui::ui_theme();
  const ui::KitFont f = ui::ui_font(13, ui::FontWeight::Medium);
  const ImVec2 size = ui::text_size(w.notice->text, f);
  const ImVec2 box{size.x + 24, size.y + 24};
  // Centred, with its bottom 40 above the window's: a text of 176 by 16 makes a box of 200 by 40,
  // which in a window of 1000 by 700 starts at (400, 620).
  const ImVec2 at{std::round(window.centre().x - box.x / 2), window.max.y - 40 - box.y};
  // The foreground list is drawn over all windows, so the notice also shows above the palette and
  // the dialogs, and being no window it takes no clicks.
  ImDrawList* p = ImGui::GetForegroundDrawList();
  p->AddRectFilled(at, {at.x + box.x, at.y + box.y}, col(theme.surface), 4);
  p->AddRect(at, {at.x + box.x, at.y + box.y}, col(theme.border), 4);
  ui::aligned_text(p, at.x + 12, at.y + box.y / 2, ui::Align::Left, w.notice->text, f,
                   col(w.notice->kind == NoticeKind::Error ? theme.danger : theme.text));
  // Asks for another frame even if no input comes, or an expired notice would stay on screen until
  // something else caused a repaint. An earlier time already asked for in this frame is kept.
  v.repaint_after = std::min(v.repaint_after.value_or(0.25), 0.25);
}

}  // namespace hv::code
