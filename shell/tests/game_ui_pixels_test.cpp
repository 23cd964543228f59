// The game's screens as the window shows them: a UI root pass drawn by the
// UI renderer into an offscreen target on the test device, read back and
// looked at region by region.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "engine/game_ui/screen_reader.h"
#include "render/gpu/render_error.h"
#include "render/tests/gpu_fixture.h"
#include "render/ui/imgui_adapter.h"
#include "render/ui/ui_renderer.h"
#include "shell/ui_root/ui_root.h"
#include "ui/tests/headless_pass.h"

namespace hv::shell {
namespace {

using render::testing::GpuTest;
using render::testing::Pixel;
using render::testing::pixel_at;

constexpr VkExtent2D kPixelTarget{320, 240};

std::shared_ptr<const engine::ScreenDef> pixel_screen(std::string_view text, int32_t layer = 0) {
  auto read = engine::read_screen_defs("ui/p.json", text, [](std::string_view src) {
    // "red<w>": a w x w opaque red picture.
    const uint32_t side = static_cast<uint32_t>(std::stoul(std::string(src.substr(3))));
    auto image = std::make_shared<engine::UiImage>();
    image->width = image->height = side;
    image->id = 100 + side;
    for (uint32_t i = 0; i < side * side; ++i) image->rgba.insert(image->rgba.end(), {255, 0, 0, 255});
    return Result<std::shared_ptr<const engine::UiImage>>(std::shared_ptr<const engine::UiImage>(image));
  });
  EXPECT_TRUE(read) << (read ? "" : read.error().text());
  if (!read) return std::make_shared<const engine::ScreenDef>();
  read->layer = layer;
  return std::make_shared<const engine::ScreenDef>(std::move(*read));
}

bool pixel_near(Pixel got, Pixel want, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(got[c]) - int(want[c])) > tolerance) return false;
  return true;
}

std::string pixel_text(Pixel p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

class GameUiPixels : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto made = render::UiRenderer::create(gpu(), VK_FORMAT_R8G8B8A8_SRGB);
    ASSERT_TRUE(made) << render::render_error_text(made.error());
    renderer.emplace(std::move(*made));
    ImGui::GetIO().DisplaySize = {float(kPixelTarget.width), float(kPixelTarget.height)};
    in.overlay_mode = 2;
  }

  void add(const std::string& name, std::shared_ptr<const engine::ScreenDef> def) {
    game.ui.screens[name] = std::move(def);
    EXPECT_TRUE(game.ui.open_screen(name));
  }

  // Two passes, as a game-only picture has them (an area is made and
  // sized hidden in the first, drawn in its place in the second), the last
  // one drawn over black and read back.
  std::vector<uint8_t> draw() {
    render::TextureUpdates textures{{render::kImguiFontTexture, {render::imgui_font_image(*ImGui::GetIO().Fonts)}}};
    in.game_ui = std::make_shared<const GameUiView>(game);
    for (int i = 0; i < 2; ++i) ui.bare_pass([&] { draw_ui_root(in, state); });
    state.game_ui_textures.take_uploads(textures);
    return draw_ui_offscreen(*renderer, textures, render::imgui_output(*ImGui::GetDrawData()), VK_FORMAT_R8G8B8A8_SRGB,
                             kPixelTarget);
  }

  Pixel at(const std::vector<uint8_t>& pixels, float x, float y) const {
    return pixel_at(pixels, kPixelTarget.width, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }

  // Whether exactly the rectangle x0..x1 x y0..y1 (ends excluded) is
  // drawn, by its edges: its own edge rows and columns differ from black,
  // those just outside do not.
  ::testing::AssertionResult drawn_exactly(const std::vector<uint8_t>& p, int x0, int y0, int x1, int y1) const {
    const Pixel black{0, 0, 0, 255};
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const std::pair<int, int> inside[] = {{x0, my}, {x1 - 1, my}, {mx, y0}, {mx, y1 - 1}};
    const std::pair<int, int> outside[] = {{x0 - 1, my}, {x1, my}, {mx, y0 - 1}, {mx, y1}};
    for (const auto& [x, y] : inside)
      if (pixel_near(at(p, x, y), black, 0)) return ::testing::AssertionFailure() << x << "," << y << " inside is black";
    for (const auto& [x, y] : outside)
      if (!pixel_near(at(p, x, y), black, 0))
        return ::testing::AssertionFailure() << x << "," << y << " outside is " << pixel_text(at(p, x, y));
    return ::testing::AssertionSuccess();
  }

  ui::Rect area(const std::string& name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
    EXPECT_TRUE(w && w->WasActive) << name;
    return w ? ui::Rect{w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}} : ui::Rect{};
  }

  ui::test::HeadlessUi ui;
  std::optional<render::UiRenderer> renderer;
  UiRootInputs in;
  GameUiView game;  // what draw() hands the root
  UiRootState state;
};

