// The scene view's small helpers: the terrain brush's arguments, presence
// places through the camera, the name tag's colours and shape, and the
// framed area's space.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/viewport/viewport_helpers.h"
#include "json/text/writer.h"
#include "ui/kit/kit.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The arguments are compared as JSON text, so the test pins member order and number form as well
// as values: a whole radius prints as 8.0, a layer as 3, and the float 0.1f as 0.1 without its
// rounding tail.
TEST(StrokeArgs, NameModesWriteNumbersAndAddTheStrengthOnlyWhenApplying) {
  const BrushRay ray{{1, 2.5f, -3}, {0, -1, 0}};
  struct Case {
    const char* name;
    json::Value args;
    const char* text;
  };
  // Modes 0 to 3 give raise, lower, smooth and flatten, and 9 is held to 3. A number that is not
  // finite keeps its key and becomes null, so the set of members depends only on the kind of
  // stroke and on whether it is applied.
  const Case cases[] = {
      {"raise, a preview", sculpt_stroke_args(ray, 0, 8, false, 0.5f),
       R"({"apply":false,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"raise","radius":8.0})"},
      {"lower, applied", sculpt_stroke_args(ray, 1, 4, true, 0.1f),
       R"({"apply":true,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"lower","radius":4.0,"strength":0.1})"},
      {"smooth", sculpt_stroke_args(ray, 2, 1, false, 0),
       R"({"apply":false,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"smooth","radius":1.0})"},
      {"flatten", sculpt_stroke_args(ray, 3, 1, false, 0),
       R"({"apply":false,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"flatten","radius":1.0})"},
      {"a mode past the last is the last", sculpt_stroke_args(ray, 9, 1, false, 0),
       R"({"apply":false,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"flatten","radius":1.0})"},
      {"NaN radius is null", sculpt_stroke_args(ray, 0, kNaN, true, 1),
       R"({"apply":true,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"raise","radius":null,"strength":1.0})"},
      {"infinite strength is null", sculpt_stroke_args(ray, 0, 2, true, kInf),
       R"({"apply":true,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"mode":"raise","radius":2.0,"strength":null})"},
      {"NaN in the ray is null", sculpt_stroke_args({{kNaN, 0, 0}, {0, 0, -kInf}}, 0, 2, false, 0),
       R"({"apply":false,"dir":[0.0,0.0,null],"from":[null,0.0,0.0],"mode":"raise","radius":2.0})"},
      {"paint, a whole layer", paint_stroke_args(ray, 3, 6, false, 0.5f),
       R"({"apply":false,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"layer":3,"radius":6.0})"},
      {"paint, applied", paint_stroke_args(ray, 0, 6, true, 0.25f),
       R"({"apply":true,"dir":[0.0,-1.0,0.0],"from":[1.0,2.5,-3.0],"layer":0,"radius":6.0,"strength":0.25})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(c.args), c.text) << c.name;
}

TEST(PresenceScreenPos, ViewPointsAlwaysPlaceWorldPointsOnlyInsideTheView) {
  // The camera at the origin looking down -z; a view 400 x 300 at (100, 50).
  engine::Camera camera;
  // With yaw and pitch 0 a point's depth is its negated z, so {0, 0, -10} lies 10 in front.
  camera.position = {0, 0, 0};
  camera.yaw = 0;
  camera.pitch = 0;
  // Set here because two cases stand on either side of exactly this distance.
  camera.near_distance = 0.05f;
  // The rectangle is given by its two corners, not by a corner and a size.
  const ScreenRect view{100, 50, 500, 350};
  // The field of view is vertical: t is half the view's height at depth 1, and the width follows
  // from it through the aspect.
  const float t = std::tan(camera.fov / 2), aspect = 400.0f / 300.0f;
  // The x and y at depth 10 of a point whose view offset is `ndc`.
  const float across = t * 10 * aspect, up = t * 10;
  using Kind = PresencePoint::Kind;
  struct Case {
    const char* name;
    PresencePoint point;
    std::optional<std::array<float, 2>> at;
  };
  // View points scale with the rectangle and y runs down: x 1.5 gives 100 + 1.5 * 400 = 700, and y
  // -0.5 gives 50 - 0.5 * 300 = -100. World points count from the centre (300, 200) with up
  // towards smaller y: 0.999 of the half width gives 300 + 0.999 * 200 = 499.8, and 0.999 of the
  // half height gives 200 - 0.999 * 150 = 50.15. The near distance itself is already too near.
  const Case cases[] = {
      {"the view's centre", {Kind::View, {0.5f, 0.5f, 0}}, std::array<float, 2>{300, 200}},
      {"a view corner", {Kind::View, {0, 1, 0}}, std::array<float, 2>{100, 350}},
      {"a view point past the edge still places", {Kind::View, {1.5f, -0.5f, 0}}, std::array<float, 2>{700, -100}},
      {"straight ahead", {Kind::World, {0, 0, -10}}, std::array<float, 2>{300, 200}},
      {"at the near distance", {Kind::World, {0, 0, -0.05f}}, std::nullopt},
      {"just past the near distance", {Kind::World, {0, 0, -0.0501f}}, std::array<float, 2>{300, 200}},
      {"behind", {Kind::World, {0, 0, 10}}, std::nullopt},
      {"just inside the right edge", {Kind::World, {0.999f * across, 0, -10}}, std::array<float, 2>{499.8f, 200}},
      {"just outside the right edge", {Kind::World, {1.001f * across, 0, -10}}, std::nullopt},
      {"just inside the top edge", {Kind::World, {0, 0.999f * up, -10}}, std::array<float, 2>{300, 50.15f}},
      {"just outside the bottom edge", {Kind::World, {0, -1.001f * up, -10}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto at = presence_screen_pos(view, camera, c.point);
    // A mismatch ends the whole test here, which keeps the reads below from opening an empty
    // optional.
    ASSERT_EQ(at.has_value(), c.at.has_value());
    if (!at) continue;
    EXPECT_NEAR((*at)[0], (*c.at)[0], 0.01f);
    EXPECT_NEAR((*at)[1], (*c.at)[1], 0.01f);
  }
}

TEST(PresenceLabel, TextContrastsWithTheColourAndBothFadePremultiplied) {
  const ui::Rgba dark{27, 28, 30, 255}, white{255, 255, 255, 255};
  struct Case {
    const char* name;
    uint32_t rgb;
    float opacity;
    ui::Rgba fill, text;
  };
  // Each channel, alpha included, is multiplied by the opacity, then 0.5 is added and the fraction
  // dropped: pink's 253 at 0.35 gives 89.05, so 89, and its alpha 89.75 also gives 89. The text
  // colour is chosen from the colour before fading: the faded pink still takes the dark ink, 27 *
  // 0.35 + 0.5 = 9.95, so 9.
  const Case cases[] = {
      {"white takes dark", 0xFFFFFF, 1, white, dark},
      {"black takes white", 0x000000, 1, {0, 0, 0, 255}, white},
      // Grey 128 is just light enough for dark text, 119 just too dark.
      {"grey 128 takes dark", 0x808080, 1, {128, 128, 128, 255}, dark},
      {"grey 119 takes white", 0x777777, 1, {119, 119, 119, 255}, white},
      {"a peer's pink takes dark", 0xFD7DCD, 1, {253, 125, 205, 255}, dark},
      {"half: x 0.5 + 0.5, truncated", 0xFFFFFF, 0.5f, {128, 128, 128, 128}, {14, 14, 15, 128}},
      {"faded cursor", 0xFD7DCD, 0.35f, {89, 44, 72, 89}, {9, 10, 11, 89}},
      {"gone", 0x3366FF, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"over 1 counts as 1", 0x000000, 2, {0, 0, 0, 255}, white},
      {"NaN counts as 0", 0xFFFFFF, kNaN, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PresenceLabelInk ink = presence_label_ink(c.rgb, c.opacity);
    EXPECT_EQ(ink.fill, c.fill);
    EXPECT_EQ(ink.text, c.text);
  }
}

// The box of the vertices painted in one colour.
std::optional<ui::Rect> painted_box(ImU32 colour, float max_x = 1e9f) {
  // The draw data belongs to the last rendered frame, so a pass must have run before this is
  // called.
  const ImDrawData* data = ImGui::GetDrawData();
  std::optional<ui::Rect> box;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      // Only an exact match counts, alpha included. ImGui gives the outer vertices of a smoothed
      // edge the same colour with alpha 0, so they are left out and the box covers the solid part
      // alone.
      if (v.col != colour || v.pos.x > max_x) continue;
      // The first match starts the box as a single point; with no match the result stays empty,
      // which callers assert on.
      if (!box) box = ui::Rect{v.pos, v.pos};
      box->min = {std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y)};
      box->max = {std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y)};
    }
  return box;
}

TEST(PresenceLabel, PaintsTheTagAroundItsTextAndTheMarkerAtTwelve) {
  ui::test::HeadlessUi ui;
  for (const std::string text : {"", "Ada"}) {
    SCOPED_TRACE(text.empty() ? "no text" : "a name");
    std::vector<ui::PaintedText> painted;
    // The trace writes into this local vector, so it is switched off again after the pass, before
    // the vector goes out of scope.
    ui::trace_painted_texts(&painted);
    ui.pass([&] { paint_presence_label(ImGui::GetWindowDrawList(), 40, 60, text, 0x3366FF, 0, 1); });
    ui::trace_painted_texts(nullptr);
    // The width is measured in the font the tag must use; another size or weight would move the
    // expected right edge.
    const float width = text.empty() ? 0 : ui::text_size(text, ui::ui_font(12, ui::FontWeight::Medium)).x;
    const auto fill = painted_box(IM_COL32(0x33, 0x66, 0xFF, 255));
    ASSERT_TRUE(fill);
    // Solid vertices stand half a point inside the smoothed edge.
    EXPECT_NEAR(fill->min.x, 40.5f, 0.01f);
    EXPECT_NEAR(fill->min.y, 60.5f, 0.01f);
    // The 28 is 20 before the text, which starts at x 60, and 8 after it. Without text the tag
    // still spans 40 to 68, so its solid edge is at 67.5.
    EXPECT_NEAR(fill->max.x, 40 + width + 28 - 0.5f, 0.01f);
    EXPECT_NEAR(fill->max.y, 79.5f, 0.01f);
    // White on this blue; the round marker of diameter 8 centred at (52, 70),
    // left of the text.
    const auto marker = painted_box(IM_COL32(255, 255, 255, 255), 59);
    // The limit of 59 matters because the name is painted in the same white from x 60 on, and its
    // glyphs would otherwise widen the marker's box.
    ASSERT_TRUE(marker);
    EXPECT_NEAR((marker->min.x + marker->max.x) / 2, 52, 0.6f);
    EXPECT_NEAR((marker->min.y + marker->max.y) / 2, 70, 0.6f);
    EXPECT_LE(marker->max.x - marker->min.x, 9.5f);
    // An empty name must not reach the text painter at all.
    if (text.empty()) {
      EXPECT_TRUE(painted.empty());
    } else {
      ASSERT_EQ(painted.size(), 1u);
      EXPECT_NEAR(painted[0].rect.min.x, 60, 0.01f);
      EXPECT_NEAR(painted[0].rect.centre().y, 70, 0.6f);
    }
  }
}

TEST(FramedArea, FramesItsContentAndTakesTheFrameAsItsSpace) {
  ui::test::HeadlessUi ui(ui::test::distinct_theme());
  // The fill is found by colour alone, so it has to differ from the stroke.
  const ui::Rgba fill{10, 200, 30, 255}, stroke{200, 10, 30, 255};
  struct Case {
    const char* name;
    std::optional<FrameSettings> settings;
    ImVec2 at;
    ui::Rect rect;
    ImVec2 content;  // where the content starts
    ImU32 fill;
  };
  // The frame is the content's 50 x 20 plus its margins. With 8 on each side that is 66 x 36, so
  // from (20, 30) it ends at (86, 66). The first four settings are left, right, top and bottom: 2
  // + 50 + 4 = 56 wide and 6 + 20 + 8 = 34 high, ending at (76, 64).
  const Case cases[] = {
      {"no settings: 8 round and the panel's fill", std::nullopt, {20, 30}, {{20, 30}, {86, 66}}, {28, 38},
       ui::col32(ui::test::distinct_theme().surface)},
      {"own margins", FrameSettings{2, 4, 6, 8, 3, fill, 1, stroke}, {20, 30}, {{20, 30}, {76, 64}}, {22, 36},
       ui::col32(fill)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Response r;
    ImVec2 content{}, after{};
    ui.pass([&] {
      // With any item spacing the cursor would land below the frame's bottom, and the check of the
      // used space would fail.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
      ImGui::SetCursorScreenPos(c.at);
      r = framed_area(c.settings, [&] {
        content = ImGui::GetCursorScreenPos();
        ImGui::Dummy({50, 20});
      });
      after = ImGui::GetCursorScreenPos();
      ImGui::PopStyleVar();
    });
    EXPECT_NEAR(content.x, c.content.x, 0.001f);
    EXPECT_NEAR(content.y, c.content.y, 0.001f);
    EXPECT_FLOAT_EQ(r.rect.min.x, c.rect.min.x);
    EXPECT_FLOAT_EQ(r.rect.min.y, c.rect.min.y);
    EXPECT_FLOAT_EQ(r.rect.max.x, c.rect.max.x);
    EXPECT_FLOAT_EQ(r.rect.max.y, c.rect.max.y);
    // The used space ends at the frame's bottom.
    EXPECT_FLOAT_EQ(after.y, c.rect.max.y);
    const auto painted = painted_box(c.fill);
    ASSERT_TRUE(painted);
    // Smoothed corners put the solid vertices up to half a point inside.
    EXPECT_NEAR(painted->min.x, c.rect.min.x, 0.51f);
    EXPECT_NEAR(painted->max.y, c.rect.max.y, 0.51f);
  }
}

}  // namespace
}  // namespace hv::editor
