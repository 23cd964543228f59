// The sign-in gate as a signed-out user sees it and drives it with the
// pointer and the keyboard: the wide and narrow layouts, the card's steps
// and messages, the account form's rules in its buttons, what it queues for
// the account flow, and a sign-in against a platform on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"
#include "player/app/account_flow.h"
#include "player/app/today_date.h"
#include "player/frame/launcher_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/pages/me/account_form.h"
#include "player/pages/sign_in_gate.h"
#include "player/tests/fake_platform.h"
#include "player/tests/window/window_fixture.h"
#include "project/session/session_file.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::kFieldFill;
using testing::kMuted;
using testing::kPrimary;
using testing::kSecondary;
using testing::LauncherHarness;
using testing::near_colour;
using testing::row_spans;
using F = ui::FontFamily;

const ui::Rgba kGateBg{9, 16, 25, 255};
const ui::Rgba kCard{17, 27, 41, 255};
const ui::Rgba kError{255, 107, 107, 255};

// A disabled Primary button's fill and label over the card.
const ui::Rgba kOffFill = testing::over(scaled_colour({34, 194, 255, 255}, 102), kCard);
const ui::Rgba kOffInk = testing::over(scaled_colour({3, 19, 31, 255}, 107), kOffFill);

LauncherApp signed_out(bool dark = true) {
  LauncherApp app;
  app.dark = dark;
  app.show_engine_tab = false;
  app.style_installed = true;
  return app;
}

// A signed-out launcher window and the ways a person drives its gate.
class Gate {
 public:
  Gate(int width, int height, std::function<LauncherApp()> make = [] { return signed_out(); })
      : h(width, height, std::move(make)) {}

  bool ok() { return h.ok(); }
  AccountFlow& flow() { return h.app().account; }

  // Where a text shows in the last picture.
  std::optional<Box> find(std::string_view text, F family, float size, ui::Rgba colour, ui::Rgba bg,
                          Box region = {0, 56, 1 << 14, 1 << 14}) {
    last = h.shot();
    return h.find_text(last, region, text, family, size, colour, bg);
  }
  bool shows(std::string_view text, F family, float size, ui::Rgba colour, ui::Rgba bg,
             Box region = {0, 56, 1 << 14, 1 << 14}) {
    return find(text, family, size, colour, bg, region).has_value();
  }
  bool click_text(std::string_view text, F family, float size, ui::Rgba colour, ui::Rgba bg) {
    const auto at = find(text, family, size, colour, bg);
    if (!at) return false;
    return h.click((at->x0 + at->x1) / 2, (at->y0 + at->y1) / 2);
  }
  // The field under a caption: 40 high, 32 − 20 … below the caption row.
  bool click_field_under(std::string_view caption) {
    const auto at = find(caption, F::FiraMedium, 13, kSecondary, kCard);
    if (!at) return false;
    return h.click(at->x0 + 40, at->y1 + 30);
  }
  // Opens a birthday list by its caption and picks an option, scrolling
  // the popup with the wheel while the option is not in view.
  // A list that holds a value shows it in the primary colour.
  bool pick(std::string_view shown, const std::string& option, ui::Rgba shown_colour = kMuted) {
    const ui::Rgba frame = h.style_colour(ImGuiCol_FrameBg);
    const auto list = find(shown, F::Proportional, 14, shown_colour, frame);
    const auto ref = h.text_ref(option, F::Proportional, 14, kPrimary, h.style_colour(ImGuiCol_PopupBg));
    h.frames(2);
    if (!list || !h.click(list->x0, (list->y0 + list->y1) / 2)) return false;
    const Box below{list->x0 - 16, list->y1, list->x0 + 200, list->y1 + 320};
    for (int tries = 0; tries < 30; ++tries) {
      last = h.shot();
      if (const auto at = h.find_ref(last, below, ref); at && at->y1 < below.y1 - 30)
        return h.click((at->x0 + at->x1) / 2, (at->y0 + at->y1) / 2);
      // The wheel over the popup's right side, where no option is hovered.
      h.move(list->x0 + 100, list->y1 + 60);
      h.x().button(true, 5);
      h.x().button(false, 5);
      h.frames(3);
    }
    return false;
  }

  // Frames until the sign-in under way has its answer, 5 s at most.
  bool settle() {
    return testing::eventually(
        [&] {
          h.frame();
          return !signing_in(flow());
        },
        5000);
  }

  LauncherHarness h;
  FramePixels last;
};

