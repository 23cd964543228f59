// The editor as a user meets it: `--edit` opens it over the paused game;
// clicks on the world select, keys with modifiers edit, save and undo, a
// seam is dragged, F2 plays, Ctrl+Q leaves, an unsaved scene is autosaved
// and offered back on the next start; the pictures of the window.

#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;

class EditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() / ("hv-editor-window-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    w_.keep_pictures_and_remove();
  }

  EditorState& s() { return w_.state(); }

  // The editor shown over the world, its first answers in, the keyboard its.
  std::vector<Step> opened() {
    return {wait_for([this] {
              return s().editing && s().entity_list_received && s().view_camera && s().scene_rect &&
                     s().project.root && s().pending_requests.empty();
            }),
            passes(5)};
  }

  // A click at a world point, with keys held around it.
  std::vector<Step> click_world(editor::Vec3f at, std::vector<std::string> held = {}) {
    return click([this, at] {
      const auto p = w_.project(at);
      EXPECT_TRUE(p);
      return p.value_or(std::pair{0.0f, 0.0f});
    }, std::move(held));
  }
  // A click at a point of the world's part of the window, from its bottom centre.
  std::vector<Step> click_view(float up, std::vector<std::string> held = {}) {
    return click([this, up] {
      const editor::ScreenRect& r = *s().scene_rect;
      return std::pair{(r.x0 + r.x1) / 2, r.y1 - up};
    }, std::move(held));
  }
  std::vector<Step> click(std::function<std::pair<float, float>()> where, std::vector<std::string> held) {
    return w_.click_at(std::move(where), std::move(held));
  }
  std::vector<Step> keys(std::vector<std::string> chord) { return w_.chord(std::move(chord)); }

  EditorWindow w_;
};

