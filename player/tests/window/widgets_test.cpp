// The launcher's shared widgets as they are drawn and answer the pointer
// and the keyboard: themed buttons, the window buttons, a rail item, the
// person badge, the shelf header, the framed text field, a template's tile,
// the toasts and the palette's own widget colours.

#include <gtest/gtest.h>

#include "player/frame/engine_cards.h"
#include "player/hearth/glyph_badge.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/nav_item.h"
#include "player/hearth/shelf_header.h"
#include "player/hearth/themed_button.h"
#include "player/hearth/window_chrome.h"
#include "player/tests/window/window_fixture.h"
#include "ui/mark/mark_painter.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {
namespace {

using testing::at;
using testing::Box;
using testing::near_colour;
using testing::over;
using testing::row_spans;
using testing::WidgetHarness;
using F = ui::FontFamily;


class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY();
    h = std::make_unique<WidgetHarness>(800, 500);
    ASSERT_TRUE(h->ok()) << h->error();
    h->x().move(2040, 1190);
  }
  std::unique_ptr<WidgetHarness> h;
  const LauncherPalette& p = launcher_palette(true);
};


TEST_F(Widgets, ButtonSizesFollowTheHeight) {
  struct Case {
    float height, font, padding;
  } cases[] = {{32, 13, 26}, {40, 14, 36}, {30, 12.5f, 22}, {46, 15, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    float measured = 0;
    ui::Response r;
    h->draw_with([&] {
      measured = layout_semibold("Save", c.font);
      at(100, 100);
      r = themed_button(true, {.label = "Save", .height = c.height});
    });
    const FramePixels shot = h->shot();
    ASSERT_GT(measured, 10);
    EXPECT_FLOAT_EQ(r.rect.width(), measured + c.padding);
    EXPECT_FLOAT_EQ(r.rect.height(), c.height);
    // Filled from its left edge to its right one, no more.
    const auto spans = row_spans(shot, 100 + static_cast<int>(c.height) / 2, 0, 800, testing::kPage);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, 100);
    EXPECT_NEAR(spans[0].second - 100, measured + c.padding, 1);
    EXPECT_TRUE(h->shows_text(shot, {100, 100, 400, 150}, "Save", F::FiraSemibold, c.font, p.ink, p.control_fill));
  }
  // An icon-only button is a square of its height.
  ui::Response square;
  h->draw_with([&] {
    at(100, 100);
    square = themed_button(true, {.icon = ui::icon_glyph(0xE2C7), .label = "", .height = 40});
  });
  h->shot();
  EXPECT_FLOAT_EQ(square.rect.width(), 40);
}

TEST_F(Widgets, DisabledButtonsDimAndNeverClick) {
  int clicks = 0;
  ui::Response secondary, primary;
  h->draw_with([&] {
    at(100, 100);
    secondary = themed_button(true, {.label = "Save", .height = 40, .enabled = false});
    at(100, 200);
    primary = themed_button(true, {.label = "Go", .height = 40, .enabled = false, .variant = ButtonVariant::Primary});
    if (secondary.clicked || primary.clicked) ++clicks;
  });
  FramePixels shot = h->shot();
  // The label at 107/255 (alpha too): no pixel brighter than the scaled
  // ink over the fill.
  const ui::Rgba dim = over(scaled_colour(p.ink, 107), p.control_fill);
  int text = 0;
  for (int y = 100; y < 140; ++y)
    for (int x = 100; x < 100 + static_cast<int>(secondary.rect.width()); ++x) {
      const testing::Pixel px = shot.at(x, y);
      EXPECT_LE(px[0], dim.r + 1);
      if (px[0] > p.control_fill.r + 20) ++text;
    }
  EXPECT_GT(text, 10);
  // The disabled Primary: its dimmed fill, no highlight strip.
  const ui::Rgba fill = over(scaled_colour(p.accent, 102), testing::kPage);
  EXPECT_TRUE(near_colour(shot.at(104, 220), fill, 1)) << testing::describe(shot.at(104, 220));
  EXPECT_TRUE(near_colour(shot.at(110, 200), fill, 1)) << testing::describe(shot.at(110, 200));
  // Hovered, it shows no hover fill; clicked, it reports nothing.
  ASSERT_TRUE(h->move(104, 120));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(104, 120), p.control_fill, 0));
  ASSERT_TRUE(h->click(104, 120));
  ASSERT_TRUE(h->click(104, 220));
  EXPECT_EQ(clicks, 0);
}

