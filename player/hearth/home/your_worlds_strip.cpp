/*
 * Draws one row, 56 points high, and reports a click on its last pill. It first measures the fixed
 * parts, then takes entries in order while they fit, and only then draws. Counting and drawing
 * both use world_pill_width, so a pill takes exactly the room it was counted for. This code keeps
 * no state between frames.
 */
#include "player/hearth/home/your_worlds_strip.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "player/hearth/launcher_palette.h"
#include "player/hearth/thumbnail.h"
#include "player/hearth/world_catalogue.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

ui::KitFont strip_font(ui::FontFamily family, float size) { return ui::kit_font(family, size); }

// `cy` is the pill's vertical centre. The fonts must match those in world_pill_width, or the text
// could outgrow its pill.
void two_lines(ImDrawList* painter, const LauncherPalette& p, float x, float cy, std::string_view top,
               std::string_view bottom) {
  ui::aligned_text(painter, x, cy - 8, ui::Align::Left, top, strip_font(ui::FontFamily::FiraSemibold, 13.5f),
                   paint_colour(p.ink));
  ui::aligned_text(painter, x, cy + 9, ui::Align::Left, bottom, strip_font(ui::FontFamily::FiraMedium, 11.5f),
                   paint_colour(p.ink_dim));
}

}  // namespace

float world_pill_width(std::string_view name, std::string_view subtitle) {
  // 78 is the text's start at 58 (6 of margin, the 44-point thumbnail, 8 of gap) plus 20 of room
  // after it.
  return std::max(ui::text_size(name, strip_font(ui::FontFamily::FiraSemibold, 13.5f)).x,
                  ui::text_size(subtitle, strip_font(ui::FontFamily::FiraMedium, 11.5f)).x) +
         78;
}

bool your_worlds_strip(bool dark, std::span<const YourWorldEntry> entries) {
  const LauncherPalette& p = launcher_palette(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // The 10 must match the gap added to each pill's width in the fit count below.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, ImGui::GetStyle().ItemSpacing.y});
  // Both edges are taken before anything is placed, because the cursor moves with each item and
  // "Library" is painted last from these values.
  const float row_top = ImGui::GetCursorScreenPos().y;
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const ui::KitFont library = strip_font(ui::FontFamily::FiraMedium, 13);
  const ui::KitFont title = strip_font(ui::FontFamily::FiraSemibold, 16), sub = strip_font(ui::FontFamily::FiraMedium, 12);
  const float heading_width = std::max(ui::text_size("Your worlds", title).x, ui::text_size("Jump back in", sub).x);
  // The worlds that fit whole between the heading and "Make a world" with
  // "Library" at the end; the last ones are left out of a narrow row.
  float used = heading_width + 10 + 168 + 16 + ui::text_size("Library", library).x;
  std::size_t shown = 0;
  for (const YourWorldEntry& entry : entries) {
    const float w = world_pill_width(world_info(entry.world).title, entry.subtitle) + 10;
    // Stops at the first misfit: a narrower entry further on is not tried, so the shown ones are
    // an unbroken start of the list, as first() needs.
    if (used + w > right - ImGui::GetCursorScreenPos().x) break;
    used += w;
    ++shown;
  }
  entries = entries.first(shown);
  // The heading, centred on the pills' height.
  {
    const float w = heading_width;
    const ui::Response heading = ui::interact(ui::position_id("your-worlds-heading"), {w, 56}, {});
    const float cy = heading.rect.centre().y;
    ui::aligned_text(painter, heading.rect.min.x, cy - 9, ui::Align::Left, "Your worlds", title, paint_colour(p.ink));
    ui::aligned_text(painter, heading.rect.min.x, cy + 10, ui::Align::Left, "Jump back in", sub,
                     paint_colour(p.ink_dim));
  }
  for (const YourWorldEntry& entry : entries) {
    ImGui::SameLine();
    const WorldInfo& world = world_info(entry.world);
    // The id follows the world rather than its place in the row, so each entry needs a different
    // world.
    const std::string id = "your-world-" + std::string(entry.world);
    const ui::Response pill = ui::interact(ImGui::GetID(id.c_str()),
                                           {world_pill_width(world.title, entry.subtitle), 56}, {.click = true});
    const ui::Rect& r = pill.rect;
    const float x = r.min.x, cy = r.centre().y;
    painter->AddRectFilled(r.min, r.max, paint_colour(p.card_fill), 6);
    painter->AddRect(r.min, r.max, paint_colour(p.outline), 6, 0, 1);
    thumbnail_image(painter, "thumb/" + std::string(world.id), {{x + 6, cy - 22}, {x + 50, cy + 22}}, 6,
                    {255, 255, 255, 255});
    two_lines(painter, p, x + 58, cy, world.title, entry.subtitle);
    accessible_label(world.title, r);
  }
  ImGui::SameLine();
  const ui::Response make = ui::interact(ImGui::GetID("your-worlds-make"), {168, 56}, {.click = true});
  if (make.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  {
    const ui::Rect& r = make.rect;
    const float x = r.min.x, cy = r.centre().y;
    painter->AddRect(r.min, r.max, paint_colour(p.hairline), 6, 0, 1.5f);
    painter->AddRectFilled({x + 7, cy - 21}, {x + 49, cy + 21}, paint_colour(p.control_fill), 6);
    ui::aligned_text(painter, x + 28, cy, ui::Align::Centre, ui::icon_glyph(0xE145),
                     strip_font(ui::FontFamily::MaterialIconsOutlined, 18), paint_colour(p.ink_muted));
    two_lines(painter, p, x + 57, cy, "Make a world", "Opens Halvern Engine");
    accessible_label("Make a world", r);
  }
  // "Library" at the row's right end, not clickable.
  ImGui::SameLine();
  ui::aligned_text(painter, right, row_top + 28, ui::Align::Right, "Library", library, paint_colour(p.ink_muted));
  // The text above is only painted and adds no layout item. This empty one completes the SameLine
  // and moves the cursor below the full 56 points.
  ImGui::Dummy({0, 56});
  ImGui::PopStyleVar();
  return make.clicked;
}

}  // namespace hv::player
