// The panels around the scene driven as a user does it, with the real
// simulation thread: Down and Space after a click on an Inspector button
// (the camera flies, no button is pressed), the layout switched to Full, a title typed and
// game.json saved (the file on disk), a number row dragged (one edit a
// changed frame, one undo entry), Emits Light switched on (the game's
// entity has its light), the Profiler frozen; the strip double-clicked
// under a window manager (maximized), the bottom edge and then the strip
// flicked quicker than a frame (the window sized and moved by the whole
// travel) and the window's Close (the run ends as a close request does);
// the right dock's tabs each keeping their own scroll; and the pictures of
// the Inspector, the full layout's bars and the Profiler.

#include <array>
#include <map>
#include <thread>
#include <imgui.h>

#include "editor/outliner/outliner_rows.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "shell/tests/window_manager.h"
#include "ui/theme/theme.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;

Rgba theme_rgba(ui::Rgba c) { return {c.r, c.g, c.b, c.a}; }

class EditorPanelsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    // Slow frames would let a held key repeat.
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-editor-panels-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    manager_.stop();
    w_.keep_pictures_and_remove();
  }
  EditorState& s() { return w_.state(); }

  void add(std::vector<Step> more) {
    for (Step& st : more) script_.push_back(std::move(st));
  }
  void add(Step st) { script_.push_back(std::move(st)); }

  void opened() {
    add([this] {
      return s().editing && s().entity_list_received && s().view_camera && s().scene_rect && s().project.root &&
             s().pending_requests.empty() && s().outliner_entities.size() >= 3;
    });
    add(passes(5));
  }
  bool settled() { return s().pending_requests.empty(); }
  // The centre of a control the panels drew last, or of a part of it.
  std::pair<float, float> spot(const std::string& name, float along = 0.5f) {
    auto it = s().control_spots.find(name);
    EXPECT_TRUE(it != s().control_spots.end()) << "no control " << name;
    if (it == s().control_spots.end()) return {0, 0};
    const editor::ScreenRect& r = it->second;
    return {r.x0 + (r.x1 - r.x0) * along, (r.y0 + r.y1) / 2};
  }
  void wait_spot(const std::string& name) {
    add([this, name] { return s().control_spots.contains(name); });
  }
  void press(std::function<std::pair<float, float>()> where) {
    add({once([this, where] {
           const auto [x, y] = where();
           w_.move_to(x, y);
         }),
         passes(3), once([this] { w_.x().button(true); }), passes(2), once([this] { w_.x().button(false); }),
         passes(2)});
  }
  void click(const std::string& name, float along = 0.5f) {
    wait_spot(name);
    press([this, name, along] { return spot(name, along); });
  }
  void keys(std::vector<std::string> chord) {
    add({once([this, chord] {
           for (const std::string& k : chord) w_.x().key(k, true);
         }),
         passes(2), once([this, chord] {
           for (auto k = chord.rbegin(); k != chord.rend(); ++k) w_.x().key(*k, false);
         }),
         passes(2)});
  }
  void type(const std::string& text) {
    for (char c : text) keys({std::string(1, c)});
  }
  void picture(const std::string& name) {
    add(once([this, name] { w_.picture("shots/" + name + ".png"); }));
    add([this] { return w_.picture_done(); });
  }
  std::optional<asset::PngRgba> shot(const std::string& name) {
    return read_picture(w_.game() / "shots" / (name + ".png"));
  }
  std::pair<float, float> row_of(std::string_view name) {
    const std::vector<editor::OutlinerRowItem> rows = editor::outliner_rows(s());
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].group && s().outliner_entities[rows[i].entity].name == name)
        return {100, 34 + 30 + 32 + 8 + 30 * float(i) + 15};
    ADD_FAILURE() << "no row " << name;
    return {0, 0};
  }
  void start_window_manager() {
    const std::string started = manager_.start();
    ASSERT_EQ(started, "");
  }
  // The script, then a quit as the window manager asks for one: the run
  // ends with it.
  void run_to_quit() {
    add(once([] {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }));
    add([] { return false; });
    EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
    ASSERT_FALSE(w_.failed());
  }
  int window_height() {
    int w = 0, h = 0;
    SDL_GetWindowSize(w_.sdl_window(), &w, &h);
    return h;
  }
  std::pair<int, int> window_place() {
    int x = 0, y = 0;
    SDL_GetWindowPosition(w_.sdl_window(), &x, &y);
    return {x, y};
  }

  EditorWindow w_;
  std::vector<Step> script_;
  hv::testing::WindowManager manager_;
};