// The card's box: where the card fill meets the gate's background, in a
// frame read back or on the screen.
template <typename Pixels>
Box card_box(const Pixels& f, int x_inside, int y_inside) {
  Box b{x_inside, y_inside, x_inside, y_inside};
  while (b.x0 > 0 && !near_colour(f.at(b.x0 - 1, y_inside), kGateBg, 0)) --b.x0;
  while (b.x1 < f.width && !near_colour(f.at(b.x1, y_inside), kGateBg, 0)) ++b.x1;
  while (b.y0 > 0 && !near_colour(f.at(x_inside, b.y0 - 1), kGateBg, 0)) --b.y0;
  while (b.y1 < f.height && !near_colour(f.at(x_inside, b.y1), kGateBg, 0)) ++b.y1;
  return b;
}

TEST(SignInGate, WideGateSignedOut) {
  HV_NEED_DISPLAY();
  Gate g(1280, 1080);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  FramePixels shot = g.h.shot();
  testing::save_shot(shot, "1-gate-wide-1280");
  // The card: 424 wide at x 728 (96 right of a 504 welcome column inside
  // margins of 128), centred in the 1024 below the bar; 470 high, the
  // form with room for its error line, which is taller than 448.
  const Box card = card_box(shot, 740, 600);
  EXPECT_EQ(card.x0, 728);
  EXPECT_EQ(card.x1, 728 + 424);
  EXPECT_EQ(card.y0, 56 + 512 - 235);
  EXPECT_EQ(card.y1, 56 + 512 + 235);
  EXPECT_TRUE(near_colour(shot.at(740, 600), kCard, 1));
  // The welcome column: the heading in 48 and the three rows.
  EXPECT_TRUE(g.h.shows_text(shot, {128, 344, 700, 480}, "Sign in to play", F::FiraSemibold, 48, kPrimary, kGateBg));
  EXPECT_TRUE(g.h.shows_text(shot, {128, 344, 700, 520}, "Ages 13 and up.", F::Proportional, 15, kMuted, kGateBg));
  for (const char* row : {"Play with friends", "Worlds made by players", "Make your own games"})
    EXPECT_TRUE(g.h.shows_text(shot, {150, 480, 700, 700}, row, F::Proportional, 15, kSecondary, kGateBg)) << row;
  EXPECT_TRUE(g.h.shows_text(shot, {128, 1080 - 40, 600, 1080}, "Help \u00b7 Terms \u00b7 Privacy Policy",
                             F::Proportional, 12, kMuted, kGateBg));
  // The card shows no title of its own in the wide layout.
  EXPECT_FALSE(g.h.shows_text(shot, {728, 344, 1152, 792}, "Sign in to play", F::FiraSemibold, 22, kPrimary, kCard));
  EXPECT_TRUE(g.h.shows_text(shot, {728, 344, 1152, 792}, "Sign in with Google", F::FiraMedium, 14,
                             {227, 227, 227, 255}, {19, 19, 20, 255}));
  EXPECT_TRUE(g.h.shows_text(shot, {728, 344, 1152, 792}, "Forgot password?", F::FiraMedium, 13,
                             {98, 213, 255, 255}, kCard));
  // The G in its four colours, 20 × 20 at 12 from the button's left edge.
  const auto google = g.h.find_text(shot, {728, 344, 1152, 792}, "Sign in with Google", F::FiraMedium, 14,
                                    {227, 227, 227, 255}, {19, 19, 20, 255});
  ASSERT_TRUE(google);
  const int cy = (google->y0 + google->y1) / 2;
  const Box mark{760 + 12, cy - 11, 760 + 33, cy + 11};
  for (ui::Rgba c : {ui::Rgba{234, 67, 53, 255}, ui::Rgba{66, 133, 244, 255}, ui::Rgba{251, 188, 5, 255},
                     ui::Rgba{52, 168, 83, 255}})
    EXPECT_GT(testing::count_colour(shot, mark, c, 8), 4) << int(c.r);
  // The signed-out bar: no fill, the mark at 20 and the window buttons.
  EXPECT_TRUE(near_colour(shot.at(640, 28), kGateBg, 0)) << testing::describe(shot.at(640, 28));
  EXPECT_TRUE(near_colour(shot.at(640, 55), kGateBg, 0));
  EXPECT_GT(testing::row_spans(shot, 28, 18, 60, kGateBg).size(), 0u);
  EXPECT_EQ(testing::row_spans(shot, 28, 60, 1280 - 138, kGateBg).size(), 0u);
}