TEST_F(Widgets, VariantsAtRestAndHovered) {
  int clicked = 0;
  h->draw_with([&] {
    at(100, 100);
    if (themed_button(true, {.label = "Accept", .height = 40, .variant = ButtonVariant::Primary}).clicked) ++clicked;
    at(100, 200);
    themed_button(true, {.label = "Cancel", .height = 40, .variant = ButtonVariant::Quiet});
  });
  FramePixels shot = h->shot();
  // Primary: the accent, a highlight strip along its top from 6 in.
  EXPECT_TRUE(near_colour(shot.at(104, 120), p.accent, 0));
  EXPECT_TRUE(near_colour(shot.at(110, 100), over({56, 56, 56, 56}, p.accent), 1))
      << testing::describe(shot.at(110, 100));
  // Quiet draws no fill until hovered.
  EXPECT_TRUE(near_colour(shot.at(104, 220), testing::kPage, 0));
  ASSERT_TRUE(h->move(104, 220));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(104, 220), p.control_hover, 0));
  ASSERT_TRUE(h->move(104, 120));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(104, 120), p.accent_hover, 0));
  ASSERT_TRUE(h->click(104, 120));
  EXPECT_EQ(clicked, 1);
}

TEST_F(Widgets, WindowButtonsEndAtTheBarsRightEdge) {
  float edge = 0;
  bool closed = false, maximize = false, minimized = false;
  bool report_maximized = false;
  h->draw_with([&] {
    if (WindowControl* control = window_control()) control->maximized = report_maximized;
    edge = window_chrome_buttons(true, {{0, 0}, {600, 56}});
    if (WindowControl* control = window_control()) {
      closed = closed || control->close;
      maximize = maximize || control->set_maximized.value_or(false);
      minimized = minimized || control->minimize;
      // The test keeps its window.
      control->close = false;
      control->minimize = false;
      control->set_maximized.reset();
    }
  });
  FramePixels shot = h->shot();
  EXPECT_FLOAT_EQ(edge, 600 - 138);
  EXPECT_TRUE(
      h->shows_text(shot, {554, 0, 600, 56}, ui::icon_glyph(0xE5CD), F::MaterialIconsOutlined, 14, p.ink_muted, testing::kPage));
  EXPECT_TRUE(
      h->shows_text(shot, {508, 0, 554, 56}, ui::icon_glyph(0xE3C6), F::MaterialIconsOutlined, 14, p.ink_muted, testing::kPage));
  EXPECT_TRUE(
      h->shows_text(shot, {462, 0, 508, 56}, ui::icon_glyph(0xE15B), F::MaterialIconsOutlined, 16, p.ink_muted, testing::kPage));
  // Hovered: Close in red, the others in the hover fill, glyphs white.
  ASSERT_TRUE(h->move(577, 28));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(557, 4), p.close_red, 0));
  EXPECT_TRUE(h->shows_text(shot, {554, 0, 600, 56}, ui::icon_glyph(0xE5CD), F::MaterialIconsOutlined, 14,
                            {255, 255, 255, 255}, p.close_red));
  EXPECT_EQ(h->cursor(), ui::CursorKind::Default);
  ASSERT_TRUE(h->move(485, 28));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(465, 4), p.control_hover, 0));
  EXPECT_TRUE(near_colour(shot.at(459, 4), testing::kPage, 0));
  // Each asks its own of the window.
  ASSERT_TRUE(h->click(577, 28));
  ASSERT_TRUE(h->click(531, 28));
  ASSERT_TRUE(h->click(485, 28));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(maximize);
  EXPECT_TRUE(minimized);
  // A maximized window offers Restore.
  report_maximized = true;
  h->x().move(2040, 1190);
  shot = h->shot();
  EXPECT_TRUE(
      h->shows_text(shot, {508, 0, 554, 56}, ui::icon_glyph(0xE3E0), F::MaterialIconsOutlined, 14, p.ink_muted, testing::kPage));
}

