#include "ui/widgets/value_fields.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <imgui_internal.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <limits>

#include "ui/kit/kit.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

// A number typed or pasted with a decimal comma ("12,5") means what it
// does with a point; the toolkit's number field would drop the comma and
// read 125. While the field's text is open, its typed characters and the
// clipboard it pastes from have their commas as points.
struct PointsClipboard {
  const char* (*read)(void*) = nullptr;
  void* data = nullptr;
  std::string text;
};
thread_local PointsClipboard g_points_clipboard;

const char* clipboard_with_points(void*) {
  PointsClipboard& c = g_points_clipboard;
  const char* text = c.read ? c.read(c.data) : nullptr;
  c.text = text ? text : "";
  std::replace(c.text.begin(), c.text.end(), ',', '.');
  return c.text.c_str();
}

// True when the clipboard was wrapped, to be put back after the field.
bool commas_as_points(ImGuiID field) {
  ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::TempInputIsActive(field)) return false;
  for (ImWchar& c : io.InputQueueCharacters)
    if (c == ',') c = '.';
  g_points_clipboard.read = io.GetClipboardTextFn;
  g_points_clipboard.data = io.ClipboardUserData;
  io.GetClipboardTextFn = clipboard_with_points;
  return true;
}

void clipboard_back() {
  ImGui::GetIO().GetClipboardTextFn = g_points_clipboard.read;
  g_points_clipboard = {};
}

// Whether the field's open text reads as a number, the whole of it: the
// toolkit reads a leading number and skips the rest ("1e" as 1), or reads
// nothing at all (empty, "-") and leaves the value as it was. Its own
// operators ("+2", "*2", "/2" on the value the text opened with) count
// when a number follows them.
bool text_is_number(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '*' || text.front() == '/')) {
    text.remove_prefix(1);
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  }
  if (text.empty()) return false;
  const std::string whole(text);
  char* end = nullptr;
  (void)std::strtof(whole.c_str(), &end);
  return end == whole.c_str() + whole.size();
}

// The layout of the window's current line, as an item leaves it.
struct LineLayout {
  ImVec2 cursor, prev_line, max, ideal_max, line_size, prev_line_size;
  float base_offset = 0, prev_base_offset = 0;
  static LineLayout of(const ImGuiWindow& w) {
    const ImGuiWindowTempData& dc = w.DC;
    return {dc.CursorPos,    dc.CursorPosPrevLine,      dc.CursorMaxPos,          dc.IdealMaxPos, dc.CurrLineSize,
            dc.PrevLineSize, dc.CurrLineTextBaseOffset, dc.PrevLineTextBaseOffset};
  }
  void restore(ImGuiWindow& w) const {
    ImGuiWindowTempData& dc = w.DC;
    dc.CursorPos = cursor;
    dc.CursorPosPrevLine = prev_line;
    dc.CursorMaxPos = max;
    dc.IdealMaxPos = ideal_max;
    dc.CurrLineSize = line_size;
    dc.PrevLineSize = prev_line_size;
    dc.CurrLineTextBaseOffset = base_offset;
    dc.PrevLineTextBaseOffset = prev_base_offset;
  }
};

