// The launcher end to end, as a user sees it: halvernplay on a virtual
// display, signed in with a stored pair that a loopback platform renews,
// driven with the pointer through the X server and captured from it. The
// pictures are written as PNG files for a person to look at (HV_SHOT_DIR,
// else halvern-launcher-shots in the temporary folder).

#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/tests/launcher_run.h"
#include "asset/load/png_write.h"
#include "platform/fs/files.h"
#include "project/session/session_file.h"

namespace hv {
namespace {

namespace fs = std::filesystem;
using Screen = player::testing::XInput::Screen;

struct Colour {
  int r, g, b;
};

bool is(const Screen& s, int x, int y, Colour c, int tolerance = 1) {
  const auto p = s.at(x, y);
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

void save(const Screen& s, const std::string& name) {
  const char* dir = std::getenv("HV_SHOT_DIR");
  const fs::path folder = dir ? dir : fs::temp_directory_path() / "halvern-launcher-shots";
  fs::create_directories(folder);
  (void)asset::save_png(folder / (name + ".png"),
                        std::string_view(reinterpret_cast<const char*>(s.rgba.data()), s.rgba.size()),
                        static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height));
}

void write_program(const fs::path& path, const std::string& body) {
  ASSERT_TRUE(write_file_atomic(path, "#!/bin/sh\n" + body + "\n"));
  fs::permissions(path, fs::perms::owner_all);
}

// A click as a person makes it: the pointer rests on the place, the button
// goes down and up, and the pointer stays a moment before it leaves (the
// window reads where the pointer is, not where it was at the release).
void click(player::testing::XInput& x, int px, int py) {
  x.move(px, py);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  x.button(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  x.button(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  x.move(1900, 1060);
}

constexpr Colour kDarkPage{9, 16, 25}, kSelected{22, 34, 52}, kWell{13, 21, 33}, kCard{17, 27, 41};

class LauncherWindowRun : public ::testing::Test {
 protected:
  project::testing::UserFolders folders{project::testing::current_test_name()};
  testing::VirtualDisplay display{1920, 1080};
  net::testing::FakeHttpServer platform;
  fs::path bin = folders.root() / "bin";
  fs::path projects = folders.root() / "projects";

  void SetUp() override {
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    platform.respond_with([](const net::testing::SeenRequest& r) {
      if (r.target == "/v1/auth/token/refresh")
        return project::testing::json_reply(200, project::testing::auth_json("a2", "r2"));
      return project::testing::json_reply(404, R"({"message":"not here"})");
    });
    // The toolchain is there already, and the file manager a stand-in.
    for (const char* tool : {"rustc", "cargo", "go"}) write_program(bin / tool, "exit 0");
    write_program(bin / "xdg-open", "printf '%s\\n' \"$@\" > \"" + (folders.root() / "opened").string() + "\"");
  }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"PATH", bin.string() + ":" + std::getenv("PATH")}, {"HOME", (folders.root() / "home").string()}};
  }
  void prefs(const std::string& text) {
    ASSERT_TRUE(write_file_atomic(folders.root() / "data" / "Halvern Rire" / "prefs.json", text));
  }
  void project(const std::string& folder, const std::string& name) {
    ASSERT_TRUE(write_file_atomic(projects / folder / "Halvern.toml", "[project]\nname = \"" + name + "\"\n"));
  }
};

// The screen once `done` holds for it, or the last one after 30 s.
template <class Done>
Screen screen_when(player::testing::XInput& x, int width, int height, Done&& done) {
  Screen s;
  testing::within(std::chrono::seconds(30), [&] {
    s = x.capture(0, 0, width, height);
    return !s.rgba.empty() && done(s);
  });
  return s;
}

TEST_F(LauncherWindowRun, SignedInTheEngineTabAtEachWidth) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  project("harbor", "Harbor Run");
  project("sky", "Sky");
  prefs(R"({"show_engine_tab": true, "projects_dir": ")" + projects.string() + R"("})");
  player::testing::XInput x(display.name().c_str());
  ASSERT_TRUE(x.ok());
  testing::LauncherRun run(folders, platform.url(), display.name(), {}, env());
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(testing::within(std::chrono::seconds(30), [&] { return x.top_window() != 0; }));
  x.move_resize(x.top_window(), 0, 0, 1280, 800);
  x.move(1900, 1060);

