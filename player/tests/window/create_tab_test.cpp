// The Create tab driven as a user drives it: "Open editor" on an empty
// list and on the newest project, a template card's New project window
// typed into and "Create and open" running a stand-in engine beside the
// launcher, "Docs", "Refresh", and a card's menu with its three windows
// (renaming with an error and a failed write, a multi-line description,
// deleting).

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "player/app/notices.h"
#include "platform/tests/scoped_env.h"
#include "player/hearth/launcher_palette.h"
#include "player/tests/window/tabs_fixture.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::kAll;
using testing::kControlKey;
using testing::kPage;
using testing::kPrimaryFill;
using testing::kPrimaryInk;
using testing::LauncherHarness;
using testing::read_test_file;
using testing::write_program;
using F = ui::FontFamily;


class CreateTab : public TabsTest {
 protected:
  const LauncherPalette& p = launcher_palette(true);
  fs::path engine_log = f.root / "engine.log";
  fs::path browser_log = f.root / "browser.log";

  void SetUp() override {
    HV_NEED_DISPLAY();
    // The engine beside the launcher notes each run; "new" makes the
    // project as the real one does.
    write_program(f.launcher_dir / "halvern-play",
                  "printf '%s|%s\\n' \"$PWD\" \"$*\" >> '" + engine_log.string() +
                      "'\n"
                      "if [ \"$1\" = new ]; then mkdir -p \"$2\" && printf 'name = \"New\"\\n' > \"$2/Halvern.toml\" && printf '{}' > \"$2/game.json\"; "
                      "fi");
    const fs::path bin = f.root / "bin";
    write_program(bin / "xdg-open", "printf '%s\\n' \"$@\" >> '" + browser_log.string() + "'");
    f.user.set("PATH", bin.string() + ":" + std::getenv("PATH"));
    f.user.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1");
  }

  bool click_text(LauncherHarness& h, Box region, std::string_view text, F family, float size, ui::Rgba ink,
                  ui::Rgba background) {
    return testing::click_shown_text(h, region, text, family, size, ink, background);
  }
  std::vector<std::string> engine_runs() {
    std::vector<std::string> runs;
    std::ifstream in(engine_log);
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }
  // The open dialog window, outlined in the window border colour, and the
  // fill of its body.
  static Box dialog_box(const FramePixels& shot) {
    return testing::bounds_of(shot, {0x3C, 0x3C, 0x3C, 255}, {0, 0, 4000, 4000}, 0);
  }
  static ui::Rgba dialog_fill(const FramePixels& shot) {
    const Box b = dialog_box(shot);
    return testing::WindowDriver::rgba_of(shot.at(b.x0 + 4, b.y1 - 4));
  }
  void select_all_and_type(LauncherHarness& h, const std::string& text) {
    h.x().key(kControlKey, true);
    EXPECT_TRUE(testing::eventually([&] {
      h.frame();
      return h.io().KeyCtrl;
    }));
    // Held until the window has seen it: a tap within one frame is lost.
    EXPECT_TRUE(h.press_key('a', SDL_SCANCODE_A));
    h.x().key(kControlKey, false);
    h.frames(2);
    h.x().type(text);
    h.frames(3);
  }
};

const Box kLeft{216, 56, 940, 800};

