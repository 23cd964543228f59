/*
 * Checks the text, geometry and window layout of the performance overlay, then the UI root that
 * draws it together with the chat, the purchase dialog and the splash. The text and curve tests
 * call plain functions; the others run `draw_ui_root` in headless ImGui passes and read ImGui's
 * own windows and draw lists afterwards. Inputs go in through `UiRootInputs`, `UiRootState` lives
 * on between passes, and what the user did comes back in `UiRootOutputs`, which `ui_root_messages`
 * turns into messages. Layout is read after at least two passes, because a window's size settles
 * only in the second. The last tests cover when a screenshot is due and whether it shows the
 * editor.
 */
#include <gtest/gtest.h>

#include <functional>

#include "shell/keys/key_rules.h"
#include "shell/ui_root/perf_overlay.h"
#include "shell/ui_root/stat_rows.h"
#include "shell/ui_root/ui_root.h"
#include "ui/tests/headless_pass.h"

namespace hv::shell {
namespace {

using ui::test::HeadlessUi;

// Groups of three count from the right, so 999 has no gap and the largest 64-bit value, with 20
// digits, starts with a group of two.
TEST(StatRows, GroupDigits) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1 000"}, {1234567, "1 234 567"}, {UINT64_MAX, "18 446 744 073 709 551 615"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(group_digits(n), text);
}

// Short values are padded on the left, frames per second to three characters and milliseconds to
// four, so the counter's text keeps its width as the numbers change.
TEST(StatRows, CounterCapsFramesAndShowsTheFrameTimeAsItIs) {
  EXPECT_EQ(counter_fps_text(2400), "999");
  EXPECT_EQ(counter_fps_text(59.6f), " 60");
  EXPECT_EQ(counter_ms_text(250), " 250");
  EXPECT_EQ(counter_ms_text(597.4f), " 597");
  // The decimal is dropped by the rounded value, not the raw one: 99.96 is below 100 but would
  // round to 100.0, five characters wide. 99.9 still fits with its decimal.
  EXPECT_EQ(counter_ms_text(99.96f), " 100");
  EXPECT_EQ(counter_ms_text(99.9f), "99.9");
  // A frame time too wide for the field is shown whole, neither capped like the frame rate nor
  // cut.
  EXPECT_EQ(counter_ms_text(12345), "12345");
  EXPECT_EQ(counter_ms_text(7.26f), " 7.3");
  EXPECT_EQ(headline_times_text(16.666f, 20.004f), "16.67 ms  p99 20.00");
}

TEST(FrameGraph, SixtyHertzSitsOnTheReferenceLine) {
  const ui::Rect rect{{0, 0}, {200, 44}};
  const std::vector<float> steady(240, 16.666666f);
  EXPECT_EQ(frame_graph_scale(steady), 20);
  // y grows downwards and the scale is the top edge: 16.67 of 20 ms is five sixths of the height,
  // which leaves 44 / 6, about 7.3, above the line.
  EXPECT_NEAR(frame_graph_reference_y(20, rect), 44.0f / 6, 1e-4f);
  const auto points = frame_graph_points(steady, rect);
  ASSERT_EQ(points.size(), 240u);
  EXPECT_NEAR(points[10].y, frame_graph_reference_y(20, rect), 1e-4f);
  // The first and last samples lie on the two edges, so 240 samples make 239 steps across the 200
  // points of width.
  EXPECT_EQ(points.front().x, 0);
  EXPECT_EQ(points.back().x, 200);
}

// The scale stops at 100 ms, so a sample of 250 ms would lie at 44 * (1 - 2.5) = -66, above the
// graph, if its point were not held at 0. The scale depends on the samples given and nothing else:
// with the spike gone it is 20 again.
TEST(FrameGraph, ASpikeSetsTheScaleAndSticksToTheTop) {
  const ui::Rect rect{{0, 0}, {200, 44}};
  std::vector<float> ring(240, 10.0f);
  ring[100] = 250;
  EXPECT_EQ(frame_graph_scale(ring), 100);
  EXPECT_EQ(frame_graph_points(ring, rect)[100].y, 0);
  ring[100] = 10;
  EXPECT_EQ(frame_graph_scale(ring), 20);
  // One sample is a point at the left edge; none is no curve.
  EXPECT_EQ(frame_graph_points(std::vector<float>{5.0f}, rect).front().x, 0);
  EXPECT_TRUE(frame_graph_points({}, rect).empty());
}

// Looks through the sections in order and gives the first row with this label, or null if none has
// it. The pointer leads into `sections`, so it must not be kept once that vector is assigned anew.
const std::pair<std::string, std::string>* find_row(const std::vector<OverlaySection>& sections,
                                                    std::string_view label) {
  for (const OverlaySection& s : sections)
    for (const auto& row : s.rows)
      if (row.first == label) return &row;
  return nullptr;
}

TEST(OverlaySections, RowsAndFormats) {
  OverlayInputs in;
  // The same large number goes into several rows so that their formats can be told apart: entities
  // and triangles are grouped, draw calls are not.
  in.numbers.means.blend = 1.254f;
  in.numbers.draws = {.triangles = 1234567, .draw_calls = 1234567, .drawn = 1234567};
  in.display = {.gpu = "llvmpipe", .present_mode = present_mode_name(2), .vr_status = "Off", .width = 1920,
                .height = 1080, .entities = 1234567, .msaa = 4, .smaa = true};
  in.sim.ticks_per_second = 59.7f;
  in.sim.tick_rate = 60;
  in.sim.tick_mean = 1.5f;
  in.sim.tick_max = 3.25f;
  auto sections = overlay_sections(in);
  EXPECT_EQ(find_row(sections, "Blend")->second, "1.25 ms");
  EXPECT_EQ(find_row(sections, "Entities")->second, "1 234 567");
  EXPECT_EQ(find_row(sections, "Draw calls")->second, "1234567");
  EXPECT_EQ(find_row(sections, "Triangles")->second, "1 234 567");
  EXPECT_EQ(find_row(sections, "Size")->second, "1920 x 1080");
  EXPECT_EQ(find_row(sections, "Anti-aliasing")->second, "4x MSAA + SMAA");
  EXPECT_EQ(find_row(sections, "Present")->second, "Fifo");
  EXPECT_EQ(find_row(sections, "Ticks")->second, "60 of 60 per second");
  EXPECT_EQ(find_row(sections, "Tick")->second, "1.50 ms  max 3.25");
  // The row exists only once a tick was dropped; a count of zero gives no row rather than a 0.
  EXPECT_EQ(find_row(sections, "Dropped ticks"), nullptr);
  in.sim.dropped_ticks = 1;
  in.sim.paused = true;
  in.display.smaa = false;
  sections = overlay_sections(in);
  EXPECT_EQ(find_row(sections, "Dropped ticks")->second, "1");
  // Pausing replaces the rate in the same row, though the tick numbers in `in` are unchanged.
  EXPECT_EQ(find_row(sections, "Ticks")->second, "Paused");
  EXPECT_EQ(find_row(sections, "Anti-aliasing")->second, "4x MSAA");
  ASSERT_EQ(sections.back().title, "Controls");
  ASSERT_EQ(sections.back().rows.size(), 10u);
  EXPECT_EQ(sections.back().rows[4], (std::pair<std::string, std::string>{"Jump when walking", "Space"}));
  EXPECT_EQ(sections.back().rows[9], (std::pair<std::string, std::string>{"Quit", "Esc"}));
}

// ImGui keeps a window after it is no longer drawn, so finding it by name proves little. `Active`
// says it was drawn in the latest pass and `WasActive` in the one before, so a window must appear
// in two passes running to count.
bool window_active(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->Active && w->WasActive;
}

TEST(UiRoot, OverlayModeChoosesTheDisplay) {
  EXPECT_EQ(next_overlay_mode(0), 1);
  EXPECT_EQ(next_overlay_mode(1), 2);
  EXPECT_EQ(next_overlay_mode(2), 0);
  // A mode out of range also leads back to 0.
  EXPECT_EQ(next_overlay_mode(7), 0);
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  // One UI serves all three modes, so windows of an earlier mode still exist in the later ones and
  // must have become inactive. Mode 2 shows neither the counter nor the performance window, while
  // the chat stays in each mode.
  for (uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    in.overlay_mode = mode;
    in.chat_enabled = true;
    in.chat_lines = {{"ada", "hello"}};
    ui.bare_pass([&] { draw_ui_root(in, state); });
    ui.bare_pass([&] { draw_ui_root(in, state); });
    EXPECT_EQ(window_active("##halvern-fps-counter"), mode == 0);
    EXPECT_EQ(window_active("##halvern-performance"), mode == 1);
    EXPECT_TRUE(window_active("##halvern-chat"));
  }
}

TEST(UiRoot, AreasStackInTheRootsOrder) {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  in.overlay_mode = 0;
  in.chat_enabled = true;
  in.chat_lines = {{"ada", "hello"}};
  in.purchase = PurchasePrompt{.id = "sword", .name = "Sword", .price = 5};
  ui.bare_pass([&] { draw_ui_root(in, state); });
  ui.bare_pass([&] { draw_ui_root(in, state); });
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // ImGui holds its windows in drawing order, back to front, so a higher index lies further in
  // front. A missing window gives -1.
  auto place = [&](const char* name) {
    for (int i = 0; i < g.Windows.Size; ++i)
      if (std::string_view(g.Windows[i]->Name) == name) return i;
    return -1;
  };
  const int counter = place("##halvern-fps-counter"), chat = place("##halvern-chat");
  const int backdrop = place("##halvern-purchase-backdrop"), dialog = place("##halvern-purchase");
  // With the counter at 0 or above, each later comparison also proves that its window exists,
  // since -1 could not be greater.
  ASSERT_GE(counter, 0);
  EXPECT_LT(counter, chat);
  EXPECT_LT(chat, backdrop);
  EXPECT_LT(backdrop, dialog);
}

TEST(UiRoot, TheOverlaysCornerAndFill) {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  in.overlay.numbers.summary = {.count = 10, .fps = 60, .mean = 16.67f};
  ui.bare_pass([&] { draw_ui_root(in, state); });
  ui.bare_pass([&] { draw_ui_root(in, state); });
  ImGuiWindow* w = ImGui::FindWindowByName("##halvern-fps-counter");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1280 - 12);
  EXPECT_FLOAT_EQ(w->Pos.y, 12);
  // Only a reading: a click there reaches what lies below it.
  EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoInputs);
  // Beside the editor's bars and docks it keeps to the world's corner.
  in.game_view = ui::Rect{{256, 34}, {976, 696}};
  ui.bare_pass([&] { draw_ui_root(in, state); });
  ui.bare_pass([&] { draw_ui_root(in, state); });
  EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 976 - 12);
  EXPECT_FLOAT_EQ(w->Pos.y, 34 + 12);
  EXPECT_TRUE(ui::test::drew_colour(ui::premultiplied_col32(ui::faded(ui::dark_theme().base, 0.92f))));
}