TEST_F(EditorPanelsWindow, InspectorProjectAndProfilerAsAUserDrivesThem) {
  opened();
  // (1) The spinner selected in the simple layout.
  press([this] { return row_of("spinner"); });
  add([this] { return s().selection_snapshot && s().selection_base && s().selected_json && settled(); });
  wait_spot("All Fields");
  add(passes(5));
  picture("inspector-simple");
  // The Color swatch opens the picker; Escape closes it.
  click("Color");
  add(passes(4));
  picture("colour-picker");
  keys({"Escape"});
  add(passes(3));
  // After a click on one of the Inspector's buttons, Down flies the camera
  // back and Space reaches the game: neither steps to the button below it
  // (Make Prefab) nor presses it.
  click("Focus");
  add(passes(10));
  auto eye = std::make_shared<engine::Vec3>();
  add(once([this, eye] { *eye = s().view_camera->position; }));
  keys({"Down"});
  keys({"space"});
  add(passes(10));
  add(once([this, eye] {
    EXPECT_GT(std::abs(s().view_camera->position.z - eye->z) + std::abs(s().view_camera->position.x - eye->x), 0.01f)
        << "the camera flew";
    EXPECT_FALSE(fs::exists(w_.game() / "prefabs")) << "Make Prefab was pressed";
    EXPECT_EQ(s().outliner_entities.size(), 3u);
  }));

  // The Full layout.
  click("Simple Full", 0.8f);
  add([this] { return s().prefs.layout == editor::EditorLayout::Full; });
  // A number row dragged: one edit per changed frame, one undo entry.
  click("Inspector");
  wait_spot("Position");
  auto before = std::make_shared<std::pair<size_t, uint64_t>>();
  add(once([this, before] {
    const auto [x, y] = spot("Position");
    w_.move_to(x, y);
  }));
  add(passes(3));
  add(once([this, before] {
    *before = {s().history.entries.size(), s().edit_generation};
    w_.x().button(true);
  }));
  add(passes(2));
  // A move every frame, as a hand's drag gives them.
  for (int i = 1; i <= 6; ++i) {
    add(once([this, i] {
      const auto [x, y] = spot("Position");
      w_.move_to(x + 8 * float(i), y);
    }));
    add(passes(1));
  }
  add(once([this] { w_.x().button(false); }));
  add(passes(10));
  add(once([this, before] {
    const uint64_t edits = s().edit_generation - before->second;
    EXPECT_GE(edits, 2u) << "the drag changed the value in several frames";
    EXPECT_LE(edits, 20u) << "at most one edit a frame";
    EXPECT_EQ(s().history.entries.size(), before->first + 1) << "one merged undo entry";
    before->second = s().edit_generation;
  }));
  add(passes(10));
  add(once([this, before] { EXPECT_EQ(s().edit_generation, before->second) << "no edit without a change"; }));

  // Emits Light, once the sections above are closed to bring it into view:
  // the light's rows appear and the game's entity has a light.
  click("Transform");
  click("Surface");
  add([this] { return s().control_spots.contains("Emits Light") && spot("Emits Light").second < 720 - 24 - 16; });
  click("Emits Light");
  add([this] { return s().selection_base && s().selection_base->light_shadows == 0 && settled(); });
  wait_spot("Intensity");
  auto reply = std::make_shared<engine::OneShotReceiver<json::Value>>();
  add(once([this, reply] {
    json::Value args = json::Value::object();
    args.set("id", s().selected_id);
    auto [request, r] = engine::CommandRequest::make("get", std::move(args));
    s().to_sim->send(engine::app::Command{std::move(request)});
    *reply = std::move(r);
  }));
  add([reply] {
    std::optional<json::Value> answer;
    if (reply->poll(answer) != engine::OneShotReceiver<json::Value>::State::Ready) return false;
    const json::Value* result = answer->find("result");
    const json::Value* light = result ? result->find("light") : nullptr;
    EXPECT_TRUE(light && light->is_object()) << json::to_text(*answer);
    return true;
  });
  add(passes(5));
  picture("full");

  // The Profiler, then Freeze: the bars hold.
  click("Profiler");
  add([this] { return s().bottom_dock_tab == 2; });
  add(passes(30));
  click("Freeze");
  add([this] { return s().frozen_profile && !s().frozen_profile->frames.empty(); });
  auto frozen = std::make_shared<size_t>();
  add(once([this, frozen] { *frozen = s().frozen_profile->frames.size(); }));
  add(passes(20));
  add(once([this, frozen] { EXPECT_EQ(s().frozen_profile->frames.size(), *frozen) << "frozen bars do not move"; }));
  picture("profiler");

  // The scene saved, then game.json's title typed and saved.
  keys({"Control_L", "s"});
  add([this] { return !s().scene_unsaved() && settled(); });
  click("Project");
  add([this] { return s().project_settings.has_value(); });
  click("halvern-editor-project-title");
  keys({"Control_L", "a"});
  type("cave");
  add([this] { return s().project_settings && s().project_settings->text("title") == "cave"; });
  click("Save game.json");
  add([this] {
    Result<std::string> text = read_file(w_.game() / "game.json");
    return text && text->find("  \"title\": \"cave\",\n") != std::string::npos;
  });


  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());

  const ui::Theme t = ui::dark_theme();
  // (1) The Inspector of the spinner: its script icon in the header, the
  // Transform, Look and Light sections and the All Fields toggle.
  const std::optional<asset::PngRgba> inspector = shot("inspector-simple");
  ASSERT_TRUE(inspector);
  const int dock = 1280 - 304;
  EXPECT_GT(count_near(*inspector, dock, 34 + 31, dock + 40, 34 + 31 + 50, theme_rgba(t.swatch_6), 40), 4)
      << "the header's icon in the script colour";
  EXPECT_GT(count_near(*inspector, dock + 8, 100, 1280 - 8, 720 - 24, theme_rgba(t.surface), 0), 2000)
      << "the section headers' fill";

  // The picker's square keeps a margin inside the pop-up's border: left of
  // its white corner, a run of the pop-up's fill before the border.
  const std::optional<asset::PngRgba> picker = shot("colour-picker");
  ASSERT_TRUE(picker);
  const auto pixel = [&](int x, int y) {
    const uint8_t* p = &picker->pixels[(size_t(y) * picker->width + size_t(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto near_white = [&](int x, int y, int least) {
    const std::array<int, 3> c = pixel(x, y);
    return c[0] >= least && c[1] >= least && c[2] >= least;
  };
  std::optional<std::pair<int, int>> corner;
  for (int y = 40; y < 720 - 40 && !corner; ++y)
    for (int x = 8; x < 1280 - 40 && !corner; ++x)
      if (near_white(x, y, 248) && near_white(x + 4, y + 4, 236)) corner = {x, y};
  ASSERT_TRUE(corner) << "no picker square shows";
  const auto [cx, cy] = *corner;
  // One pixel of the square's edge may be blended with the fill.
  const std::array<int, 3> fill = pixel(cx - 2, cy + 10);
  int margin = 1;
  while (margin < 20 && pixel(cx - 2 - margin, cy + 10) == fill) ++margin;
  EXPECT_GE(margin, 5) << "the square at " << cx << "," << cy << " touches the pop-up's border";

  // (2) The full layout: the Play/Pause pill at the centre of the title
  // bar, Move active in the toolbar, the status bar's texts.
  const std::optional<asset::PngRgba> full = shot("full");
  ASSERT_TRUE(full);
  EXPECT_GT(count_near(*full, 640 - 28, 2, 640, 32, theme_rgba(t.success), 20), 10) << "Play's green glyph";
  EXPECT_GT(count_near(*full, 612, 2, 668, 32, theme_rgba(t.field_border), 0), 60) << "the pill's border";
  EXPECT_GT(count_near(*full, 8, 34 + 4, 36, 34 + 32, theme_rgba(t.accent_soft), 0), 200) << "Move active";
  // The status bar's texts: pixels other than its fill where they stand.
  const auto inked = [&](int x0, int x1) {
    const int strip = (x1 - x0) * 24;
    return strip - count_near(*full, x0, 720 - 24, x1, 720, theme_rgba(t.base), 2);
  };
  EXPECT_GT(inked(4, 200), 60) << "the entity count";
  EXPECT_GT(inked(1280 - 110, 1280), 60) << "the frame time";
  EXPECT_LT(inked(500, 700), 5) << "nothing between them";

  // (3) The Profiler: bars at the right of both graphs, budget lines in warning.
  const std::optional<asset::PngRgba> profiler = shot("profiler");
  ASSERT_TRUE(profiler);
  const int bottom_top = 720 - 24 - 206, right_dock = 1280 - 320;
  const int half = (right_dock - 16) / 2;
  for (int column : {0, 1}) {
    const int x0 = 8 + column * (half + 8), x1 = x0 + half - 16;
    EXPECT_GT(count_near(*profiler, x1 - 40, bottom_top + 60, x1, 720 - 24 - 30, theme_rgba(t.hue_1), 30) +
                  count_near(*profiler, x1 - 40, bottom_top + 60, x1, 720 - 24 - 30, theme_rgba(t.hue_2), 30) +
                  count_near(*profiler, x1 - 40, bottom_top + 60, x1, 720 - 24 - 30, theme_rgba(t.border_strong), 10),
              20)
        << "bars at the right of graph " << column;
    EXPECT_GT(count_near(*profiler, x0 + 40, bottom_top + 50, x1 - 60, 720 - 24 - 30, theme_rgba(t.warning), 0), 50)
        << "the budget line of graph " << column;
  }
}

// The Inspector, World and Project tabs of the right dock each keep their
// own scroll: the Inspector turned down by the wheel, World and Project
// open at their tops, and the Inspector comes back where it was left.
TEST_F(EditorPanelsWindow, EachTabOfTheRightDockKeepsItsOwnScroll) {
  struct Tab {
    const char* name;
    const char* first_section;  // its top row's spot
  };
  const std::vector<Tab> tabs = {{"Inspector", "Transform"}, {"World", "Sun"}, {"Project", "Game"}};
  opened();
  click("Simple Full", 0.8f);
  add([this] { return s().prefs.layout == editor::EditorLayout::Full; });
  press([this] { return row_of("spinner"); });
  add([this] { return s().selection_snapshot && s().selection_base && settled(); });
  // Each tab's top row as it opens unscrolled.
  auto tops = std::make_shared<std::map<std::string, float>>();
  for (const Tab& t : tabs) {
    click(t.name);
    wait_spot(t.first_section);
    add(passes(3));
    add(once([this, t, tops] { (*tops)[t.name] = s().control_spots.at(t.first_section).y0; }));
  }
  // The Inspector turned down by the wheel.
  click("Inspector");
  wait_spot("Transform");
  add(once([this] {
    const auto [x, y] = spot("Transform");
    w_.move_to(x, y + 120);
  }));
  add(passes(3));
  for (int i = 0; i < 6; ++i) {
    add(once([this] { w_.x().tap_button(5); }));
    add(passes(2));
  }
  add(passes(3));
  auto scrolled = std::make_shared<float>();
  add(once([this, tops, scrolled] {
    *scrolled = s().control_spots.at("Transform").y0;
    EXPECT_LT(*scrolled, tops->at("Inspector") - 100) << "the wheel did not scroll the Inspector";
  }));
  for (const Tab& t : {tabs[1], tabs[2], tabs[0]}) {
    click(t.name);
    wait_spot(t.first_section);
    add(passes(3));
    add(once([this, t, tops, scrolled] {
      const float top = s().control_spots.at(t.first_section).y0;
      if (std::string(t.name) == "Inspector")
        EXPECT_EQ(top, *scrolled) << "the Inspector came back scrolled elsewhere";
      else
        EXPECT_EQ(top, tops->at(t.name)) << t.name << " opened with another tab's scroll";
    }));
  }
  run_to_quit();
}

TEST_F(EditorPanelsWindow, TheWindowsCloseEndsTheRun) {
  opened();
  click("Close");
  add([] { return false; });  // the window's close ends the run
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());
}

TEST_F(EditorPanelsWindow, ADoubleClickOnTheStripMaximizes) {
  start_window_manager();
  opened();
  // A double-click on the empty strip, right of the pill. Software drawing
  // gives frames slower than a double-click's time, which the test widens.
  add(once([this] {
    ASSERT_TRUE(ImGui::GetCurrentContext());
    ImGui::GetIO().MouseDoubleClickTime = 3;
    w_.move_to(760, 17);
  }));
  add(passes(3));
  for (int i = 0; i < 2; ++i) {
    add(once([this] { w_.x().button(true); }));
    add(passes(1));
    add(once([this] { w_.x().button(false); }));
    add(passes(1));
  }
  add([this] { return s().window_maximized; });
  add(passes(3));
  // The Restore glyph shows in the maximized window's middle cell.
  add([this] { return s().control_spots.contains("Restore"); });
  run_to_quit();
}

// In fullscreen (F11) the title bar offers Restore, and Restore leaves it.
TEST_F(EditorPanelsWindow, RestoreLeavesFullscreen) {
  start_window_manager();
  opened();
  const auto fullscreen = [this] { return (SDL_GetWindowFlags(w_.sdl_window()) & SDL_WINDOW_FULLSCREEN) != 0; };
  add(once([this] { w_.x().tap("F11"); }));
  add([this, fullscreen] { return fullscreen() && s().control_spots.contains("Restore"); });
  add(passes(3));
  click("Restore");
  add([fullscreen] { return !fullscreen(); });
  run_to_quit();
}

// A close that comes to the window minimised (from the taskbar, say), with
// work unsaved: the window shows again, with the question.
TEST_F(EditorPanelsWindow, ACloseThatComesMinimisedShowsTheWindowWithTheQuestion) {
  start_window_manager();
  opened();
  add(once([this] { ++s().history.change_count; }));
  const auto minimised = [this] { return (SDL_GetWindowFlags(w_.sdl_window()) & SDL_WINDOW_MINIMIZED) != 0; };
  // A minimised window draws no frames: the close goes in the same step,
  // once the window manager has minimised it.
  add(once([this, minimised] {
    SDL_MinimizeWindow(w_.sdl_window());
    for (int i = 0; i < 150 && !minimised(); ++i) {
      SDL_PumpEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(minimised());
    EXPECT_TRUE(w_.x().request_close());
  }));
  add([this, minimised] { return s().leave_prompt && !minimised(); });
  click("Don't Save");
  add([] { return false; });  // Don't Save ends the run
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());
}

// A flick on the bottom edge, then one on the empty strip, each with its
// press, travel and release made between two slow frames, the second with
// the pointer's move from the edge to the strip: the window's height and then
// its place change by the whole travel, from where the press was made.
TEST_F(EditorPanelsWindow, AFlickOnAnEdgeOrTheStripSizesOrMovesTheWindowByItsTravel) {
  // At a few frames a second, as the bursts then fall between two frames.
  ScopedEnv slow;
  slow.set("HALVERN_TEST_FRAME_MS", "250");
  start_window_manager();
  opened();
  add(once([this] { w_.move_to(640, 718); }));
  add(passes(3));
  add(once([this] {
    w_.x().button(true);
    w_.move_to(640, 680);
    w_.move_to(640, 638);
    w_.x().button(false);
  }));
  add([this] { return window_height() == 640; });
  add(passes(6));
  // The pointer rests on the edge, then goes to the strip and flicks it in
  // one burst.
  auto moved = std::make_shared<std::pair<int, int>>();
  add(once([this, moved] {
    const auto [x, y] = window_place();
    *moved = {x + 120, y + 80};
    w_.move_to(760, 17);
    w_.x().button(true);
    w_.move_to(800, 57);
    w_.move_to(880, 97);
    w_.x().button(false);
  }));
  add([this, moved] { return window_place() == *moved; });
  add(passes(6));
  add(once([this, moved] { EXPECT_EQ(window_place(), *moved) << "the window went on after the release"; }));
  // A click on the strip, then, before the frame acts on it, the pointer
  // going on, or a drag in the right dock: the window stays where it was
  // clicked, that drag's travel being its own press's.
  struct After {
    const char* why;
    std::function<void()> then;
  };
  const After afters[] = {{"a click moved the window",
                           [this] {
                             w_.move_to(760, 137);
                             w_.move_to(700, 237);
                           }},
                          {"another press's travel moved the window", [this] {
                             w_.move_to(1100, 600);
                             // The X server may report a press made at once
                             // with the move at the pointer's place before it.
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                             w_.x().button(true);
                             w_.move_to(1000, 560);
                             w_.move_to(900, 520);
                             w_.x().button(false);
                           }}};
  for (const After& after : afters) {
    add(once([this, after] {
      w_.move_to(760, 17);
      w_.x().button(true);
      w_.x().button(false);
      after.then();
    }));
    add(passes(8));
    add(once([this, moved, after] { EXPECT_EQ(window_place(), *moved) << after.why; }));
  }
  run_to_quit();
}

}  // namespace
}  // namespace hv::play::testing