TEST_F(EditorWindowTest, ClicksKeysAndTheNoticeAsAUserMeetsThem) {
  uint64_t tree = 0, ground = 0;
  const fs::path shot = w_.game() / "shots" / "notice.png";
  std::vector<Step> script = opened();
  append(script, {once([&] {
    // The editor's window has no system frame; the game is paused.
    EXPECT_TRUE(SDL_GetWindowFlags(w_.window()) & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(s().playing);
    ASSERT_TRUE(w_.id_named("tree") && w_.id_named("ground"));
    tree = *w_.id_named("tree");
    ground = *w_.id_named("ground");
  })});
  // A click on the tree selects it; a Shift+click on the ground adds it.
  append(script, click_world({-3, 0.8f, -2}));
  script.push_back(wait_for([&] { return s().has_selection && s().selected_id == tree && s().selected_json; }));
  append(script, click_view(20, {"Shift_L"}));
  script.push_back(wait_for([&] {
    return s().selected_id == ground && s().multi_selection.size() == 1 && s().multi_selection[0].id == tree;
  }));
  // A click on the sky clears it.
  append(script, click([&] { return std::pair{(s().scene_rect->x0 + s().scene_rect->x1) / 2, s().scene_rect->y0 + 6}; }, {}));
  script.push_back(wait_for([&] { return !s().has_selection; }));
  // Ctrl+D duplicates the tree one step along; Ctrl+Z takes the copy back.
  append(script, click_world({-3, 0.8f, -2}));
  script.push_back(wait_for([&] { return s().selected_id == tree && s().selected_json; }));
  append(script, keys({"Control_L", "d"}));
  script.push_back(wait_for([&] {
    return s().selected_json && json::string_member(*s().selected_json, "name") == "tree copy";
  }));
  script.push_back(once([&] {
    EXPECT_EQ(json::to_text(*s().selected_json->find("position")), "[-2.0,0.0,-2.0]");
  }));
  append(script, keys({"Control_L", "z"}));
  script.push_back(wait_for([&] { return s().entity_list_received && !w_.id_named("tree copy") && s().pending_requests.empty(); }));
  // Ctrl+S saves; the notice says so at the bottom of the window. The
  // editor's clock stands still from the save until the notice's picture is
  // taken, so that frames slowed by a busy machine cannot outlast the
  // notice's four seconds.
  script.push_back(once([&] {
    s().notice.reset();
    const editor::EditorClock::time_point at = s().now();
    s().now = [at] { return at; };
  }));
  append(script, keys({"Control_L", "s"}));
  script.push_back(wait_for([&] { return s().notice && s().notice->text.starts_with("Saved "); }));
  script.push_back(once([&] {
    EXPECT_EQ(s().notice->text, "Saved " + (w_.game() / "scenes" / "main.json").string());
    w_.picture("shots/notice.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  script.push_back(once([&] {
    EXPECT_TRUE(s().notice) << "the notice showed while the picture was taken";
    s().now = [] { return editor::EditorClock::now(); };
  }));
  EXPECT_EQ(w_.run({"--edit", "--size", "800x500"}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  const std::optional<asset::PngRgba> picture = read_picture(shot);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 800u);
  // The notice's fill (panel_raised) just above its bottom edge, 16 points
  // above the window's, over the status bar (surface_deep) beside it.
  const int bottom = 500 - 16 - 3;
  EXPECT_EQ(pixel_of(*picture, 400, bottom), (Rgba{51, 53, 58, 255}));
  EXPECT_EQ(pixel_of(*picture, 40, 500 - 12), (Rgba{27, 28, 30, 255}));
  int bright = 0;
  for (int x = 200; x < 600; ++x)
    for (int y = 455; y < 484; ++y) bright += pixel_of(*picture, x, y)[0] > 180;
  EXPECT_GT(bright, 40) << "the notice's text";
}

TEST_F(EditorWindowTest, UnsavedChangesAreAutosavedOnLeavingAndOfferedBack) {
  std::vector<Step> script = opened();
  append(script, click_world({-3, 0.8f, -2}));
  script.push_back(wait_for([&] { return s().selected_json.has_value(); }));
  append(script, keys({"Delete"}));
  script.push_back(wait_for([&] { return !w_.id_named("tree") && s().pending_requests.empty(); }));
  script.push_back(once([&] { EXPECT_TRUE(s().scene_unsaved()); }));
  // Escape never ends the editor; Ctrl+Q asks, and Don't Save ends it.
  append(script, keys({"Escape"}));
  script.push_back(passes(4));
  append(script, keys({"Control_L", "q"}));
  script.push_back(wait_for([&] { return s().leave_prompt && s().control_spots.contains("Don't Save"); }));
  append(script, w_.click_at([&] {
    const editor::ScreenRect& r = s().control_spots.at("Don't Save");
    return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }));
  script.push_back(wait_for([] { return false; }));  // Don't Save ends the run before this
  EXPECT_EQ(w_.run({"--edit", "--size", "800x500"}, std::move(script)), 0);
  EXPECT_TRUE(fs::exists(w_.game() / ".halvern" / "autosave" / "scenes" / "main.json"));

  // The next start offers the restore, its buttons inside the narrow
  // view (240 points between the docks), and Restore brings the tree's
  // deletion back.
  std::vector<Step> again = opened();
  again.push_back(wait_for([&] {
    return s().autosave_offer.has_value() && s().control_spots.contains("Discard Autosave") && w_.id_named("tree");
  }));
  again.push_back(once([&] {
    const editor::ScreenRect& view = *s().scene_rect;
    for (const char* name : {"Restore Autosave", "Discard Autosave"}) {
      const editor::ScreenRect& r = s().control_spots.at(name);
      EXPECT_TRUE(r.x0 >= view.x0 && r.x1 <= view.x1) << name << " outside the view";
    }
  }));
  append(again, w_.click_at([&] {
    const editor::ScreenRect& r = s().control_spots.at("Restore Autosave");
    return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }));
  again.push_back(wait_for([&] { return !s().autosave_offer && !w_.id_named("tree") && s().pending_requests.empty(); }));
  append(again, keys({"Control_L", "q"}));
  again.push_back(wait_for([&] { return s().leave_prompt && s().control_spots.contains("Don't Save"); }));
  append(again, w_.click_at([&] {
    const editor::ScreenRect& r = s().control_spots.at("Don't Save");
    return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }));
  again.push_back(wait_for([] { return false; }));
  EXPECT_EQ(w_.run({"--edit", "--size", "800x500"}, std::move(again)), 0);
  ASSERT_FALSE(w_.failed());
}

TEST_F(EditorWindowTest, F2PlaysAndComesBack) {
  std::vector<Step> script = opened();
  append(script, keys({"F2"}));
  script.push_back(wait_for([&] { return !s().editing && !(SDL_GetWindowFlags(w_.window()) & SDL_WINDOW_BORDERLESS); }));
  script.push_back(once([&] { EXPECT_FALSE(w_.host().world_area()); }));
  append(script, keys({"F2"}));
  script.push_back(wait_for([&] { return s().editing && (SDL_GetWindowFlags(w_.window()) & SDL_WINDOW_BORDERLESS); }));
  EXPECT_EQ(w_.run({"--edit", "--size", "800x500"}, std::move(script)), 0);
}

TEST_F(EditorWindowTest, ADraggedSeamIsSavedOnceAtTheRelease) {
  const fs::path prefs = w_.root() / "config" / "Halvern Engine" / "config" / "editor.json";
  // The right dock's seam, a point inside the dock's edge, in a window wide
  // enough for both docks at their defaults beside the world.
  const auto seam = [&] { return std::pair{1000.0f - 304 + 1, 250.0f}; };
  std::vector<Step> script = opened();
  script.push_back(once([&] { w_.move_to(seam().first, seam().second); }));
  script.push_back(passes(3));
  script.push_back(once([&] { w_.x().button(true); }));
  script.push_back(passes(2));
  for (int step = 1; step <= 4; ++step) {
    script.push_back(once([&, step] { w_.move_to(seam().first - 10.0f * step, seam().second); }));
    script.push_back(passes(2));
  }
  script.push_back(once([&] {
    EXPECT_EQ(s().prefs.docks.right, 344);
    EXPECT_FALSE(fs::exists(prefs)) << "a drag that only moves writes nothing";
    w_.x().button(false);
  }));
  script.push_back(wait_for([&] { return fs::exists(prefs); }));
  script.push_back(once([&] {
    EXPECT_NE(read_file(prefs).value_or("").find("\"right\": 344.0"), std::string::npos) << read_file(prefs).value_or("");
    fs::remove(prefs);
  }));
  script.push_back(passes(6));
  script.push_back(once([&] {
    EXPECT_FALSE(fs::exists(prefs)) << "written once";
    EXPECT_EQ(w_.host().world_area()->max.x, 1000 - 344) << "the world gives way to the wider dock";
  }));
  // (A double click, which forgets the width, is timed by the toolkit in
  // frames; the CPU device's frames are too slow for one, so the layout's
  // own test makes it.)
  EXPECT_EQ(w_.run({"--edit", "--size", "1000x500"}, std::move(script)), 0);
}

// The east edge first, then the south-east corner, which the edge overlaps:
// a press on an edge brought it above the corner, which then resized the
// window's width alone.
TEST_F(EditorWindowTest, TheFramelessWindowsEdgeAndCornerResizeIt) {
  std::vector<Step> script = opened();
  const auto drag = [&](int x0, int y0, int x1, int y1, int want_w, int want_h) {
    script.push_back(once([&, x0, y0] { w_.move_to(x0, y0); }));
    script.push_back(passes(3));
    script.push_back(once([&] { w_.x().button(true); }));
    script.push_back(passes(2));
    script.push_back(once([&, x1, y1] { w_.move_to(x1, y1); }));
    script.push_back(wait_for([&, want_w, want_h] {
      int w = 0, h = 0;
      SDL_GetWindowSize(w_.window(), &w, &h);
      return w == want_w && h == want_h;
    }));
    script.push_back(once([&] { w_.x().button(false); }));
    script.push_back(passes(3));
  };
  drag(797, 250, 817, 250, 820, 500);
  drag(817, 497, 837, 527, 840, 530);
  script.push_back(once([&] {
    EXPECT_EQ(s().window_rect, (editor::ScreenRect{0, 0, 840, 530})) << "the editor lays itself out anew";
  }));
  EXPECT_EQ(w_.run({"--edit", "--size", "800x500"}, std::move(script)), 0);
}

TEST_F(EditorWindowTest, ASimulationThatStopsWithoutQuittingEndsTheRunWithItsReason) {
  std::vector<Step> script = opened();
  // The simulation thread's channel closes: it ends as a panicking one does, saying nothing.
  script.push_back(once([&] { s().to_sim->close(); }));
  script.push_back(wait_for([] { return false; }));
  ::testing::internal::CaptureStderr();
  const int status = w_.run({"--edit", "--size", "800x500"}, std::move(script));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Halvern Engine: the simulation thread stopped; the game panicked (see the message above)\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace hv::play::testing