// The drag-value widget in a box `width` wide and 26 high, stretched to
// fill it, over a float or (for whole numbers beyond a float's 24 bits) a
// double, shown by `format`.
template <class T>
Response sized_drag_value(float width, const char* id, T& value, float speed, T lo, T hi, const char* format) {
  constexpr ImGuiDataType kType = std::is_same_v<T, double> ? ImGuiDataType_Double : ImGuiDataType_Float;
  constexpr T kMax = std::numeric_limits<T>::max();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImVec2 padding = g.Style.FramePadding;
  // Dragged values use the monospace text style.
  ImGui::PushFont(text_style_font(TextStyle::Monospace).font);
  const float font_height = ImGui::GetFontSize();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {padding.x, std::max(0.0f, (26 - font_height) * 0.5f)});
  ImGui::SetNextItemWidth(width);
  // A negative zero would read "-0"; it is the same number.
  if (value == 0) value = 0;
  const T before = value;
  const bool clamp = lo > -kMax || hi < kMax;
  const ImGuiID field = ImGui::GetID(id);
  // The value the field had as its text opened (NaN while it is closed):
  // the field applies its text as it is typed, and a number beyond what a
  // value holds ("1e39") goes back to this rather than to what its first
  // digits made (1e3). It would reach the game as no number at all.
  const bool typing = ImGui::TempInputIsActive(field);
  const ImGuiID typed_from_key = ImHashStr("typed from", 0, field);
  T* typed_from = kit_memory<T>(typed_from_key);
  if (typing && (!typed_from || std::isnan(*typed_from)))
    typed_from = set_kit_memory<T>(typed_from_key, value);
  else if (!typing && typed_from)
    *typed_from = std::numeric_limits<T>::quiet_NaN();
  // Open, the text follows the value as it changes from elsewhere (another
  // person's edit in a live session): not typed into, it shows the new
  // value; typed into, Escape goes back to it. Else the field would write
  // its old number back over the change, at once or as it lets go.
  const ImGuiID given_key = ImHashStr("given", 0, field);
  const T* given = kit_memory<T>(given_key);
  if (typing && std::isfinite(value)) {
    char shown[64];
    char bare_format[32];
    ImGui::DataTypeFormatString(shown, IM_ARRAYSIZE(shown), kType, &value,
                                ImParseFormatTrimDecorations(format, bare_format, IM_ARRAYSIZE(bare_format)));
    ImStrTrimBlanks(shown);
    const bool elsewhere = given && !std::isnan(*given) && !(*given == value);
    if (follow_open_field(field, shown, elsewhere) && typed_from) *typed_from = value;
  }
  const bool points = commas_as_points(field);
  ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const LineLayout line = LineLayout::of(window);
  ImGui::DragScalar(id, kType, &value, speed, clamp ? &lo : nullptr, clamp ? &hi : nullptr, format,
                    clamp ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None);
  // Open as text, the field lays itself out again from its own top, on a
  // line of its own height: in a row taller than the field (a label cell
  // beside it) the rows below would move up while it is open, and a click
  // aimed at one of them just then would land off it. The line is laid out
  // as the closed field leaves it.
  if (typing || ImGui::TempInputIsActive(field)) {
    line.restore(window);
    ImGui::ItemSize(g.LastItemData.Rect, g.Style.FramePadding.y);
  }
  if (points) clipboard_back();
  const bool has_typed_from = typed_from && std::isfinite(*typed_from);
  if (!std::isfinite(value)) value = has_typed_from ? *typed_from : before;
  // A text that is no number (emptied by the toolkit's own undo, a lone
  // "-", "1e" with its exponent still to come) holds the value from before
  // the typing, as Escape does: else the value would keep the last number
  // applied while the field shows none, and Enter would commit it. Read
  // also in the pass the text closes in, as Enter may come with the keys
  // that emptied it.
  if (typing && has_typed_from) {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(field);
    if (state && state->TextAIsValid &&
        !text_is_number({state->TextA.Data, static_cast<std::size_t>(state->CurLenA)}))
      value = *typed_from;
  }
  // What the open text gave the caller this pass (NaN while it is closed).
  if (ImGui::TempInputIsActive(field))
    set_kit_memory<T>(given_key, value);
  else if (given)
    set_kit_memory<T>(given_key, std::numeric_limits<T>::quiet_NaN());
  ImGui::PopStyleVar();
  ImGui::PopFont();
  Response r;
  r.id = g.LastItemData.ID;
  r.rect = {g.LastItemData.Rect.Min, g.LastItemData.Rect.Max};
  r.visible = true;
  r.hovered = ImGui::IsItemHovered();
  r.pressed = ImGui::IsItemActive();
  r.dragged = r.pressed;
  r.changed = value != before;
  r.drag_stopped = ImGui::IsItemDeactivated();
  record_sense(r.id, {.click = true, .drag = true, .enabled = true});
  return r;
}

}  // namespace

