/*
 * Draws the template cards and the wrapping grid of projects, and turns clicks into state for
 * others to act on. Nothing is opened, renamed or deleted here: a click fills `pending`, resets
 * the new project dialog, or sets one of the list's rename, describe and remove records. Which
 * card's menu is open is kept as a folder path in the list, so it lasts from frame to frame.
 * Within a card the order matters: menu button, then menu, then the card itself, and last the
 * decision whether the click was the card's.
 */
#include "player/pages/project_cards.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/pages/project_texts.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

constexpr Rgba kDangerDark{255, 107, 107, 255}, kDangerLight{194, 58, 58, 255};

// Hashes the key under the folder's path, so the same key gives each project its own id. The id
// also depends on the window being built, so a flag has to be set and read from the same window.
ImGuiID folder_id(const std::filesystem::path& folder, std::string_view key) {
  ImGui::PushID(folder.c_str());
  const ImGuiID id = ImGui::GetID(key.data(), key.data() + key.size());
  ImGui::PopID();
  return id;
}

ui::KitFont card_font(ui::FontFamily family, float size) { return ui::kit_font(family, size); }

// Wraps the next item to a new line when it would pass the row's right end.
void place_in_row(float width, float& x_used, float row_left, float row_right, bool first) {
  // The half point absorbs rounding where cards fill the row exactly: two cards of 160 with the 16
  // gap need 336, and a row of 336 must still hold both.
  if (!first && x_used + 16 + width <= row_right + 0.5f) {
    ImGui::SameLine(0, 16);
    x_used += 16 + width;
  } else {
    // The 16 points between rows include the style's item spacing, counted twice: with a spacing
    // of 4 this adds 8, and from 8 upwards it adds nothing.
    if (!first) add_space(std::max(16 - 2 * ImGui::GetStyle().ItemSpacing.y, 0.0f));
    x_used = row_left + width;
  }
}

// Wraps at `width`, but never narrower than 40 points.
void description_text(ImDrawList* painter, const ImVec2& at, const std::string& text, float width, Rgba colour) {
  const ui::KitFont f = card_font(ui::FontFamily::Proportional, 11.5f);
  painter->AddText(f.font, f.size, at, paint_colour(colour), text.data(), text.data() + text.size(),
                   std::max(width, 40.0f));
}

}  // namespace

char32_t template_glyph(std::string_view template_id) {
  if (template_id == "blank") return 0xF720;
  if (template_id == "vr") return 0xF4C5;
  return 0xEFC9;
}

void icon_label(bool dark, const ui::Rect& rect, std::string_view template_id) {
  const LauncherPalette& p = launcher_palette(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(rect.min, rect.max, paint_colour(p.well_fill), 16);
  painter->AddRect(rect.min, rect.max, paint_colour(p.outline), 16, 0, 1);
  const ImVec2 c = rect.centre();
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(template_glyph(template_id)),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 28), paint_colour(p.ink_dim));
}

void template_cards(bool dark, NewProjectDialog& dialog, const LauncherPrefs& prefs) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 12});
  // Three cards and two gaps of 12 fill the row: 684 points give cards of 220. Below 468 the cards
  // stay at 148 and run past the row's end, since this row does not wrap.
  const float c = template_card_width(ImGui::GetContentRegionAvail().x);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  bool first = true;
  for (const ProjectTemplate& t : kProjectTemplates) {
    if (!first) ImGui::SameLine();
    first = false;
    const std::string key = "template-" + std::string(t.id);
    const ui::Response r = ui::interact(ImGui::GetID(key.c_str()), {c, 168}, {.click = true});
    if (r.hovered) ui::request_cursor(ui::CursorKind::Pointer);
    // Only the painting depends on visibility; the click is handled for every card.
    if (r.visible) {
      const ui::Rect& b = r.rect;
      painter->AddRectFilled(b.min, b.max, paint_colour(r.hovered ? p.control_fill : p.card_fill), 8);
      painter->AddRect(b.min, b.max, paint_colour(p.outline), 8, 0, 1);
      icon_label(dark, {{b.min.x + 12, b.min.y + 12}, {b.max.x - 12, b.min.y + 72}}, t.id);
      const ui::KitFont title = card_font(ui::FontFamily::FiraSemibold, 14);
      painter->AddText(title.font, title.size, {b.min.x + 14, b.min.y + 84}, paint_colour(p.ink), t.title.data(),
                       t.title.data() + t.title.size());
      // The text keeps 14 points clear on both sides, so a card of 220 wraps it at 192.
      description_text(painter, {b.min.x + 14, b.min.y + 106}, std::string(t.description), c - 28, p.ink_dim);
    }
    if (r.clicked) {
      // The reset comes first, so that it cannot overwrite the template chosen here.
      dialog.reset(prefs);
      dialog.template_id = std::string(t.id);
    }
  }
  ImGui::PopStyleVar();
}

