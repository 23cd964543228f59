// What floats over the editor's window stays off what it does not belong
// to, as a user sees it: the frame-rate counter inside the world's view,
// under the Invite pop-up and away from the Workshop's window buttons, with
// the real frame time; a tooltip beside what it describes; the Profiler's
// legend whole at every height of the bottom dock.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>

#include "editor/collab_view/collab_pieces.h"
#include "platform/fs/files.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "ui/theme/theme.h"
#include "ui/widgets/buttons.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;

// A rectangle in window points.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool inside(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

// The rectangle of the toolkit's window of that name, shown this frame.
std::optional<Box> shown_area(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (!w || !w->WasActive || w->Hidden) return std::nullopt;
  return Box{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
}

// The tooltip shown this frame, whichever of the toolkit's it is.
std::optional<Box> shown_tooltip() {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->WasActive && !w->Hidden)
      return Box{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  return std::nullopt;
}

// The bounds of what is drawn in a box inside its one-point border and
// its rounded corners (4 points): the pixels of another colour than the
// box's most common one, its fill.
Box ink_in(const asset::PngRgba& p, const Box& r) {
  constexpr int kCorner = 4;
  const int x0 = int(r.x0) + 1, y0 = int(r.y0) + 1, x1 = int(r.x1) - 1, y1 = int(r.y1) - 1;
  const auto in_corner = [&](int x, int y) {
    return (x < x0 + kCorner || x >= x1 - kCorner) && (y < y0 + kCorner || y >= y1 - kCorner);
  };
  const auto key = [](Rgba c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]); };
  std::map<uint32_t, int> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!in_corner(x, y)) ++counts[key(pixel_of(p, x, y))];
  if (counts.empty()) return r;
  const uint32_t fill =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  Box ink{r.x1, r.y1, r.x0, r.y0};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!in_corner(x, y) && key(pixel_of(p, x, y)) != fill)
        ink = {std::min(ink.x0, float(x)), std::min(ink.y0, float(y)), std::max(ink.x1, float(x + 1)),
               std::max(ink.y1, float(y + 1))};
  return ink;
}

// Whether two pictures hold the same pixels in a box.
bool same_pixels(const asset::PngRgba& a, const asset::PngRgba& b, const Box& r) {
  for (int y = int(r.y0); y < int(r.y1); ++y)
    for (int x = int(r.x0); x < int(r.x1); ++x)
      if (pixel_of(a, x, y) != pixel_of(b, x, y)) return false;
  return true;
}

class EditorOverlaps : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-editor-overlaps-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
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
             s().pending_requests.empty();
    });
    add(passes(10));
  }
  std::pair<float, float> spot(const std::string& name) {
    auto it = s().control_spots.find(name);
    EXPECT_TRUE(it != s().control_spots.end()) << "no control " << name;
    if (it == s().control_spots.end()) return {0, 0};
    return {(it->second.x0 + it->second.x1) / 2, (it->second.y0 + it->second.y1) / 2};
  }
  void move_to(std::function<std::pair<float, float>()> where) {
    add(once([this, where] {
      const auto [x, y] = where();
      w_.move_to(x, y);
    }));
  }
  void click(std::function<std::pair<float, float>()> where) {
    move_to(std::move(where));
    add({passes(3), once([this] { w_.x().button(true); }), passes(2), once([this] { w_.x().button(false); }),
         passes(3)});
  }
  void key(const std::string& name) { add({once([this, name] { w_.x().tap(name); }), passes(3)}); }
  void picture(const std::string& name) {
    add({passes(3), once([this, name] { w_.picture("shots/" + name + ".png"); }),
         [this] { return w_.picture_done(); }});
  }
  asset::PngRgba shot(const std::string& name) {
    std::optional<asset::PngRgba> p = read_picture(w_.game() / "shots" / (name + ".png"));
    EXPECT_TRUE(p) << name;
    return p ? std::move(*p) : asset::PngRgba{};
  }
  // Where a window of the toolkit is while the step runs.
  void note_area(const char* name, std::shared_ptr<std::optional<Box>> into) {
    add(once([name, into] { *into = shown_area(name); }));
  }

  EditorWindow w_;
  std::vector<Step> script_;
};

