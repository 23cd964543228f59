// The sample Home as a user sees and drives it: started with each state
// word, signed in, the window resized through the X server; the layouts'
// texts and regions, what each button answers (and what answers nothing),
// and the three pictures of the design states.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "player/app/launcher_creation.h"
#include "player/hearth/home/party_panel.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/launcher/launch_options.h"
#include "player/tests/fake_platform.h"
#include "player/tests/toolchain_fixture.h"
#include "player/tests/window/tabs_fixture.h"
#include "player/tests/window/window_fixture.h"
#include "project/session/session_file.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::LauncherHarness;
using F = ui::FontFamily;

constexpr const char* kNotConnected = "Play together is not connected yet.";

class SampleHome : public TabsTest {
 protected:
  const LauncherPalette& p = launcher_palette(true);
  fs::path engine_log = f.root / "engine.log";
  std::vector<ui::PaintedText> texts;

  void SetUp() override {
    HV_NEED_DISPLAY();
    testing::write_program(f.launcher_dir / "halvern-play", "printf '%s\\n' \"$*\" >> '" + engine_log.string() + "'");
    f.user.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1");
  }
  void TearDown() override { ui::trace_painted_texts(nullptr); }

  LauncherApp home(const char* word, bool dark = true) {
    LauncherApp a = app(LauncherPage::Home);
    a.start_state = static_cast<StartState>(*parse_start_state(word));
    a.dark = dark;
    return a;
  }
  // The texts one frame paints, with their sizes and places.
  std::vector<ui::PaintedText> painted(LauncherHarness& h) {
    texts.clear();
    ui::trace_painted_texts(&texts);
    h.frame();
    ui::trace_painted_texts(nullptr);
    return texts;
  }
  static const ui::PaintedText* find(const std::vector<ui::PaintedText>& all, std::string_view text) {
    for (const ui::PaintedText& t : all)
      if (t.text == text) return &t;
    return nullptr;
  }
  static int count(const std::vector<ui::PaintedText>& all, std::string_view text) {
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto& t) { return t.text == text; }));
  }
  static int toasts_with(LauncherHarness& h, std::string_view text) {
    int n = 0;
    for (const NoticeToast& t : h.app().toasts) n += t.text == text;
    return n;
  }
  std::vector<std::string> engine_runs() {
    std::vector<std::string> runs;
    std::ifstream in(engine_log);
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }
};

// What each button of the page answers, by layout and state.
TEST_F(SampleHome, WhatTheButtonsAnswer) {
  const ui::Rgba primary_ink{3, 19, 31, 255}, primary{34, 194, 255, 255};
  struct Case {
    const char* state;
    int width;
    const char* label;
    float size;
    ui::Rgba ink, fill;
    const char* notice;  // none: the click answers nothing
    bool opens_editor;
  };
  const Case cases[] = {
      // The party panel answers in narrow Launch, not in medium Launch.
      {"launch", 699, "Play together", 14, primary_ink, primary, kNotConnected, false},
      {"launch", 1099, "Play together", 14, primary_ink, primary, nullptr, false},
      {"default", 1099, "Play together", 14, primary_ink, primary, kNotConnected, false},
      {"quiet", 699, "Invite friends to play", 14, primary_ink, primary, kNotConnected, false},
      // The quiet hangout's own invite button.
      {"quiet", 1400, "Invite friends to play", 13, primary_ink, primary,
       "Invite friends to play asks before it pings anyone.", false},
      {"offline", 699, "Retry", 12.5f, p.ink, p.control_fill, "Retrying the connection.", false},
      {"error", 1099, "Retry now", 13, p.ink, p.control_fill, "Retrying the connection.", false},
      {"new", 1099, "Find friends", 13, primary_ink, primary, "Find friends is not connected yet.", false},
      {"offline", 1400, "Open Halvern Engine", 14, p.ink, p.well_fill, nullptr, true},
      {"new", 1400, "Open Halvern Engine", 13, p.ink, p.control_fill, nullptr, true},
      {"new", 1400, "Open Halvern Engine", 14, p.ink, p.control_fill, nullptr, true},
      // Buttons with nothing behind them yet.
      {"new", 1400, "Copy link", 13, p.ink, p.control_fill, nullptr, false},
      {"new", 1400, "Customize avatar", 13, p.ink, p.control_fill, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " at " + std::to_string(c.width) + ": " + c.label);
    fs::remove(engine_log);
    LauncherHarness h(c.width, 1000, [&] { return home(c.state); });
    ASSERT_TRUE(h.ok()) << h.error();
    h.x().move(2040, 1190);
    ASSERT_TRUE(testing::click_shown_text(h, {0, 56, c.width, 1000}, c.label, F::FiraSemibold, c.size, c.ink, c.fill));
    h.frames(3);
    if (c.notice) {
      ASSERT_TRUE(testing::toast_shown(h, c.notice));
    } else if (c.opens_editor) {
      // The editor's start was asked for: the stand-in starts or its
      // failure is told, either way the launcher's answer to an open.
      ASSERT_TRUE(testing::eventually([&] {
        h.frame();
        for (const NoticeToast& t : h.app().toasts)
          if (t.text == "Opened the editor." || t.text.starts_with("Could not open the editor")) return true;
        return false;
      }));

    } else {
      h.frames(5);
      EXPECT_TRUE(h.app().toasts.empty()) << h.app().toasts.front().text;
      EXPECT_TRUE(engine_runs().empty());
    }
  }
}