namespace {

struct MenuRow {
  char32_t icon;
  std::string_view label, key;
};
// The keys serve twice: they make the rows' ids and choose the action in card_menu, where a key
// other than "rename" or "desc" falls through to deletion. A new row therefore needs a branch of
// its own there.
constexpr MenuRow kMenuRows[] = {
    {0xF097, "Rename", "rename"}, {0xE873, "Edit description", "desc"}, {0xE92E, "Delete", "delete"}};

// The open card menu: a window of its own above the grid, so the cards
// under it take no pointer while it is shown.
void card_menu(const ProjectGrid& g, const LocalProject& entry, const ui::Rect& square, bool& pressed_outside) {
  const LauncherPalette& p = launcher_palette(g.dark);
  const Rgba danger = g.dark ? kDangerDark : kDangerLight;
  // The box hangs 4 points below the button with their right edges in line. Its rows start at 4,
  // 38 and 72 and the last ends at 104, inside the 112. A fourth row would end at 138, so it needs
  // a greater height both here and in the window size below.
  const ImVec2 box_max{square.max.x, square.max.y + 4 + 112};
  const ImVec2 box_min{box_max.x - 168, square.max.y + 4};
  // Set in each frame the menu is drawn, so the menu follows its card when the grid scrolls.
  ImGui::SetNextWindowPos(box_min);
  ImGui::SetNextWindowSize({168, 112});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##project-card-menu", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
  // The toolkit reads both values in Begin, so they are popped at once and don't reach anything
  // drawn later.
  ImGui::PopStyleVar(2);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(box_min, box_max, paint_colour(p.card_fill), 8);
  painter->AddRect(box_min, box_max, paint_colour(p.outline), 8, 0, 1);
  int index = 0;
  for (const MenuRow& row : kMenuRows) {
    const ImVec2 rmin{box_min.x + 4, box_min.y + 4 + 34.0f * static_cast<float>(index++)};
    const ui::Rect rect{rmin, {rmin.x + 160, rmin.y + 32}};
    const ui::Response r = ui::interact_at(folder_id(entry.path, row.key), rect, {.click = true});
    if (r.hovered) {
      ui::request_cursor(ui::CursorKind::Pointer);
      painter->AddRectFilled(rect.min, rect.max, paint_colour(p.control_fill), 6);
    }
    const bool is_delete = row.key == "delete";
    const float cy = (rect.min.y + rect.max.y) / 2;
    ui::aligned_text(painter, rect.min.x + 10, cy, ui::Align::Left, ui::icon_glyph(row.icon),
                     card_font(ui::FontFamily::MaterialIconsOutlined, 16), paint_colour(is_delete ? danger : p.ink_muted));
    ui::aligned_text(painter, rect.min.x + 34, cy, ui::Align::Left, row.label, card_font(ui::FontFamily::FiraMedium, 13),
                     paint_colour(is_delete ? danger : p.ink));
    if (!r.clicked) continue;
    // The menu closes as its row opens a window. `entry` belongs to the grid's own copy of the
    // list, so it stays valid whatever changes in the list. Each record takes the folder's path
    // along, which lets the window work without the card.
    g.list.menu_project.reset();
    if (row.key == "rename")
      g.list.rename = RenameDialog{entry.path, entry.name, ""};
    else if (row.key == "desc")
      g.list.describe = DescriptionDialog{entry.path, entry.description, ""};
    else
      g.list.remove = DeleteDialog{entry.path, entry.name};
  }
  // End is due whatever Begin returned.
  ImGui::End();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImRect box(box_min, box_max), button(square.min, square.max);
  // This looks at the press, not the release, so the menu closes as soon as the button goes down.
  // The menu button's square is left out because a press there belongs to the button.
  pressed_outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !box.Contains(mouse) && !button.Contains(mouse);
}

}  // namespace