TEST(SignInGate, CreateAccountAndTheAgeRule) {
  HV_NEED_DISPLAY();
  Gate g(1100, 1080);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  g.flow().auth_error = "Handle taken";
  ASSERT_TRUE(g.click_text("Create account", F::FiraMedium, 13, kSecondary, {9, 16, 25, 255}));
  EXPECT_TRUE(g.flow().sign_up_mode);
  // A tab switch empties the error.
  EXPECT_EQ(g.flow().auth_error, "");
  FramePixels shot = g.h.shot();
  // The card at 612 (margins of 64, a 452 column), 736 high: the form
  // with room for its error line is taller than 720.
  const Box card = card_box(shot, 620, 600);
  EXPECT_EQ(card.x0, 612);
  EXPECT_EQ(card.x1, 612 + 424);
  EXPECT_EQ(card.y0, 56 + 512 - 368);
  EXPECT_EQ(card.y1, 56 + 512 + 368);
  EXPECT_TRUE(g.h.shows_text(shot, {64, 208, 600, 400}, "Join Halvern Rire", F::FiraSemibold, 48, kPrimary, kGateBg));
  EXPECT_TRUE(g.h.shows_text(shot, {612, 208, 1036, 928}, "Sign up with Google", F::FiraMedium, 14,
                             {227, 227, 227, 255}, {19, 19, 20, 255}));
  EXPECT_FALSE(g.h.shows_text(shot, {612, 208, 1036, 928}, "Forgot password?", F::FiraMedium, 13,
                              {98, 213, 255, 255}, kCard));

  // A birthday 12 years ago: January 1 of this year − 12.
  const int year = today_date().year;
  ASSERT_TRUE(g.pick("Month", "January"));
  ASSERT_TRUE(g.pick("Day", "1"));
  ASSERT_TRUE(g.pick("Year", std::to_string(year - 12)));
  EXPECT_EQ(g.flow().birth_month, "January");
  EXPECT_EQ(g.flow().birth_day, "1");
  EXPECT_EQ(g.flow().birth_year, std::to_string(year - 12));
  EXPECT_EQ(g.flow().auth_error, kUnderage);
  g.h.x().move(2040, 1190);
  shot = g.h.shot();
  testing::save_shot(shot, "2-gate-create-1100-under-13");
  const auto under = g.h.find_text(shot, {612, 208, 1036, 928}, kUnderage, F::Proportional, 12, kError, kCard);
  ASSERT_TRUE(under);
  // Under the birthday: below "Not shown on your profile.", above the button.
  const auto note = g.h.find_text(shot, {612, 208, 1036, 928}, "Not shown on your profile.", F::Proportional, 12,
                                  kMuted, kCard);
  ASSERT_TRUE(note);
  EXPECT_GT(under->y0, note->y1);
  // A year earlier is 13: the message goes in the next frame.
  ASSERT_TRUE(g.pick(std::to_string(year - 12), std::to_string(year - 13), kPrimary));
  g.h.frames(2);
  EXPECT_EQ(g.flow().auth_error, "");
  EXPECT_FALSE(g.shows(kUnderage, F::Proportional, 12, kError, kCard));
  // Back to sign in: the tab clears it, and the sign-in step never shows it.
  g.flow().birth_year = std::to_string(year - 12);
  g.h.frames(2);
  ASSERT_TRUE(g.click_text("Sign in", F::FiraMedium, 13, kSecondary, {9, 16, 25, 255}));
  EXPECT_EQ(g.flow().auth_error, "");
  g.flow().auth_error = std::string(kUnderage);
  EXPECT_FALSE(g.shows(kUnderage, F::Proportional, 12, kError, kCard));
}

// At a few frames a second the window's own loop, left to itself after the
// Create account tab, shows the card where it settles before it sleeps, so
// that a click aimed at a field finds it there. It stopped a frame early,
// with the card too tall and too high, until the next input moved it.
TEST(SignInGate, TheLoopShowsTheSignUpCardWhereItSettles) {
  HV_NEED_DISPLAY();
  ScopedEnv slow;
  slow.set("HALVERN_TEST_FRAME_MS", "250");
  Gate g(1100, 1080);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  const auto tab = g.find("Create account", F::FiraMedium, 13, kSecondary, kGateBg);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(g.h.move((tab->x0 + tab->x1) / 2, (tab->y0 + tab->y1) / 2));
  g.h.x().tap_button();
  g.h.x().sync();
  // The window's own loop from here, as it runs for a person: a frame when
  // input comes and while what it moved settles, then sleep.
  for (int i = 0; i < 100 && (i == 0 || !g.h.window().idle()); ++i) ASSERT_TRUE(g.h.window().step());
  ASSERT_TRUE(g.h.window().idle());
  EXPECT_TRUE(g.flow().sign_up_mode);
  const Box shown = card_box(g.h.x().capture(0, 0, 1100, 1080), 620, 600);
  EXPECT_EQ(shown.y0, 56 + 512 - 368);
  EXPECT_EQ(shown.y1, 56 + 512 + 368);
}