TEST(UiRoot, TheOverlaysKeepToTheWorldsPartBesideTheEditorsBars) {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  in.overlay.numbers.summary = {.count = 10, .fps = 60, .mean = 16.67f};
  in.game_view = ui::Rect{{256, 34}, {976, 696}};
  for (int mode : {0, 1}) {
    in.overlay_mode = mode;
    ui.bare_pass([&] { draw_ui_root(in, state); });
    ui.bare_pass([&] { draw_ui_root(in, state); });
    ImGuiWindow* w = ImGui::FindWindowByName(mode == 0 ? "##halvern-fps-counter" : "##halvern-performance");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 976 - 12) << "not over the window buttons";
    EXPECT_FLOAT_EQ(w->Pos.y, 34 + 12);
  }
}

// Clicks the switch of the performance window's row `label`, found by
// moving the pointer down its right edge, where the switches sit.
template <class Draw>
bool click_switch(HeadlessUi& ui, Draw& draw, const char* label) {
  ImGuiWindow* w = ImGui::FindWindowByName("##halvern-performance");
  if (!w) return false;
  // The switches move left by the scrollbar's width when there is one, so the sweep has to follow
  // them.
  const float x = w->Pos.x + w->Size.x - 12 - 16 - (w->ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0);
  // The label is hashed twice, first onto the window's ID and then onto that result, because the
  // switch sits in an ID scope that bears its own label.
  const ImGuiID id = ImHashStr(label, 0, ImHashStr(label, 0, w->ID));
  for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 3) {
    ui.mouse(x, y);
    // The hovered ID comes from a pass, so each move needs one before it can be compared.
    ui.bare_pass(draw);
    if (ImGui::GetCurrentContext()->HoveredId != id) continue;
    // Press and release need a pass each. The click counts on release, so the caller finds the
    // toggle in the outputs of this last pass; one more pass would overwrite them.
    ui.mouse(x, y, true);
    ui.bare_pass(draw);
    ui.mouse(x, y, false);
    ui.bare_pass(draw);
    return true;
  }
  return false;
}

