/*
 * Builds the rows, section headers, captions and buttons that the inspector tabs are drawn from. A
 * row passes through named_row, which lays out the label cell, runs the widget and then records
 * where it was drawn; custom_row skips the recording. Widgets edit the caller's value in place and
 * return whether it changed, so no row keeps state of its own. What lasts between frames is the
 * caller's set of closed titles and the spot map that set_spot_map points to.
 */
#include "editor/inspector/rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::editor {

namespace {

constexpr float kLabelWidth = 76;
SpotMap* g_spots = nullptr;  // the UI pass's thread only

// The widget's row: the label cell, then the widget on the same line,
// centred on the row's height.
template <class Widget>
bool labelled(std::string_view label, Widget&& widget) {
  const float h = row_height();
  // The label scopes the widget's ImGui ID, so two rows with the same label need different
  // sections or a scope of their own.
  ImGui::PushID(label.data(), label.data() + label.size());
  row_label_cell(h, label, ui::ui_theme().muted);
  ImGui::SameLine(0, 0);
  const float top = ImGui::GetCursorPosY();
  // Centres a widget taken as 26 high: 3 points down in a 32 row, none in a 26 row.
  ImGui::SetCursorPosY(top + std::max(0.0f, (h - 26) / 2));
  const bool changed = widget();
  ImGui::PopID();
  return changed;
}

// The row's widget is named by its accessible name, else by its label.
template <class Widget>
bool named_row(std::string_view label, std::string_view name, Widget&& widget) {
  const bool changed = labelled(label, widget);
  // Must follow the widget directly, because the spot is the rectangle of ImGui's last item.
  note_spot(name.empty() ? label : name);
  return changed;
}

void item_tooltip(std::string_view text) {
  if (!text.empty() && ImGui::IsItemHovered()) ui::tooltip_beside_item(text);
}

}  // namespace

void collapse_section(SectionSet& closed, std::string_view title) {
  if (!closed.contains(title)) closed.emplace(title);
}

// The header is drawn with the state before the click, but the result is the state after it, so
// the body appears or goes in the same frame. The erase relies on the title being in the set,
// which holds because open was false.
bool inspector_section_open(SectionSet& closed, std::string_view title) {
  bool open = !closed.contains(title);
  ImGui::PushID(title.data(), title.data() + title.size());
  const ui::Response header = ui::inspector_section(title, open);
  ImGui::PopID();
  note_spot(title);
  if (header.clicked) {
    if (open)
      collapse_section(closed, title);
    else
      closed.erase(closed.find(title));
    open = !open;
  }
  return open;
}

// A closed section never calls its body, so anything the body does besides drawing, such as
// rounding a value, is skipped too.
void section(SectionSet& closed, std::string_view title, const std::function<void()>& body) {
  if (!inspector_section_open(closed, title)) return;
  ImGui::Dummy({0, 2});
  // Keeps equal labels in different sections apart: the project tab has a Version row under both
  // Saves and Release.
  ImGui::PushID(title.data(), title.data() + title.size());
  body();
  ImGui::PopID();
  ImGui::Dummy({0, 8});
}

void caption(std::string_view text, float size, ui::Rgba colour) {
  ImGui::PushFont(ui::kit_font(ui::FontFamily::Proportional, size).font);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::col32(colour));
  // A wrap position of 0 wraps at the right edge of the content area.
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

bool panel_button(std::string label, int kind, bool enabled, std::string_view tooltip, char32_t glyph) {
  // The kind is cast unchecked, so callers must pass a number that ButtonKind has. The label is
  // moved from here, which is why the spot below is noted under b.label.
  ui::TextButton b{.label = std::move(label), .height = 22, .kind = ui::ButtonKind(kind), .enabled = enabled};
  if (glyph) {
    b.lead_icon = ui::icon_glyph(glyph);
    b.lead_style = ui::IconStyle::Outlined;
  }
  ui::Response r = ui::text_button(b);
  note_spot(b.label);
  if (!tooltip.empty()) ui::show_tooltip(r, tooltip);
  return r.clicked && enabled;
}

