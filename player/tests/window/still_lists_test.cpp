// The window's pictures of the draw lists that stay the same: a page shown
// from them has the pixels it has drawn as it is; a list that changes is
// drawn anew at once and painted again once it holds still; a window that
// goes takes its picture with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "player/hearth/launcher_palette.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::LauncherHarness;
using testing::near_colour;
using testing::WidgetHarness;


struct Difference {
  int largest = 0;  // the largest step of one channel
  long pixels = 0;  // pixels with any step
};

Difference compare(const FramePixels& a, const FramePixels& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const auto p = a.at(x, y), q = b.at(x, y);
      int most = 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(p[k] - q[k]));
      d.largest = std::max(d.largest, most);
      d.pixels += most > 0;
    }
  return d;
}

// Whole pages of the launcher, each in a window drawing every list as it is
// and in one showing the lists from their pictures, the same frames run in
// both. A picture keeps its colours in eight bits, premultiplied, where
// the window blends each shape straight onto what is below, so where
// translucent shapes lie over each other (glows on a card, a well in a
// translucent panel) a colour may round up to three steps the other way;
// nothing else differs.
TEST(StillLists, PagesFromPicturesShowThePixelsDrawnDirectly) {
  HV_NEED_DISPLAY();
  namespace fs = std::filesystem;
  const fs::path projects = fs::temp_directory_path() / ("hv-still-projects-" + std::to_string(::getpid()));
  fs::remove_all(projects);
  for (int i = 0; i < 12; ++i) {
    fs::create_directories(projects / ("p" + std::to_string(i)));
    std::ofstream(projects / ("p" + std::to_string(i)) / "Halvern.toml")
        << "name = \"Project " << i << "\"\ndescription = \"Docks and gulls at dusk\"\n";
  }
  struct Case {
    const char* what;
    int width, height;
    bool dark, signed_in;
    LauncherPage page;
    StartState state;
  } cases[] = {
      {"Home, default", 1920, 1080, true, true, LauncherPage::Home, StartState::Default},
      {"Home, new, light", 1099, 800, false, true, LauncherPage::Home, StartState::New},
      {"Home, offline, narrow", 699, 900, true, true, LauncherPage::Home, StartState::Offline},
      {"Home, loading", 1100, 800, true, true, LauncherPage::Home, StartState::Loading},
      {"Create with projects", 1280, 800, true, true, LauncherPage::Create, StartState::Blank},
      {"the sign-in gate, light", 1280, 800, false, false, LauncherPage::Home, StartState::Blank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto make = [&] {
      LauncherApp app = testing::signed_in_app(c.dark, c.page);
      if (!c.signed_in) app.session.reset();
      app.start_state = c.state;
      app.show_engine_tab = c.page == LauncherPage::Create;
      app.style_installed = true;  // no toolchain check
      app.prefs.projects_dir = projects;
      return app;
    };
    FramePixels direct, pictured;
    StillCounts direct_counts, pictured_counts;
    {
      LauncherHarness h(c.width, c.height, make, false);
      ASSERT_TRUE(h.ok()) << h.error();
      direct = h.shot(4);
      direct_counts = h.gl().rendered();
    }
    {
      LauncherHarness h(c.width, c.height, make);
      ASSERT_TRUE(h.ok()) << h.error();
      pictured = h.shot(4);
      pictured_counts = h.gl().rendered();
    }
    ASSERT_EQ(direct.width, pictured.width);
    EXPECT_EQ(direct_counts.from_pictures, 0);
    EXPECT_GE(pictured_counts.from_pictures, 2) << "the panels came from their pictures";
    EXPECT_LT(pictured_counts.vertices * 10, direct_counts.vertices);
    const Difference d = compare(direct, pictured);
    EXPECT_LE(d.largest, 3);
    EXPECT_LT(d.pixels, direct.width * direct.height / 50);
  }
  fs::remove_all(projects);
}

// A list of many shapes, one of them past the window's right edge: shown
// from its picture once it held still; a new colour shows in the very next
// frame, drawn as it is, and is painted in the one after; a move shows at
// once too, and nothing stays at the old place.
TEST(StillLists, AChangedListIsDrawnAnewAndPaintedOnceItHoldsStill) {
  HV_NEED_DISPLAY();
  WidgetHarness h(800, 500);
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  ui::Rgba colour{230, 120, 40, 255};
  float shift = 0;
  h.draw_with([&] {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    for (int i = 0; i < 12; ++i) {
      const float x = 40 + shift + i * 60.0f;
      painter->AddRectFilled({x, 100}, {x + 50, 150}, ui::col32(colour), 10);
    }
    painter->AddRectFilled({760 + shift, 300}, {900 + shift, 340}, ui::col32(colour), 6);
  });
  const auto shows = [&](const FramePixels& f, float at, ui::Rgba c) {
    return near_colour(f.at(static_cast<int>(at + 25), 125), c) && near_colour(f.at(790, 320), c);
  };

  FramePixels f = h.shot();
  EXPECT_EQ(h.gl().rendered().from_pictures, 1);
  EXPECT_EQ(h.gl().rendered().painted, 0);
  EXPECT_TRUE(shows(f, 40, colour));

  const ui::Rgba blue{40, 90, 230, 255};
  colour = blue;
  struct Step {
    int from_pictures, painted;
  } steps[] = {{0, 0}, {1, 1}, {1, 0}};
  for (const Step& s : steps) {
    h.frame(&f);
    EXPECT_EQ(h.gl().rendered().from_pictures, s.from_pictures);
    EXPECT_EQ(h.gl().rendered().painted, s.painted);
    EXPECT_TRUE(shows(f, 40, blue)) << testing::describe(f.at(65, 125));
  }

  shift = 5;
  h.frame(&f);
  EXPECT_EQ(h.gl().rendered().from_pictures, 0);
  EXPECT_TRUE(shows(f, 45, blue));
  EXPECT_TRUE(near_colour(f.at(42, 125), testing::kPage)) << "the old place is left";
  h.frame();
  h.frame(&f);
  EXPECT_EQ(h.gl().rendered().from_pictures, 1);
  EXPECT_TRUE(shows(f, 45, blue));
  EXPECT_TRUE(near_colour(f.at(42, 125), testing::kPage));
}

// A second window of shapes over the first has a picture of its own; once
// it is no longer drawn its picture goes, and its place shows what is below.
TEST(StillLists, AWindowThatGoesTakesItsPictureWithIt) {
  HV_NEED_DISPLAY();
  WidgetHarness h(800, 500);
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  bool second = true;
  const ui::Rgba green{40, 200, 90, 255};
  h.draw_with([&] {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    for (int i = 0; i < 12; ++i) painter->AddCircleFilled({60.0f + i * 55, 60}, 20, IM_COL32(200, 200, 200, 255));
    if (!second) return;
    ImGui::SetNextWindowPos({300, 200});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("##second", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    for (int i = 0; i < 8; ++i)
      ImGui::GetWindowDrawList()->AddCircleFilled({330.0f + i * 30, 300}, 12, ui::col32(green));
    ImGui::End();
  });
  FramePixels f = h.shot();
  EXPECT_EQ(h.gl().stills().pictures(), 2u);
  EXPECT_EQ(h.gl().rendered().from_pictures, 2);
  EXPECT_TRUE(near_colour(f.at(330, 300), green));
  second = false;
  h.frame(&f);
  EXPECT_EQ(h.gl().stills().pictures(), 1u);
  EXPECT_TRUE(near_colour(f.at(330, 300), testing::kPage)) << testing::describe(f.at(330, 300));
  EXPECT_TRUE(near_colour(f.at(60, 60), {200, 200, 200, 255}));
}

}  // namespace
}  // namespace hv::player