// The UI root with the performance window shown, in a window `height` high.
struct PerformanceWindowRun {
  // The members are made before this body runs, although they stand below it, so the ImGui context
  // that `GetIO` needs already exists.
  explicit PerformanceWindowRun(float height) {
    ImGui::GetIO().DisplaySize = {1280, height};
    in.overlay_mode = 1;
  }
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  UiRootOutputs out;
  // Holds `this`, so the struct must stay where it was made; the tests bind to its members by
  // reference. Each call replaces `out` whole.
  std::function<void()> draw = [this] { out = draw_ui_root(in, state); };
};

TEST(UiRoot, FlippingVSyncAndShadowsGivesToggles) {
  PerformanceWindowRun run(1400);
  auto& [ui, state, in, out, draw] = run;
  in.overlay.vsync_on = true;
  in.overlay.shadows_on = false;
  // An area that fits its content takes its size in the second pass.
  ui.bare_pass(draw);
  ui.bare_pass(draw);
  ASSERT_TRUE(click_switch(ui, draw, "VSync"));
  // The toggle is optional and carries the wanted new state. This line asks for a value that is
  // false, the next for no value at all: VSync was switched off, the shadows were not touched.
  EXPECT_EQ(out.toggles.vsync, false);
  EXPECT_FALSE(out.toggles.shadows);
  ui.bare_pass(draw);
  // A toggle lasts for one pass; without a new click it is empty again.
  EXPECT_FALSE(out.toggles.vsync);
  ASSERT_TRUE(click_switch(ui, draw, "Shadows"));
  EXPECT_EQ(out.toggles.shadows, true);
  const auto messages = ui_root_messages(out);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(std::get<engine::app::Shadows>(messages[0]).on);
}

