// The account form's own widgets drawn alone and driven by the pointer and
// the keyboard: the text field's borders, prefix, mask and eye, and the
// birthday lists; and the launcher's pictures as the window paints them.

#include <gtest/gtest.h>

#include "player/hearth/hearth_images.h"
#include "player/pages/me/account_field.h"
#include "player/pages/me/birthday_picker.h"
#include "player/tests/window/window_fixture.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::near_colour;
using testing::WidgetHarness;
using testing::at;
using testing::kFieldFill;
using testing::kMuted;
using testing::kPrimary;
using F = ui::FontFamily;

const ui::Rgba kRed{255, 107, 107, 255};
const ui::Rgba kBlue{34, 194, 255, 255};

class AccountWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY();
    h = std::make_unique<WidgetHarness>(800, 600);
    ASSERT_TRUE(h->ok()) << h->error();
    h->x().move(2040, 1190);
  }
  std::unique_ptr<WidgetHarness> h;
};

TEST_F(AccountWidgets, FieldBordersPrefixAndHint) {
  std::string handle, email, finish;
  bool error = false;
  h->draw_with([&] {
    at(100, 100);
    (void)account_text_field(true, handle, {.id_text = "auth-handle", .width = 300});
    at(100, 200);
    (void)account_text_field(true, email, {.id_text = "auth-email", .hint = "Email address", .error = error, .width = 300});
    at(100, 300);
    (void)account_text_field(true, finish, {.id_text = "auth-handle-finish", .width = 300});
  });
  FramePixels shot = h->shot();
  // At rest: a 1-point border, the fill inside, 40 high.
  EXPECT_TRUE(near_colour(shot.at(250, 100), testing::over({80, 94, 107, 107}, kFieldFill), 2))
      << testing::describe(shot.at(250, 100));
  EXPECT_TRUE(near_colour(shot.at(250, 101), kFieldFill, 1));
  EXPECT_TRUE(near_colour(shot.at(250, 139), testing::over({80, 94, 107, 107}, kFieldFill), 2));
  EXPECT_TRUE(near_colour(shot.at(250, 140), h->background(), 0));
  EXPECT_TRUE(h->shows_text(shot, {100, 200, 400, 240}, "Email address", F::Proportional, 14, kMuted, kFieldFill));
  // "@" only before "auth-handle".
  EXPECT_TRUE(h->shows_text(shot, {100, 100, 130, 140}, "@", F::Proportional, 14, kMuted, kFieldFill));
  EXPECT_FALSE(h->shows_text(shot, {100, 300, 400, 340}, "@", F::Proportional, 14, kMuted, kFieldFill));

  // Focused: 2 points of blue; with the error mark red wins.
  ASSERT_TRUE(h->click(250, 220));
  shot = h->shot();
  EXPECT_TRUE(near_colour(shot.at(250, 200), kBlue, 2)) << testing::describe(shot.at(250, 200));
  EXPECT_TRUE(near_colour(shot.at(250, 201), kBlue, 2));
  EXPECT_TRUE(near_colour(shot.at(250, 202), kFieldFill, 2));
  error = true;
  shot = h->shot();
  EXPECT_TRUE(near_colour(shot.at(250, 200), kRed, 2)) << testing::describe(shot.at(250, 200));
  EXPECT_TRUE(near_colour(shot.at(250, 201), kRed, 2));
  // What is typed lands in the field's text; capitals stay as typed here.
  h->x().type("Ada@Example.com");
  h->frames(3);
  EXPECT_EQ(email, "Ada@Example.com");
  // The handle's text starts 28 in, after the "@".
  ASSERT_TRUE(h->click(250, 120));
  h->x().type("bo");
  h->x().move(2040, 1190);
  shot = h->shot();
  EXPECT_EQ(handle, "bo");
  const auto typed = h->find_text(shot, {100, 100, 400, 140}, "bo", F::Proportional, 14, kPrimary, kFieldFill);
  ASSERT_TRUE(typed);
  EXPECT_NEAR(typed->x0, 128, 2);
}

TEST_F(AccountWidgets, MaskAndEye) {
  std::string password = "hunter22";
  bool shown = false, busy = false;
  int eye_clicks = 0;
  std::string plain;
  bool plain_true = false;
  h->draw_with([&] {
    at(100, 100);
    if (account_text_field(true, password,
                           {.id_text = "auth-password", .password = true, .shown = shown, .busy = busy, .width = 300}))
      ++eye_clicks, shown = !shown;
    at(100, 200);
    // A field without a password has no eye to click.
    plain_true |= account_text_field(true, plain, {.id_text = "auth-email", .width = 300});
  });
  FramePixels shot = h->shot();
  EXPECT_FALSE(h->shows_text(shot, {100, 100, 400, 140}, "hunter22", F::Proportional, 14, kPrimary, kFieldFill));
  // The open eye 20 from the right edge.
  EXPECT_TRUE(h->shows_text(shot, {370, 100, 400, 140}, ui::icon_glyph(0xE8F4), F::MaterialIconsOutlined, 16, kMuted,
                            kFieldFill));
  ASSERT_TRUE(h->click(380, 120));
  EXPECT_EQ(eye_clicks, 1);
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, {100, 100, 400, 140}, "hunter22", F::Proportional, 14, kPrimary, kFieldFill));
  EXPECT_TRUE(h->shows_text(shot, {370, 100, 400, 140}, ui::icon_glyph(0xE8F5), F::MaterialIconsOutlined, 16, kMuted,
                            kFieldFill));
  // Busy: the eye still answers, the text takes nothing.
  busy = true;
  ASSERT_TRUE(h->click(380, 120));
  EXPECT_EQ(eye_clicks, 2);
  ASSERT_TRUE(h->click(200, 120));
  h->x().type("x");
  h->frames(3);
  EXPECT_EQ(password, "hunter22");
  // Clicking all over the plain field never reports an eye.
  for (int x : {110, 250, 380}) ASSERT_TRUE(h->click(x, 220));
  EXPECT_FALSE(plain_true);
}

