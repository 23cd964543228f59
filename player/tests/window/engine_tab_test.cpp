// The Engine tab as it is shown: off with its button, on over the local
// projects in its narrow and two-column forms with every card's texts,
// the folder's size line, "Show in Explorer", and the dialog windows
// centred, fixed and closable only where they should be.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "player/hearth/launcher_palette.h"
#include "player/tests/launcher_fixture.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::LauncherFolders;
using testing::LauncherHarness;
using testing::near_colour;
using testing::read_test_file;
using testing::write_program;
using testing::write_test_file;
using F = ui::FontFamily;

const ui::Rgba kDarkPage{9, 16, 25, 255};

class EngineTab : public ::testing::Test {
 protected:
  LauncherFolders f;
  const LauncherPalette& p = launcher_palette(true);

  void SetUp() override {
    HV_NEED_DISPLAY();
    // A short projects folder, so its line never wraps in the side card.
    f.projects = fs::temp_directory_path() / ("hvp" + std::to_string(::getpid()));
    fs::remove_all(f.projects);
    fs::create_directories(f.projects);
  }
  void TearDown() override { fs::remove_all(f.projects); }

  LauncherApp app(bool engine_tab) {
    LauncherApp app = f.app();
    app.session = project::AccountSession{"token", project::User{.display_name = "  Ada "}};
    app.page = LauncherPage::Create;
    app.show_engine_tab = engine_tab;
    app.prefs.show_engine_tab = engine_tab;
    // Its start-up check has run already.
    app.style_installed = true;
    return app;
  }
  void project(const std::string& folder, const std::string& toml, std::int64_t mtime, std::uintmax_t bytes = 0) {
    write_test_file(f.projects / folder / "Halvern.toml", toml);
    if (bytes) fs::resize_file(f.projects / folder / "Halvern.toml", bytes);
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, (f.projects / folder).c_str(), times, 0);
  }
};

TEST_F(EngineTab, OffItOffersItsButtonWhichTurnsItOn) {
  LauncherHarness h(1280, 800, [&] { return app(false); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  const Box page{216, 56, 1280, 400};
  EXPECT_TRUE(h.shows_text(shot, page, "Halvern Engine", F::FiraSemibold, 20, p.ink, kDarkPage));
  EXPECT_TRUE(h.shows_text(shot, page,
                           "Build worlds from Halvern Rire. Turn the Engine tab on under Me when you are ready.",
                           F::Proportional, 13, p.ink_muted, kDarkPage));
  EXPECT_TRUE(h.shows_text(shot, page, "Engine tab is off", F::FiraSemibold, 16, p.ink, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, page, "Enable it to browse local projects and open the bundled editor.",
                           F::Proportional, 13, p.ink_muted, p.card_fill));
  const auto button = h.find_text(shot, page, "Show Engine tab", F::FiraSemibold, 14, p.ink, p.control_fill);
  ASSERT_TRUE(button);
  EXPECT_FALSE(fs::exists(f.prefs()));

  ASSERT_TRUE(h.click((button->x0 + button->x1) / 2, (button->y0 + button->y1) / 2));
  EXPECT_TRUE(h.app().show_engine_tab);
  EXPECT_TRUE(load_prefs(f.launcher).show_engine_tab);
  EXPECT_EQ(load_prefs(f.launcher).projects_dir, f.projects);
  h.x().move(2040, 1190);
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, {800, 600, 1280, 800}, "Checking Rust and Go for the Engine tab\u2026",
                           F::Proportional, 13, p.ink, {29, 44, 66, 255}));
  // The next frames show the tab: no projects yet, so the template card.
  EXPECT_TRUE(h.shows_text(shot, page, "Start from a template", F::FiraSemibold, 16, p.ink, p.card_fill));
}