TEST_F(EditorOverlaps, TheFrameRateCounterStaysInsideTheWorldsView) {
  opened();
  auto counter = std::make_shared<std::optional<Box>>();
  auto world = std::make_shared<Box>();
  note_area("##halvern-fps-counter", counter);
  add(once([this, world] {
    const editor::ScreenRect& r = *s().scene_rect;
    *world = {r.x0, r.y0, r.x1, r.y1};
  }));

  // The Invite pop-up, with the counter (mode 0) and without (mode 2, F1
  // twice): the pop-up's pixels are the same, nothing lies over them.
  click([] {
    const editor::ScreenRect r = editor::collab_control_places().at("Invite");
    return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  });
  add([this] { return s().collab_invite_open; });
  auto popup = std::make_shared<std::optional<Box>>();
  note_area("##collab-invite-popup", popup);
  // A click on the pop-up's heading takes the keyboard out of the name
  // field, which has it as the pop-up opens: its caret blinks, and the two
  // pictures could catch it once shown and once hidden.
  click([popup] { return *popup ? std::pair{(*popup)->x0 + 60, (*popup)->y0 + 20} : std::pair{400.0f, 500.0f}; });
  add([this] { return s().collab_invite_open; });
  move_to([] { return std::pair{400.0f, 500.0f}; });
  picture("invite-counter");
  key("F1");
  key("F1");
  picture("invite-none");
  key("F1");
  click([] { return std::pair{400.0f, 500.0f}; });
  add([this] { return !s().collab_invite_open; });

  // The Workshop has no world's view: the window buttons stay bare.
  click([this] { return spot("Workshop"); });
  add([this] { return s().view == editor::EditorView::Workshop; });
  move_to([] { return std::pair{400.0f, 500.0f}; });
  picture("workshop-counter");
  key("F1");
  key("F1");
  picture("workshop-none");
  key("F1");

  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());

  ASSERT_TRUE(*counter);
  EXPECT_TRUE((*counter)->inside(*world)) << "the counter in the scene's view";
  ASSERT_TRUE(*popup);
  EXPECT_TRUE((*counter)->overlaps(**popup)) << "the pop-up lies where the counter stands";
  EXPECT_TRUE(same_pixels(shot("invite-counter"), shot("invite-none"), **popup)) << "the counter over the pop-up";
  const Box corner{1280 - 400, 0, 1280, 120};
  EXPECT_TRUE(same_pixels(shot("workshop-counter"), shot("workshop-none"), corner)) << "the counter in the Workshop";
}

// The title bar's play pill stands in the middle of the strip and over
// none of its other items. With the scene unsaved, in a window narrow
// enough that the right-hand group reaches the middle (795 points) it
// stands left of the group; narrower still (760), the layout's choice is
// left out, as where it would reach the tabs.
TEST_F(EditorOverlaps, ThePlayPillStaysClearOfTheTitleBarsOtherItems) {
  const auto box_of = [](const editor::ScreenRect& r) { return Box{r.x0, r.y0, r.x1, r.y1}; };
  for (const int width : {1280, 795, 760}) {
    SCOPED_TRACE(width);
    script_.clear();
    opened();
    if (width < 1280) {
      click([this] {
        const auto p = w_.project({0, 1.5f, 0});
        EXPECT_TRUE(p) << "the spinner in sight";
        return p.value_or(std::pair{0.0f, 0.0f});
      });
      add([this] { return s().selected_json.has_value(); });
      key("Delete");
      add([this] { return s().scene_unsaved() && s().control_spots.contains("Unsaved"); });
      add(passes(2));
    }
    auto spots = std::make_shared<std::map<std::string, Box>>();
    add(once([this, spots, box_of] {
      for (const auto& [name, r] : s().control_spots) (*spots)[name] = box_of(r);
      (*spots)["Invite"] = box_of(editor::collab_control_places().at("Invite"));
    }));
    EXPECT_EQ(w_.run({"--edit", "--size", std::to_string(width) + "x600"}, std::move(script_)), 0);
    ASSERT_FALSE(w_.failed());
    ASSERT_TRUE(spots->contains("Play") && spots->contains("Pause"));
    const Box pill{(*spots)["Play"].x0 - 2, (*spots)["Play"].y0 - 2, (*spots)["Pause"].x1 + 2, (*spots)["Pause"].y1 + 2};
    if (width == 1280) {
      EXPECT_EQ((pill.x0 + pill.x1) / 2, 640) << "in the middle";
    }
    if (width == 795) {
      EXPECT_LT((pill.x0 + pill.x1) / 2, 795 / 2) << "moved left";
    }
    for (const char* name : {"Scene", "Workshop", "Docs", "Unsaved", "Invite", "Save", "Simple Full"}) {
      const std::string_view n = name;
      const bool may_lack = (width == 1280 && n == "Unsaved") || (width == 760 && n == "Simple Full");
      if (!spots->contains(name)) {
        EXPECT_TRUE(may_lack) << name << " was not drawn";
        continue;
      }
      EXPECT_FALSE(pill.overlaps((*spots)[name])) << "the pill over " << name;
    }
  }
}