// The wide party panel's button answers in the side column: too narrow
// for it beside Pick and the microphone, it takes the panel's width on a
// row of its own, its label whole.
TEST_F(SampleHome, TheWidePartyButton) {
  LauncherHarness h(1280, 1000, [&] { return home("launch"); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  const Box side{1280 - 20 - 216, 56, 1280 - 20, 1000};
  const Box button = testing::bounds_of(shot, {34, 194, 255, 255}, side, 0);
  ASSERT_LT(button.x0, button.x1);
  EXPECT_NEAR(button.x1 - button.x0, 216 - 32, 1);
  EXPECT_TRUE(h.shows_text(shot, button, "Play together", F::FiraSemibold, 14, {3, 19, 31, 255}, {34, 194, 255, 255}));
  ASSERT_TRUE(testing::rest_and_click(h, (button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2));
  ASSERT_TRUE(testing::toast_shown(h, kNotConnected));
}

// The party panel's seven looks, each drawn alone: what it shows and
// which click its response reports (none from the held look's disabled
// button, none ever from the paused look).
TEST_F(SampleHome, PartyPanelLooksAndTheirResponse) {
  testing::WidgetHarness h(420, 760);
  ASSERT_TRUE(h.ok()) << h.error();
  struct Case {
    int state;
    std::vector<const char*> shown, absent;
    const char* press;
    int clicks;
  };
  const Case cases[] = {
      {0, {"Your party", "2 of 6", "Voice on", "Riverrun", "Message party", "Pick", "Host", "Talking"}, {}, "Play together",
       1},
      {1, {"Your party", "Riverrun", "Play together"}, {"Message party", "Pick"}, "Play together", 1},
      {2, {"Start a party", "Up to 6", "Ready", "Invite friends", "Play solo"}, {"Host"}, "Play solo", 1},
      {2, {}, {}, "Invite friends", 0},
      {3, {"Your party", "Paused", "Reconnecting"}, {"Talking", "Pick"}, "Play together", 0},
      {4, {"Your party · 2/6", "Up next: Riverrun · voice on"}, {"Riverrun"}, "Play together", 1},
      {5, {"No friends online", "Ping them and they'll get a notification"}, {}, "Invite friends to play", 1},
      {6, {"Party paused", "Held for 5 min while you reconnect"}, {"Play together"}, "Party paused", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    int clicks = 0;
    h.draw_with([&] {
      ImGui::SetCursorPos({20, 20});
      Column column(380);
      if (party_panel(true, static_cast<std::uint8_t>(c.state)).clicked) ++clicks;
    });
    h.x().move(2040, 1190);
    h.frames(2);
    texts.clear();
    ui::trace_painted_texts(&texts);
    h.frame();
    ui::trace_painted_texts(nullptr);
    for (const char* text : c.shown) EXPECT_TRUE(find(texts, text)) << text;
    for (const char* text : c.absent) EXPECT_FALSE(find(texts, text)) << text;
    const ui::PaintedText* target = find(texts, c.press);
    ASSERT_TRUE(target) << c.press;
    const ImVec2 at = target->rect.centre();
    ASSERT_TRUE(testing::rest_and_click(h, static_cast<int>(at.x), static_cast<int>(at.y)));
    h.frames(2);
    EXPECT_EQ(clicks, c.clicks) << c.press;
  }
}

// Two clicks in two frames: two notices, nothing folded together.
TEST_F(SampleHome, TwoClicksTwoNotices) {
  LauncherHarness h(699, 1000, [&] { return home("launch"); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const ui::Rgba ink{3, 19, 31, 255}, fill{34, 194, 255, 255};
  const auto at = h.find_text(h.shot(), {0, 56, 699, 1000}, "Play together", F::FiraSemibold, 14, ink, fill);
  ASSERT_TRUE(at);
  const int x = (at->x0 + at->x1) / 2, y = (at->y0 + at->y1) / 2;
  ASSERT_TRUE(testing::rest_and_click(h, x, y));
  h.frames(2);
  ASSERT_TRUE(h.click(x, y));
  ASSERT_TRUE(testing::eventually([&] {
    h.frame();
    return toasts_with(h, kNotConnected) == 2;
  }));
}

// The narrow friends strip answers nothing, its cards' buttons and the
// promo neither.
TEST_F(SampleHome, TheFriendsStripAnswersNothing) {
  LauncherHarness h(699, 1400, [&] { return home("default"); });
  ASSERT_TRUE(h.ok()) << h.error();
  const auto all = painted(h);
  const ui::PaintedText* heading = find(all, "Where your friends are");
  ASSERT_TRUE(heading);
  // Across the cards under the heading, one point in every 30.
  const int top = static_cast<int>(heading->rect.max.y) + 10;
  for (int x = 20; x < 500; x += 30) {
    ASSERT_TRUE(h.click(x, top + 120));
    h.frames(2);
  }
  h.frames(5);
  EXPECT_TRUE(h.app().toasts.empty());
  EXPECT_TRUE(engine_runs().empty());
  EXPECT_EQ(h.app().page, LauncherPage::Home);
}

// Each width class by its texts: the narrow lists hold five people, the
// titles' sizes follow the cards' heights, the layouts follow the window
// as it is resized, "error" draws what "offline" draws.
TEST_F(SampleHome, LayoutsFollowTheWindow) {
  LauncherHarness h(699, 1000, [&] { return home("launch"); });
  ASSERT_TRUE(h.ok()) << h.error();
  auto all = painted(h);
  const ui::PaintedText* title = find(all, "Hey Wren");
  ASSERT_TRUE(title);
  EXPECT_FLOAT_EQ(title->size, 22);
  for (const char* name : {"You", "Brindle", "Kestrel", "Sol", "Juno"}) EXPECT_TRUE(find(all, name)) << name;
  EXPECT_FALSE(find(all, "Mara"));
  EXPECT_TRUE(find(all, "All 5"));

  // Medium: six people, the party with its row, the featured block.
  ASSERT_TRUE(h.resize(1099, 1000));
  all = painted(h);
  EXPECT_TRUE(find(all, "Good evening, Wren"));
  EXPECT_FALSE(find(all, "Hey Wren"));
  EXPECT_TRUE(find(all, "Mara"));
  EXPECT_TRUE(find(all, "Worlds on Halvern Rire"));
  EXPECT_TRUE(find(all, "Your party"));

  // Wide at 1100 + the rail: the side column holds the party and the
  // empty discover card.
  ASSERT_TRUE(h.resize(1400, 1000));
  all = painted(h);
  const ui::PaintedText* party = find(all, "Your party");
  const ui::PaintedText* greeting = find(all, "Good evening, Wren");
  ASSERT_TRUE(party && greeting);
  EXPECT_GT(party->rect.min.x, greeting->rect.min.x + 600);
  EXPECT_TRUE(find(all, "Make your own"));
  EXPECT_TRUE(find(all, "See all 5"));
  EXPECT_TRUE(find(all, "5 sample worlds in this fixture · design check only"));
}

TEST_F(SampleHome, ErrorIsOfflineAndBlankIsTheLiveHome) {
  std::vector<std::pair<std::string, float>> offline, error;
  for (auto [word, into] : {std::pair{"offline", &offline}, std::pair{"error", &error}}) {
    LauncherHarness h(1280, 900, [&] { return home(word); });
    ASSERT_TRUE(h.ok()) << h.error();
    h.x().move(2040, 1190);
    h.frames(2);
    for (const ui::PaintedText& t : painted(h)) into->emplace_back(t.text, t.rect.min.y);
  }
  EXPECT_FALSE(offline.empty());
  EXPECT_EQ(offline, error);
  EXPECT_NE(std::find_if(offline.begin(), offline.end(),
                         [](const auto& t) { return t.first.starts_with("You're offline. Friends"); }),
            offline.end());
  for (const char* word : {"blank", "empty"}) {
    LauncherHarness h(1280, 900, [&] { return home(word); });
    ASSERT_TRUE(h.ok()) << h.error();
    const auto all = painted(h);
    EXPECT_FALSE(find(all, "Good evening, Wren")) << word;
    EXPECT_FALSE(find(all, "Your worlds")) << word;
    EXPECT_TRUE(h.shows_text(h.shot(), {0, 56, 1280, 900}, "Get started", F::FiraSemibold, 22, p.ink, p.page_fill));
  }
}

// Medium Loading: the placeholder alone, with no lower row; the page is
// cut at its bottom edge, never scrolled.
TEST_F(SampleHome, MediumLoadingAndTheCutPage) {
  LauncherHarness h(1099, 1000, [&] { return home("loading"); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  // The four blocks under the 307.2-high card and the heading.
  const auto all = painted(h);
  const ui::PaintedText* heading = find(all, "Where your friends are");
  ASSERT_TRUE(heading);
  const Box blocks = testing::bounds_of(shot, p.skeleton_fill, {0, static_cast<int>(heading->rect.max.y), 1099, 1000}, 0);
  ASSERT_LT(blocks.x0, blocks.x1);
  EXPECT_NEAR(blocks.y1 - blocks.y0, 160, 2);
  EXPECT_EQ(testing::row_spans(shot, (blocks.y0 + blocks.y1) / 2, 64, 1099, p.page_fill).size(), 4u);
  // Nothing under them.
  EXPECT_EQ(testing::count_colour(shot, {64, blocks.y1 + 2, 1099, 1000}, p.page_fill, 0),
            (1099 - 64) * (1000 - blocks.y1 - 2));

  // Narrow Default in a low window: the content runs out of the page and
  // is cut there; the wheel does not move it.
  LauncherHarness low(699, 620, [&] { return home("default"); });
  ASSERT_TRUE(low.ok()) << low.error();
  low.x().move(300, 500);
  const auto before = painted(low);
  const ui::PaintedText* low_heading = find(before, "Where your friends are");
  ASSERT_TRUE(low_heading);
  for (int i = 0; i < 5; ++i) {
    low.x().button(true, 5);
    low.x().button(false, 5);
    low.frames(1);
  }
  low.frames(2);
  const auto after = painted(low);
  const ui::PaintedText* moved = find(after, "Where your friends are");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->rect.min.y, low_heading->rect.min.y);
}

// The pictures a user sees, signed in with a stored pair that the fake
// platform on loopback renews at start.
class SampleHomeShots : public SampleHome {
 protected:
  std::unique_ptr<testing::FakePlatform> platform;
  void SetUp() override {
    SampleHome::SetUp();
    platform = std::make_unique<testing::FakePlatform>(f.user);
    platform->route("POST /v1/auth/token/refresh", 200, testing::auth_json("access-2", "refresh-2"));
    ASSERT_TRUE(project::write_sealed_session("access-1", "refresh-1"));
  }
  std::function<LauncherApp()> start(const char* word, std::optional<bool> dark) {
    return [this, word, dark] {
      return create_launcher_state(dark, static_cast<StartState>(*parse_start_state(word)), f.services());
    };
  }
  // Signed in by the renewal, the window resized as a user would, the
  // pointer away: the frame's texts and its picture, saved as `name`.
  struct Shown {
    std::vector<ui::PaintedText> texts;
    FramePixels shot;
  };
  Shown shown(LauncherHarness& h, int width, int height, const std::string& name) {
    EXPECT_TRUE(h.app().session);
    EXPECT_TRUE(h.resize(width, height));
    h.x().move(2040, 1190);
    h.frames(2);
    Shown s{painted(h), h.shot()};
    testing::save_shot(s.shot, name);
    return s;
  }
};

TEST_F(SampleHomeShots, DefaultAt1920Dark) {
  LauncherHarness h(1280, 800, start("default", std::nullopt));
  ASSERT_TRUE(h.ok()) << h.error();
  const auto [all, shot] = shown(h, 1920, 1080, "sample-home-default-1920");
  for (const char* name : {"You", "Brindle", "Kestrel", "Juno", "Nyx", "Mara", "Sol", "Tamsin"})
    EXPECT_GE(count(all, name), 1) << name;
  for (const char* text : {"Good evening, Wren", "Your party", "Message party", "Happening now", "Your worlds",
                           "Where your friends are", "2 friend requests", "Make a world"})
    EXPECT_TRUE(find(all, text)) << text;
  // The party panel and the activity card in the side column, right of
  // the main column, on the card fill.
  const ui::PaintedText* party = find(all, "Your party");
  ASSERT_TRUE(party);
  EXPECT_GT(party->rect.min.x, 1920 - 20 - 216);
  const Box side{1920 - 20 - 216, 56, 1920 - 20, 1080};
  EXPECT_GT(testing::count_colour(shot, side, p.card_fill, 0), 216 * 400);
}

TEST_F(SampleHomeShots, NewAt1099Light) {
  LauncherHarness h(1280, 800, start("new", false));
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_FALSE(h.app().dark);
  const auto [all, shot] = shown(h, 1099, 900, "sample-home-new-1099-light");
  for (const char* text : {"Welcome, Wren", "Find friends", "Send an invite link", "Meet players in the Plaza",
                           "23 here now", "Start here", "Make your own"})
    EXPECT_TRUE(find(all, text)) << text;
  // Compact: no friend code, three tiles.
  EXPECT_FALSE(find(all, "7F2A-9KQM"));
  EXPECT_FALSE(find(all, "Make it yours"));
  const LauncherPalette& light = launcher_palette(false);
  const ui::PaintedText* plaza = find(all, "Meet players in the Plaza");
  ASSERT_TRUE(plaza);
  const int x = static_cast<int>(plaza->rect.max.x) + 6, y = static_cast<int>(plaza->rect.centre().y);
  EXPECT_TRUE(testing::near_colour(shot.at(x, y), light.card_fill, 3)) << testing::describe(shot.at(x, y));
}

TEST_F(SampleHomeShots, OfflineAt699AndLoadingAt1100) {
  {
    LauncherHarness h(1280, 800, start("offline", std::nullopt));
    ASSERT_TRUE(h.ok()) << h.error();
    const auto [all, shot] = shown(h, 699, 1000, "sample-home-offline-699");
    for (const char* text : {"You're offline", "Good evening, Wren", "Offline · showing saved info",
                             "Can't reach your friends right now", "Party paused", "Saved from last visit"})
      EXPECT_TRUE(find(all, text)) << text;
    // The banner's red wash across the page's width, 48 high.
    const ui::PaintedText* banner = find(all, "You're offline");
    ASSERT_TRUE(banner);
    const ui::Rgba wash = testing::over({33, 14, 14, 33}, p.page_fill);
    const Box strip = testing::bounds_of(shot, wash, {0, 56, 699, static_cast<int>(banner->rect.max.y) + 30}, 1);
    EXPECT_NEAR(strip.y1 - strip.y0, 48, 2);
  }
  LauncherHarness h(1280, 800, start("loading", std::nullopt));
  ASSERT_TRUE(h.ok()) << h.error();
  const FramePixels shot = shown(h, 1100, 1000, "sample-home-loading-1100").shot;
  // The skeleton blocks: four in the main column, two in the side column.
  const Box all = testing::bounds_of(shot, p.skeleton_fill, {0, 56, 1100, 1000}, 0);
  ASSERT_LT(all.x0, all.x1);
  int side_blocks = 0;
  for (int y = 56, inside = 0; y < 1000; ++y) {
    const bool on = testing::near_colour(shot.at(all.x1 - 20, y), p.skeleton_fill, 0);
    if (on && !inside) ++side_blocks;
    inside = on;
  }
  EXPECT_EQ(side_blocks, 2);
}

// Every state at four widths, as a user sees them (the pictures are saved
// to look at): what the side column holds stays inside it with no text
// over another, the world cards' chips stand clear of each other, and
// "Library" ends inside the main column.
TEST_F(SampleHomeShots, EveryStateFitsItsColumnsAtFourWidths) {
  const auto overlap = [](const ui::Rect& a, const ui::Rect& b) {
    return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f && b.min.y < a.max.y - 0.5f;
  };
  const auto inside = [](const ui::Rect& r, float x0, float x1) { return r.min.x >= x0 - 0.5f && r.max.x <= x1 + 0.5f; };
  const auto is_chip = [](std::string_view t) {
    return t.ends_with(" playing") || t == "All ages" || t == "16+" || t == "18+" || t == "13+" || t == "New this week" ||
           t == "New" || t == "Staff pick" || (!t.empty() && t.find_first_not_of("0123456789.K") == std::string_view::npos);
  };
  for (const char* word : {"default", "new", "launch", "quiet", "loading", "offline"}) {
    LauncherHarness h(1280, 800, start(word, std::nullopt));
    ASSERT_TRUE(h.ok()) << h.error();
    for (const auto& [width, height] : {std::pair{1024, 900}, {1280, 1000}, {1600, 1000}, {1920, 1080}}) {
      SCOPED_TRACE(std::string(word) + " at " + std::to_string(width));
      const auto [all, shot] = shown(h, width, height, "sample-home-" + std::string(word) + "-" + std::to_string(width));
      // The side column in the wide layout; the medium one's left column
      // under the upper block (the rail is 64 wide, the page's margin 20).
      const bool wide = width >= 1100;
      const float x0 = wide ? float(width - 20 - 216) : 64 + 20, x1 = wide ? float(width - 20) : 64 + 20 + 300;
      const float top = wide ? 56 : 56 + 320;
      std::vector<const ui::PaintedText*> column;
      for (const ui::PaintedText& t : all)
        if (t.rect.min.x >= x0 - 0.5f && t.rect.min.x < x1 && t.rect.min.y >= top && !t.text.empty()) column.push_back(&t);
      for (const ui::PaintedText* t : column) {
        EXPECT_TRUE(inside(t->rect, x0, x1)) << t->text << " passes the column's edge";
        for (const ui::PaintedText* u : column)
          if (t < u) {
            EXPECT_FALSE(overlap(t->rect, u->rect)) << t->text << " over " << u->text;
          }
      }
      // The world cards' chips of the main column, pairwise clear.
      std::vector<const ui::PaintedText*> chips;
      for (const ui::PaintedText& t : all)
        if (t.rect.max.x <= x0 && is_chip(t.text) && t.rect.min.y > 56) chips.push_back(&t);
      for (const ui::PaintedText* t : chips)
        for (const ui::PaintedText* u : chips)
          if (t < u) {
            EXPECT_FALSE(overlap(t->rect, u->rect)) << t->text << " over " << u->text;
          }
      // The Your worlds strip of the wide Default, Launch and Quiet pages
      // ends in "Library", shown inside the main column.
      const std::string_view w = word;
      if (wide && (w == "default" || w == "launch" || w == "quiet")) {
        const ui::PaintedText* library = find(all, "Library");
        ASSERT_TRUE(library);
        EXPECT_LE(library->rect.max.x, x0 - 20 + 0.5f) << "Library";
        EXPECT_TRUE(find(all, "Make a world"));
      }
    }
  }
}

}  // namespace
}  // namespace hv::player
