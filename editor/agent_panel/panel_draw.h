#pragma once
// The Agent panel's small drawing pieces: texts in a family and size, rows
// laid out from both ends at a fixed height, and frames drawn behind what
// they hold.

#include <imgui.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/response.h"
#include "ui/widgets/rich_text.h"

namespace hv::editor {

inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();

struct PanelFont {
  ui::FontFamily family = ui::FontFamily::Proportional;
  float size = 12;
};
inline constexpr PanelFont body_font(float size) { return {ui::FontFamily::Proportional, size}; }
inline constexpr PanelFont mono_font(float size) { return {ui::FontFamily::Monospace, size}; }
inline constexpr PanelFont medium_font(float size) { return {ui::FontFamily::FiraMedium, size}; }
inline constexpr PanelFont semibold_font(float size) { return {ui::FontFamily::FiraSemibold, size}; }
inline constexpr PanelFont icon_font(float size) { return {ui::FontFamily::MaterialIconsOutlined, size}; }


float round_32nd(float v);
ImVec2 panel_text_size(std::string_view text, PanelFont font);
// Paints one line with its left edge at x and its vertical centre at y.
ui::Rect paint_line(float x, float y, std::string_view text, PanelFont font, ui::Rgba colour);
// The text cut with "…" to fit `width`; the whole text when it fits.
std::string fit_with_ellipsis(std::string_view text, PanelFont font, float width);

// Text laid out in one run of one font and colour, wrapped at `wrap`.
ui::RichLayout plain_layout(std::string_view text, PanelFont font, ui::Rgba colour, float wrap);
// A laid-out text placed at the cursor; the user can select it by dragging
// and copy the selection with Ctrl+C.
ui::Rect text_block(const ui::RichLayout& layout);

// A row of a fixed height at the cursor, `width` wide; items are taken from
// the left and from the right and centred vertically. The row's item is
// added when it ends.
class PanelRow {
 public:
  PanelRow(float width, float height, float spacing);
  ~PanelRow();
  PanelRow(const PanelRow&) = delete;
  PanelRow& operator=(const PanelRow&) = delete;

  // The top left corner for an item of this size, and the space taken.
  ImVec2 take_left(ImVec2 size);
  ImVec2 take_right(ImVec2 size);
  void space(float width) { x_ += width; }
  float room() const { return std::max(0.0f, right_ - x_); }
  float middle() const { return origin_.y + height_ * 0.5f; }

  ui::Rect label(std::string_view text, PanelFont font, ui::Rgba colour);
  ui::Rect label_right(std::string_view text, PanelFont font, ui::Rgba colour);
  // A one-line label no wider than the room left (or `max`), cut with an
  // ellipsis and showing the whole text on hover when cut.
  ui::Rect one_line(std::string_view text, PanelFont font, ui::Rgba colour, float max = kUnlimited);
  // The kit's 16 x 18 glyph badge.
  ui::Response badge(char32_t glyph, ui::Rgba colour);

 private:
  ImVec2 origin_;
  float width_, height_, spacing_;
  float x_, right_;
  bool first_left_ = true, first_right_ = true;
};

// A frame as wide as `width` whose fill and border go behind what is drawn
// inside it between construction and destruction; inner margins per side.
class PanelFrame {
 public:
  struct Look {
    std::optional<ui::Rgba> fill;
    std::optional<ui::Rgba> border;
    float radius = 3;
    float left = 0, right = 0, top = 0, bottom = 0;
  };
  PanelFrame(float width, const Look& look);
  ~PanelFrame();
  PanelFrame(const PanelFrame&) = delete;
  PanelFrame& operator=(const PanelFrame&) = delete;
  // The width inside the margins.
  float inner() const { return inner_; }

 private:
  Look look_;
  ImVec2 origin_;
  float width_, inner_;
  ImDrawListSplitter splitter_;
};

// Moves the cursor down by exactly `height`, with no item spacing after.
void add_space(float height);

// The toolkit's interaction height: the height of a framed widget.
float interaction_height();

}  // namespace hv::editor