  // (1) Signed in, dark, 1280 wide: the side bar with Home selected.
  Screen s = screen_when(x, 1280, 800, [](const Screen& s) { return is(s, 150, 56 + 20, kSelected); });
  save(s, "launcher-1-signed-in");
  EXPECT_TRUE(is(s, 150, 56 + 20, kSelected));
  EXPECT_TRUE(is(s, 150, 56 + 80, kWell));
  EXPECT_TRUE(is(s, 600, 30, kDarkPage));
  EXPECT_EQ(project::read_session(folders.session_file()), (project::Tokens{"a2", "r2"}));

  // (2) A click on Create: the Engine tab over the two projects.
  click(x, 100, 56 + 256);
  s = screen_when(x, 1280, 800,
                  [](const Screen& s) { return is(s, 1000, 56 + 20, kCard) && is(s, 150, 56 + 256, kSelected); });
  save(s, "launcher-2-engine-tab-1280");
  EXPECT_TRUE(is(s, 150, 56 + 256, kSelected));
  EXPECT_TRUE(is(s, 938, 100, kDarkPage));
  EXPECT_TRUE(is(s, 1000, 100, kCard));
  EXPECT_TRUE(is(s, 1262, 100, kDarkPage));

  // At 1099 the rail and a side column of 280; at 699 the bottom bar and
  // one column.
  x.move_resize(x.top_window(), 0, 0, 1099, 800);
  s = screen_when(x, 1099, 800, [](const Screen& s) {
    return is(s, 1099 - 16 - 10, 100, kCard) && is(s, 45, 56 + 240, kSelected) &&
           is(s, 1099 - 16 - 280 - 10, 100, kDarkPage);
  });
  save(s, "launcher-2-engine-tab-1099");
  EXPECT_TRUE(is(s, 45, 56 + 240, kSelected));
  EXPECT_TRUE(is(s, 1099 - 16 - 280 - 10, 100, kDarkPage));
  x.move_resize(x.top_window(), 0, 0, 699, 800);
  s = screen_when(x, 699, 800, [](const Screen& s) { return is(s, 300, 800 - 30, kWell); });
  save(s, "launcher-2-engine-tab-699");
  EXPECT_TRUE(is(s, 300, 800 - 30, kWell));
  EXPECT_TRUE(is(s, 6, 300, kDarkPage));
  EXPECT_TRUE(run.running());
}

TEST_F(LauncherWindowRun, LightWithTheEngineTabOff) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  prefs(R"({"show_engine_tab": false, "theme": "dark", "projects_dir": ")" + projects.string() + R"("})");
  player::testing::XInput x(display.name().c_str());
  ASSERT_TRUE(x.ok());
  testing::LauncherRun run(folders, platform.url(), display.name(), {"--theme=light"}, env());
  ASSERT_TRUE(testing::within(std::chrono::seconds(30), [&] { return x.top_window() != 0; }));
  x.move_resize(x.top_window(), 0, 0, 1280, 800);
  static constexpr Colour kWhite{255, 255, 255}, kLightSelected{234, 240, 246}, kControl{227, 234, 242};
  Screen s = screen_when(x, 1280, 800, [](const Screen& s) { return is(s, 150, 56 + 20, kLightSelected); });
  click(x, 100, 56 + 256);
  // The Engine tab off: its card's button in the resting control fill.
  s = screen_when(x, 1280, 800, [](const Screen& s) { return is(s, 150, 56 + 256, kLightSelected); });
  EXPECT_TRUE(is(s, 600, 30, kWhite));
  int bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
  for (int y = 56; y < 500; ++y)
    for (int xx = 216; xx < 1280; ++xx)
      if (is(s, xx, y, kControl, 0))
        bx0 = std::min(bx0, xx), by0 = std::min(by0, y), bx1 = std::max(bx1, xx), by1 = std::max(by1, y);
  ASSERT_LT(bx0, bx1) << "no Show Engine tab button";
  EXPECT_NEAR(by1 - by0 + 1, 40, 2);
  // (3) After "Show Engine tab": the toast that the check started.
  click(x, (bx0 + bx1) / 2, (by0 + by1) / 2);
  s = screen_when(x, 1280, 800, [&](const Screen& s) { return is(s, 1280 - 16 - 190, 800 - 16 - 6, kControl, 0); });
  save(s, "launcher-3-show-engine-tab");
  EXPECT_TRUE(is(s, 1280 - 16 - 190, 800 - 16 - 6, kControl, 0));
  const auto saved = read_file(folders.root() / "data" / "Halvern Rire" / "prefs.json");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("\"show_engine_tab\": true"), std::string::npos) << *saved;
  // The theme option is never saved.
  EXPECT_NE(saved->find("\"theme\": \"dark\""), std::string::npos) << *saved;
}

}  // namespace
}  // namespace hv