// The map is borrowed: it must stay alive until another map or null is set.
void set_spot_map(SpotMap* spots) { g_spots = spots; }

void note_spot(std::string_view name) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  note_spot(name, ScreenRect{a.x, a.y, b.x, b.y});
}

// A name noted again overwrites its rectangle, so the last item drawn under it wins. Entries are
// not removed here, so a name that is no longer drawn keeps its old place until the map's owner
// clears it.
void note_spot(std::string_view name, const ScreenRect& r) {
  if (!g_spots) return;
  if (auto it = g_spots->find(name); it != g_spots->end())
    it->second = r;
  else
    g_spots->emplace(std::string(name), r);
}

// 2.5 gives 3 and -2.5 gives -3; NaN and the infinities pass through.
float round_half_away(float v) { return std::isfinite(v) ? std::round(v) : v; }

float row_height() { return ui::roomy_rows() ? 32.0f : 26.0f; }

std::vector<ChoiceOption> choice_options(std::string_view default_text, const std::vector<std::string>& values,
                                         std::string_view current) {
  std::vector<ChoiceOption> out;
  out.push_back({"", std::string(default_text)});
  bool listed = false;
  for (const std::string& v : values) {
    out.push_back({v, v});
    listed = listed || v == current;
  }
  // Keeps a value whose file has gone visible and selected. With values a and b and current c, the
  // options are the default, a, b and "c (missing)"; with an empty current only the first three.
  if (!current.empty() && !listed) out.push_back({std::string(current), std::string(current) + " (missing)"});
  return out;
}

size_t chosen_option(const std::vector<ChoiceOption>& options, std::string_view target) {
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i].value == target) return i;
  return 0;
}

// A label wider than 68 points widens its own cell, so the widget beside it starts further right
// than in the other rows.
void row_label_cell(float height, std::string_view label, ui::Rgba colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
  const float width = std::max(kLabelWidth, ui::text_size(label, font).x + 8);
  ImGui::Dummy({width, height});
  ui::aligned_text(ImGui::GetWindowDrawList(), at.x, at.y + height / 2, ui::Align::Left, label, font,
                   ui::col32(colour));
}

bool number_row(std::string_view label, std::string_view name, float& value, float speed,
                std::optional<std::pair<float, float>> range, std::string_view tooltip) {
  return named_row(label, name, [&] {
    // The comparison is made after the clamp, so dragging past the end from a value already at the
    // limit reports no change. NaN equals nothing, itself included, so a value that was NaN and
    // still is needs the second test to count as unchanged.
    const float before = value;
    ui::drag_field(name, value, speed, range);
    item_tooltip(tooltip);
    // Typed text may bring anything; the range holds whatever came.
    if (range && !std::isnan(value)) value = std::clamp(value, range->first, range->second);
    return !(value == before) && !(std::isnan(value) && std::isnan(before));
  });
}

bool whole_row(std::string_view label, std::string_view name, uint32_t& value, float speed,
               std::optional<std::pair<float, float>> range, std::string_view tooltip) {
  return named_row(label, name, [&] {
    // A double holds every 32-bit whole number exactly, where a float starts to skip them above
    // 16777216.
    double whole = value;
    const std::pair<double, double> held = range ? std::pair<double, double>(range->first, range->second)
                                                 : std::pair<double, double>(0, 4294967295.0);
    ui::whole_field(name, whole, speed, held);
    item_tooltip(tooltip);
    const uint32_t now = whole_u32(std::clamp(whole, held.first, held.second));
    if (now == value) return false;
    value = now;
    return true;
  });
}

bool text_row(std::string_view label, std::string& text, std::string_view hint, std::string_view id) {
  return named_row(label, id, [&] {
    // The text is compared with a copy, so an edit that ends on the same bytes in one frame is no
    // change.
    const std::string before = text;
    ui::text_field(text, {.hint = std::string(hint), .id_text = std::string(id)});
    return text != before;
  });
}

bool switch_row(std::string_view label, std::string_view name, bool& value) {
  return named_row(label, name, [&] { return ui::toggle_switch(value, name).changed; });
}