TEST_F(CreateTab, FromAnEmptyListToAProjectOpenedInTheEditor) {
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const fs::path location = f.projects;

  // "Docs" and the docs card's "Open": the platform's scripting page.
  ASSERT_TRUE(click_text(h, kLeft, "Docs", F::FiraSemibold, 14, p.ink, p.control_fill));
  ASSERT_TRUE(click_text(h, kLeft, "Open", F::FiraSemibold, 13, p.ink, p.control_fill));
  EXPECT_TRUE(testing::eventually([&] {
    return read_test_file(browser_log) ==
           "http://127.0.0.1:1/play/docs/scripts.html\nhttp://127.0.0.1:1/play/docs/scripts.html\n";
  })) << read_test_file(browser_log);

  // A template card clicked and the name typed in one go: the window opens
  // with the name field taking the keys.
  {
    const auto card = h.find_text(h.shot(), kLeft, "3D + VR", F::FiraSemibold, 14, p.ink, p.card_fill);
    ASSERT_TRUE(card) << "no 3D + VR card";
    ASSERT_TRUE(h.move((card->x0 + card->x1) / 2, (card->y0 + card->y1) / 2));
    h.frames(2);
    h.x().tap_button();
    h.x().type("Moon base!!");
    h.frames(3);
  }
  EXPECT_TRUE(h.app().new_project.open);
  EXPECT_EQ(h.app().new_project.template_id, "vr");
  EXPECT_EQ(h.app().new_project.location, location);
  EXPECT_EQ(h.app().new_project.name, "Moon base!!");
  FramePixels shot = h.shot();
  testing::save_shot(shot, "create-new-project-typed");
  ASSERT_TRUE(click_text(h, kAll, "Create and open", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(testing::toast_shown(h, "Opened the editor."));
  EXPECT_FALSE(h.app().new_project.open);
  const std::string moon = (location / "Moon-base").string();
  ASSERT_TRUE(testing::eventually([&] { return engine_runs().size() >= 2; }));
  EXPECT_EQ(engine_runs(), (std::vector<std::string>{fs::current_path().string() + "|new " + moon + " --template vr",
                                                     moon + "|" + moon + " --edit --fullscreen"}));
  fs::remove(engine_log);

  // The list shows the new project at once, without "Refresh".
  h.frames(2);
  ASSERT_EQ(h.app().projects.projects.size(), 1u);
  EXPECT_EQ(h.app().projects.projects[0].path, location / "Moon-base");
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, kLeft, "1 on this PC", F::FiraMedium, 13.5f, p.ink_dim, kPage));

  // Older than what comes next: a second project from the tile after the
  // cards, listed at once too, the newest first.
  struct timespec old[2] = {{1'000'000, 0}, {1'000'000, 0}};
  ::utimensat(AT_FDCWD, (location / "Moon-base").c_str(), old, 0);
  ASSERT_TRUE(click_text(h, kLeft, "+  New project", F::FiraSemibold, 14, p.ink_muted, kPage));
  h.x().type("Second");
  h.frames(3);
  ASSERT_TRUE(click_text(h, kAll, "Create and open", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  const std::string second = (location / "Second").string();
  ASSERT_TRUE(testing::eventually([&] { return engine_runs().size() >= 2; }));
  fs::remove(engine_log);
  h.frames(2);
  ASSERT_EQ(h.app().projects.projects.size(), 2u);
  EXPECT_EQ(h.app().projects.projects[0].path, location / "Second");
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, kLeft, "2 on this PC", F::FiraMedium, 13.5f, p.ink_dim, kPage));

  // "Open editor" now opens the newest project; nothing is made.
  ASSERT_TRUE(click_text(h, kLeft, "Open editor", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(testing::eventually([&] { return !engine_runs().empty(); }));
  EXPECT_EQ(engine_runs(), (std::vector<std::string>{second + "|" + second + " --edit --fullscreen"}));
  fs::remove(engine_log);

  // The projects gone from the folder, "Refresh" reads it again: an empty
  // list, where "Open editor" makes a new Untitled project, listed at once.
  fs::remove_all(location / "Moon-base");
  fs::remove_all(location / "Second");
  ASSERT_TRUE(click_text(h, kLeft, "Refresh", F::FiraSemibold, 12.5f, p.ink_muted, p.card_fill));
  EXPECT_TRUE(h.app().projects.projects.empty());
  ASSERT_TRUE(click_text(h, kLeft, "Open editor", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(testing::toast_shown(h, "Opened the editor."));
  const std::string untitled = (location / "Untitled").string();
  // The toast comes once the editor is started; its own line may come later.
  ASSERT_TRUE(testing::eventually([&] { return engine_runs().size() >= 2; })) << engine_runs().size();
  EXPECT_EQ(engine_runs(), (std::vector<std::string>{fs::current_path().string() + "|new " + untitled +
                                                         " --template blank",
                                                     untitled + "|" + untitled + " --edit --fullscreen"}));
  h.frames(2);
  ASSERT_EQ(h.app().projects.projects.size(), 1u);
  EXPECT_EQ(h.app().projects.projects[0].path, location / "Untitled");
}

// The engine tools' notices stack in the corner, but never over the docs
// card's "Open": at every width the button shows whole, with the notices
// above it where they would cover it.
TEST_F(CreateTab, NoticesLeaveTheDocsCardsOpenInSight) {
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  for (const auto& [width, height] : {std::pair{1024, 768}, {1280, 800}, {1600, 900}, {1920, 1080}, {690, 1200}}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(h.resize(width, height));
    for (const char* text : {"Checking Rust and Go for the Engine tab…", "Installing Go 1.22 (go1.22.5)…",
                             "Running rustup (this can take a few minutes)…"})
      queue_notice(h.app().notices, text, false);
    h.x().move(2040, 1190);
    h.frames(3);
    const FramePixels shot = h.shot();
    testing::save_shot(shot, "create-notices-" + std::to_string(width));
    const Box page{0, 56, width, height};
    EXPECT_GE(h.app().toasts.size(), 3u) << "the notices show";
    EXPECT_TRUE(h.shows_text(shot, page, "Open", F::FiraSemibold, 13, p.ink, p.control_fill)) << "the docs card's Open";
  }
}

// "Create and open" with an engine that cannot make the project: the
// window stays with the name as typed and says why under the form; once
// the engine can, the same window creates it and closes.
TEST_F(CreateTab, AFailedCreateKeepsTheWindowAndSaysWhy) {
  const fs::path engine = f.launcher_dir / "halvern-play", works = f.root / "working-engine";
  fs::rename(engine, works);
  write_program(engine, "echo \"$2: Operation not permitted\" >&2; exit 1");
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  ASSERT_TRUE(click_text(h, kLeft, "New project", F::FiraSemibold, 14, p.ink, p.control_fill));
  h.x().type("Moon base");
  h.frames(3);
  ASSERT_TRUE(click_text(h, kAll, "Create and open", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  h.frames(3);
  const std::string why =
      "Could not create a new project. " + (f.projects / "Moon-base").string() + ": Operation not permitted";
  EXPECT_TRUE(h.app().new_project.open);
  EXPECT_EQ(h.app().new_project.name, "Moon base");
  EXPECT_EQ(h.app().new_project.message, why);
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "create-failed");
  EXPECT_TRUE(h.shows_text(shot, kAll, "Could not create a new project.", F::Proportional, 12, p.alert,
                           dialog_fill(shot)));
  EXPECT_TRUE(h.shows_text(shot, kAll, "Moon base", F::Proportional, 13, p.ink, ui::ui_theme().field_bg));

  fs::rename(works, engine);
  ASSERT_TRUE(click_text(h, kAll, "Create and open", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(testing::toast_shown(h, "Opened the editor."));
  EXPECT_FALSE(h.app().new_project.open);
  EXPECT_TRUE(fs::exists(f.projects / "Moon-base" / "game.json"));
}

TEST_F(CreateTab, ANameWithoutLettersOrDigitsMakesNothing) {
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  ASSERT_TRUE(click_text(h, kLeft, "New project", F::FiraSemibold, 14, p.ink, p.control_fill));
  EXPECT_EQ(h.app().new_project.template_id, "blank");
  // The name field has the keys as the window opens.
  h.x().type("???");
  h.frames(3);
  EXPECT_EQ(h.app().new_project.name, "???");
  ASSERT_TRUE(click_text(h, kAll, "Create and open", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  h.frames(5);
  EXPECT_TRUE(h.app().new_project.open);
  EXPECT_TRUE(engine_runs().empty());
  ASSERT_TRUE(click_text(h, kAll, "Cancel", F::FiraSemibold, 14, p.ink, p.control_fill));
  EXPECT_FALSE(h.app().new_project.open);
  EXPECT_TRUE(engine_runs().empty());
}

// The card around a project's name: its right and top edges found where
// the card's fill meets the page.
struct CardPlace {
  int left = 0, top = 0, right = 0;
  int menu_x() const { return right - 25; }
  int menu_y() const { return top + 25; }
  // The centre of a menu row, 34 apart under the button.
  int row_x() const { return menu_x() - 70; }
  int row_y(int row) const { return menu_y() + 38 + 34 * row; }
};

class CreateTabCards : public CreateTab {
 protected:
  std::optional<CardPlace> card_of(LauncherHarness& h, std::string_view name, Box region = kLeft) {
    const FramePixels shot = h.shot();
    const auto text = h.find_text(shot, region, name, F::FiraSemibold, 15, p.ink, p.card_fill);
    if (!text) return std::nullopt;
    CardPlace c;
    c.left = text->x0 - 11;
    int x = text->x0;
    while (x < shot.width && !testing::near_colour(shot.at(x, text->y0), kPage, 0)) ++x;
    c.right = x;
    int y = text->y0;
    while (y > 0 && !testing::near_colour(shot.at(text->x0 - 5, y), kPage, 0)) --y;
    c.top = y + 1;
    return c;
  }
  // A card's menu opened and its row chosen (0 Rename, 1 Edit description,
  // 2 Delete); the pointer then away, and the window settled.
  bool choose_from_menu(LauncherHarness& h, std::string_view name, int row, Box region = kLeft) {
    const auto card = card_of(h, name, region);
    if (!card || !h.click(card->menu_x(), card->menu_y()) || !h.click(card->row_x(), card->row_y(row))) return false;
    h.x().move(2040, 1190);
    h.frames(3);
    return true;
  }
  bool opened(const fs::path& folder) {
    for (const std::string& run : engine_runs())
      if (run == folder.string() + "|" + folder.string() + " --edit --fullscreen") return true;
    return false;
  }
};

TEST_F(CreateTabCards, TheMenuOpensWithoutOpeningTheCard) {
  project("harbor", "name = \"Harbor Run\"\n", now_s() - 60);
  project("sky", "name = \"Sky\"\n", now_s() - 7200);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const auto harbor = card_of(h, "Harbor Run");
  ASSERT_TRUE(harbor);
  const fs::path folder = f.projects / "harbor";

  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  EXPECT_EQ(h.app().projects.menu_project, folder);
  // A second click leaves it open.
  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  EXPECT_EQ(h.app().projects.menu_project, folder);
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "create-card-menu");
  for (const char* row : {"Rename", "Edit description"})
    EXPECT_TRUE(h.shows_text(shot, kLeft, row, F::FiraMedium, 13, p.ink, p.card_fill)) << row;
  EXPECT_TRUE(h.shows_text(shot, kLeft, "Delete", F::FiraMedium, 13, p.alert, p.card_fill));
  // A click elsewhere on the card closes it and opens nothing.
  ASSERT_TRUE(h.click(harbor->left + 30, harbor->top + 20));
  EXPECT_FALSE(h.app().projects.menu_project);
  h.frames(10);
  EXPECT_FALSE(opened(folder));
  // A press on the page outside closes it too.
  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  ASSERT_TRUE(h.app().projects.menu_project);
  ASSERT_TRUE(h.click(1270, 790));
  EXPECT_FALSE(h.app().projects.menu_project);
  // With the menu closed the card opens.
  ASSERT_TRUE(h.click(harbor->left + 30, harbor->top + 20));
  EXPECT_TRUE(testing::eventually([&] { return opened(folder); }));
  // Opening another card's menu replaces it.
  const auto sky = card_of(h, "Sky");
  ASSERT_TRUE(sky);
  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  ASSERT_TRUE(h.click(sky->menu_x(), sky->menu_y()));
  EXPECT_EQ(h.app().projects.menu_project, f.projects / "sky");
  // A click on another card closes the menu and opens that card.
  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  ASSERT_EQ(h.app().projects.menu_project, folder);
  ASSERT_TRUE(h.click(sky->left + 30, sky->top + 20));
  EXPECT_FALSE(h.app().projects.menu_project);
  EXPECT_TRUE(testing::eventually([&] { return opened(f.projects / "sky"); }));

  // The tile after the cards opens the New project window on "Blank".
  ASSERT_TRUE(click_text(h, kLeft, "+  New project", F::FiraSemibold, 14, p.ink_muted, kPage));
  EXPECT_TRUE(h.app().new_project.open);
  EXPECT_EQ(h.app().new_project.template_id, "blank");
  EXPECT_EQ(h.app().new_project.name, "");
  EXPECT_FALSE(h.app().projects.menu_project);
}

TEST_F(CreateTabCards, RenameDescribeAndDelete) {
  project("harbor", "name = \"Harbor Run\"\nversion = \"1\"\n", now_s() - 60);
  project("sky", "name = \"Sky\"\n", now_s() - 7200);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const fs::path harbor_dir = f.projects / "harbor", sky_dir = f.projects / "sky";
  auto harbor = card_of(h, "Harbor Run");
  ASSERT_TRUE(harbor);

  // Rename: the window opens on the name, ready for typing.
  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  ASSERT_TRUE(h.click(harbor->row_x(), harbor->row_y(0)));
  ASSERT_TRUE(h.app().projects.rename);
  EXPECT_FALSE(h.app().projects.menu_project);
  EXPECT_EQ(h.app().projects.rename->name, "Harbor Run");
  h.frames(2);
  select_all_and_type(h, R"(Say "hi" \ bye)");
  EXPECT_EQ(h.app().projects.rename->name, R"(Say "hi" \ bye)");
  ASSERT_TRUE(click_text(h, kAll, "Save", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  EXPECT_FALSE(h.app().projects.rename);
  EXPECT_EQ(read_test_file(harbor_dir / "Halvern.toml"), "name = \"Say \\\"hi\\\" \\\\ bye\"\nversion = \"1\"\n");
  ASSERT_EQ(h.app().projects.projects.size(), 2u);
  EXPECT_EQ(h.app().projects.projects[0].name, R"(Say "hi" \ bye)");

  // A blank name is refused under the field; a failed write keeps the text.
  harbor = card_of(h, R"(Say "hi" \ bye)");
  ASSERT_TRUE(harbor);
  ASSERT_TRUE(h.click(harbor->menu_x(), harbor->menu_y()));
  ASSERT_TRUE(h.click(harbor->row_x(), harbor->row_y(0)));
  ASSERT_TRUE(h.app().projects.rename);
  h.frames(2);
  select_all_and_type(h, "   ");
  EXPECT_EQ(h.app().projects.rename->name, "   ");
  ASSERT_TRUE(click_text(h, kAll, "Save", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(h.app().projects.rename);
  EXPECT_EQ(h.app().projects.rename->error, "Name cannot be empty.");
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  const ui::Rgba fill = dialog_fill(shot);
  EXPECT_TRUE(h.shows_text(shot, kAll, "Name cannot be empty.", F::Proportional, 12, p.alert, fill));
  // Back into the field, under the window's title.
  const Box box = dialog_box(shot);
  ASSERT_TRUE(h.click(box.x0 + 100, box.y0 + 55));
  select_all_and_type(h, "Kept");
  fs::remove_all(harbor_dir);
  ASSERT_TRUE(click_text(h, kAll, "Save", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(h.app().projects.rename);
  EXPECT_EQ(h.app().projects.rename->name, "Kept");
  EXPECT_TRUE(h.app().projects.rename->error.starts_with("Could not update Halvern.toml: "))
      << h.app().projects.rename->error;
  ASSERT_TRUE(click_text(h, kAll, "Cancel", F::FiraSemibold, 13, p.ink_muted, fill));
  EXPECT_FALSE(h.app().projects.rename);
  EXPECT_FALSE(fs::exists(harbor_dir));

  // A description over two lines survives the save and the rescan.
  ASSERT_TRUE(click_text(h, kLeft, "Refresh", F::FiraSemibold, 12.5f, p.ink_muted, p.card_fill));
  auto sky = card_of(h, "Sky");
  ASSERT_TRUE(sky);
  ASSERT_TRUE(h.click(sky->menu_x(), sky->menu_y()));
  ASSERT_TRUE(h.click(sky->row_x(), sky->row_y(1)));
  ASSERT_TRUE(h.app().projects.describe);
  h.frames(2);
  h.x().type("Line one");
  ASSERT_TRUE(h.press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  h.x().type("Line two  ");
  h.frames(3);
  ASSERT_TRUE(click_text(h, kAll, "Save", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  EXPECT_FALSE(h.app().projects.describe);
  EXPECT_EQ(read_test_file(sky_dir / "Halvern.toml"), "name = \"Sky\"\ndescription = \"Line one\\nLine two\"\n");
  ASSERT_EQ(h.app().projects.projects.size(), 1u);
  EXPECT_EQ(h.app().projects.projects[0].description, "Line one\nLine two");

  // Delete removes the folder and the card in the same frame.
  sky = card_of(h, "Sky");
  ASSERT_TRUE(sky);
  ASSERT_TRUE(h.click(sky->menu_x(), sky->menu_y()));
  ASSERT_TRUE(h.click(sky->row_x(), sky->row_y(2)));
  ASSERT_TRUE(h.app().projects.remove);
  shot = h.shot();
  // Wrapped to the window: its first words.
  EXPECT_TRUE(h.shows_text(shot, kAll, "Delete \"Sky\"? This", F::Proportional, 13, p.ink, dialog_fill(shot)));
  ASSERT_TRUE(click_text(h, kAll, "Delete", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  EXPECT_FALSE(h.app().projects.remove);
  EXPECT_FALSE(fs::exists(sky_dir));
  EXPECT_TRUE(h.app().projects.projects.empty());
  h.x().move(2040, 1190);
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, kLeft, "Start from a template", F::FiraSemibold, 16, p.ink, p.card_fill));
}

// "Delete" leaves a project alone while an editor this launcher started on
// it still runs (the editor's unsaved work would go with the folder): it
// says so and stays open. Once that editor has ended the project can go.
TEST_F(CreateTabCards, DeleteWaitsForTheProjectsEditorToClose) {
  project("sky", "name = \"Sky\"\n", now_s() - 60);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const fs::path sky_dir = f.projects / "sky";
  auto ended = std::make_shared<std::atomic<bool>>(false);
  h.app().editors.opened(sky_dir, ended);
  ASSERT_TRUE(choose_from_menu(h, "Sky", 2));
  ASSERT_TRUE(h.app().projects.remove);
  ASSERT_TRUE(click_text(h, kAll, "Delete", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(h.app().projects.remove) << "the window closed";
  EXPECT_EQ(h.app().projects.remove->error, "Close the editor on this project before deleting it.");
  EXPECT_EQ(read_test_file(sky_dir / "Halvern.toml"), "name = \"Sky\"\n");
  EXPECT_TRUE(fs::exists(sky_dir / "game.json"));
  ASSERT_EQ(h.app().projects.projects.size(), 1u);
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "delete-refused-editor-open");
  EXPECT_TRUE(h.shows_text(shot, kAll, "Close the editor on this", F::Proportional, 12, p.alert, dialog_fill(shot)));
  EXPECT_TRUE(card_of(h, "Sky"));

  // The editor has ended: "Delete" removes the project.
  ended->store(true);
  ASSERT_TRUE(click_text(h, kAll, "Delete", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
  EXPECT_FALSE(h.app().projects.remove);
  EXPECT_FALSE(fs::exists(sky_dir));
  EXPECT_TRUE(h.app().projects.projects.empty());
}

// A removal that fails part way: the window stays open and says what was
// kept and why, and the list shows what the disk still holds, the card
// included while its Halvern.toml is there.
TEST_F(CreateTabCards, ADeleteThatFailsSaysWhy) {
  struct Case {
    const char* label;
    std::vector<std::string> removed;  // before the removal stops
    std::string kept;
    bool card_stays;
  };
  const Case cases[] = {
      {"the project file stays", {"game.json"}, "Halvern.toml", true},
      {"a file of the project stays", {"game.json", "Halvern.toml"}, "scripts/main.luau", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    project("sky", "name = \"Sky\"\n", now_s() - 60);
    const fs::path sky_dir = f.projects / "sky";
    testing::write_test_file(sky_dir / "scripts" / "main.luau", "print(1)\n");
    const std::string why = "Could not delete " + (sky_dir / c.kept).string() + ": Operation not permitted";
    LauncherHarness h(1280, 800, [&] {
      LauncherApp a = app(LauncherPage::Create);
      a.services.remove_project = [&](const fs::path& folder) -> Status {
        for (const std::string& name : c.removed) fs::remove(folder / name);
        return fail(why);
      };
      return a;
    });
    ASSERT_TRUE(h.ok()) << h.error();
    h.x().move(2040, 1190);
    ASSERT_TRUE(choose_from_menu(h, "Sky", 2));
    ASSERT_TRUE(h.app().projects.remove);
    ASSERT_TRUE(click_text(h, kAll, "Delete", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill));
    ASSERT_TRUE(h.app().projects.remove) << "the window closed";
    EXPECT_EQ(h.app().projects.remove->error, why);
    EXPECT_EQ(h.app().projects.projects.size(), c.card_stays ? 1u : 0u);
    EXPECT_TRUE(fs::exists(sky_dir / c.kept));
    h.x().move(2040, 1190);
    const FramePixels shot = h.shot();
    testing::save_shot(shot, std::string("delete-failed-") + (c.card_stays ? "card-stays" : "card-gone"));
    EXPECT_TRUE(h.shows_text(shot, kAll, "Could not delete", F::Proportional, 12, p.alert, dialog_fill(shot)));
    EXPECT_EQ(card_of(h, "Sky").has_value(), c.card_stays);
    // Cancel closes the window; what is left stays on the disk.
    ASSERT_TRUE(click_text(h, kAll, "Cancel", F::FiraSemibold, 13, p.ink_muted, dialog_fill(shot)));
    EXPECT_FALSE(h.app().projects.remove);
    EXPECT_TRUE(fs::exists(sky_dir / c.kept));
    fs::remove_all(sky_dir);
  }
}

// A name longer than its card ends in "…" inside the card's inner edge,
// its letters whole, whether it breaks between words or inside one; a
// short name shows whole.
TEST_F(CreateTabCards, ALongNameEndsInAnEllipsisInsideItsCard) {
  struct Case {
    const char* folder;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"harbour", "The Very Long Harbour Expedition of Captain Marlowe", "The Very Long Harbour Exped\u2026"},
      {"word", "Supercalifragilisticexpialidociousnessesquelike", "Supercalifragilisticexpialidoci\u2026"},
      {"sky", "Sky", "Sky"},
  };
  for (const Case& c : cases) project(c.folder, std::string("name = \"") + c.name + "\"\n", now_s() - 60);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  testing::save_shot(shot, "create-long-names");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto name = h.find_text(shot, kLeft, c.shown, F::FiraSemibold, 15, p.ink, p.card_fill);
    ASSERT_TRUE(name) << "not shown: " << c.shown;
    int right = name->x1;
    while (right < shot.width && !testing::near_colour(shot.at(right, name->y0), kPage, 0)) ++right;
    // Nothing of the name past what shows, up to the card's inner edge.
    const Box rest{name->x1, name->y0 - 4, right - 11, name->y1 + 4};
    ASSERT_GE(rest.x1, rest.x0);
    EXPECT_EQ(testing::count_colour(shot, rest, p.card_fill, 0), (rest.x1 - rest.x0) * (rest.y1 - rest.y0));
  }
}

// In the narrowest launcher window the New project and Project description
// windows keep 8 points of it on each side, their bodies whole inside them:
// the description's field sits as far from the window's right edge as from
// its left.
TEST_F(CreateTabCards, DialogsFitTheNarrowestWindow) {
  project("sky", "name = \"Sky\"\n", now_s() - 60);
  constexpr int kWidth = 390;
  const Box all{0, 0, kWidth, 1100};
  LauncherHarness h(kWidth, 1100, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  // The header's buttons go on below when the row is full: "Refresh" is
  // there to press, and reads the folder again.
  project("moon", "name = \"Moon\"\n", now_s() - 120);
  h.frames(2);
  const auto listed = [&] { return h.app().projects.projects.size(); };
  ASSERT_EQ(listed(), 2u);
  fs::remove_all(f.projects / "moon");
  ASSERT_TRUE(click_text(h, all, "Refresh", F::FiraSemibold, 12.5f, p.ink_muted, p.card_fill));
  EXPECT_EQ(listed(), 1u);
  struct Case {
    const char* window;
    std::function<bool()> open;
    bool has_field;
  };
  const Case cases[] = {
      {"New project", [&] { return click_text(h, all, "New project", F::FiraSemibold, 14, p.ink, p.control_fill); },
       false},
      {"Project description",
       [&] { return choose_from_menu(h, "Sky", 1, all) && h.app().projects.describe.has_value(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    ASSERT_TRUE(c.open()) << "the window did not open";
    h.x().move(2040, 1190);
    const FramePixels shot = h.shot();
    testing::save_shot(shot, std::string("create-narrow-") + c.window);
    const Box box = dialog_box(shot);
    EXPECT_EQ(box.x0, 8);
    EXPECT_EQ(box.x1, kWidth - 8);
    if (c.has_field) {
      const Box field = testing::bounds_of(shot, testing::kFieldFill, box, 0);
      ASSERT_GT(field.x1, field.x0) << "no field shows";
      EXPECT_EQ(box.x1 - field.x1, field.x0 - box.x0);
    }
    h.app().new_project.open = false;
    h.app().projects.describe.reset();
    h.frames(3);
  }
}

// A window too low for the page: the wheel over the page's margin (past
// the window's resize edge) scrolls it within the area above the bottom
// bar, or beside the rail, until the docs card shows whole; its "Open" and
// a project card then take clicks.
TEST_F(CreateTabCards, ALowWindowScrollsToTheDocsAndTheCards) {
  project("harbor", "name = \"Harbor Run\"\n", now_s() - 60);
  project("sky", "name = \"Sky\"\n", now_s() - 7200);
  struct Case {
    int width, height;
    int left, bottom;  // the page area's left edge and bottom
  };
  for (const Case& c : {Case{400, 560, 0, 560 - 64}, Case{650, 640, 0, 640 - 64}, Case{1000, 600, 64, 600}}) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    fs::remove(browser_log);
    fs::remove(engine_log);
    LauncherHarness h(c.width, c.height, [&] { return app(LauncherPage::Create); });
    ASSERT_TRUE(h.ok()) << h.error();
    h.x().move(2040, 1190);
    const Box page{c.left, 56, c.width, c.bottom};
    // Made once: each search of the text would draw frames of its own.
    const auto docs = h.text_ref("Luau docs", F::FiraSemibold, 14, p.ink, p.card_fill);
    const auto open = h.text_ref("Open", F::FiraSemibold, 13, p.ink, p.control_fill);
    const auto docs_open = [&](const FramePixels& shot) {
      return h.find_ref(shot, page, docs) && h.find_ref(shot, page, open);
    };
    EXPECT_FALSE(docs_open(h.shot())) << "the page fits this window: nothing to scroll";
    ASSERT_TRUE(testing::wheel_down_until(h, c.left + 8, 200, docs_open)) << "the docs card never shows whole";
    FramePixels shot = h.shot();
    testing::save_shot(shot, "create-scrolled-" + size);
    ASSERT_TRUE(click_text(h, page, "Open", F::FiraSemibold, 13, p.ink, p.control_fill));
    EXPECT_TRUE(testing::eventually(
        [&] { return read_test_file(browser_log) == "http://127.0.0.1:1/play/docs/scripts.html\n"; }))
        << read_test_file(browser_log);
    // The first card, the newest project, under the heading: a click on its
    // picture opens it.
    shot = h.shot();
    const auto heading = h.find_text(shot, page, "Your projects", F::FiraSemibold, 19, p.ink, kPage);
    ASSERT_TRUE(heading);
    const int card_y = heading->y1 + 80;
    ASSERT_LT(card_y, c.bottom - 8);
    ASSERT_TRUE(testing::rest_and_click(h, heading->x0 + 60, card_y));
    EXPECT_TRUE(testing::eventually([&] { return opened(f.projects / "harbor"); }));
  }
}

// The Delete window's buttons from the keyboard: an arrow brings the
// keyboard to a button, ringed, and Space or Return presses it.
TEST_F(CreateTabCards, TheDeleteWindowByTheKeyboard) {
  project("sky", "name = \"Sky\"\n", now_s() - 60);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const fs::path sky_dir = f.projects / "sky";
  constexpr unsigned long kDown = 0xff54, kRight = 0xff53, kSpace = 0x20;
  auto open_delete = [&] {
    ASSERT_TRUE(choose_from_menu(h, "Sky", 2));
    ASSERT_TRUE(h.app().projects.remove);
  };

  open_delete();
  // Nothing shows the keyboard's place until a key moves it.
  FramePixels shot = h.shot();
  const Box dialog = dialog_box(shot);
  EXPECT_LT(testing::bounds_of(shot, p.accent_hover, dialog, 0).x1, 0);
  ASSERT_TRUE(h.press_key(kDown, SDL_SCANCODE_DOWN));
  shot = h.shot();
  testing::save_shot(shot, "create-delete-keyboard");
  // "Delete" has the keyboard: it looks hovered, with the ring outside it.
  const Box button = testing::bounds_of(shot, p.accent_hover, dialog, 0);
  ASSERT_GT(button.x1, button.x0);
  const int mid = (button.y0 + button.y1) / 2;
  EXPECT_EQ(testing::WindowDriver::rgba_of(shot.at(button.x0 - 3, mid)), p.accent);
  EXPECT_EQ(testing::WindowDriver::rgba_of(shot.at(button.x1 + 3, mid)), p.accent);
  // Right to "Cancel", and Space: the window closes, the folder stays.
  ASSERT_TRUE(h.press_key(kRight, SDL_SCANCODE_RIGHT));
  ASSERT_TRUE(h.press_key(kSpace, SDL_SCANCODE_SPACE));
  EXPECT_FALSE(h.app().projects.remove);
  EXPECT_TRUE(fs::exists(sky_dir));

  // Open again: Down to "Delete", and Return removes the project.
  open_delete();
  ASSERT_TRUE(h.press_key(kDown, SDL_SCANCODE_DOWN));
  ASSERT_TRUE(h.press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  EXPECT_FALSE(h.app().projects.remove);
  EXPECT_FALSE(fs::exists(sky_dir));
  EXPECT_TRUE(h.app().projects.projects.empty());
}

// Typing in the Rename window's field, the arrows stay the caret's: they
// do not take the keyboard to "Save", where a typed space would press it;
// and Escape lets go of the field without putting the old name back.
TEST_F(CreateTabCards, ANameFieldKeepsItsKeysAndWhatWasTyped) {
  project("sky", "name = \"Sky\"\n", now_s() - 60);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  ASSERT_TRUE(choose_from_menu(h, "Sky", 0));
  ASSERT_TRUE(h.app().projects.rename);
  select_all_and_type(h, "Star");
  constexpr unsigned long kDown = 0xff54, kUp = 0xff52;
  ASSERT_TRUE(h.press_key(kDown, SDL_SCANCODE_DOWN));
  ASSERT_TRUE(h.press_key(kUp, SDL_SCANCODE_UP));
  h.x().type(" base");
  h.frames(3);
  ASSERT_TRUE(h.app().projects.rename) << "a space pressed Save";
  EXPECT_EQ(h.app().projects.rename->name, "Star base");
  EXPECT_EQ(read_test_file(f.projects / "sky" / "Halvern.toml"), "name = \"Sky\"\n");
  // Escape lets go of the field and keeps what was typed.
  constexpr unsigned long kEscape = 0xff1b;
  ASSERT_TRUE(h.press_key(kEscape, SDL_SCANCODE_ESCAPE));
  h.frames(2);
  ASSERT_TRUE(h.app().projects.rename);
  EXPECT_EQ(h.app().projects.rename->name, "Star base");
  EXPECT_FALSE(h.io().WantTextInput) << "the field let go";
}

// A double click on "Delete": the first click deletes and closes the
// window, and the second, landing on the card that lay behind the button,
// opens nothing.
TEST_F(CreateTabCards, ADoubleClickOnDeleteOpensNothingBehindIt) {
  project("a", "name = \"Alder\"\n", now_s() - 60);
  project("b", "name = \"Birch\"\n", now_s() - 120);
  project("c", "name = \"Cedar\"\n", now_s() - 180);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  std::vector<CardPlace> cards;
  for (const char* name : {"Alder", "Birch"}) {
    const auto card = card_of(h, name);
    ASSERT_TRUE(card) << name;
    cards.push_back(*card);
  }
  ASSERT_TRUE(choose_from_menu(h, "Cedar", 2));
  ASSERT_TRUE(h.app().projects.remove);
  const FramePixels shot = h.shot();
  const Box button = testing::bounds_of(shot, p.accent, dialog_box(shot), 0);
  ASSERT_GT(button.x1, button.x0);
  const int x = (button.x0 + button.x1) / 2, y = (button.y0 + button.y1) / 2;
  ASSERT_TRUE(std::any_of(cards.begin(), cards.end(),
                          [&](const CardPlace& c) { return x >= c.left && x < c.right && y >= c.top; }))
      << "no card lies behind the button at " << x << ", " << y;

  ASSERT_TRUE(h.move(x, y));
  // The second click 150 ms after the first, well within a double click's
  // time: with quick frames it comes after those that closed the window,
  // with slow ones while it still shows.
  const auto first = std::chrono::steady_clock::now();
  h.x().tap_button();
  while (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(150)) h.frame();
  h.x().tap_button();
  h.frames(10);
  EXPECT_FALSE(h.app().projects.remove);
  EXPECT_FALSE(fs::exists(f.projects / "c"));
  // The stand-in engine notes a run as it starts: none comes.
  EXPECT_FALSE(testing::eventually([&] { return !engine_runs().empty(); }, 500)) << "a card behind opened";
}


// At a few frames a second, through the window's own loop as it runs for a
// person (frames while input comes and while what it moved settles, then
// sleep): a card's menu opened, and the pointer moved onto a row and
// clicked at once. The row's window opens, and what the screen shows once
// the loop has had its frames is the window where it settles, so that a
// click aimed at its button finds it there. The window was left drawn at
// the height of its first frame, its buttons 40 points off, until the next
// input.
TEST_F(CreateTabCards, AtSlowFramesAMenuRowsWindowIsShownWhereItSettles) {
  hv::ScopedEnv slow;
  slow.set("HALVERN_TEST_FRAME_MS", "250");
  project("sky", "name = \"Sky\"\n", now_s() - 60);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Create); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(1270, 790);
  const auto sky = card_of(h, "Sky");
  ASSERT_TRUE(sky);
  // The text search drew frames of its own: the launcher's again first.
  h.frames(3);
  // The loop's steps until it sleeps, or for three seconds while a field's
  // caret blinks.
  const auto run_loop = [&] {
    h.x().sync();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; i == 0 || (!h.window().idle() && std::chrono::steady_clock::now() < end); ++i)
      ASSERT_TRUE(h.window().step());
  };
  // The open window's outline on the screen.
  const auto outline = [&] {
    const auto screen = h.x().capture(0, 0, 1280, 800);
    Box b{1 << 30, 1 << 30, -1, -1};
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x)
        if (const auto c = screen.at(x, y); c[0] == 0x3C && c[1] == 0x3C && c[2] == 0x3C)
          b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
    return b;
  };
  // Each row is clicked as the menu shows, a frame or two after the click
  // that opened it, before the loop settles: the press finds the menu.
  const char* rows[] = {"Rename", "Edit description", "Delete"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(rows[row]);
    h.x().move(sky->menu_x(), sky->menu_y());
    h.x().tap_button();
    h.x().sync();
    for (int i = 0; i < row && !h.window().idle(); ++i) ASSERT_TRUE(h.window().step());
    h.x().move(sky->row_x(), sky->row_y(row));
    h.x().tap_button();
    run_loop();
    EXPECT_FALSE(h.app().projects.menu_project);
    const auto& list = h.app().projects;
    EXPECT_TRUE(row == 0 ? list.rename.has_value() : row == 1 ? list.describe.has_value() : list.remove.has_value());
    const Box shown = outline();
    h.frames(6);
    const Box settled = outline();
    ASSERT_GT(settled.y1, settled.y0) << "no window shows";
    EXPECT_EQ(shown.y0, settled.y0);
    EXPECT_EQ(shown.y1, settled.y1);
    EXPECT_EQ(shown.x0, settled.x0);
    h.app().projects.rename.reset();
    h.app().projects.describe.reset();
    h.app().projects.remove.reset();
    h.x().move(1270, 790);
    h.frames(3);
  }
}

}  // namespace
}  // namespace hv::player