const Pixel kPixelBlack{0, 0, 0, 255};
// The dark theme's panel fill at 88 % over black, and its bar track.
const Pixel kPanelFill{24, 25, 26, 255};
const Pixel kPixelTrack{42, 43, 46, 255};

TEST_F(GameUiPixels, ABarFillsItsShareOverTheTrack) {
  add("hud", pixel_screen(R"({"panels": [{"type": "panel", "style": "none", "padding": 0, "children": [
      {"type": "bar", "value": 1, "max": 4, "width": 200, "height": 20, "color": "#ff0000"}]}]})"));
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  // The bar starts at the top left corner of the window.
  EXPECT_TRUE(pixel_near(at(p, 20, 10), {255, 0, 0, 255}, 2)) << pixel_text(at(p, 20, 10));
  EXPECT_TRUE(pixel_near(at(p, 150, 10), kPixelTrack, 2)) << pixel_text(at(p, 150, 10));
  EXPECT_TRUE(pixel_near(at(p, 20, 40), kPixelBlack, 0)) << pixel_text(at(p, 20, 40));
}

// The toolkit keeps its areas 3 points inside a screen's edges by default;
// a game's bar of the view's size reaches every edge.
TEST_F(GameUiPixels, ABarOfTheViewsSizeCoversAllOfIt) {
  add("hud", pixel_screen(R"({"panels": [{"type": "panel", "style": "none", "padding": 0, "children": [
      {"type": "bar", "value": 1, "width": 320, "height": 240, "color": "#ff0000"}]}]})"));
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  // Inside its 1-point outline, the last columns and rows too.
  for (const auto& [x, y] : {std::pair{1, 1}, {318, 120}, {314, 120}, {160, 238}, {160, 234}, {318, 238}})
    EXPECT_TRUE(pixel_near(at(p, x, y), {255, 0, 0, 255}, 2)) << x << "," << y << ": " << pixel_text(at(p, x, y));
  EXPECT_TRUE(pixel_near(at(p, 319, 120), {52, 54, 59, 255}, 3)) << "the outline: " << pixel_text(at(p, 319, 120));
}

TEST_F(GameUiPixels, AnchoredPanelsSitAtTheirCornersInTheirBox) {
  add("hud", pixel_screen(R"({"panels": [
      {"type": "panel", "anchor": "bottom_right", "offset": [-10, -10], "width": 60, "height": 40, "children": []},
      {"type": "panel", "anchor": "top", "width": 60, "height": 40, "children": []},
      {"type": "panel", "anchor": "bottom_left", "offset": [10, -10], "style": "none", "padding": 0, "children": [
          {"type": "bar", "value": 1, "width": 50, "height": 30, "color": "#00ff00"}]}]})"));
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  // Bottom left, sized by what it holds, in its place from the first frame
  // it shows: 10..60 x 200..230.
  EXPECT_TRUE(pixel_near(at(p, 35, 215), {0, 255, 0, 255}, 2)) << pixel_text(at(p, 35, 215));
  EXPECT_TRUE(pixel_near(at(p, 12, 202), {0, 255, 0, 255}, 2)) << pixel_text(at(p, 12, 202));
  EXPECT_TRUE(pixel_near(at(p, 35, 235), kPixelBlack, 0)) << pixel_text(at(p, 35, 235));
  EXPECT_TRUE(pixel_near(at(p, 5, 215), kPixelBlack, 0)) << pixel_text(at(p, 5, 215));
  // Bottom right: 250..310 x 190..230.
  EXPECT_TRUE(pixel_near(at(p, 280, 210), kPanelFill, 3)) << pixel_text(at(p, 280, 210));
  EXPECT_TRUE(pixel_near(at(p, 315, 235), kPixelBlack, 0)) << pixel_text(at(p, 315, 235));
  EXPECT_TRUE(pixel_near(at(p, 245, 210), kPixelBlack, 0)) << pixel_text(at(p, 245, 210));
  // Top centre: 130..190 x 0..40.
  EXPECT_TRUE(pixel_near(at(p, 160, 20), kPanelFill, 3)) << pixel_text(at(p, 160, 20));
  EXPECT_TRUE(pixel_near(at(p, 120, 20), kPixelBlack, 0)) << pixel_text(at(p, 120, 20));
  EXPECT_TRUE(pixel_near(at(p, 160, 45), kPixelBlack, 0)) << pixel_text(at(p, 160, 45));
}