TEST_F(EngineTab, OnOverTwoProjectsEveryCardSaysWhatItShould) {
  project("harbor", "name = \"Harbor Run\"\n", 2'000'000, 300ull << 20);
  project("sky", "name = \"Sky\"\n", 1'000'000);
  LauncherHarness h(1280, 800, [&] { return app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  const Box first{216, 56, 940, 800}, second{940, 56, 1280, 800};
  EXPECT_TRUE(h.shows_text(shot, first, "Welcome back, Ada", F::FiraSemibold, 28, p.ink, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, first, "Pick up Harbor Run where you left off", F::Proportional, 14.5f, p.ink_muted,
                           p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, first, "Halvern Rire 0.1.0", F::FiraMedium, 12.5f, p.ink_dim, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, first, "Your projects", F::FiraSemibold, 19, p.ink, kDarkPage));
  EXPECT_TRUE(h.shows_text(shot, first, "2 on this PC", F::FiraMedium, 13.5f, p.ink_dim, kDarkPage));
  EXPECT_TRUE(h.shows_text(shot, second, "Engine", F::FiraSemibold, 14, p.ink, p.card_fill));
  EXPECT_TRUE(
      h.shows_text(shot, second, "Editor not found beside this install", F::Proportional, 13, p.alert, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, second, "Projects folder", F::FiraMedium, 12, p.ink_dim, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, second, f.projects.string(), F::Proportional, 12, p.ink_muted, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, second, "Show in Explorer", F::FiraSemibold, 13, p.ink, p.control_fill));
  EXPECT_TRUE(h.shows_text(shot, second, "2 projects \u00B7 300.0 MB", F::Proportional, 12, p.ink_dim, p.card_fill));
  // The side column: 320 wide, 20 from the right edge, 20 from the first.
  EXPECT_EQ(testing::row_spans(shot, 100, 216, 1280, kDarkPage),
            (std::vector<std::pair<int, int>>{{236, 920}, {940, 1260}}));

  // The list is read once: a project made meanwhile waits for a rescan.
  project("later", "name = \"Later\"\n", 3'000'000);
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, first, "2 on this PC", F::FiraMedium, 13.5f, p.ink_dim, kDarkPage));
  h.app().projects.scanned = false;
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, first, "3 on this PC", F::FiraMedium, 13.5f, p.ink_dim, kDarkPage));
  EXPECT_TRUE(
      h.shows_text(shot, first, "Pick up Later where you left off", F::Proportional, 14.5f, p.ink_muted, p.card_fill));
  // The size line follows the folder without a rescan: a file of 52 MB
  // added to a project shows within a few frames.
  write_test_file(f.projects / "sky" / "big.bin", "");
  fs::resize_file(f.projects / "sky" / "big.bin", 52ull << 20);
  bool grew = false;
  for (int i = 0; i < 40 && !grew; ++i) {
    shot = h.shot();
    grew = h.shows_text(shot, second, "3 projects \u00B7 352.0 MB", F::Proportional, 12, p.ink_dim, p.card_fill);
  }
  EXPECT_TRUE(grew) << "the size line stayed as it was";

  // With the engine beside the launcher the line says so, muted.
  write_test_file(f.launcher_dir / "halvern-play", "");
  shot = h.shot();
  EXPECT_TRUE(
      h.shows_text(shot, second, "Editor bundled with Halvern Rire", F::Proportional, 13, p.ink_muted, p.card_fill));
}