TEST_F(Widgets, RailItemsLabelsSelectionAndBadge) {
  bool clicked = false;
  h->draw_with([&] {
    play_nav(true, {{10, 10}, {90, 50}}, "Narrow", ui::icon_glyph(0xE9B2), false, false);
    play_nav(true, {{10, 60}, {91, 100}}, "Wide", ui::icon_glyph(0xE9B2), false, false);
    if (play_nav(true, {{10, 110}, {210, 150}}, "Picked", ui::icon_glyph(0xE9B2), false, true)) clicked = true;
    play_nav(true, {{10, 160}, {210, 200}}, "Me", std::nullopt, true, false);
  });
  FramePixels shot = h->shot();
  EXPECT_EQ(testing::count_colour(shot, {40, 10, 90, 50}, p.ink_muted, 30), 0);
  EXPECT_GT(testing::count_colour(shot, {50, 60, 91, 100}, p.ink_muted, 30), 0);
  EXPECT_TRUE(h->shows_text(shot, {40, 110, 210, 150}, "Picked", F::FiraMedium, 14, p.ink, p.selected_fill));
  // Selected and hovered shows the selection, not the hover.
  ASSERT_TRUE(h->move(150, 130));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(150, 112), p.selected_fill, 0));
  EXPECT_EQ(h->cursor(), ui::CursorKind::Pointer);
  ASSERT_TRUE(h->click(150, 130));
  EXPECT_TRUE(clicked);
  // The Me badge: a 20-point circle at left + 22 with the person glyph at
  // 11 points (1.1 × its radius), never at 14.
  const Box badge{22, 170, 42, 190};
  EXPECT_TRUE(h->shows_text(shot, badge, ui::icon_glyph(0xF0D3), F::MaterialIcons, 11, p.ink_muted, p.card_fill));
  EXPECT_FALSE(h->shows_text(shot, badge, ui::icon_glyph(0xF0D3), F::MaterialIcons, 14, p.ink_muted, p.card_fill));
}

TEST_F(Widgets, ShelfHeaderGivesTheNoteItsRoom) {
  const std::string title = "A long shelf title that runs well past the note at the right";
  float note_left = 0;
  h->draw_with([&] {
    at(0, 20);
    ImGui::PushItemWidth(-1);
    Column column(400);
    shelf_header(true, title, "subtitle", "See all");
    shelf_header(true, "Short", "Subtitle", "");
    note_left = 400 - (ui::text_size("See all", ui::kit_font(F::FiraMedium, 13)).x + 16) - 4;
  });
  const FramePixels shot = h->shot();
  // Nothing of the title past where the note's area begins.
  EXPECT_EQ(testing::count_colour(shot, {static_cast<int>(note_left) + 1, 20, 400, 48}, p.ink, 30), 0);
  EXPECT_GT(testing::count_colour(shot, {4, 20, static_cast<int>(note_left), 48}, p.ink, 30), 0);
  EXPECT_TRUE(
      h->shows_text(shot, {static_cast<int>(note_left), 20, 400, 48}, "See all", F::FiraMedium, 13, p.ink_muted, testing::kPage));
  // No room is left for the subtitle; the second row has it.
  EXPECT_FALSE(h->shows_text(shot, {0, 20, 400, 48}, "subtitle", F::FiraMedium, 13.5f, p.ink_dim, testing::kPage));
  EXPECT_TRUE(h->shows_text(shot, {0, 48, 400, 90}, "Subtitle", F::FiraMedium, 13.5f, p.ink_dim, testing::kPage));
}

TEST_F(Widgets, TheFramedFieldAnswersEnterOnlyWhenItLeaves) {
  std::string text;
  std::vector<bool> answers;
  h->draw_with([&] {
    at(20, 20);
    answers.push_back(themed_text_field(true, text, "Handle or friend code", 200));
  });
  FramePixels shot = h->shot();
  // (200 + 16) × 32 in the field fill, the hint while it is empty.
  EXPECT_EQ(row_spans(shot, 36, 0, 800, testing::kPage), (std::vector<std::pair<int, int>>{{20, 236}}));
  EXPECT_TRUE(near_colour(shot.at(24, 40), {13, 21, 33, 255}, 0));
  EXPECT_TRUE(h->shows_text(shot, {20, 20, 236, 52}, "Handle or friend code", F::Proportional, 13, p.ink_dim,
                            {13, 21, 33, 255}));
  ASSERT_TRUE(h->click(100, 36));
  answers.clear();
  h->x().type("bo");
  ASSERT_TRUE(testing::eventually([&] {
    h->frame();
    return text == "bo";
  })) << text;
  EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 0);
  ASSERT_TRUE(h->press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 1);
  EXPECT_EQ(text, "bo");
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, {20, 20, 236, 52}, "bo", F::Proportional, 13, p.ink, {13, 21, 33, 255}));
}

