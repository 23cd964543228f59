#pragma once
// A frame around a piece of a page: inner margins that narrow the width
// the piece lays out in, an optional card look painted behind it, and
// the item spacing inside it.

#include <imgui.h>

#include <optional>

#include "ui/kit/response.h"

namespace hv::player {

struct Margins {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct FrameLook {
  ui::Rgba fill;    // premultiplied
  ui::Rgba stroke;  // 1 point, premultiplied; alpha 0 for none
  float radius = 0;
  ui::Rgba shadow{0, 0, 0, 0};  // premultiplied, offset (0, 4) and 16 blur; alpha 0 for none
};

// Lays its content out inside the margins from the cursor, as wide as the
// available width; on close the frame is one item of the outer layout,
// painted behind its content when it has a look.
class InsetFrame {
 public:
  InsetFrame(Margins margins, std::optional<FrameLook> look = std::nullopt,
             std::optional<float> item_spacing = std::nullopt);
  ~InsetFrame();
  InsetFrame(const InsetFrame&) = delete;
  InsetFrame& operator=(const InsetFrame&) = delete;

  // The frame's outer rectangle, known once the frame is closed.
  ui::Rect close();

 private:
  Margins margins_;
  std::optional<FrameLook> look_;
  bool spacing_pushed_ = false;
  bool closed_ = false;
  ImVec2 origin_{};
  float saved_work_max_ = 0, saved_content_max_ = 0;
  float saved_indent_ = 0;
  ImDrawList* painter_ = nullptr;
  ImDrawListSplitter layers_;
  ui::Rect rect_;
};

// One column of a row of columns: its content lays out `width` points wide
// from the cursor; the next column, if any, follows `gap` points to the
// right, on the same line.
class Column {
 public:
  explicit Column(float width);
  ~Column();
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  // Ends this column and places the cursor for the next one.
  void next(float gap);

 private:
  void end();
  bool ended_ = false;
  float saved_work_max_ = 0, saved_content_max_ = 0, saved_indent_ = 0;
};

// The toolkit's own item spacing, for cards inside a page frame that
// spaces its items wider.
inline constexpr float kCardItemSpacing = 4;

// A card look: the card fill, a 1-point faint stroke, radius 8.
FrameLook card_look(bool dark);

// Whether the toolkit's current visuals are the dark ones.
bool visuals_are_dark();

}  // namespace hv::player