// The narrow gate shows its heading twice: in the column in 28, and under
// it in the card's own title block in 22 with its ages line, at every
// height, the low ones scrolled.
TEST(SignInGate, NarrowGateShowsTheHeadingTwice) {
  HV_NEED_DISPLAY();
  Gate g(800, 1000);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  for (const auto& [width, height] : {std::pair{800, 1000}, {700, 700}, {600, 600}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    ASSERT_TRUE(g.h.resize(width, height));
    const FramePixels shot = g.h.shot();
    testing::save_shot(shot, "3-gate-narrow-" + size);
    // One column 424 wide, centred: the card as wide.
    const int left = (width - 424) / 2;
    const auto heading =
        g.h.find_text(shot, {0, 56, width, 300}, "Sign in to play", F::FiraSemibold, 28, kPrimary, kGateBg);
    ASSERT_TRUE(heading);
    EXPECT_NEAR((heading->x0 + heading->x1) / 2.0, width / 2.0, 3);
    EXPECT_TRUE(g.h.shows_text(shot, {0, 56, width, 300}, "Ages 13 and up.", F::Proportional, 15, kMuted, kGateBg));
    const Box in_card{left, heading->y1, left + 424, height};
    const auto title = g.h.find_text(shot, in_card, "Sign in to play", F::FiraSemibold, 22, kPrimary, kCard);
    ASSERT_TRUE(title) << "the card's own title";
    const auto ages = g.h.find_text(shot, in_card, "Ages 13 and up.", F::Proportional, 14, kMuted, kCard);
    ASSERT_TRUE(ages);
    EXPECT_GT(ages->y0, title->y1);
    const Box card = card_box(shot, left + 12, title->y0);
    EXPECT_EQ(card.x0, left);
    EXPECT_EQ(card.x1, left + 424);
    EXPECT_LT(card.y0, title->y0);
    // No welcome column.
    EXPECT_FALSE(g.h.shows_text(shot, {0, 56, width, height}, "Play with friends", F::Proportional, 15, kSecondary,
                                kGateBg));
    if (height < 1000) continue;
    // Tall enough for all of it: the card holds the form's title block as
    // well as its controls, at least 448 high.
    EXPECT_GE(card.y1 - card.y0, 448);
    EXPECT_TRUE(g.h.shows_text(shot, {left, ages->y1, left + 424, card.y1}, "Sign in", F::FiraSemibold, 14, kOffInk,
                               kOffFill));
  }
}

// The card's top and bottom rows down its middle column, by its fill.
std::pair<int, int> card_rows(const FramePixels& shot, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    if (near_colour(shot.at(x, y), kCard, 1)) {
      if (top < 0) top = y;
      bottom = y;
    }
  return {top, bottom};
}

TEST(SignInGate, TheCardKeepsItsHeightAndPlaceWhenAnErrorShows) {
  HV_NEED_DISPLAY();
  Gate g(1280, 720);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  g.flow().email = "ada@example.com";
  g.flow().password = "secret";
  const FramePixels before = g.h.shot();
  g.flow().auth_error = std::string(kWrongPassword);
  const FramePixels after = g.h.shot();
  const int column = 1280 - 128 - 8;
  const auto [top, bottom] = card_rows(before, column);
  ASSERT_GT(top, 0);
  EXPECT_GE(bottom - top + 1, 448 - 2) << "the card's fill inside its border";
  EXPECT_EQ(card_rows(after, column), (std::pair{top, bottom})) << "the error line moved or grew the card";
  // And back, when the error goes.
  g.flow().auth_error.clear();
  EXPECT_EQ(card_rows(g.h.shot(), column), (std::pair{top, bottom}));
  // The error shows, and the Sign In button whole inside the card.
  const Box card{1280 - 128 - 424, top, 1280 - 128, bottom};
  EXPECT_TRUE(g.h.shows_text(after, card, kWrongPassword, F::Proportional, 12, kError, kCard));
  const auto button = g.h.find_text(after, card, "Sign in", F::FiraSemibold, 14, kOffInk, kOffFill);
  EXPECT_TRUE(button || g.h.shows_text(after, card, "Sign in", F::FiraSemibold, 14, {3, 19, 31, 255}, {34, 194, 255, 255}))
      << "the Sign in button shows whole";

  // A message too long for the line is cut inside the card, the card as it
  // was, and the pointer resting on it shows it all beside it.
  const std::string unanswered = "POST https://platform.halvern.invalid/host/v1/auth/login: Couldn't resolve host name";
  g.flow().auth_error = unanswered;
  const FramePixels cut = g.h.shot();
  EXPECT_EQ(card_rows(cut, column), (std::pair{top, bottom}));
  const auto start = g.h.find_text(cut, card, "POST https://platform.halvern", F::Proportional, 12, kError, kCard);
  ASSERT_TRUE(start);
  const Box line{start->x0, start->y0 - 4, card.x1, start->y1 + 4};
  EXPECT_FALSE(g.h.shows_text(cut, line, "host name", F::Proportional, 12, kError, kCard));
  const Box below{0, start->y1 + 2, 1280, std::min(start->y1 + 60, 720)};
  g.h.x().move(start->x0 + 40, (start->y0 + start->y1) / 2);
  const auto changed_below = [&](const FramePixels& now) {
    int n = 0;
    for (int y = below.y0; y < below.y1; ++y)
      for (int x = below.x0; x < below.x1; ++x) n += now.at(x, y) != cut.at(x, y);
    return n;
  };
  // The tooltip comes once the pointer has rested half a second.
  int changed = 0;
  for (int i = 0; i < 60 && changed <= 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    changed = changed_below(g.h.shot(2));
  }
  EXPECT_GT(changed, 200) << "the whole message shows beside the line";
}

TEST(SignInGate, WrongPasswordBusyAndTheStrengthMeter) {
  HV_NEED_DISPLAY();
  Gate g(1280, 1080);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  g.flow().email = "ada@example.com";
  g.flow().password = "secret";
  g.flow().auth_error = std::string(kWrongPassword);
  FramePixels shot = g.h.shot();
  const Box card{728, 344, 1152, 792};
  const auto line = g.h.find_text(shot, card, kWrongPassword, F::Proportional, 12, kError, kCard);
  ASSERT_TRUE(line);
  // Once, under the password field; both fields' borders red.
  const auto password = g.h.find_text(shot, card, "Password", F::FiraMedium, 13, kSecondary, kCard);
  ASSERT_TRUE(password);
  EXPECT_GT(line->y0, password->y1 + 40);
  EXPECT_FALSE(g.h.shows_text(shot, {728, line->y1 + 4, 1152, 792}, kWrongPassword, F::Proportional, 12, kError, kCard));
  const auto email = g.h.find_text(shot, card, "Email", F::FiraMedium, 13, kSecondary, kCard);
  ASSERT_TRUE(email);
  // The field under each caption: both borders red, 2 wide.
  auto field_top = [&](int caption_bottom) {
    for (int y = caption_bottom; y < caption_bottom + 40; ++y)
      if (near_colour(shot.at(860, y), kError, 2)) return y;
    return -1;
  };
  const int email_top = field_top(email->y1), password_top = field_top(password->y1);
  ASSERT_GT(email_top, 0);
  ASSERT_GT(password_top, 0);
  for (int top : {email_top, password_top}) {
    for (int x = 756; x < 766; ++x) std::fprintf(stderr, "x%d %s  ", x, testing::describe(shot.at(x, top + 20)).c_str());
    for (int y = top - 2; y < top + 4; ++y) std::fprintf(stderr, "y%d %s  ", y, testing::describe(shot.at(860, y)).c_str());
    std::fprintf(stderr, "\n");
    EXPECT_TRUE(near_colour(shot.at(860, top + 1), kError, 2));
    EXPECT_TRUE(near_colour(shot.at(760, top + 20), kError, 2)) << testing::describe(shot.at(760, top + 20));
    EXPECT_TRUE(near_colour(shot.at(761, top + 20), kError, 2));
    EXPECT_TRUE(near_colour(shot.at(1119, top + 20), kError, 2));
    EXPECT_TRUE(near_colour(shot.at(762, top + 20), kFieldFill, 2));
  }
  // The mask: the password's letters never show.
  EXPECT_FALSE(g.h.shows_text(shot, card, "secret", F::Proportional, 14, kPrimary, kFieldFill));
  EXPECT_TRUE(g.h.shows_text(shot, card, "ada@example.com", F::Proportional, 14, kPrimary, kFieldFill));

  // Busy: "Signing in…", and the eye still answers.
  g.flow().google_task = std::make_shared<Channel<GoogleOutcome>>();
  shot = g.h.shot();
  EXPECT_TRUE(g.h.shows_text(shot, card, "Signing in\u2026", F::FiraSemibold, 14,
                             kOffInk, kOffFill));
  const int eye_y = password_top + 20;
  ASSERT_TRUE(g.h.click(760 + 360 - 20, eye_y));
  EXPECT_TRUE(g.flow().show_password);
  // The field takes no input while busy.
  ASSERT_TRUE(g.h.click(800, email_top + 20));
  g.h.x().type("zz");
  g.h.frames(3);
  EXPECT_EQ(g.flow().email, "ada@example.com");
  // Tabs ignore clicks while busy.
  ASSERT_TRUE(g.click_text("Create account", F::FiraMedium, 13, kSecondary, {9, 16, 25, 255}));
  EXPECT_FALSE(g.flow().sign_up_mode);
  EXPECT_EQ(g.flow().auth_error, kWrongPassword);
  g.flow().google_task.reset();
  // Shown in clear once the eye was clicked.
  EXPECT_TRUE(g.shows("secret", F::Proportional, 14, kPrimary, kFieldFill, card));

  // Create step: eight lower-case letters, two yellow segments and the
  // button off; a digit, three green ones.
  g.flow().auth_error.clear();
  g.flow().sign_up_mode = true;
  g.flow().password = "abcdefgh";
  g.flow().handle = "ada";
  g.flow().birth_month = "March";
  g.flow().birth_day = "7";
  g.flow().birth_year = "1990";
  const Box create{728, 208, 1152, 928};
  auto segments = [&](ui::Rgba c) {
    const FramePixels f = g.h.shot();
    const auto pw = g.h.find_text(f, create, "Password", F::FiraMedium, 13, kSecondary, kCard);
    if (!pw) return -1;
    // The meter: 4 high, after the field (40) and the spacing (12).
    const int y = pw->y1 + 4 + 12 + 40 + 12 + 2;
    int n = 0;
    for (const auto& [a, b] : row_spans(f, y, 760, 760 + 360, kCard))
      if (near_colour(f.at((a + b) / 2, y), c, 3)) ++n;
    return n;
  };
  EXPECT_EQ(segments({248, 222, 115, 255}), 2);
  g.h.x().move(2040, 1190);
  std::vector<AccountRequest> none;
  ASSERT_TRUE(g.click_text("Create account", F::FiraSemibold, 14, kOffInk, kOffFill));
  EXPECT_TRUE(g.h.app().actions.empty());
  g.flow().password = "abcdefg1";
  EXPECT_EQ(segments({94, 224, 138, 255}), 3);
}

}  // namespace
}  // namespace hv::player