void project_grid(const ProjectGrid& g) {
  const LauncherPalette& p = launcher_palette(g.dark);
  // The cards may change the list (a menu row opens a window), so they
  // draw from a copy.
  const std::vector<LocalProject> entries = g.list.projects;
  // The art's height follows from the card's full width at 16:9: a card of 160 has art 90 high and
  // is 178 high in all.
  const float w = g.card_width, h = w * 9 / 16;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float row_left = ImGui::GetCursorScreenPos().x;
  const float row_right = row_left + ImGui::GetContentRegionAvail().x;
  float x_used = row_left;
  bool first = true;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // A click is reported on release, so the frame of the release still counts as pressing. Without
  // it the flag below would be cleared just before the click it has to hold back.
  const bool pressing = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  // One menu a frame: a menu button taken from the keyboard while another
  // card's menu shows opens its own from the next frame.
  bool menu_drawn = false;

  for (const LocalProject& entry : entries) {
    place_in_row(w, x_used, row_left, row_right, first);
    first = false;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect thumb{{at.x + 7, at.y + 7}, {at.x + w - 7, at.y + 7 + h}};
    // The menu button, 25 points in from the card's top-right corner; it
    // comes before the card so that it takes the pointer over it.
    const ImVec2 mc{thumb.max.x - 18, thumb.min.y + 18};
    const ui::Rect square{{mc.x - 14, mc.y - 14}, {mc.x + 14, mc.y + 14}};
    // A press that closed this card's menu is no click on the card when it
    // is let go; a click on another card opens that one.
    const ImGuiID closed_flag = folder_id(entry.path, "menu-closed-by-press");
    if (!pressing) ui::set_ui_flag(closed_flag, false);
    const ui::Response menu_button = ui::interact_at(folder_id(entry.path, "menu"), square, {.click = true});
    if (menu_button.clicked) g.list.menu_project = entry.path;
    // The menu shows in the frame of the click that opens it: the toolkit
    // gives a press to the windows the last frame showed, so a row pressed
    // in the next frame finds its menu there, however slow the frames.
    const bool menu_open = g.list.menu_project && *g.list.menu_project == entry.path;
    bool pressed_outside = false;
    if (menu_open && !menu_drawn) {
      card_menu(g, entry, square, pressed_outside);
      menu_drawn = true;
    }
    // The 88 points under the art's height hold the top inset, the name, the description and the
    // change time.
    const ui::Response card = ui::interact(folder_id(entry.path, "card"), {w, h + 88}, {.click = true});
    if (card.hovered || menu_button.hovered) ui::request_cursor(ui::CursorKind::Pointer);
    const ui::Rect& b = card.rect;
    if (card.visible) {
      painter->AddRectFilled(b.min, b.max, paint_colour(p.card_fill), 22);
      painter->AddRect(b.min, b.max, paint_colour(p.outline), 22, 0, 1);
      // template_glyph has no case for "3d", so the cards show its fallback glyph.
      icon_label(g.dark, thumb, "3d");
      // The chip is measured at 14 and painted at 11.
      const ImVec2 word = ui::text_size("Draft", card_font(ui::FontFamily::Proportional, 14));
      const ImVec2 chip_min{thumb.min.x + 9, thumb.min.y + 9};
      const ImVec2 chip_max{chip_min.x + word.x + 18, chip_min.y + word.y + 10};
      painter->AddRectFilled(chip_min, chip_max, paint_colour(g.dark ? Rgba{255, 246, 236, 255} : p.control_fill), 6);
      ui::aligned_text(painter, (chip_min.x + chip_max.x) / 2, (chip_min.y + chip_max.y) / 2, ui::Align::Centre,
                       "Draft", card_font(ui::FontFamily::FiraSemibold, 11),
                       paint_colour(g.dark ? Rgba{74, 58, 49, 255} : p.ink_muted));
      painter->AddCircleFilled(mc, 12, paint_colour(menu_button.hovered ? p.control_fill
                                                    : g.dark              ? Rgba{14, 23, 35, 217}
                                                                          : Rgba{217, 217, 217, 217}));
      ui::aligned_text(painter, mc.x, mc.y, ui::Align::Centre, ui::icon_glyph(0xE5D3),
                       card_font(ui::FontFamily::MaterialIconsOutlined, 16), paint_colour(p.ink_muted));
      // Texts longer than the card stop at its inner edge.
      painter->PushClipRect({b.min.x + 11, b.min.y}, {b.max.x - 11, b.max.y}, true);
      // On a card of 160 the name starts 109 points down and the next line at 131. The change time
      // stands at 149 below a description and moves up to 131 without one.
      const float name_top = thumb.max.y + 12;
      const ui::KitFont name_font = card_font(ui::FontFamily::FiraSemibold, 15);
      // A long name ends in "…" rather than in half a letter.
      const std::string name = ui::elide_text(entry.name, name_font, w - 22);
      painter->AddText(name_font.font, name_font.size, {b.min.x + 11, name_top}, paint_colour(p.ink), name.data(),
                       name.data() + name.size());
      float next = name_top + 22;
      const ui::KitFont small = card_font(ui::FontFamily::Proportional, 12);
      // Tested after shortening and trimming, so a description of nothing but white space takes up
      // no line.
      if (const std::string d = card_description(entry.description); !d.empty()) {
        painter->AddText(small.font, small.size, {b.min.x + 11, next}, paint_colour(p.ink_muted), d.data(),
                         d.data() + d.size());
        next += 18;
      }
      // There is no line when the change time is unknown or lies after `now`.
      if (entry.modified)
        if (auto edited = edited_line(*entry.modified, g.now))
          painter->AddText(small.font, small.size, {b.min.x + 11, next}, paint_colour(p.ink_dim), edited->data(),
                           edited->data() + edited->size());
      painter->PopClipRect();
    }
    // The path is compared again because a menu row may have cleared it in this same frame. The
    // flag then remembers the press until the button has been let go.
    if (pressed_outside && g.list.menu_project == entry.path) {
      g.list.menu_project.reset();
      ui::set_ui_flag(closed_flag, true);
    }
    // A click opens the project unless its menu is open or it lands by the
    // menu button; a double click opens it always.
    const bool near_button = std::abs(mouse.x - mc.x) <= 14 && std::abs(mouse.y - mc.y) <= 14;
    // `menu_open` was taken before the menu closed above, so it covers the frame of the press; the
    // flag covers the frames from then to the release.
    const bool menu_took_it = menu_open || ui::ui_flag(closed_flag, false);
    if (card.double_clicked || (card.clicked && !menu_took_it && !near_button))
      g.pending = project_request::OpenProject{entry.path};
  }

  // With no projects `first` is still true, and the tile starts the row without a gap above it.
  place_in_row(w, x_used, row_left, row_right, first);
  const ui::Response tile = ui::interact(ImGui::GetID("new-project-tile"), {w, h + 72}, {.click = true});
  if (tile.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  if (tile.visible) {
    // The outline is 1.5 thick and centred on its path, so moving it in by 0.75 keeps the whole
    // stroke inside the tile.
    painter->AddRect({tile.rect.min.x + 0.75f, tile.rect.min.y + 0.75f},
                     {tile.rect.max.x - 0.75f, tile.rect.max.y - 0.75f},
                     paint_colour(g.dark ? Rgba{28, 34, 38, 38} : Rgba{2, 7, 14, 46}), 22, 0, 1.5f);
    const ImVec2 c = tile.rect.centre();
    ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, "+  New project", card_font(ui::FontFamily::FiraSemibold, 14),
                     paint_colour(p.ink_muted));
  }
  // No template is set after the reset, unlike on the template cards, so the dialog keeps the one
  // the reset leaves.
  if (tile.clicked) g.dialog.reset(g.prefs);
}

}  // namespace hv::player