bool colour_button(std::string_view name, Rgb8& colour) {
  float rgb[3] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f};
  // ImGui hides what follows the two hash signs but still counts it in the ID.
  const std::string id = std::string(name) + "##colour";
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4, 5});
  // The picker's pop-up keeps a margin inside its border: the docks it opens
  // from lay out their own windows without one.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
  const bool edited = ImGui::ColorEdit3(id.c_str(), rgb,
                                        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                            ImGuiColorEditFlags_Uint8 | ImGuiColorEditFlags_NoAlpha);
  ImGui::PopStyleVar(2);
  if (!edited) return false;
  // Clamped before the cast so that no channel wraps round. Rounding brings an untouched channel
  // back to its byte: 128 / 255 * 255 gives 128, where truncation could give 127.
  const Rgb8 picked{uint8_t(std::lround(std::clamp(rgb[0], 0.0f, 1.0f) * 255)),
                    uint8_t(std::lround(std::clamp(rgb[1], 0.0f, 1.0f) * 255)),
                    uint8_t(std::lround(std::clamp(rgb[2], 0.0f, 1.0f) * 255))};
  // The picker can report an edit too small to move a byte; that is no change.
  if (picked == colour) return false;
  colour = picked;
  return true;
}

bool colour_row(std::string_view label, std::string_view name, Rgb8& colour) {
  return named_row(label, name, [&] { return colour_button(name, colour); });
}

bool vector_row(std::string_view label, std::string_view name, Vec3f& value, float speed) {
  return named_row(label, name, [&] { return ui::drag_vec3(name, value.data(), speed); });
}

bool combo_box(std::string_view id, std::string_view name, size_t& index, const std::vector<std::string>& displays,
               float width) {
  if (displays.empty()) return false;
  // Writes the held index back to the caller even when nothing is picked, so callers that must
  // keep the stored value pass a copy.
  index = std::min(index, displays.size() - 1);
  const std::string combo_id = "##" + std::string(id);
  ImGui::SetNextItemWidth(width);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {8, 5});
  bool changed = false;
  if (ImGui::BeginCombo(combo_id.c_str(), displays[index].c_str())) {
    for (size_t i = 0; i < displays.size(); ++i) {
      // Entries are told apart by position, so two with the same text still work.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(displays[i].c_str(), i == index) && i != index) {
        index = i;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopStyleVar();
  (void)name;
  return changed;
}

bool choice_row(std::string_view label, std::string_view id, std::string& target,
                const std::vector<ChoiceOption>& options) {
  return named_row(label, id, [&] {
    size_t index = chosen_option(options, target);
    std::vector<std::string> displays;
    displays.reserve(options.size());
    for (const ChoiceOption& o : options) displays.push_back(o.display);
    if (!combo_box(id, label, index, displays, ImGui::GetContentRegionAvail().x) || index >= options.size())
      return false;
    if (options[index].value == target) return false;
    // The option's value is written, not its display: the default writes an empty string, and a
    // missing entry its name without the suffix.
    target = options[index].value;
    return true;
  });
}

bool index_row(std::string_view label, std::string_view name, std::string_view id, uint64_t& index,
               const std::vector<std::string_view>& entries) {
  return named_row(label, name, [&] {
    std::vector<std::string> displays(entries.begin(), entries.end());
    // An index past the end shows the last entry but stays stored until the user picks another: 9
    // over three entries shows the third. Picking that shown entry changes nothing.
    size_t i = std::min<size_t>(index, entries.empty() ? 0 : entries.size() - 1);
    if (!combo_box(id, name, i, displays, ImGui::GetContentRegionAvail().x)) return false;
    index = i;
    return true;
  });
}

bool custom_row(std::string_view label, const std::function<bool()>& content) {
  return labelled(label, [&] {
    // The group makes the content one item and keeps its further lines to the right of the label
    // cell.
    ImGui::BeginGroup();
    const bool changed = content();
    ImGui::EndGroup();
    return changed;
  });
}

}  // namespace hv::editor