TEST(UiRoot, APerformanceWindowTooLowForItsRowsEndsInTheWindowAndScrollsToThem) {
  PerformanceWindowRun run(480);
  auto& [ui, state, in, out, draw] = run;
  for (int i = 0; i < 3; ++i) ui.bare_pass(draw);
  ImGuiWindow* w = ImGui::FindWindowByName("##halvern-performance");
  ASSERT_NE(w, nullptr);
  EXPECT_LE(w->Pos.y + w->Size.y, 480 - 12 + 0.5f) << "it runs off the window's bottom";
  EXPECT_GT(w->ScrollMax.y, 0) << "all of it fitted: the window is not low enough to show the fault";
  EXPECT_TRUE(w->ScrollbarY) << "nothing shows that there is more";
  // The wheel over it brings the last rows up, and their switches take clicks.
  ui.mouse(w->Pos.x + w->Size.x / 2, w->Pos.y + w->Size.y / 2);
  // ImGui clears the wheel at the end of a frame, so it is set anew for each pass. The limit of 40
  // ends the loop even if the window never reaches its end.
  for (int i = 0; i < 40 && w->Scroll.y < w->ScrollMax.y; ++i) {
    ImGui::GetIO().MouseWheel = -1;
    ui.bare_pass(draw);
  }
  EXPECT_EQ(w->Scroll.y, w->ScrollMax.y);
  ASSERT_TRUE(click_switch(ui, draw, "Shadows"));
  EXPECT_EQ(out.toggles.shadows, false) << "the shadows were on";
}

// The order is shadows, chat, purchase. The VSync toggle is set too but becomes no message, hence
// three and not four.
TEST(UiRoot, MessagesGoInTheirOrder) {
  UiRootOutputs out;
  out.toggles.vsync = false;
  out.toggles.shadows = false;
  out.chat_message = "hi";
  out.purchase_decision = PurchaseDecision{PurchaseDecision::Kind::Buy, "sword"};
  const auto messages = ui_root_messages(out);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_FALSE(std::get<engine::app::Shadows>(messages[0]).on);
  EXPECT_EQ(std::get<engine::app::RoomChatSent>(messages[1]).text, "hi");
  const auto& purchase = std::get<engine::app::Purchase>(messages[2]);
  EXPECT_TRUE(purchase.answer.confirm);
  EXPECT_EQ(purchase.answer.item, "sword");
  EXPECT_TRUE(ui_root_messages({}).empty());
}

// The mark fades in until 0.3 s, holds until 1.45 s and is gone at 1.75 s. The background stays
// full until 1.7 s and is gone at 2.0 s, so the two fades overlap briefly.
TEST(Splash, CurvesFadeTheMarkAndTheBackground) {
  EXPECT_EQ(splash_background_alpha(0), 1);
  EXPECT_EQ(splash_background_alpha(1.7f), 1);
  EXPECT_GT(splash_background_alpha(1.85f), 0);
  EXPECT_LT(splash_background_alpha(1.85f), 1);
  EXPECT_EQ(splash_background_alpha(2.0f), 0);
  EXPECT_EQ(splash_mark_opacity(0), 0);
  EXPECT_EQ(splash_mark_opacity(0.3f), 1);
  EXPECT_EQ(splash_mark_opacity(1.45f), 1);
  EXPECT_NEAR(splash_mark_opacity(1.75f), 0, 1e-6f);
  EXPECT_EQ(splash_mark_opacity(3), 0);
}