Rgba mix_colour(Rgba a, Rgba b, float t) {
  auto ch = [t](uint8_t x, uint8_t y) {
    const float v = std::round(static_cast<float>(x) * (1 - t) + static_cast<float>(y) * t);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Response drag_field(std::string_view label, float& value, float speed, std::optional<std::pair<float, float>> range) {
  const std::string id = "##" + std::string(label);
  const float lo = range ? range->first : -FLT_MAX;
  const float hi = range ? range->second : FLT_MAX;
  return sized_drag_value(ImGui::GetContentRegionAvail().x, id.c_str(), value, speed, lo, hi, "%.4g");
}

Response whole_field(std::string_view label, double& value, float speed, std::pair<double, double> range) {
  const std::string id = "##" + std::string(label);
  return sized_drag_value(ImGui::GetContentRegionAvail().x, id.c_str(), value, speed, range.first, range.second,
                          "%.0f");
}

float vec3_field_width(float available, float item_spacing) {
  return std::max((available - 2 * item_spacing) / 3, 24.0f);
}

bool drag_vec3(std::string_view label, float values[3], float speed) {
  const Theme t = ui_theme();
  const float w = vec3_field_width(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x);
  const Rgba axes[3] = {t.axis_x, t.axis_y, t.axis_z};
  const char letters[3] = {'X', 'Y', 'Z'};
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    const std::string id = "##" + std::string(label) + ' ' + letters[i];
    const Response r = sized_drag_value(w, id.c_str(), values[i], speed, -FLT_MAX, FLT_MAX, "%.4g");
    ImGui::GetWindowDrawList()->AddRectFilled({r.rect.min.x + 1, r.rect.min.y + 1},
                                              {r.rect.min.x + 3, r.rect.max.y - 1}, col32(axes[i]));
    changed |= r.changed;
  }
  return changed;
}

Response toggle_switch(bool& value, std::string_view label) {
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  Response r = interact(id, {32, 18}, {.click = true, .drag = false, .enabled = true});
  if (r.clicked) {
    value = !value;
    r.changed = true;
  }
  if (r.visible) {
    const Theme th = ui_theme();
    const float t = animate_bool(id, value);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(r.rect.min, r.rect.max, col32(mix_colour(th.field_bg, th.text, t)), 3);
    painter->AddRect({r.rect.min.x + 0.5f, r.rect.min.y + 0.5f}, {r.rect.max.x - 0.5f, r.rect.max.y - 0.5f},
                     col32(mix_colour(th.border_strong, th.text, t)), 3, 0, 1);
    const float cx = r.rect.min.x + 10 + (r.rect.width() - 20) * t;
    const float cy = r.rect.centre().y;
    painter->AddRectFilled({cx - 6, cy - 6}, {cx + 6, cy + 6}, col32(mix_colour(th.faint, th.base, t)), 2);
  }
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return r;
}

bool segmented_text(int& index, std::string_view first, std::string_view second) {
  const Theme t = ui_theme();
  const KitFont font = kit_font(FontFamily::FiraMedium, 12);
  const std::string_view labels[2] = {first, second};
  const float widths[2] = {text_size(first, font).x + 20, text_size(second, font).x + 20};
  const ImGuiID area = ImGui::GetID("segmented_text");
  const Response track = interact(area, {widths[0] + widths[1] + 4, 26}, {.click = false, .drag = false});
  if (!track.visible) return false;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(track.rect.min, track.rect.max, col32(t.field_bg), 3);
  painter->AddRect({track.rect.min.x + 0.5f, track.rect.min.y + 0.5f}, {track.rect.max.x - 0.5f, track.rect.max.y - 0.5f},
                   col32(t.field_border), 3, 0, 1);
  bool changed = false;
  float x = track.rect.min.x + 2;
  for (int i = 0; i < 2; ++i) {
    const Rect seg{{x, track.rect.min.y + 2}, {x + widths[i], track.rect.min.y + 24}};
    x += widths[i];
    ImGui::PushID(area);
    const ImGuiID id = ImGui::GetID(labels[i].data(), labels[i].data() + labels[i].size());
    ImGui::PopID();
    const Response r = interact_at(id, seg, {.click = true, .drag = false, .enabled = true});
    if (i == index) {
      painter->AddRectFilled(seg.min, seg.max, col32(t.control_hover), 2);
      painter->AddRect({seg.min.x + 0.5f, seg.min.y + 0.5f}, {seg.max.x - 0.5f, seg.max.y - 0.5f},
                       col32(t.border_strong), 2, 0, 1);
    }
    aligned_text(painter, seg.centre().x, seg.centre().y, Align::Centre, labels[i], font,
                 col32(i == index || r.hovered ? t.text : t.muted));
    if (r.hovered) request_cursor(CursorKind::Pointer);
    if (r.clicked && i != index) {
      index = i;
      changed = true;
    }
  }
  return changed;
}

}  // namespace hv::ui