TEST_F(Widgets, TemplateTilesShowTheirGlyph) {
  struct Case {
    const char* id;
    char32_t glyph;
  } cases[] = {{"blank", 0xF720}, {"vr", 0xF4C5}, {"3d", 0xEFC9}, {"anything", 0xEFC9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    h->draw_with([&] { icon_label(true, {{100, 100}, {180, 180}}, c.id); });
    const FramePixels shot = h->shot();
    EXPECT_TRUE(near_colour(shot.at(110, 140), p.well_fill, 0));
    EXPECT_TRUE(h->shows_text(shot, {100, 100, 180, 180}, ui::icon_glyph(c.glyph), F::MaterialIconsOutlined, 28,
                              p.ink_dim, p.well_fill));
    // Corner radius 16: the tile's corner is the page.
    EXPECT_TRUE(near_colour(shot.at(101, 101), testing::kPage, 0));
  }
}

TEST_F(Widgets, ThePalettesHoveredWidget) {
  ui::Rect rest, hovered;
  h->draw_with([&] {
    at(100, 100);
    ImGui::Button("Widget", {120, 40});
    const ui::Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    (ImGui::IsItemHovered() ? hovered : rest) = r;
  });
  FramePixels shot = h->shot();
  EXPECT_TRUE(near_colour(shot.at(160, 104), {0x1D, 0x2C, 0x42, 255}, 0));
  ASSERT_TRUE(h->move(160, 120));
  shot = h->shot(1);
  EXPECT_TRUE(near_colour(shot.at(160, 104), {0x25, 0x36, 0x4F, 255}, 0));
  // Radius 6 and no growth: the corner stays the page, the size the same.
  EXPECT_TRUE(near_colour(shot.at(100, 100), testing::kPage, 2));
  EXPECT_TRUE(near_colour(shot.at(110, 104), {0x25, 0x36, 0x4F, 255}, 0));
  EXPECT_FLOAT_EQ(rest.width(), hovered.width());
  EXPECT_FLOAT_EQ(rest.height(), hovered.height());
  EXPECT_FLOAT_EQ(rest.min.x, hovered.min.x);
  EXPECT_EQ(row_spans(shot, 120, 0, 800, testing::kPage).front(), std::make_pair(100, 220));
}

TEST_F(Widgets, TheLightPalettesWidgetsAndText) {
  WidgetHarness light(400, 200, false);
  ASSERT_TRUE(light.ok()) << light.error();
  h.reset();
  light.draw_with([&] {
    at(100, 100);
    ImGui::Button("Widget", {120, 40});
    at(100, 20);
    ImGui::TextUnformatted("Plain text");
  });
  FramePixels shot = light.shot();
  EXPECT_TRUE(near_colour(shot.at(160, 104), {0xE3, 0xEA, 0xF2, 255}, 0));
  EXPECT_TRUE(light.shows_text(shot, {90, 10, 300, 50}, "Plain text", F::Proportional, 13, {0x0F, 0x1C, 0x2B, 255},
                               light.background()));
  ASSERT_TRUE(light.move(160, 120));
  shot = light.shot(1);
  EXPECT_TRUE(near_colour(shot.at(160, 104), {0xD6, 0xE0, 0xEB, 255}, 0));
}

TEST_F(Widgets, ChipsAndLabels) {
  ui::Response rating, chip;
  float all_ages = 0, text = 0;
  h->draw_with([&] {
    all_ages = layout_semibold("All ages", 11);
    text = layout_semibold("Beta", 12);
    at(20, 20);
    rating_chip(true);
    rating = ui::Response{0, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}};
    at(20, 60);
    text_chip("Beta", p.control_fill, p.ink);
    chip = ui::Response{0, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}};
    // Each in a column of its own, so that its lines start at its edge.
    at(20, 120);
    Column first(260);
    section_heading(true, "Requests");
    first.next(20);
    Column second(300);
    caption_label(true, "Project name");
    plain_label("No conversation open", p.ink_dim);
  });
  const FramePixels shot = h->shot();
  EXPECT_FLOAT_EQ(rating.rect.width(), std::max(all_ages + 16, 22.0f));
  EXPECT_FLOAT_EQ(rating.rect.height(), 22);
  EXPECT_FLOAT_EQ(chip.rect.width(), text + 22);
  EXPECT_FLOAT_EQ(chip.rect.height(), 24);
  EXPECT_TRUE(near_colour(shot.at(22, 31), over(p.green_wash, testing::kPage), 1));
  EXPECT_TRUE(h->shows_text(shot, {20, 20, 200, 42}, "All ages", F::FiraSemibold, 11, p.green, over(p.green_wash, testing::kPage)));
  EXPECT_TRUE(h->shows_text(shot, {20, 60, 200, 84}, "Beta", F::FiraSemibold, 12, p.ink, p.control_fill));
  // A section heading keeps its 12 points above even first in its place.
  const auto heading = h->find_text(shot, {20, 120, 280, 170}, "Requests", F::FiraSemibold, 14, p.ink, testing::kPage);
  ASSERT_TRUE(heading);
  EXPECT_GE(heading->y0, 120 + 12);
  EXPECT_TRUE(h->shows_text(shot, {300, 120, 700, 140}, "Project name", F::FiraMedium, 12, p.ink_muted, testing::kPage));
  EXPECT_TRUE(h->shows_text(shot, {300, 130, 700, 170}, "No conversation open", F::Proportional, 12, p.ink_dim, testing::kPage));
}

