/*
 * Draws the game's own user interface (its screens, script box, title and errors) headless and
 * checks the result, next to direct checks of the placement, size and click-numbering functions.
 * The drawing tests write JSON screens, open them in a GameUiRun, set values in the tree and run
 * passes until the layout is stable. A pass goes through draw_ui_root and turns its outputs into
 * messages for the game, which the tests read back as clicks or button labels. What was painted is
 * read from ImGui's draw data, where the test's chosen colours or texture handles find the shapes.
 * Positions and sizes are settled over several passes, so a test that clicks at a measured place
 * has to settle first.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstdio>
#include <map>
#include <set>

#include "engine/game_ui/screen_reader.h"
#include "engine/sim/frame_mailbox.h"
#include "json/text/reader.h"
#include "shell/ui_root/game_ui_clicks.h"
#include "shell/ui_root/ui_root.h"
#include "ui/kit/kit.h"
#include "ui/tests/headless_pass.h"

namespace hv::shell {
namespace {

using engine::Anchor;
using ui::test::HeadlessUi;

// Pictures named "<w>x<h>" of one colour, numbered from 1 in reading order.
engine::ImageLoader sized_pictures() {
  // The counter is held by a shared_ptr because the loader may be copied, and its copies must go
  // on with one numbering. A new call of sized_pictures starts again at 1, so ids from two
  // game_screen calls can be equal.
  auto next = std::make_shared<uint64_t>(0);
  return [next](std::string_view src) -> Result<std::shared_ptr<const engine::UiImage>> {
    unsigned w = 0, h = 0;
    // The view need not end in a zero byte, so it is copied to a string before sscanf reads it. A
    // name such as "128x32" gives both numbers; anything that yields fewer than two is an error
    // for the reader.
    if (std::sscanf(std::string(src).c_str(), "%ux%u", &w, &h) != 2) return fail("bad size " + std::string(src));
    auto image = std::make_shared<engine::UiImage>();
    image->width = w;
    image->height = h;
    image->id = ++*next;
    // Everything starts at 0, and the loop then sets only red and alpha, so a pixel is 200, 0, 0,
    // 128 with straight alpha. Alpha below 255 lets the upload test see the premultiplying.
    image->rgba.assign(size_t(w) * h * 4, 0);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      image->rgba[i * 4 + 0] = 200;
      image->rgba[i * 4 + 3] = 128;
    }
    return std::shared_ptr<const engine::UiImage>(image);
  };
}

// Parses the text with a fresh picture loader and sets the layer afterwards, on the finished
// definition. Text that cannot be read fails the test but still gives an empty definition, never
// null, so the rest of the test can run without a crash.
std::shared_ptr<const engine::ScreenDef> game_screen(std::string_view text, int32_t layer = 0) {
  auto read = engine::read_screen_defs("ui/t.json", text, sized_pictures());
  EXPECT_TRUE(read) << (read ? "" : read.error().text());
  if (!read) return std::make_shared<const engine::ScreenDef>();
  read->layer = layer;
  return std::make_shared<const engine::ScreenDef>(std::move(*read));
}

// A screen of one panel holding `children` (a JSON list's inside).
std::string one_panel(std::string_view panel_keys, std::string_view children) {
  // The keys are pasted in straight before "children", so a panel_keys that is not empty must end
  // with a comma, as in "anchor": "center", followed by a space.
  return std::string(R"({"panels": [{"type": "panel", )") + std::string(panel_keys) + R"("children": [)" +
         std::string(children) + "]}]}";
}

// The rectangles the pass filled in exactly this colour, each from its four
// corners (square fills make one quad each).
std::vector<ui::Rect> filled_rects(ImU32 colour) {
  // Reads the draw data of the latest pass, so a call belongs after pass() or settle() and before
  // the next one. No draw data gives an empty list.
  std::vector<ui::Rect> rects;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l) {
    // The corners start anew with each draw list, so vertices of two lists never join into one
    // rectangle. Within a list, vertices of the colour are taken four at a time in buffer order; a
    // rest of fewer than four is dropped.
    std::vector<ImVec2> corners;
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col != colour) continue;
      corners.push_back(v.pos);
      if (corners.size() == 4) {
        // Minimum and maximum are taken over the four corners, so the result does not depend on
        // the order in which they were written.
        ui::Rect r{corners[0], corners[0]};
        for (const ImVec2& c : corners) {
          r.min = {std::min(r.min.x, c.x), std::min(r.min.y, c.y)};
          r.max = {std::max(r.max.x, c.x), std::max(r.max.y, c.y)};
        }
        rects.push_back(r);
        corners.clear();
      }
    }
  }
  return rects;
}

// Holds what lasts between passes: the UI state, the inputs, and the messages sent so far. A test
// changes game or in directly, and the change takes effect at the next pass().
struct GameUiRun {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  UiRootOutputs out;
  std::vector<engine::AppMessage> sent;
  // The view each pass is given, as a world frame would carry it.
  GameUiView game;

  GameUiRun() { in.overlay_mode = 2; }
  // Opening adds the screen behind those already open, so the order of add calls decides which of
  // two screens on equal layers lies on top. With open false the definition is known but not
  // shown.
  void add(const std::string& name, std::shared_ptr<const engine::ScreenDef> def, bool open = true) {
    game.ui.screens[name] = std::move(def);
    if (open) {
      EXPECT_TRUE(game.ui.open_screen(name));
    }
  }
  void pass() {
    // The view is copied into a new immutable snapshot for every pass. Later edits of game
    // therefore cannot reach a view that the drawing code still holds.
    in.game_ui = std::make_shared<const GameUiView>(game);
    ui.bare_pass([&] { out = draw_ui_root(in, state); });
    // Messages pile up over the passes and are not cleared here; a test that wants only the new
    // ones clears sent itself.
    for (engine::AppMessage& m : ui_root_messages(out)) sent.push_back(std::move(m));
  }
  // Areas that size themselves take their size on the second pass and
  // their place by it on the third.
  void settle() {
    for (int i = 0; i < 3; ++i) pass();
  }
  // The passes of the click run through pass(), so what the click causes lands in sent like any
  // other message.
  void click(ImVec2 at) {
    ui.click(at, [&] { pass(); });
  }
  // Joins the events of every batch sent so far, in sending order. A second call after another
  // click returns the earlier events as well, which is why the tests then expect a size of 2.
  std::vector<engine::UiEvent> clicks() const {
    std::vector<engine::UiEvent> all;
    for (const engine::AppMessage& m : sent)
      if (const auto* c = std::get_if<engine::app::UiClicks>(&m)) all.insert(all.end(), c->clicks.begin(), c->clicks.end());
    return all;
  }
  // The same for the script's buttons, which are reported by label and not by screen and id.
  std::vector<std::string> pressed() const {
    std::vector<std::string> all;
    for (const engine::AppMessage& m : sent)
      if (const auto* c = std::get_if<engine::app::ButtonClicks>(&m)) all.insert(all.end(), c->labels.begin(), c->labels.end());
    return all;
  }
  // The area drawn this pass under that name, or none.
  ImGuiWindow* area(const std::string& name) const {
    // ImGui keeps a window's record after the code stops drawing it, so finding the name is not
    // enough: a closed or hidden screen would still be found. The activity flag sorts those out.
    ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
    return w && w->WasActive ? w : nullptr;
  }
  // An area that is missing fails the test by name and gives a zero rectangle, so the checks after
  // it fail too instead of reading through a null pointer.
  ui::Rect area_rect(const std::string& name) const {
    ImGuiWindow* w = area(name);
    EXPECT_TRUE(w) << name;
    return w ? ui::Rect{w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}} : ui::Rect{};
  }
};

// The index is compared as an optional: a button outside a list has none, and that differs from
// index 0, the first element.
bool same_event(const engine::UiEvent& e, std::string_view screen, std::string_view id, std::optional<uint64_t> index) {
  return e.screen == screen && e.id == id && e.index == index;
}

TEST(GameUiPlacement, AnchorsPutTheirPointAtTheViewsPointPlusTheOffsetInsideTheView) {
  // The view is 1000 by 600. For the centre, x is 100 + 500 - 50 - 12 = 538 and y is 50 + 300 - 25
  // - 12 = 313; for the bottom right, x is 1100 - 100 - 12 = 988 and y is 650 - 50 - 12 = 588.
  const ui::Rect view{{100, 50}, {1100, 650}};
  const ImVec2 panel{100, 50};
  const struct {
    Anchor anchor;
    ImVec2 at;
  } cases[] = {
      // An offset of -12 pushes the left and top anchors out of the view;
      // they are held at its edge.
      {Anchor::TopLeft, {100, 50}},  {Anchor::Top, {538, 50}},     {Anchor::TopRight, {988, 50}},
      {Anchor::Left, {100, 313}},    {Anchor::Center, {538, 313}}, {Anchor::Right, {988, 313}},
      {Anchor::BottomLeft, {100, 588}}, {Anchor::Bottom, {538, 588}}, {Anchor::BottomRight, {988, 588}},
  };
  for (const auto& c : cases) {
    const ImVec2 at = anchored_panel_position(view, c.anchor, {-12, -12}, panel);
    EXPECT_EQ(at.x, c.at.x) << int(c.anchor);
    EXPECT_EQ(at.y, c.at.y) << int(c.anchor);
  }
  // Pushed past the right and bottom edges, and larger than the view.
  EXPECT_EQ(anchored_panel_position(view, Anchor::TopLeft, {2000, 2000}, panel).x, 1000);
  // The furthest place that keeps the panel inside is the view's far edge less the panel's size:
  // 1100 - 100 = 1000 and 650 - 50 = 600.
  EXPECT_EQ(anchored_panel_position(view, Anchor::TopLeft, {2000, 2000}, panel).y, 600);
  // A panel larger than the view cannot satisfy both edges, and the left and top ones win.
  // Anchored at the right it would start at 1100 - 3000 = -1900, and it is held at 100.
  const ImVec2 huge = anchored_panel_position(view, Anchor::BottomRight, {0, 0}, {3000, 900});
  EXPECT_EQ(huge.x, 100);
  EXPECT_EQ(huge.y, 50);
}

TEST(GameUiPlacement, PanelsTakeTheirPlaceAndSizeInTheWindow) {
  GameUiRun run;
  run.in.game_view = ui::Rect{{100, 50}, {1100, 650}};
  run.add("hud", game_screen(R"({"panels": [
      {"type": "panel", "anchor": "bottom_right", "offset": [-12, -12], "width": 100, "height": 50, "children": []},
      {"type": "panel", "anchor": "center", "width": 3000, "height": 40, "children": []},
      {"type": "panel", "anchor": "top_left", "padding": 200, "style": "none", "children": []},
      {"type": "panel", "visible": "!shown", "children": []}]})"));
  // The panel's key is "!shown", a negation, so setting the value to true is what hides it.
  ASSERT_TRUE(run.game.ui.set_path("shown", json::Value(true)));
  run.settle();
  // An area is named after its screen and the panel's place in the definition. The offset of -12
  // puts the right edge at 1100 - 12 = 1088 and the bottom at 650 - 12 = 638.
  const ui::Rect corner = run.area_rect("##game-ui/hud/0");
  EXPECT_EQ(corner.max.x, 1088);
  EXPECT_EQ(corner.max.y, 638);
  EXPECT_EQ(corner.width(), 100);
  EXPECT_EQ(corner.height(), 50);
  const ui::Rect wide = run.area_rect("##game-ui/hud/1");
  EXPECT_EQ(wide.min.x, 100) << "a panel wider than the view starts at its left edge";
  EXPECT_EQ(wide.width(), 3000);
  // The padding counts as 127 on each side and is kept without a box.
  const ui::Rect bare = run.area_rect("##game-ui/hud/2");
  EXPECT_EQ(bare.width(), 254);
  EXPECT_EQ(run.area("##game-ui/hud/3"), nullptr) << "hidden by its visible key";
  // The margin is rounded to a whole number and held between 0 and 127: 200 becomes 127, -3
  // becomes 0 and 7.6 becomes 8.
  EXPECT_EQ(panel_margin(200), 127);
  EXPECT_EQ(panel_margin(-3), 0);
  EXPECT_EQ(panel_margin(7.6f), 8);
}

TEST(GameUiPlacement, OnlyTopLevelPanelsAndKnownOpenScreensAreDrawn) {
  GameUiRun run;
  engine::ScreenDef mixed;
  engine::Widget text;
  // A text directly on the screen is not drawn, but it still takes place 0, so the panel after it
  // is the area mixed/1 and not mixed/0.
  text.def.emplace<engine::Widget::Text>().text = "loose";
  mixed.panels.push_back(std::move(text));
  engine::Widget panel;
  panel.def.emplace<engine::Widget::Panel>();
  mixed.panels.push_back(std::move(panel));
  run.add("mixed", std::make_shared<const engine::ScreenDef>(std::move(mixed)));
  run.add("closed", game_screen(one_panel("", "")), false);
  run.game.ui.open.push_back("gone");  // open but without a definition
  run.settle();
  EXPECT_EQ(run.area("##game-ui/mixed/0"), nullptr);
  EXPECT_NE(run.area("##game-ui/mixed/1"), nullptr);
  EXPECT_EQ(run.area("##game-ui/closed/0"), nullptr);
  EXPECT_EQ(run.area("##game-ui/gone/0"), nullptr);
}

TEST(GameUiLayers, HigherLayersLieOnTopAndEqualLayersInOpeningOrder) {
  // Two screens with one button each at the same place: a click goes to
  // the one on top.
  const std::string button = one_panel(R"("anchor": "center", )",
                                       R"({"type": "button", "id": "b", "label": "Press here please"})");
  // Draws both screens with the given layers and returns the name of the screen that got the
  // click. A click that reached neither gives an empty name, so the comparison fails without
  // reading an empty list.
  auto on_top = [&](int32_t layer_a, int32_t layer_b, bool reopen_a) {
    GameUiRun run;
    run.add("a", game_screen(button, layer_a));
    run.add("b", game_screen(button, layer_b));
    run.settle();
    if (reopen_a) {
      run.game.ui.close_screen("a");
      // The passes between closing and reopening leave a undrawn for a while, so its return is a
      // real reopening and not a change that no pass ever saw.
      run.settle();
      EXPECT_TRUE(run.game.ui.open_screen("a"));
      run.settle();
    }
    // The middle of the 1280 by 720 window, where both centred panels have their button.
    run.click({640, 360});
    const std::vector<engine::UiEvent> clicks = run.clicks();
    EXPECT_EQ(clicks.size(), 1u);
    return clicks.empty() ? std::string() : clicks[0].screen;
  };
  EXPECT_EQ(on_top(5, 1, false), "a") << "layer 5 over layer 1, opened first";
  EXPECT_EQ(on_top(1, 5, false), "b");
  EXPECT_EQ(on_top(0, 0, false), "b") << "the same layer: the later opened";
  // Reopened, a is the later one, though its area is the older.
  EXPECT_EQ(on_top(0, 0, true), "a");

  engine::UiState ui;
  ui.screens["low"] = game_screen(one_panel("", ""), 1);
  ui.screens["high"] = game_screen(one_panel("", ""), 5);
  ui.screens["mid"] = game_screen(one_panel("", ""), 1);
  // Sorted by layer, with ties kept in opening order: low and mid share layer 1 and low was opened
  // earlier, and high on layer 5 comes last though it was opened first. The name without a
  // definition drops out.
  ui.open = {"high", "low", "nothing", "mid"};
  std::vector<std::string> order;
  for (const auto& [name, def] : screens_in_drawing_order(ui)) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"low", "mid", "high"}));
}

TEST(GameUiBars, FillTheShareOfTheirMaximum) {
  const struct {
    double value, max;
    float fraction;
  } cases[] = {
      {5, 0, 0}, {5, -1, 0}, {15, 10, 1}, {-3, 10, 0}, {2.5, 10, 0.25f}, {NAN, 10, 0}, {5, NAN, 0}, {INFINITY, 1, 1},
  };
  // Shares are held between 0 and 1, and a maximum of 0 or below gives 0 instead of a division.
  // NaN on either side also gives 0; a NaN result would fail here, since it equals nothing, itself
  // included.
  for (const auto& c : cases) EXPECT_EQ(bar_fraction(c.value, c.max), c.fraction) << c.value << "/" << c.max;
  // The label does not shrink and grow in proportion to the bar: a height of 8 still gets 9, and a
  // height of 40 gets no more than 13.
  EXPECT_EQ(bar_label_size(8), 9);
  EXPECT_EQ(bar_label_size(14), 11);
  EXPECT_EQ(bar_label_size(40), 13);

  // Values from the tree; a text where a number belongs counts as 0.
  GameUiRun run;
  run.add("hud", game_screen(one_panel("", R"(
      {"type": "bar", "value": "hp", "max": "hp_max", "width": 200, "height": 10, "color": "#102030"},
      {"type": "bar", "value": 15, "max": 10, "width": 80, "color": "#203040"},
      {"type": "bar", "value": 5, "max": 0, "color": "#304050"},
      {"type": "bar", "value": "name", "color": "#405060"})")));
  // One value is an integer and the other a double, so the bar has to accept both kinds: 30 / 120
  // = 0.25, and a quarter of 200 points is the width of 50 checked below.
  ASSERT_TRUE(run.game.ui.set_path("hp", json::Value(int64_t(30))));
  ASSERT_TRUE(run.game.ui.set_path("hp_max", json::Value(120.0)));
  ASSERT_TRUE(run.game.ui.set_path("name", json::Value("x")));
  run.settle();
  const std::vector<ui::Rect> quarter = filled_rects(IM_COL32(0x10, 0x20, 0x30, 255));
  ASSERT_EQ(quarter.size(), 1u);
  EXPECT_EQ(quarter[0].width(), 50);
  EXPECT_EQ(quarter[0].height(), 10);
  const std::vector<ui::Rect> full = filled_rects(IM_COL32(0x20, 0x30, 0x40, 255));
  ASSERT_EQ(full.size(), 1u);
  // 15 of 10 is held at the full share, so the fill is as wide as the bar and does not run past
  // its 80 points.
  EXPECT_EQ(full[0].width(), 80);
  // A share of 0 paints no fill at all, so not even a quad without width is left in this colour.
  EXPECT_TRUE(filled_rects(IM_COL32(0x30, 0x40, 0x50, 255)).empty());
  EXPECT_TRUE(filled_rects(IM_COL32(0x40, 0x50, 0x60, 255)).empty());
}

TEST(GameUiLists, ShowTheirElementsInColumnsAndClicksCarryTheIndex) {
  GameUiRun run;
  run.add("shop", game_screen(one_panel("", R"(
      {"type": "list", "items": "goods", "columns": 3, "gap": 4, "empty": "Nothing",
       "template": {"type": "column", "gap": 6, "children": [
           {"type": "bar", "value": 1, "width": 60, "height": 8, "color": "#0a0b0c"},
           {"type": "button", "id": "buy", "label": "{item.name}", "enabled": "item.ok"}]}},
      {"type": "button", "id": "close", "label": "Close"})")));
  json::Value goods = json::Value::array();
  for (int i = 0; i < 7; ++i) {
    json::Value g = json::Value::object();
    g.set("name", json::Value("Item " + std::to_string(i)));
    // Element 2 is the one whose button is off; its click further down must leave no event.
    g.set("ok", json::Value(i != 2));
    goods.push_back(std::move(g));
  }
  ASSERT_TRUE(run.game.ui.set_path("goods", goods));
  run.settle();
  const std::vector<ui::Rect> bars = filled_rects(IM_COL32(0x0a, 0x0b, 0x0c, 255));
  ASSERT_EQ(bars.size(), 7u);
  // Bars of one row share the same top exactly, so a map keyed by it counts the bars per row from
  // top to bottom. Seven elements in three columns make 3, 3 and 1.
  std::map<float, int> per_row;
  for (const ui::Rect& r : bars) ++per_row[r.min.y];
  std::vector<int> counts;
  for (const auto& [y, n] : per_row) counts.push_back(n);
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 1}));
  std::set<float> columns;
  for (const ui::Rect& r : bars) columns.insert(r.min.x);
  EXPECT_EQ(columns.size(), 3u);

  // Each element's button sits under its bar.
  auto button_of = [&](size_t i) { return ImVec2{bars[i].min.x + 8, bars[i].max.y + 6 + 13}; };
  // The bars were collected in drawing order, so bars[6] belongs to the last element, alone in the
  // third row. The point is 8 in from the bar's left, past the gap of 6 and 13 down into the
  // button.
  run.click(button_of(6));
  run.click(button_of(2));  // disabled by its element
  run.click(button_of(0));
  const std::vector<engine::UiEvent> clicks = run.clicks();
  ASSERT_EQ(clicks.size(), 2u);
  // The events carry the element's index in the array, not its row or column, and come in the
  // order of the clicks.
  EXPECT_TRUE(same_event(clicks[0], "shop", "buy", 6));
  EXPECT_TRUE(same_event(clicks[1], "shop", "buy", 0));
}

TEST(GameUiLists, AnythingButAFilledArrayShowsOnlyTheEmptyText) {
  for (const char* items : {R"({"a": 1})", "[]", "3", ""}) {
    GameUiRun run;
    run.add("s", game_screen(one_panel("", R"(
        {"type": "list", "items": "goods", "template": {"type": "bar", "value": 1, "color": "#0a0b0c"}},
        {"type": "list", "items": "goods", "empty": "None", "template": {"type": "bar", "value": 1, "color": "#0a0b0c"}})")));
    if (*items) {
      ASSERT_TRUE(run.game.ui.set_path("goods", json::parse(items).value()));
    }
    run.settle();
    // Both lists use the same bar colour, so this one check covers the list with an empty text and
    // the one without.
    EXPECT_TRUE(filled_rects(IM_COL32(0x0a, 0x0b, 0x0c, 255)).empty()) << items;
    EXPECT_TRUE(ui::test::drew_colour(ui::col32(ui::dark_theme().muted))) << "the empty text: " << items;
  }
}

TEST(GameUiButtons, EnabledClicksBecomeEventsAndDisabledOnesNothing) {
  GameUiRun run;
  run.add("menu", game_screen(one_panel(R"("anchor": "top_left", )", R"(
      {"type": "button", "id": "play", "label": "Play the game", "primary": true},
      {"type": "button", "id": "quit", "label": "Quit the game", "enabled": "can_quit"})")));
  run.settle();
  const ui::Rect panel = run.area_rect("##game-ui/menu/0");
  // 12 points of panel padding and 13 more reach into the first button. The last button is
  // measured from the bottom edge in the same way, so the gap between the two need not be known.
  run.click({panel.min.x + 20, panel.min.y + 12 + 13});
  // The value can_quit has not been set yet, and an "enabled" path without a value counts as off.
  run.click({panel.min.x + 20, panel.max.y - 12 - 13});
  std::vector<engine::UiEvent> clicks = run.clicks();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(same_event(clicks[0], "menu", "play", std::nullopt));
  ASSERT_TRUE(run.game.ui.set_path("can_quit", json::Value(true)));
  run.click({panel.min.x + 20, panel.max.y - 12 - 13});
  clicks = run.clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_TRUE(same_event(clicks[1], "menu", "quit", std::nullopt));

  // A picture of the game alone draws the screens and sends nothing.
  run.sent.clear();
  run.in.game_only = true;
  run.click({panel.min.x + 20, panel.min.y + 12 + 13});
  EXPECT_TRUE(run.sent.empty());
  EXPECT_NE(run.area("##game-ui/menu/0"), nullptr);
}

// A button counts its quick clicks (a run of them shares a frame) only
// where the pointer is over it with nothing in front, and not while the
// game has it on but may turn it off: one with an "enabled" value takes a
// click at a time then, so that the game may turn it off after the first.
// An always-on button counts quick clicks once its click showed that it
// leaves the open screens as they were; an off one takes none, however many.
TEST(GameUiButtons, OnlyAnAlwaysOnButtonUnderThePointerCountsQuickClicks) {
  GameUiRun run;
  CountedButtons counted;
  counted.learn("menu", "inc", true);
  // The inputs hold a pointer, so what the test teaches counted later is seen by the next pass
  // without setting it again; counted must live as long as passes run.
  run.in.counted_buttons = &counted;
  run.add("menu", game_screen(one_panel(R"("anchor": "top_left", )", R"(
      {"type": "button", "id": "inc", "label": "Increment"},
      {"type": "button", "id": "buy", "label": "Buy", "enabled": "can_buy"})")));
  ASSERT_TRUE(run.game.ui.set_path("can_buy", json::Value(true)));
  run.settle();
  const ui::Rect panel = run.area_rect("##game-ui/menu/0");
  const ImVec2 inc{panel.min.x + 20, panel.min.y + 12 + 13}, buy{panel.min.x + 20, panel.max.y - 12 - 13};
  // Moves the pointer and then draws one pass before asking, because the areas depend on what lies
  // under the pointer in that pass.
  const auto areas_at = [&](ImVec2 at) {
    run.ui.mouse(at.x, at.y);
    run.pass();
    return ui::counted_click_areas();
  };
  const std::vector<ui::ClickArea> over_inc = areas_at(inc);
  ASSERT_EQ(over_inc.size(), 1u);
  EXPECT_TRUE(over_inc[0].holds(inc.x, inc.y));
  EXPECT_FALSE(over_inc[0].holds(buy.x, buy.y));
  EXPECT_TRUE(areas_at(buy).empty()) << "the game may turn Buy off after one click";
  counted.learn("menu", "inc", false);
  EXPECT_TRUE(areas_at(inc).empty()) << "its last click opened or closed a screen: the next may land elsewhere";
  counted.learn("menu", "inc", true);
  // Off, it takes no click, however many: they need no frame each.
  ASSERT_TRUE(run.game.ui.set_path("can_buy", json::Value(false)));
  // The same button that gave no area while it was on gives one now that it is off: no event can
  // come from it, so a run of clicks may share a frame.
  EXPECT_EQ(areas_at(buy).size(), 1u);
  EXPECT_TRUE(areas_at({panel.max.x + 200, panel.max.y + 200}).empty()) << "the pointer is over neither";
  // The performance window over the button: what is in front takes the clicks.
  run.in.overlay_mode = 1;
  // The area starts at the window's corner and ends 12 points right of the panel, so it lies over
  // the button that was counted before.
  run.in.overlay.area = ui::Rect{{0, 0}, {panel.max.x + 12, 1000}};
  run.settle();
  EXPECT_TRUE(areas_at(inc).empty()) << "a window in front of the button";
}

// The clicks and the keys the game hears go out numbered. A press waits
// while the game has not had the clicks, and while the screens their
// answer opened or closed are yet to be drawn (one on a screen, the same
// for the keys); a button whose click left the screens open as they were
// counts quick clicks from then on, one whose click changed them does not.
TEST(GameUiClicks, PressesWaitForTheScreensThatAnswerAndButtonsLearnWhetherTheyCount) {
  // Builds a view from the open screens and, if given, a value n. Two views with the same open
  // list and different values stand for an answer that changed data but no screen.
  auto screens = [](std::vector<std::string> open, std::string value = "") {
    auto view = std::make_shared<GameUiView>();
    view->ui.open = std::move(open);
    if (!value.empty()) view->ui.values.set("n", value);
    return std::shared_ptr<const GameUiView>(std::move(view));
  };
  const auto menu = screens({"menu"});
  GameUiClicks clicks;
  // The second argument is the number of the latest message the game had when it made this view; 0
  // means it has had none.
  clicks.drawn(menu, 0);
  EXPECT_FALSE(clicks.presses_wait(menu, 0)) << "nothing sent";

  auto click_on = [&](const char* id) {
    std::vector<engine::AppMessage> messages;
    messages.emplace_back(engine::app::UiClicks{{engine::UiEvent{"menu", id, std::nullopt}}});
    messages.emplace_back(engine::app::ButtonClicks{{"Jump"}});
    // Numbering runs on through both kinds of message, so the two here get 1 and 2, and the game
    // is up to date only when it has had 2.
    clicks.number(messages);
    return std::pair{std::get<engine::app::UiClicks>(messages[0]).sequence,
                     std::get<engine::app::ButtonClicks>(messages[1]).sequence};
  };
  EXPECT_EQ(click_on("count"), (std::pair<uint64_t, uint64_t>{1, 2}));
  struct Case {
    const char* what;
    std::shared_ptr<const GameUiView> newest;
    uint64_t had;
    bool waits;
  };
  const auto counted_menu = screens({"menu"}, "1"), sub = screens({"sub"});
  const Case cases[] = {
      {"the game has not had the clicks yet", menu, 1, true},
      {"it had them and a screen opened, not yet drawn", sub, 2, true},
      {"it had them and only a value changed", counted_menu, 2, false},
      {"it had them and they changed nothing", menu, 2, false},
  };
  // The screen on display is still menu with number 0. Waiting ends when the number is reached and
  // the newest view has the same open screens, whether or not it is the same object or holds the
  // same values.
  for (const Case& c : cases) EXPECT_EQ(clicks.presses_wait(c.newest, c.had), c.waits) << c.what;

  EXPECT_FALSE(clicks.counted().counts("menu", "count")) << "not clicked yet";
  // Learning waits for a view made after the click was had, and compares its open screens with
  // those the click was made on.
  clicks.learn(counted_menu, 2);
  EXPECT_TRUE(clicks.counted().counts("menu", "count")) << "its click left the menu open alone";
  clicks.drawn(counted_menu, 2);
  EXPECT_FALSE(clicks.presses_wait(counted_menu, 2)) << "the answer was drawn";

  // These two messages get the numbers 3 and 4, so 4 is the number at which the game has had this
  // click.
  click_on("open");
  clicks.learn(sub, 4);
  EXPECT_FALSE(clicks.counted().counts("menu", "open")) << "its click opened a screen";
  EXPECT_TRUE(clicks.presses_wait(sub, 4)) << "the opened screen is yet to be drawn";
  clicks.drawn(sub, 4);
  EXPECT_FALSE(clicks.presses_wait(sub, 4));

  // A key the game hears may open a screen too: the presses on the screens
  // wait for its answer, the world's do not.
  const uint64_t key = clicks.number_key();
  // Keys share the numbering with the clicks, so the key after message 4 is 5.
  EXPECT_EQ(key, 5u);
  // The game has had 4 and not yet 5, but presses_wait looks past the outstanding key;
  // presses_on_screens_wait does not.
  EXPECT_FALSE(clicks.presses_wait(sub, 4));
  EXPECT_TRUE(clicks.presses_on_screens_wait(sub, 4)) << "the game has not had the key";
  EXPECT_TRUE(clicks.presses_on_screens_wait(menu, key)) << "it closed the screen drawn";
  EXPECT_FALSE(clicks.presses_on_screens_wait(sub, key)) << "it changed no screen";
}

TEST(GameUiImages, SizesFitThePictureInsideTheTarget) {
  engine::UiImage wide;
  wide.width = 128;
  wide.height = 32;
  const struct {
    const engine::UiImage* image;
    std::optional<float> width, height;
    ImVec2 target, fitted;
  } cases[] = {
      {&wide, std::nullopt, 64, {256, 64}, {256, 64}},
      {&wide, 64, 64, {64, 64}, {64, 16}},
      {&wide, 64, std::nullopt, {64, 16}, {64, 16}},
      {&wide, std::nullopt, std::nullopt, {128, 32}, {128, 32}},
      {nullptr, std::nullopt, std::nullopt, {32, 32}, {32, 32}},
      {nullptr, 10, 40, {10, 40}, {10, 10}},
      {&wide, 0, 0, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    // The target fills in a missing side from the picture's shape, 4 to 1 here: a height of 64
    // alone gives a width of 256. With both sides given they stand as they are. Without a picture
    // the target is 32 by 32.
    const ImVec2 target = image_target_size(c.image, c.width, c.height);
    EXPECT_EQ(target.x, c.target.x);
    EXPECT_EQ(target.y, c.target.y);
    // The fitted size keeps the picture's shape inside the target: 128 by 32 in 64 by 64 is scaled
    // by 0.5 to 64 by 16. A missing picture counts as square, so 10 by 40 leaves 10 by 10.
    const ImVec2 fitted = image_fitted_size(c.image, target);
    EXPECT_EQ(fitted.x, c.fitted.x);
    EXPECT_EQ(fitted.y, c.fitted.y);
  }
  engine::UiImage empty;  // no pixels: the scale cannot be computed
  const ImVec2 kept = image_fitted_size(&empty, image_target_size(&empty, 10, 10));
  EXPECT_EQ(kept.x, 0);
  EXPECT_EQ(kept.y, 0);
}

TEST(GameUiImages, EachPictureIsUploadedOnceAndDrawnWithItsTexture) {
  GameUiRun run;
  run.add("pics", game_screen(one_panel("", R"(
      {"type": "image", "src": "128x32", "height": 64},
      {"type": "image", "src": "128x32", "width": 64, "height": 64, "tint": "#ff0000"},
      {"type": "image", "src": "2x1"})")));
  render::TextureUpdates uploads;
  // Two passes run before the uploads are taken, so a picture queued again by the second pass
  // would show up.
  run.pass();
  run.pass();
  run.state.game_ui_textures.take_uploads(uploads);
  // The loader gives a new id at each call, so the repeated name must have been loaded once for
  // both widgets to share picture 1.
  ASSERT_EQ(uploads.size(), 2u) << "two pictures, one of them shown twice";
  const std::vector<render::ImageDelta>& first = uploads[game_ui_texture_id(1)];
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0].pos) << "a whole image";
  EXPECT_EQ(first[0].width, 128u);
  EXPECT_EQ(first[0].height, 32u);
  ASSERT_EQ(first[0].pixels.size(), 128u * 32u);
  // Red is 200 * 128 / 255, about 100 or 0x64, in the lowest byte; alpha 128 is 0x80 in the
  // highest.
  EXPECT_EQ(first[0].pixels[0], 0x80000064u) << "red 200 at alpha 128, premultiplied";
  run.settle();
  render::TextureUpdates later;
  run.state.game_ui_textures.take_uploads(later);
  EXPECT_TRUE(later.empty());

  // The draw commands of the pictures use their textures at the fitted sizes.
  const ImTextureID handle = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(game_ui_texture_id(1).number));
  std::vector<ImVec2> sizes;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.TextureId != handle) continue;
      // Each picture is one quad of two triangles; pictures side by side
      // share a command.
      for (unsigned q = 0; q + 6 <= cmd.ElemCount; q += 6) {
        ImVec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
        for (unsigned i = q; i < q + 6; ++i) {
          // An index counts from the command's own vertex offset, so both offsets have to be added
          // to find the vertex in the list's buffer.
          const ImVec2 p = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i)])].pos;
          lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
          hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        sizes.push_back({hi.x - lo.x, hi.y - lo.y});
      }
    }
  }
  // Two quads carry the texture of picture 1, for its two widgets; the 2x1 picture has another
  // handle and is passed over.
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].x, 256);
  EXPECT_EQ(sizes[0].y, 64);
  EXPECT_EQ(sizes[1].x, 64);
  EXPECT_EQ(sizes[1].y, 16);
}

TEST(GameUiScript, LinesButtonsTitleAndErrors) {
  const struct {
    size_t index, count;
    ScriptLineLook look;
  } looks[] = {
      {0, 1, {14, engine::TextWeight::Medium}},
      {0, 2, {14, engine::TextWeight::Semibold}},
      {1, 2, {13, engine::TextWeight::Regular}},
      {3, 5, {13, engine::TextWeight::Regular}},
  };
  // A line on its own is medium at 14 points, the first of several is a semibold heading at 14,
  // and those after it are regular at 13.
  for (const auto& c : looks) EXPECT_EQ(script_line_look(c.index, c.count), c.look) << c.index << " of " << c.count;

  EXPECT_EQ(error_heading(1), "1 error");
  EXPECT_EQ(error_heading(6), "6 errors");
  EXPECT_EQ(error_heading(0), "0 errors");
  const std::vector<std::string> six{"e1", "e2", "e3", "e4", "e5", "e6"};
  // Keeps the last four errors in their order, so e1 and e2 drop out of six. The span points into
  // the vector, which has to outlive it.
  const std::span<const std::string> shown = shown_errors(six);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.end()), (std::vector<std::string>{"e3", "e4", "e5", "e6"}));
  const std::vector<std::string> two{"a", "b"};
  EXPECT_EQ(shown_errors(two).size(), 2u);

  GameUiRun run;
  run.game.lines = {"Find the key"};
  run.game.buttons = {"Go", "Stay"};
  run.game.title = "Level 2";
  run.game.errors = six;
  run.settle();
  const ui::Rect script = run.area_rect("##game-ui-script");
  EXPECT_EQ(script.width(), 420 + 24) << "420 points of content with buttons";
  EXPECT_EQ(script.min.y, 14);
  EXPECT_EQ(script.centre().x, 640);
  const ui::Rect title = run.area_rect("##game-ui-title");
  EXPECT_EQ(title.centre().x, 640);
  // The title sits 40 points above the middle of the 720 point high window.
  EXPECT_EQ(title.centre().y, 360 - 40);
  const ui::Rect errors = run.area_rect("##game-ui-errors");
  EXPECT_EQ(errors.min.x, 12);
  EXPECT_EQ(errors.max.y, 720 - 12);
  EXPECT_LE(errors.width(), 560);
  EXPECT_TRUE(ui::test::drew_colour(ui::col32(ui::dark_theme().danger))) << "the heading";

  // The script's second button, right of the first one.
  run.click({script.min.x + 12 + 60, script.max.y - 8 - 13});
  run.click({script.min.x + 12 + 10, script.max.y - 8 - 13});
  // Clicked in the reverse of their order on screen, so the result shows that labels are reported
  // in clicking order.
  EXPECT_EQ(run.pressed(), (std::vector<std::string>{"Stay", "Go"}));

  // Without buttons the box is as wide as its widest line.
  run.game.buttons.clear();
  run.settle();
  EXPECT_LT(run.area_rect("##game-ui-script").width(), 420 + 24);
  // In a view of 240 points between the editor's panels the boxes keep 12
  // points from its sides, their long lines wrapped.
  run.game.buttons = {"Go", "Stay"};
  run.game.errors = {"scripts/big.luau: [string \"scripts/big.luau\"]:100001: function at line 1 has more than "
                     "65536 constants"};
  // With 12 points kept on both sides, 216 of the 240 are left, far below the 444 the script box
  // takes when it has room.
  run.in.game_view = ui::Rect{{256, 34}, {496, 696}};
  run.settle();
  for (const char* name : {"##game-ui-script", "##game-ui-errors"}) {
    const ui::Rect r = run.area_rect(name);
    EXPECT_GE(r.min.x, 256 + 12) << name;
    EXPECT_LE(r.max.x, 496 - 12) << name;
  }
  EXPECT_GT(run.area_rect("##game-ui-errors").height(), 80) << "the error wrapped onto lines of its own";
  run.in.game_view.reset();
  // Replacing the whole view drops lines, buttons, title and errors together, and without them
  // none of the three boxes may be drawn.
  run.game = {};
  run.settle();
  EXPECT_EQ(run.area("##game-ui-script"), nullptr);
  EXPECT_EQ(run.area("##game-ui-title"), nullptr);
  EXPECT_EQ(run.area("##game-ui-errors"), nullptr);
}

TEST(GameUiBoxes, PanelsFillAt88PercentAndStyleNonePaintsNothing) {
  const ui::Theme t = ui::dark_theme();
  // Goes through the same kind of conversion as the theme's colours in the drawing, because
  // drew_colour needs the exact packed value.
  const ImU32 fill = ui::premultiplied_col32(ui::faded(t.base, 0.88f));
  // 27, 28, 30 at 88 % premultiplied: 24, 25, 26, 224.
  EXPECT_EQ(ui::faded(t.base, 0.88f), (ui::Rgba{24, 25, 26, 224}));
  for (const char* style : {"panel", "none"}) {
    GameUiRun run;
    run.add("s", game_screen(one_panel(std::string(R"("style": ")") + style + R"(", )", R"({"type": "space", "size": 20})")));
    run.settle();
    EXPECT_EQ(ui::test::drew_colour(fill), std::string_view(style) == "panel") << style;
    // Both styles have the same height, 12 of padding twice and 20 of content, 44 in all: "none"
    // takes away the paint and not the space.
    EXPECT_EQ(run.area_rect("##game-ui/s/0").height(), 12 * 2 + 20) << style;
  }
}

TEST(GameUiMessages, ScriptButtonsThenClicksBeforeTheRest) {
  UiRootOutputs out;
  out.game_ui.pressed = {"Go"};
  // Clicks on two different screens, one with a list index and one without, still travel together
  // in one message.
  out.game_ui.clicks = {{"menu", "play", std::nullopt}, {"shop", "buy", 3}};
  out.chat_message = "hi";
  const std::vector<engine::AppMessage> sent = ui_root_messages(out);
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<engine::app::ButtonClicks>(sent[0]));
  EXPECT_EQ(std::get<engine::app::ButtonClicks>(sent[0]).labels, std::vector<std::string>{"Go"});
  ASSERT_TRUE(std::holds_alternative<engine::app::UiClicks>(sent[1]));
  EXPECT_EQ(std::get<engine::app::UiClicks>(sent[1]).clicks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<engine::app::RoomChatSent>(sent[2]));
  // Outputs in which nothing happened give no messages, not empty ones, so a quiet pass sends the
  // game nothing.
  EXPECT_TRUE(ui_root_messages(UiRootOutputs{}).empty());
}

}  // namespace
}  // namespace hv::shell