TEST_F(AccountWidgets, BirthdayLists) {
  AccountFlow flow;
  bool busy = false;
  h->draw_with([&] {
    at(100, 100);
    birthday_picker(true, flow, busy, 376);
  });
  FramePixels shot = h->shot();
  const ui::Rgba frame = h->style_colour(ImGuiCol_FrameBg);
  // Three lists of (376 − 16) / 3 = 120, 8 apart.
  const auto spans = testing::row_spans(shot, 108, 90, 600, h->background());
  ASSERT_EQ(spans.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(spans[i].first, 100 + i * 128) << i;
    EXPECT_EQ(spans[i].second - spans[i].first, 120) << i;
  }
  const char* captions[] = {"Month", "Day", "Year"};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(h->shows_text(shot, {100 + i * 128, 95, 100 + i * 128 + 120, 140}, captions[i], F::Proportional, 14,
                              kMuted, frame))
        << captions[i];
  // The Day list: "1" first, and February 31 is the picker's to take.
  flow.birth_month = "February";
  h->frames(2);
  const ui::Rgba popup_bg = h->style_colour(ImGuiCol_PopupBg);
  const auto one = h->text_ref("1", F::Proportional, 14, kPrimary, popup_bg);
  h->frames(2);
  ASSERT_TRUE(h->click(100 + 128 + 20, 108));
  shot = h->shot();
  const auto first = WidgetHarness::find_ref(shot, {228, 122, 400, 160}, one);
  ASSERT_TRUE(first);
  ASSERT_TRUE(h->click((first->x0 + first->x1) / 2, (first->y0 + first->y1) / 2));
  EXPECT_EQ(flow.birth_day, "1");
  // The Year list from this year back 100.
  const auto years = birth_year_options(2026);
  ASSERT_EQ(years.size(), 101u);
  EXPECT_EQ(years.front(), "2026");
  EXPECT_EQ(years.back(), "1926");
  // Busy: faded, and a click opens nothing.
  busy = true;
  shot = h->shot();
  EXPECT_FALSE(h->shows_text(shot, {100, 95, 220, 140}, "February", F::Proportional, 14, kPrimary, frame));
  ASSERT_TRUE(h->click(100 + 20, 108));
  shot = h->shot();
  EXPECT_FALSE(h->shows_text(shot, {90, 120, 300, 400}, "January", F::Proportional, 14, kPrimary, popup_bg));
  EXPECT_EQ(flow.birth_month, "February");
  // Not busy, the value shows in the primary colour.
  busy = false;
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, {100, 95, 220, 140}, "February", F::Proportional, 14, kPrimary, frame));
}

TEST_F(AccountWidgets, PicturesByKey) {
  LauncherTexture first, again;
  float mark_right = 0;
  h->draw_with([&] {
    first = load_logo_images("hd/juno");
    again = load_logo_images("hd/juno");
    ImDrawList* painter = ImGui::GetWindowDrawList();
    round_image(painter, "world/skyreach", {{100, 100}, {200, 200}});
    fit_image_bottom(painter, "world/atlantis", {{300, 100}, {348, 192}}, {255, 255, 255, 255});
    mark_right = logo_mark(painter, true, 400, 300);
    logo_lockup(true, 400, 400, 36);
  });
  FramePixels shot = h->shot();
  // One texture a key, made once for the window: five keys, five textures.
  EXPECT_EQ(first.id, again.id);
  EXPECT_EQ(first.width, 256u);
  EXPECT_EQ(h->gl().images().size(), 5u);
  h->frames(3);
  EXPECT_EQ(h->gl().images().size(), 5u);
  // The mark: 20 high, 20 × 48 / 33 wide.
  EXPECT_NEAR(mark_right - 400, 29.1, 0.05);
  EXPECT_GT(testing::count_colour(shot, {400, 290, 430, 310}, h->background(), 0), 0);
  EXPECT_LT(testing::count_colour(shot, {400, 290, 430, 310}, h->background(), 0), 30 * 20);
  // A circle: its corners show the background, its centre the picture.
  EXPECT_TRUE(near_colour(shot.at(102, 102), h->background(), 0));
  EXPECT_TRUE(near_colour(shot.at(197, 197), h->background(), 0));
  EXPECT_FALSE(near_colour(shot.at(150, 150), h->background(), 4));
  // An unknown world: the placeholder, 48 square on the rect's bottom.
  EXPECT_TRUE(near_colour(shot.at(324, 170), {53, 42, 37, 255}, 1)) << testing::describe(shot.at(324, 170));
  EXPECT_TRUE(near_colour(shot.at(324, 140), h->background(), 0));
  // The lockup 36 high, 36 × 512 / 116 wide, from 400.
  const Box lockup = testing::bounds_of(shot, {238, 245, 252, 255}, {380, 370, 700, 430}, 40);
  EXPECT_GT(lockup.x1, 400 + 60);
  EXPECT_LE(lockup.x1, 400 + 36 * 512 / 116 + 1);
}

}  // namespace
}  // namespace hv::player