// In a view too narrow for the frame-rate counter beside the tools at its
// top left (a 600-point window, whose docks leave the world 240 points), the
// counter stands under them; in one too narrow for the tools' row (a
// 360-point window, 144 points left), the tools stand in a column. Both stay
// inside the view; in one too narrow for either (a 110-point window, 44
// points left), neither shows, rather than lie over the docks and take
// their clicks.
TEST_F(EditorOverlaps, TheToolsAndTheFrameRateCounterGiveWayInANarrowView) {
  struct Case {
    int window;
    float world_width;
    bool shown, column;
  };
  for (const Case c : {Case{600, 240, true, false}, Case{360, 144, true, true}, Case{110, 44, false, false}}) {
    SCOPED_TRACE(c.window);
    script_.clear();
    opened();
    auto counter = std::make_shared<std::optional<Box>>(), tools = std::make_shared<std::optional<Box>>();
    auto world = std::make_shared<Box>();
    add(passes(3));
    note_area("##halvern-fps-counter", counter);
    note_area("##editor-tool-palette", tools);
    add(once([this, world] {
      const editor::ScreenRect& r = *s().scene_rect;
      *world = {r.x0, r.y0, r.x1, r.y1};
    }));
    EXPECT_EQ(w_.run({"--edit", "--size", std::to_string(c.window) + "x600"}, std::move(script_)), 0);
    ASSERT_FALSE(w_.failed());
    EXPECT_NEAR(world->x1 - world->x0, c.world_width, 1);
    if (!c.shown) {
      EXPECT_FALSE(*counter) << "the counter over the docks";
      EXPECT_FALSE(*tools) << "the tools over the docks";
      continue;
    }
    ASSERT_TRUE(*counter && *tools);
    EXPECT_FALSE((*counter)->overlaps(**tools)) << "the counter over the tools";
    EXPECT_TRUE((*counter)->inside(*world)) << "the counter in the scene's view";
    EXPECT_TRUE((*tools)->inside(*world)) << "the tools in the scene's view";
    if (c.column) {
      EXPECT_GT((*tools)->y1 - (*tools)->y0, 3 * 46) << "the tools in a column";
    }
  }
}

// A tooltip opens beside what it describes, under it or over it, and
// leaves its label in sight: a view tab, a tool of the palette, the scene
// file's name.
TEST_F(EditorOverlaps, TooltipsOpenBesideWhatTheyDescribe) {
  opened();
  struct Hovered {
    std::string name;
    Box item;
    std::optional<Box> tip;
  };
  auto seen = std::make_shared<std::vector<Hovered>>();
  const auto hover = [&](const std::string& name, std::function<Box()> item) {
    auto box = std::make_shared<Box>();
    add(once([box, item] { *box = item(); }));
    move_to([box] { return std::pair{box->x0 + 6, (box->y0 + box->y1) / 2}; });
    add([] { return shown_tooltip().has_value(); });
    add(passes(2));
    add(once([seen, name, box] { seen->push_back({name, *box, shown_tooltip()}); }));
    picture("tooltip-" + name);
  };
  const auto spot_box = [this](const char* name) {
    return [this, name] {
      const editor::ScreenRect& r = s().control_spots.at(name);
      return Box{r.x0, r.y0, r.x1, r.y1};
    };
  };
  hover("workshop", spot_box("Workshop"));
  hover("move", [] { return *shown_area("##editor-tool-palette"); });
  // The scene file's name, right of the game's title.
  hover("scene-file", [] { return Box{127, 10, 170, 24}; });

  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());
  ASSERT_EQ(seen->size(), 3u);
  for (const Hovered& h : *seen) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(h.tip);
    EXPECT_FALSE(h.tip->overlaps(h.item)) << "over what it describes";
    const float gap = std::max(h.tip->y0 - h.item.y1, h.item.y0 - h.tip->y1);
    EXPECT_LE(gap, 8) << "beside it";
    EXPECT_TRUE(h.tip->x0 < h.item.x1 && h.item.x0 < h.tip->x1) << "along it";
    // Its text keeps the tooltip's margin from the border on every side,
    // whatever margin the panel it came from lays its own windows out with
    // (less a point, where a bracket's ink reaches below the line).
    constexpr float kLeast = ui::kTooltipMargin - 1;
    const Box ink = ink_in(shot("tooltip-" + h.name), *h.tip);
    EXPECT_GE(ink.x0 - h.tip->x0, kLeast) << "left";
    EXPECT_GE(h.tip->x1 - ink.x1, kLeast) << "right";
    EXPECT_GE(ink.y0 - h.tip->y0, kLeast) << "top";
    EXPECT_GE(h.tip->y1 - ink.y1, kLeast) << "bottom";
  }
}