namespace hv::player {
namespace {

using testing::FakePlatform;
using testing::UserFolders;

// A person signs in on a platform on loopback: what was typed is sent as
// typed, a password typed straight after Tab included, the gate is gone in
// the next frame and the session is sealed.
TEST(SignInGate, SignInEndToEnd) {
  HV_NEED_DISPLAY();
  UserFolders folders("gate_sign_in");
  FakePlatform platform(folders);
  platform.route("POST /v1/auth/login", 401, R"({"message":"invalid credentials"})");
  platform.route("POST /v1/auth/login", 200, testing::auth_json("access-1", "refresh-secret-1"));
  Gate g(1280, 1080);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  ASSERT_TRUE(g.click_field_under("Email"));
  // The email, Tab and the password without a frame between them: the
  // password waits for the keyboard to reach its field.
  g.h.x().type(" ada@example.com");
  g.h.x().tap(0xff09);  // Tab
  g.h.x().type("Tr0ub4dor&3");
  g.h.frames(8);
  EXPECT_EQ(g.flow().email, " ada@example.com");
  EXPECT_EQ(g.flow().password, "Tr0ub4dor&3");
  const auto button = [&] { return g.find("Sign in", F::FiraSemibold, 14, {3, 19, 31, 255}, {34, 194, 255, 255}); };
  auto at = button();
  ASSERT_TRUE(at);
  // Refused: under the password, both fields red, nothing at the bottom.
  ASSERT_TRUE(g.h.click((at->x0 + at->x1) / 2, (at->y0 + at->y1) / 2));
  ASSERT_TRUE(platform.wait_requests(1));
  ASSERT_TRUE(g.settle());
  EXPECT_EQ(g.flow().auth_error, kWrongPassword);
  g.h.x().move(2040, 1190);
  FramePixels shot = g.h.shot();
  const auto line = g.h.find_text(shot, {728, 300, 1152, 900}, kWrongPassword, F::Proportional, 12, kError, kCard);
  ASSERT_TRUE(line);
  at = button();
  ASSERT_TRUE(at);
  EXPECT_LT(line->y1, at->y0);
  EXPECT_FALSE(g.h.shows_text(shot, {728, at->y1, 1152, 1000}, kWrongPassword, F::Proportional, 12, kError, kCard));
  EXPECT_FALSE(g.h.app().session);

  // Accepted: the same texts again, and the frame after the answer is
  // signed in.
  ASSERT_TRUE(g.h.click((at->x0 + at->x1) / 2, (at->y0 + at->y1) / 2));
  ASSERT_TRUE(g.settle());
  const auto requests = platform.requests();
  ASSERT_GE(requests.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].method + " " + requests[i].target, "POST /v1/auth/login");
    auto body = json::parse(requests[i].body);
    ASSERT_TRUE(body) << requests[i].body;
    EXPECT_EQ(body->find("email")->as_string(), " ada@example.com");
    EXPECT_EQ(body->find("password")->as_string(), "Tr0ub4dor&3");
  }
  ASSERT_TRUE(g.h.app().session);
  EXPECT_EQ(g.flow().auth_error, "");
  shot = g.h.shot();
  testing::save_shot(shot, "gate-signed-in");
  EXPECT_FALSE(g.h.shows_text(shot, {0, 56, 1280, 1080}, "Sign in with Google", F::FiraMedium, 14,
                              {227, 227, 227, 255}, {19, 19, 20, 255}));
  // The signed-in bar's fill across the top.
  EXPECT_TRUE(near_colour(shot.at(900, 28), {13, 21, 33, 255}, 0)) << testing::describe(shot.at(900, 28));
  // Sealed: the file opens to the new pair and never holds it in clear.
  const auto tokens = project::read_session(folders.session_file());
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->refresh_token, "refresh-secret-1");
  auto stored = read_file(folders.session_file());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("refresh-secret-1"), std::string::npos);
}