TEST_F(EngineTab, TheMediumAndNarrowForms) {
  project("harbor", "name = \"Harbor Run\"\n", 2'000'000);
  LauncherHarness h(1099, 800, [&] { return app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  // Medium: the rail, margins of 16 and a side column of 280.
  EXPECT_EQ(testing::row_spans(shot, 100, 64, 1099, kDarkPage),
            (std::vector<std::pair<int, int>>{{64 + 16, 1099 - 16 - 280 - 20}, {1099 - 16 - 280, 1099 - 16}}));
  EXPECT_TRUE(h.shows_text(shot, {64, 56, 800, 800}, "1 on this PC", F::FiraMedium, 13.5f, p.ink_dim, kDarkPage));
  EXPECT_TRUE(h.shows_text(shot, {780, 56, 1099, 800}, "1 projects \u00B7 0.0 MB", F::Proportional, 12, p.ink_dim,
                           p.card_fill));

  // Narrow: one column under "The editor runs on your PC", margins of 12.
  ASSERT_TRUE(h.resize(699, 800));
  shot = h.shot();
  const auto intro =
      h.find_text(shot, {0, 56, 699, 120}, "The editor runs on your PC", F::FiraMedium, 13, p.ink_muted, kDarkPage);
  ASSERT_TRUE(intro);
  EXPECT_LT(intro->x0, 16);
  // Taller than the area above the bottom bar, the page scrolls: its bar
  // of 10 at the right edge, the column inside margins of 12 beside it.
  EXPECT_EQ(testing::row_spans(shot, intro->y1 + 40, 0, 699, kDarkPage),
            (std::vector<std::pair<int, int>>{{12, 699 - 10 - 12}, {699 - 10, 699}}));
  EXPECT_TRUE(h.shows_text(shot, {0, 56, 699, 700}, "Your projects", F::FiraSemibold, 19, p.ink, kDarkPage));
}

TEST_F(EngineTab, TheTemplateCardWhileThereAreNoProjects) {
  LauncherHarness h(1280, 800, [&] { return app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  const Box first{216, 56, 940, 800};
  EXPECT_TRUE(h.shows_text(shot, first, "Make your first world", F::Proportional, 14.5f, p.ink_muted, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, first, "Start from a template", F::FiraSemibold, 16, p.ink, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, first, "Pick one, name it, and the editor opens on this PC.", F::Proportional, 13,
                           p.ink_muted, p.card_fill));
  EXPECT_TRUE(
      h.shows_text(shot, first, "Save location: " + f.projects.string(), F::Proportional, 12, p.ink_dim, p.card_fill));
  EXPECT_FALSE(h.shows_text(shot, first, "Your projects", F::FiraSemibold, 19, p.ink, kDarkPage));
  // No size line without projects.
  EXPECT_FALSE(h.shows_text(shot, {940, 56, 1280, 800}, "0 projects", F::Proportional, 12, p.ink_dim, p.card_fill));
}

TEST_F(EngineTab, ShowInExplorerOpensTheProjectsFolder) {
  const fs::path bin = f.root / "bin";
  write_program(bin / "xdg-open", "printf '%s\\n' \"$@\" > \"" + (f.root / "opened").string() + "\"");
  f.user.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  LauncherHarness h(1280, 800, [&] { return app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  const auto button =
      h.find_text(shot, {940, 56, 1280, 800}, "Show in Explorer", F::FiraSemibold, 13, p.ink, p.control_fill);
  ASSERT_TRUE(button);
  ASSERT_TRUE(h.click(button->x0 + 4, (button->y0 + button->y1) / 2));
  EXPECT_TRUE(testing::eventually([&] { return read_test_file(f.root / "opened") == f.projects.string() + "\n"; }))
      << read_test_file(f.root / "opened");
}

// The window's own border colour outlines a dialog; nothing else uses it.
Box dialog_bounds(const FramePixels& shot) {
  return testing::bounds_of(shot, {0x3C, 0x3C, 0x3C, 255}, {0, 0, 4000, 4000}, 0);
}

TEST_F(EngineTab, DialogsAreCentredAndFixed) {
  project("harbor", "name = \"Harbor Run\"\n", 2'000'000);
  LauncherHarness h(1280, 800, [&] {
    LauncherApp a = app(true);
    a.projects.rename = RenameDialog{f.projects / "harbor", "Harbor Run", ""};
    return a;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  Box box = dialog_bounds(shot);
  ASSERT_LT(box.x0, box.x1) << "no dialog window";
  EXPECT_NEAR((box.x0 + box.x1) / 2.0, 640, 1);
  EXPECT_NEAR((box.y0 + box.y1) / 2.0, 400, 1);
  EXPECT_TRUE(h.shows_text(shot, {box.x0, box.y0, box.x1, box.y0 + 30}, "Rename project", F::Proportional, 13, p.ink,
                           {0x11, 0x1B, 0x29, 255}));
  // Its title bar does not move it, its corner does not resize it, and it
  // has no close button.
  ASSERT_TRUE(h.drag(box.x0 + 20, box.y0 + 8, box.x0 + 220, box.y0 + 108));
  ASSERT_TRUE(h.drag(box.x1 - 2, box.y1 - 2, box.x1 + 100, box.y1 + 100));
  ASSERT_TRUE(h.click(box.x1 - 12, box.y0 + 10));
  h.x().move(2040, 1190);
  shot = h.shot();
  const Box after = dialog_bounds(shot);
  EXPECT_EQ(after.x0, box.x0);
  EXPECT_EQ(after.y0, box.y0);
  EXPECT_EQ(after.x1, box.x1);
  EXPECT_EQ(after.y1, box.y1);
  EXPECT_TRUE(h.app().projects.rename);
  // A resized launcher keeps it centred.
  ASSERT_TRUE(h.resize(1000, 700));
  shot = h.shot();
  box = dialog_bounds(shot);
  EXPECT_NEAR((box.x0 + box.x1) / 2.0, 500, 1);
  EXPECT_NEAR((box.y0 + box.y1) / 2.0, 350, 1);
}

TEST_F(EngineTab, OnlyTheNewProjectDialogCloses) {
  LauncherHarness h(1280, 800, [&] {
    LauncherApp a = app(false);
    a.new_project.reset(a.prefs);
    a.projects.describe = DescriptionDialog{f.projects / "x", "", ""};
    return a;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  const Box box = dialog_bounds(shot);
  ASSERT_LT(box.x0, box.x1);
  // 560 wide, centred, with its title in "fira-semibold" 18.
  EXPECT_EQ(box.x1 - box.x0, 560);
  EXPECT_NEAR((box.x0 + box.x1) / 2.0, 640, 1);
  EXPECT_TRUE(h.shows_text(shot, {box.x0, box.y0, box.x1, box.y0 + 40}, "New project", F::FiraSemibold, 18, p.ink,
                           {0x11, 0x1B, 0x29, 255}));
  // The description dialog is shown only while the tab is on; the New
  // project one whether it is on or off. Its close button closes it from
  // the next frame on.
  ASSERT_TRUE(h.click(box.x1 - 12 - 6, box.y0 + 14));
  EXPECT_FALSE(h.app().new_project.open);
  h.x().move(2040, 1190);
  shot = h.shot();
  EXPECT_GT(dialog_bounds(shot).x0, dialog_bounds(shot).x1);
}

}  // namespace
}  // namespace hv::player