// Whether a block of w x h pixels of exactly the colour lies in the box: by
// default 8 x 8, a legend row's colour square drawn whole (the bars are
// narrower).
bool has_square(const asset::PngRgba& p, const Box& r, Rgba colour, int w = 8, int h = 8) {
  for (int y = int(r.y0); y + h <= int(r.y1); ++y)
    for (int x = int(r.x0); x + w <= int(r.x1); ++x) {
      bool all = true;
      for (int dy = 0; dy < h && all; ++dy)
        for (int dx = 0; dx < w && all; ++dx) all = pixel_of(p, x + dx, y + dy) == colour;
      if (all) return true;
    }
  return false;
}

// The seams between the docks and the world stand in front of the panels,
// but under what floats over them: in a window narrow enough that the
// palette crosses the left dock's seam, the seam's pill does not show
// through the palette, and a click on a row where the seam runs under it
// chooses that row rather than grabbing the seam.
TEST_F(EditorOverlaps, TheSeamsBetweenPanelsLieUnderWhatFloatsOverThem) {
  opened();
  auto seam = std::make_shared<std::pair<float, float>>();
  add(once([this, seam] {
    const editor::ScreenRect& r = *s().scene_rect;
    *seam = {r.x0, std::round((r.y0 + r.y1) / 2)};
  }));
  add(w_.chord({"Control_L", "k"}));
  add([this] { return s().scene_search.has_value(); });
  auto palette = std::make_shared<std::optional<Box>>();
  note_area("##editor-search-palette", palette);
  move_to([] { return std::pair{400.0f, 60.0f}; });
  picture("palette-over-seam");
  click([seam] { return *seam; });
  add([this] { return !s().scene_search.has_value(); });
  auto after = std::make_shared<float>(0);
  add(once([this, after] { *after = s().scene_rect->x0; }));

  EXPECT_EQ(w_.run({"--edit", "--size", "800x600"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed()) << "the palette's row under the seam was not chosen";
  ASSERT_TRUE(*palette);
  const Box at_seam{seam->first - 3, seam->second - 20, seam->first + 4, seam->second + 20};
  ASSERT_TRUE(at_seam.inside(**palette)) << "the palette crosses the seam's pill";
  EXPECT_FALSE(has_square(shot("palette-over-seam"), at_seam, rgb(ui::dark_theme().muted), 1, 12))
      << "the seam's pill shows through the palette";
  EXPECT_EQ(*after, seam->first) << "the click moved the seam";
}

// The bottom dock at its least height, a low one and its default: every
// legend row of both graphs shows whole, its colour square too.
TEST_F(EditorOverlaps, TheProfilersLegendIsWholeAtEveryDockHeight) {
  const ui::Theme t = ui::dark_theme();
  // The colours of the two legends, in their orders.
  const std::vector<Rgba> frame_colours = {rgb(t.hue_1), rgb(t.hue_2), rgb(t.hue_3), rgb(t.hue_4),
                                           rgb(t.hue_5), rgb(t.hue_6), rgb(t.hue_7), rgb(t.border_strong)};
  const std::vector<Rgba> tick_colours = {rgb(t.hue_7), rgb(t.hue_1), rgb(t.hue_2), rgb(t.hue_5),
                                          rgb(t.hue_4), rgb(t.hue_3), rgb(t.border_strong)};
  const fs::path prefs = w_.root() / "config" / "Halvern Engine" / "config" / "editor.json";
  for (const int height : {120, 150, 206}) {
    SCOPED_TRACE(height);
    ASSERT_TRUE(write_file_atomic(prefs, R"({"layout": "full", "docks": {"bottom": )" + std::to_string(height) + "}}"));
    script_.clear();
    opened();
    click([this] { return spot("Profiler"); });
    add([this] { return s().bottom_dock_tab == 2; });
    move_to([] { return std::pair{400.0f, 200.0f}; });
    add(passes(30));
    const std::string name = "profiler-" + std::to_string(height);
    picture(name);
    EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script_)), 0);
    ASSERT_FALSE(w_.failed());
    const asset::PngRgba p = shot(name);
    // The dock from the left edge to the right one (320), above the status bar.
    const Box dock{0, float(720 - 24 - height), 1280 - 320, 720 - 24};
    const Box frames{dock.x0, dock.y0, (dock.x0 + dock.x1) / 2, dock.y1}, ticks{frames.x1, dock.y0, dock.x1, dock.y1};
    for (size_t k = 0; k < frame_colours.size(); ++k)
      EXPECT_TRUE(has_square(p, frames, frame_colours[k])) << "the frame legend's entry " << k;
    for (size_t k = 0; k < tick_colours.size(); ++k)
      EXPECT_TRUE(has_square(p, ticks, tick_colours[k])) << "the tick legend's entry " << k;
  }
}

}  // namespace
}  // namespace hv::play::testing