// A platform that takes its time: the window keeps drawing and answering
// while the sign-in or sign-up waits, its button says "Signing in…", and
// the answer is applied in the frame after it comes.
TEST(SignInGate, TheWindowKeepsAnsweringWhileTheSignInWaits) {
  HV_NEED_DISPLAY();
  UserFolders folders("gate_waits");
  struct Case {
    const char* label;
    bool create;
    int status;  // of the held sign-in reply
    std::string body;
    bool signed_in;
    std::string error;
  };
  const Case cases[] = {
      {"sign in", false, 200, testing::auth_json("access-1", "refresh-1"), true, ""},
      {"sign in refused", false, 401, R"({"message":"invalid credentials"})", false, std::string(kWrongPassword)},
      {"create account", true, 200, testing::auth_json("access-2", "refresh-2"), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakePlatform platform(folders);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    struct Release {
      std::promise<void>& gate;
      bool done = false;
      void operator()() {
        if (!std::exchange(done, true)) gate.set_value();
      }
      ~Release() { (*this)(); }
    } release{gate};
    // Held back until the test lets it go, 3 s at most.
    testing::FakeReply held = testing::json_reply(c.status, c.body);
    held.before = [opened] { opened.wait_for(std::chrono::seconds(3)); };
    if (c.create) platform.route("POST /v1/auth/signup", 201, testing::user_json("u9", "ada"));
    platform.route("POST /v1/auth/login", held);
    Gate g(1280, 1080);
    ASSERT_TRUE(g.ok()) << g.h.error();
    g.h.x().move(2040, 1190);
    g.flow().sign_up_mode = c.create;
    g.flow().email = "ada@example.com";
    g.flow().password = "Tr0ub4dor&3";
    if (c.create) {
      g.flow().handle = "ada";
      g.flow().display_name = "Ada";
      g.flow().birth_month = "April";
      g.flow().birth_day = "9";
      g.flow().birth_year = "2001";
    }
    const char* label = c.create ? "Create account" : "Sign in";
    const auto at = g.find(label, F::FiraSemibold, 14, {3, 19, 31, 255}, {34, 194, 255, 255});
    ASSERT_TRUE(at);
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(g.h.click((at->x0 + at->x1) / 2, (at->y0 + at->y1) / 2));
    ASSERT_TRUE(platform.wait_requests(c.create ? 2 : 1));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
    // Frames keep coming while the platform is silent, and show the wait.
    const auto drawing = std::chrono::steady_clock::now();
    g.h.frames(10);
    EXPECT_LT(std::chrono::steady_clock::now() - drawing, std::chrono::seconds(1));
    EXPECT_TRUE(signing_in(g.flow()));
    EXPECT_FALSE(g.h.app().session);
    EXPECT_TRUE(g.shows("Signing in\u2026", F::FiraSemibold, 14, kOffInk, kOffFill));
    // The eye still answers a click.
    const auto password = g.find("Password", F::FiraMedium, 13, kSecondary, kCard);
    ASSERT_TRUE(password);
    ASSERT_TRUE(g.h.click(password->x0 + 360 - 20, password->y1 + 30));
    EXPECT_TRUE(g.flow().show_password);

    release();
    ASSERT_TRUE(g.settle());
    g.h.frames(2);
    EXPECT_EQ(bool(g.h.app().session), c.signed_in);
    EXPECT_EQ(g.flow().auth_error, c.error);
    if (!c.signed_in) {
      EXPECT_TRUE(g.shows(c.error, F::Proportional, 12, kError, kCard));
      EXPECT_TRUE(g.shows(label, F::FiraSemibold, 14, {3, 19, 31, 255}, {34, 194, 255, 255}));
    }
  }
}

// The form's codes reach the account flow in the order they were queued,
// and what the Google button and "Back to sign in" do.
TEST(SignInGate, GoogleAndTheFinishStep) {
  HV_NEED_DISPLAY();
  Gate g(1280, 1080);
  ASSERT_TRUE(g.ok()) << g.h.error();
  g.h.x().move(2040, 1190);
  // An unusable birthday: the request is queued, birthdate kept.
  g.flow().birthdate = "1999-01-02";
  g.flow().birth_month = "February";
  g.flow().birth_day = "31";
  g.flow().birth_year = "1990";
  g.flow().handle = "Ada";
  std::vector<AccountRequest> seen;
  testing::WidgetHarness w(600, 800);
  ASSERT_TRUE(w.ok()) << w.error();
  AccountFlow flow = g.flow();
  w.draw_with([&] {
    ImGui::SetCursorScreenPos({20, 20});
    account_form(true, flow, seen, {.width = 360});
  });
  w.x().move(2040, 1190);
  const FramePixels shot = w.shot();
  const auto google = w.find_text(shot, {0, 0, 600, 800}, "Sign in with Google", F::FiraMedium, 14,
                                  {227, 227, 227, 255}, {19, 19, 20, 255});
  ASSERT_TRUE(google);
  ASSERT_TRUE(w.click(google->x0, (google->y0 + google->y1) / 2));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], AccountRequest::StartGoogleSignIn);
  EXPECT_EQ(flow.birthdate, "1999-01-02");
  EXPECT_EQ(flow.handle, "ada");
  // Busy, the button queues nothing.
  seen.clear();
  w.draw_with([&] {
    ImGui::SetCursorScreenPos({20, 20});
    account_form(true, flow, seen, {.busy = true, .width = 360});
  });
  w.frames(2);
  ASSERT_TRUE(w.click(google->x0, (google->y0 + google->y1) / 2));
  EXPECT_TRUE(seen.empty());

  // The finish step; "Back to sign in" does nothing while busy.
  flow.completing_google = true;
  flow.sign_up_mode = true;
  flow.pending_grant = "grant-1";
  flow.auth_error = "Handle taken";
  w.x().move(2040, 1190);
  FramePixels finish = w.shot();
  EXPECT_TRUE(w.shows_text(finish, {0, 0, 600, 800}, "Finish creating your account", F::FiraSemibold, 18, kPrimary,
                           w.background()));
  EXPECT_TRUE(w.shows_text(finish, {0, 0, 600, 800}, "Handle taken", F::Proportional, 12, kError, w.background()));
  // No "@" before the finish step's handle.
  EXPECT_FALSE(w.shows_text(finish, {0, 0, 600, 800}, "@", F::Proportional, 14, kMuted, kFieldFill));
  const auto back = w.find_text(finish, {0, 0, 600, 800}, "Back to sign in", F::FiraSemibold, 13,
                                {186, 202, 219, 255}, w.background());
  ASSERT_TRUE(back);
  ASSERT_TRUE(w.click((back->x0 + back->x1) / 2, (back->y0 + back->y1) / 2));
  EXPECT_TRUE(flow.completing_google);
  EXPECT_EQ(flow.pending_grant, "grant-1");
  // Not busy: back to the sign-in step, everything of the finish emptied.
  w.draw_with([&] {
    ImGui::SetCursorScreenPos({20, 20});
    account_form(true, flow, seen, {.width = 360});
  });
  w.frames(2);
  ASSERT_TRUE(w.click((back->x0 + back->x1) / 2, (back->y0 + back->y1) / 2));
  EXPECT_FALSE(flow.completing_google);
  EXPECT_FALSE(flow.sign_up_mode);
  EXPECT_EQ(flow.pending_grant, "");
  EXPECT_EQ(flow.auth_error, "");

  // Through the gate, the requests become actions in their order.
  std::vector<AccountRequest> order{AccountRequest::StartGoogleSignIn, AccountRequest::ShowSignIn,
                                    AccountRequest::SignOut};
  LauncherApp app;
  queue_account_requests(app, order);
  ASSERT_EQ(app.actions.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<launcher_action::StartGoogle>(app.actions[0]));
  EXPECT_TRUE(std::holds_alternative<launcher_action::ShowSignIn>(app.actions[1]));
  EXPECT_TRUE(std::holds_alternative<launcher_action::SignOut>(app.actions[2]));
}

}  // namespace
}  // namespace hv::player