// Panels lower than the toolkit's own least area height sit at their own
// height: a 20-point bar and a 16-point image against the bottom, each
// taking exactly its size.
TEST_F(GameUiPixels, LowPanelsSitAtTheirOwnHeight) {
  add("hud", pixel_screen(R"({"panels": [
      {"type": "panel", "anchor": "bottom_right", "offset": [-12, -12], "style": "none", "padding": 0, "children": [
          {"type": "bar", "value": 1, "max": 2, "width": 120, "height": 20, "color": "#00ff00"}]},
      {"type": "panel", "anchor": "bottom_left", "offset": [12, -12], "style": "none", "padding": 0, "children": [
          {"type": "image", "src": "red16"}]},
      {"type": "panel", "anchor": "bottom", "offset": [0, -4], "padding": 2, "children": [
          {"type": "image", "src": "red4", "width": 8}]}]})"));
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(drawn_exactly(p, 320 - 12 - 120, 240 - 12 - 20, 320 - 12, 240 - 12)) << "the bar";
  EXPECT_TRUE(pixel_near(at(p, 200, 218), {0, 255, 0, 255}, 2)) << pixel_text(at(p, 200, 218));
  EXPECT_TRUE(pixel_near(at(p, 300, 218), kPixelTrack, 2)) << pixel_text(at(p, 300, 218));
  EXPECT_TRUE(drawn_exactly(p, 12, 240 - 12 - 16, 12 + 16, 240 - 12)) << "the image";
  // A boxed panel of 12 x 12 (the picture and 2 points all round).
  EXPECT_TRUE(drawn_exactly(p, 160 - 6, 240 - 4 - 12, 160 + 6, 240 - 4)) << "the small box";
  EXPECT_TRUE(pixel_near(at(p, 160, 240 - 4 - 6), {255, 0, 0, 255}, 2)) << pixel_text(at(p, 160, 230));
}

TEST_F(GameUiPixels, TheHigherLayerCoversTheLowerOneOpenedAfterIt) {
  const auto square = [](const char* colour, int32_t layer) {
    return pixel_screen(std::string(R"({"panels": [{"type": "panel", "anchor": "center", "style": "none", "padding": 0,
        "children": [{"type": "bar", "value": 1, "width": 80, "height": 80, "color": ")") + colour + R"("}]}]})",
                        layer);
  };
  add("front", square("#0000ff", 5));
  add("back", square("#00ff00", 1));
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(pixel_near(at(p, 160, 120), {0, 0, 255, 255}, 2)) << pixel_text(at(p, 160, 120));
}

TEST_F(GameUiPixels, ImagesShowTheirPictureAtTheirSize) {
  add("pics", pixel_screen(R"({"panels": [{"type": "panel", "style": "none", "padding": 0, "children": [
      {"type": "image", "src": "red4", "width": 48}]}]})"));
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(pixel_near(at(p, 2, 2), {255, 0, 0, 255}, 2)) << pixel_text(at(p, 2, 2));
  EXPECT_TRUE(pixel_near(at(p, 45, 45), {255, 0, 0, 255}, 2)) << pixel_text(at(p, 45, 45));
  EXPECT_TRUE(pixel_near(at(p, 52, 20), kPixelBlack, 0)) << pixel_text(at(p, 52, 20));
  EXPECT_TRUE(pixel_near(at(p, 20, 52), kPixelBlack, 0)) << pixel_text(at(p, 20, 52));
}

TEST_F(GameUiPixels, TheErrorWindowShowsItsRedHeadingAtTheBottomLeft) {
  game.errors = {"scripts/main.luau:3: attempt to call a nil value"};
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  const ui::Rect box = area("##game-ui-errors");
  EXPECT_EQ(box.min.x, 12);
  EXPECT_EQ(box.max.y, 240 - 12);
  EXPECT_TRUE(pixel_near(at(p, box.min.x + 4, box.centre().y), kPanelFill, 3)) << pixel_text(at(p, box.min.x + 4, box.centre().y));
  EXPECT_TRUE(pixel_near(at(p, 6, box.centre().y), kPixelBlack, 0));
  // The heading's glyphs are the theme's danger red.
  int red = 0;
  for (float y = box.min.y + 12; y < box.min.y + 12 + 14; ++y)
    for (float x = box.min.x + 12; x < box.min.x + 60; ++x) {
      const Pixel c = at(p, x, y);
      red += c[0] > 120 && c[0] > c[1] + 40;
    }
  EXPECT_GT(red, 5) << "no heading drawn";
}

}  // namespace
}  // namespace hv::shell