TEST_F(Widgets, TheBrandMarkBecomesATextureOnce) {
  h->draw_with([&] { paint_brand_mark(ImGui::GetWindowDrawList(), {{20, 20}, {48, 32}}); });
  const FramePixels shot = h->shot(5);
  EXPECT_EQ(h->gl().images().size(), 1u);
  // The mark's own pixels over the page.
  EXPECT_GT(20 * 12 - testing::count_colour(shot, {20, 20, 48, 32}, testing::kPage, 4), 20);
  EXPECT_EQ(testing::count_colour(shot, {50, 0, 400, 400}, testing::kPage, 0), 350 * 400);
}

// A still picture painted once into a texture shows the very pixels the
// shapes painted directly give, wherever the rectangle stands within a
// pixel, over the page and with a translucent part, in both palettes; each
// place within a pixel is painted once and then only shown.
TEST_F(Widgets, AStillPictureShowsThePixelsItsShapesGive) {
  struct Case {
    float x, y;
    bool dark;
  } cases[] = {{20, 20, true}, {20.5f, 90.25f, true}, {31.3f, 160.7f, false}, {20.8f, 230.4f, false}};
  const auto shapes = [](bool dark) {
    return [dark](ImDrawList* painter, const ui::Rect& rect) {
      const LauncherPalette& q = launcher_palette(dark);
      ui::paint_animated_mark(painter, rect, ui::MarkStyle::Grey, q.card_fill, ui::MarkMotion::Still, 0, 1);
      // A translucent disc over part of it, the way a blend shows.
      painter->AddCircleFilled({rect.min.x + 10.5f, rect.min.y + 9.3f}, 8.2f, IM_COL32(240, 120, 30, 100));
    };
  };
  const std::size_t before = h->gl().images().painted_count();
  h->draw_with([&] {
    for (const Case& c : cases) {
      const ui::Rect direct{{c.x, c.y}, {c.x + 96.8f, c.y + 44}};
      const ui::Rect cached{{c.x + 300, c.y}, {c.x + 396.8f, c.y + 44}};
      shapes(c.dark)(ImGui::GetWindowDrawList(), direct);
      paint_still(ImGui::GetWindowDrawList(), cached, c.dark ? "dark" : "light", shapes(c.dark));
    }
  });
  const FramePixels shot = h->shot(4);
  EXPECT_EQ(h->gl().images().painted_count() - before, std::size(cases));
  for (const Case& c : cases) {
    const int x0 = static_cast<int>(c.x) - 3, y0 = static_cast<int>(c.y) - 3;
    int differing = 0, largest = 0, marked = 0;
    for (int y = y0; y < y0 + 52; ++y)
      for (int x = x0; x < x0 + 104; ++x) {
        const auto a = shot.at(x, y), b = shot.at(x + 300, y);
        int most = 0;
        for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(a[k] - b[k]));
        differing += most > 0;
        largest = std::max(largest, most);
        marked += !near_colour(a, testing::kPage, 0);
      }
    SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
    EXPECT_GT(marked, 1000) << "the shapes were drawn";
    // The texture keeps colours in eight bits once more than the window
    // does, so a blended edge may round one step the other way.
    EXPECT_LE(largest, 1);
    EXPECT_LT(differing, 40);
  }
}

}  // namespace
}  // namespace hv::player