TEST(Splash, DrawsInFrontOfEverything) {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  in.splash_time = 1.0f;
  ui.bare_pass([&] { draw_ui_root(in, state); }, 1.0f);
  const ImDrawData* data = ImGui::GetDrawData();
  const ImDrawList* front = data->CmdLists[data->CmdListsCount - 1];
  // The foreground list comes last in the draw data. The background is its first rectangle, with
  // four vertices, so more than four means that the mark was drawn as well.
  ASSERT_GT(front->VtxBuffer.Size, 4);
  EXPECT_EQ(front->VtxBuffer[0].col, IM_COL32(0, 0, 0, 255));
  in.splash_time = 2.5f;
  ui.bare_pass([&] { draw_ui_root(in, state); });
  // Asks the foreground list directly, because ImGui leaves an empty list out of the draw data and
  // the last one there would belong to a window.
  EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
}

// The world is left undrawn under the splash only while its background is
// painted opaque; from the first frame it is not, the world shows.
TEST(Splash, HidesTheWorldExactlyWhileItsBackgroundIsOpaque) {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  // The times crowd around 1.7 s because the painted alpha has only 256 steps: at 1.705 s it still
  // rounds to 255, at 1.71 s it no longer does. A straight fade to 2.0 s would already be near 251
  // at 1.705 s, so the curve has to leave 1 gently.
  for (const float t : {0.0f, 1.0f, 1.7f, 1.705f, 1.71f, 1.8f, 1.99f}) {
    in.splash_time = t;
    ui.bare_pass([&] { draw_ui_root(in, state); }, 1.0f);
    const ImDrawData* data = ImGui::GetDrawData();
    const ImDrawList* front = data->CmdLists[data->CmdListsCount - 1];
    ASSERT_GT(front->VtxBuffer.Size, 0) << t;
    const ImU32 background = front->VtxBuffer[0].col;
    const bool opaque = (background >> IM_COL32_A_SHIFT & 0xff) == 255;
    EXPECT_EQ(splash_hides_world(t), opaque) << "at " << t;
  }
  EXPECT_TRUE(splash_hides_world(1.705f));
  EXPECT_FALSE(splash_hides_world(1.71f));
  EXPECT_FALSE(splash_hides_world(2.0f));
}

// `delay` carries the start between calls. The first call with a world frame sets it, so the ten
// seconds before that count for nothing. The wait includes its end: 1499 ms is too early, 1500 ms
// is due.
TEST(ShotDue, WaitsForAWorldFrameThenOneAndAHalfSeconds) {
  using namespace std::chrono;
  ShotDelay delay;
  const steady_clock::time_point t0{};
  EXPECT_FALSE(shot_due(t0 + seconds(10), false, delay));
  EXPECT_FALSE(delay.started);
  EXPECT_FALSE(shot_due(t0, true, delay));
  EXPECT_FALSE(shot_due(t0 + milliseconds(1499), true, delay));
  EXPECT_TRUE(shot_due(t0 + milliseconds(1500), true, delay));
}

TEST(SplitScreenshots, OnlyATrueEditorMemberWithAReplyKeepsTheEditor) {
  auto request = [](json::Value args, bool reply) {
    engine::ScreenshotRequest r;
    r.request.args = std::move(args);
    // Just the presence of a reply matters here, so the other half of the channel is dropped at
    // once.
    if (reply) r.request.reply = engine::one_shot<json::Value>().first;
    r.path = "p";
    return r;
  };
  json::Value yes = json::Value::object();
  yes.set("editor", json::Value(true));
  json::Value text = json::Value::object();
  text.set("editor", json::Value("yes"));
  std::vector<engine::ScreenshotRequest> list;
  list.push_back(request(yes, true));
  list.push_back(request(text, true));
  list.push_back(request(json::Value::object(), true));
  list.push_back(request(yes, false));
  list.push_back(request(yes, true));
  const ScreenshotSplit split = split_screenshot_requests(std::move(list), false);
  // The first and last requests qualify. The string "yes" is not the JSON value true, the empty
  // object has no such member, and the fourth has no reply.
  EXPECT_EQ(split.with_editor.size(), 2u);
  EXPECT_EQ(split.game_only.size(), 3u);
  std::vector<engine::ScreenshotRequest> shot;
  shot.push_back(request(json::Value(), false));
  // With the second argument true, even a request with neither arguments nor a reply keeps the
  // editor.
  EXPECT_EQ(split_screenshot_requests(std::move(shot), true).with_editor.size(), 1u);
}

}  // namespace
}  // namespace hv::shell
