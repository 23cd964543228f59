#pragma once
// What the signed-in tabs' window tests share: a signed-in state over a
// projects folder of the test's own, projects with a chosen change time,
// and a social state without threads that the test fills.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "player/tests/launcher_fixture.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {

// A social state without threads: the page reads it as the threads left it.
inline SocialState quiet_social_state() {
  SocialState social;
  social.events = std::make_shared<Channel<SocialEvent>>();
  return social;
}

inline UserCard card_of(const std::string& id, const std::string& handle, const std::string& name) {
  return {.id = id, .handle = handle, .display_name = name};
}

namespace testing {

// The whole of the tabs' 1280 x 800 window.
inline const Box kAll{0, 0, 1280, 800};

// A click as a person makes it on a control: the pointer comes to rest over
// it for a moment first.
inline bool rest_and_click(WindowDriver& h, int x, int y) {
  const bool moved = h.move(x, y);
  h.frames(2);
  return moved && h.click(x, y);
}

// Clicks the middle of the text where it is shown; a failure of the test
// when it is not.
inline bool click_shown_text(WindowDriver& h, Box region, std::string_view text, ui::FontFamily family, float size,
                             ui::Rgba ink, ui::Rgba background) {
  const FramePixels shot = h.shot();
  const auto box = h.find_text(shot, region, text, family, size, ink, background);
  if (!box) {
    save_shot(shot, "tabs-text-missing");
    ADD_FAILURE() << "not shown: " << text;
    return false;
  }
  return rest_and_click(h, (box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2);
}

// Turns the wheel down with the pointer at (x, y), a notch at a time as a
// person does, until `shown` holds of the picture: at most 30 notches.
// Whether it came to hold.
template <class Shown>
bool wheel_down_until(WindowDriver& h, int x, int y, Shown&& shown) {
  if (!h.move(x, y)) return false;
  for (int notch = 0; notch < 30; ++notch) {
    if (shown(h.shot(0))) return true;
    h.x().button(true, 5);
    h.x().button(false, 5);
    h.frames(1);
  }
  return shown(h.shot());
}

// Whether a toast with the text shows within `ms`.
inline bool toast_shown(LauncherHarness& h, std::string_view text, int ms = 2000) {
  return eventually(
      [&] {
        h.frame();
        for (const NoticeToast& t : h.app().toasts)
          if (t.text == text) return true;
        return false;
      },
      ms);
}

}  // namespace testing

class TabsTest : public ::testing::Test {
 protected:
  testing::LauncherFolders f;

  LauncherApp app(LauncherPage page) {
    LauncherApp app = f.app();
    app.session = project::AccountSession{
        "token", project::User{.id = "me", .handle = "ada", .display_name = "Ada", .age_band = "16-17",
                               .bio = "Builds harbours.", .friend_code = "AB12-CD34"}};
    app.page = page;
    app.show_engine_tab = true;
    app.prefs.show_engine_tab = true;
    app.style_installed = true;  // its start-up check has run already
    app.social = quiet_social_state();
    return app;
  }
  static std::int64_t now_s() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void project(const std::string& folder, const std::string& toml, std::int64_t mtime) {
    testing::write_test_file(f.projects / folder / "Halvern.toml", toml);
    testing::write_test_file(f.projects / folder / "game.json", "{}");
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, (f.projects / folder).c_str(), times, 0);
  }
  // One request, two friends (one playing, one offline with unread
  // messages) and Kestrel's conversation open with three messages.
  static void fill_social(SocialState& s) {
    s.loaded = true;
    s.connected = true;
    s.incoming = {{card_of("u9", "pip", "Pip"), ""}};
    s.friends = {{card_of("u2", "kestrel", "Kestrel"), {.status = "in_game", .game = "Harbor Run"}, ""},
                 {card_of("u3", "brindle", "Brindle"), {.status = "offline"}, ""}};
    s.conversations = {{card_of("u3", "brindle", "Brindle"), {}, 3}};
    s.open_peer = "u2";
    s.messages["u2"] = {{.id = "m1", .from = card_of("u2", "kestrel", "Kestrel"), .to = "me", .text = "race you?"},
                        {.id = "m2", .from = card_of("me", "ada", "Ada"), .to = "u2", .text = "on my way"},
                        {.id = "m3", .from = card_of("u2", "kestrel", "Kestrel"), .to = "me", .text = "hurry"}};
  }
};

}  // namespace hv::player
