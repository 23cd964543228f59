// The panels' rules apart from drawing: choice lists, scaling together, the
// light a switch makes, game.json as Save writes it, the Output tab's line
// kinds and badge, the Assets filter, the profiler's bars and figures, the
// bars' texts, and the window actions the title bar queues.

#include <gtest/gtest.h>

#include "editor/bars/bar_texts.h"
#include "editor/docks/docks.h"
#include "editor/docks/output_lines.h"
#include "editor/inspector/entity_fields.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/profiler/profiler_bars.h"
#include "editor/profiler/profiler_panel.h"
#include "editor/tests/fake_game.h"
#include "editor/tests/stub_agent_host.h"
#include "editor/values/add_items.h"
#include "ui/mark/mark_bitmaps.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;

// The list opens with the default entry, whose value is empty, then the given values in their
// order, then a current value that none of them equals, marked "(missing)". Without that last
// entry a row naming a deleted script would show "None", as if nothing were set.
TEST(InspectorRows, ChoiceOptionsKeepTheCurrentValueVisible) {
  struct Case {
    std::vector<std::string> values;
    std::string current;
    std::vector<std::string> displays;
    // An index into the whole list, default entry included: scripts/b.luau is the second value, so
    // it sits at 2.
    size_t chosen;
  };
  const Case cases[] = {
      {{}, "", {"None"}, 0},
      {{"scripts/a.luau", "scripts/b.luau"}, "scripts/b.luau", {"None", "scripts/a.luau", "scripts/b.luau"}, 2},
      {{"scripts/a.luau"}, "scripts/gone.luau", {"None", "scripts/a.luau", "scripts/gone.luau (missing)"}, 2},
      // Letter case counts: a listed value differing only in case is no match.
      {{"Scripts/A.luau"}, "scripts/a.luau", {"None", "Scripts/A.luau", "scripts/a.luau (missing)"}, 2},
  };
  for (const Case& c : cases) {
    const std::vector<ChoiceOption> options = choice_options("None", c.values, c.current);
    std::vector<std::string> displays;
    for (const ChoiceOption& o : options) displays.push_back(o.display);
    EXPECT_EQ(displays, c.displays) << c.current;
    EXPECT_EQ(chosen_option(options, c.current), c.chosen) << c.current;
    // The suffix "(missing)" belongs to the display text. The option's value stays the bare path,
    // so choosing the entry again can't write the suffix into the entity.
    EXPECT_EQ(options[chosen_option(options, c.current)].value, c.current) << "picking the chosen keeps the value";
  }
  EXPECT_EQ(choice_options("None", {}, "").front().value, "") << "the default entry empties the value";
}

// The changed axis gives a factor, new over old, that the other two are multiplied by: x from 2 to
// 3 is 1.5, so {2, 4, 8} becomes {3, 6, 12}. An axis that was 0 has no such factor, so all three
// take the new number, here 5. Equal scales come back as they are.
TEST(EntityFields, ScalingTogetherFollowsTheFirstChangedAxis) {
  struct Case {
    Vec3f old_scale, new_scale, want;
  };
  const Case cases[] = {
      {{2, 4, 8}, {3, 4, 8}, {3, 6, 12}},
      {{0, 4, 8}, {5, 4, 8}, {5, 5, 5}},
      {{2, 4, 8}, {2, 2, 8}, {1, 2, 4}},
      {{2, 4, 8}, {2, 4, 8}, {2, 4, 8}},
      {{2, 4, 8}, {2, 4, 16}, {4, 8, 16}},
  };
  // Compared exactly, which works because the factors 1.5, 0.5 and 2 have exact float values.
  for (const Case& c : cases) EXPECT_EQ(scale_together(c.old_scale, c.new_scale), c.want) << c.new_scale[0];
}

// Switching on overwrites whatever light values the snapshot still held, here a spot of intensity
// 3, so an old light's settings don't come back with the new one.
TEST(EntityFields, TheLightSwitchStartsANewLightOrRemovesIt) {
  EntitySnapshot e;
  e.light_intensity = 3;
  e.light_is_spot = true;
  reset_light_fields(e, true);
  EXPECT_FALSE(e.light_is_spot);
  EXPECT_EQ(e.light_intensity, 10);
  EXPECT_EQ(e.light_range, 10);
  EXPECT_EQ(e.light_angle, 30);
  EXPECT_EQ(e.light_inner_angle, 24);
  EXPECT_EQ(e.light_color, (Rgb8{255, 255, 255}));
  EXPECT_EQ(e.light_shadows, 0) << "shadows off";
  EntitySnapshot before = e;
  // light_shadows also tells whether there is a light at all: kNoLight means none, 0 means a light
  // without shadows. Changing this one field in the copy is enough to make the difference a whole
  // new light.
  before.light_shadows = engine::kNoLight;
  std::optional<json::Value> on = entity_changes_json(before, e);
  ASSERT_TRUE(on);
  // The light goes out complete, not as single changed fields. The two angles are left out
  // although the snapshot holds 30 and 24, as the type is a point light.
  EXPECT_EQ(json::to_text(*on->find("light")),
            R"({"color":"#ffffff","intensity":10.0,"range":10.0,"shadows":false,"type":"point"})");
  reset_light_fields(e, false);
  EXPECT_EQ(e.light_shadows, engine::kNoLight);
}

// A bare file name is put under scripts/. A name with a slash of either kind counts as a path and
// stays untouched, and an empty one stays empty, so clearing the field doesn't turn into the
// folder's name.
TEST(EntityFields, ScriptPathsAndTheHeader) {
  EXPECT_EQ(script_path_of("door.luau"), "scripts/door.luau");
  EXPECT_EQ(script_path_of("scripts/door.luau"), "scripts/door.luau");
  EXPECT_EQ(script_path_of("lib\\door.luau"), "lib\\door.luau");
  EXPECT_EQ(script_path_of(""), "");
  EXPECT_EQ(selection_note(0), "");
  // The argument counts the other selected entities, so 2 reads as 3 with the one being edited.
  EXPECT_EQ(selection_note(2), "3 selected, editing this one");
  const ui::Theme t = ui::dark_theme();
  EXPECT_EQ(kind_glyph(EntityKind::Scripted, "cube", t).colour, (ui::Rgba{229, 154, 107, 255}));
  EXPECT_EQ(kind_glyph(EntityKind::Light, "cube", t).colour, (ui::Rgba{240, 226, 184, 255}));
  EXPECT_EQ(kind_glyph(EntityKind::Behaviour, "cube", t).colour, (ui::Rgba{103, 194, 196, 255}));
  const KindGlyph plain = kind_glyph(EntityKind::Plain, "sphere", t);
  EXPECT_EQ(plain.colour, (ui::Rgba{169, 188, 207, 255}));
  EXPECT_EQ(plain.glyph, primitive_icon("sphere"));
}

// A text that doesn't parse fails the test but still yields an empty form, so the caller runs on
// without reading a result that isn't there.
GameSettingsForm form_of(std::string_view text) {
  Result<GameSettingsForm> f = game_settings_form_from_text(text, {});
  EXPECT_TRUE(f) << text;
  return f ? *f : GameSettingsForm{};
}

// The order written is title, window, save_version and company, then the unknown keys by name:
// alpha, net, zeta. The source has them in another order, so the expected text shows that Save
// sorts them and doesn't copy the file's layout.
TEST(ManifestText, SaveWritesTheKnownKeysFirstAndKeepsTheRest) {
  GameSettingsForm f = form_of(R"({"net": {"port": 9}, "title": "Old", "scene": "scenes/a.json", "zeta": [1, "x"],
                                   "company": 7, "alpha": true})");
  // The source isn't laid out as Save would write it, yet no text comes back: what counts is an
  // edited value, not a difference in formatting.
  EXPECT_FALSE(game_json_text(f)) << "nothing edited, nothing to write";
  f.text("title") = "  Cave Run  ";
  // An emptied field takes its key out of the file; scene is absent from the text below.
  f.text("scene") = "";
  // The number rows hold floats and are rounded to the nearest whole on writing: 1280.4 gives
  // 1280, and the 2.6 below gives 3.
  f.window_width = 1280.4f;
  f.window_height = 720;
  f.save_version = 2.6f;
  const std::optional<std::string> text = game_json_text(f);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"title\": \"Cave Run\",\n"
            "  \"window\": [1280, 720],\n"
            "  \"save_version\": 3,\n"
            "  \"company\": 7,\n"
            "  \"alpha\": true,\n"
            "  \"net\": {\"port\":9},\n"
            "  \"zeta\": [1, \"x\"]\n"
            "}\n")
      << "an unchanged key keeps its value even when it is no text";
  // Trimming happens on the way into the text and leaves the form alone. Otherwise a save in the
  // middle of typing would take away the space just entered.
  EXPECT_EQ(f.text("title"), "  Cave Run  ") << "the row keeps the spaces";
}

TEST(ManifestText, EdgesOfTheWrittenText) {
  EXPECT_EQ(manifest_text(json::Value::object()), "{}\n");
  GameSettingsForm f = form_of(R"({"title": "Only"})");
  f.text("title") = " ";
  // The value is trimmed before it is tested for being empty, so a lone space counts as cleared.
  // With its last key gone the object is written as {} on one line.
  EXPECT_EQ(game_json_text(f), "{}\n") << "a title cleared to spaces removes the key";
  GameSettingsForm w = form_of("{}");
  // Just the height is edited, but the key holds a pair, so the width is written too with the
  // form's default of 1600. The height of 100000 is cut to 7680.
  w.window_height = 100000;
  EXPECT_EQ(game_json_text(w), "{\n  \"window\": [1600, 7680]\n}\n") << "both numbers, clamped";
  // The file's name is put in front unless the message starts with it already, so it doesn't
  // appear twice.
  EXPECT_EQ(manifest_error_text("game.json: line 1: bad"), "game.json: line 1: bad");
  EXPECT_EQ(manifest_error_text("no such file"), "game.json: no such file");
}

// At the start of a line the word is enough, in any letter case and even as part of a longer word,
// as in Errors.json. Further in it needs its colon, so "no error here" is plain. In brackets it
// must fill them, which leaves out [errorless]. A line fitting both kinds is an error.
TEST(OutputLines, KindsByTheLinesStart) {
  struct Case {
    std::string_view line;
    OutputKind want;
  };
  const Case cases[] = {
      {"error: boom", OutputKind::Error},       {"Errors.json missing", OutputKind::Error},
      {"script.luau:3: error: nil", OutputKind::Error}, {"[ERROR] x", OutputKind::Error},
      {"WARNING low", OutputKind::Warning},      {"a.png warning: big", OutputKind::Warning},
      {"[warn] y", OutputKind::Warning},         {"warn but also error: z", OutputKind::Error},
      {"no error here", OutputKind::Plain},      {"", OutputKind::Plain},
      {"[errorless]", OutputKind::Plain},        {"x warning without colon", OutputKind::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_output_line(c.line), c.want) << c.line;
  // No errors gives an empty text, which leaves the badge nothing to show.
  EXPECT_EQ(error_count_text(0), "");
  EXPECT_EQ(error_count_text(1), "1 error");
  EXPECT_EQ(error_count_text(2), "2 errors");
}

// The filter is trimmed before the search, so one made of spaces matches like an empty one. The
// match may lie anywhere in the name, and letter case is folded beyond ASCII too, as the Ä shows.
TEST(AssetsFilter, TrimmedAndInAnyCase) {
  EXPECT_TRUE(asset_name_matches("Cube", "   "));
  EXPECT_TRUE(asset_name_matches("stone_wall", "  WALL "));
  EXPECT_TRUE(asset_name_matches("Ärmel", "ärm"));
  EXPECT_FALSE(asset_name_matches("cube", "sphere"));
}

TEST(ProfilerBars, SegmentsTakeTheRestAndNeverGoBelowZero) {
  const ui::Theme t = ui::dark_theme();
  // The parts add up to 8 of the frame's 10 ms. The 2 ms left over go to the last segment on top
  // of its own 0.5, giving 2.5, so the bar is as tall as the frame took.
  engine::FrameSample f{.frame_ms = 10, .blend = 1, .scene = 2, .ui = 1, .record = 1, .submit = 1, .gpu_wait = 1,
                        .events = 0.5f, .receive = 0.5f};
  FrameBar bar = frame_segments(f, t);
  EXPECT_EQ(bar[6].name, "Receive");
  EXPECT_FLOAT_EQ(bar[7].time, 0.5f + 2) << "events plus what the parts leave";
  EXPECT_FLOAT_EQ(bar_total(bar), 10);
  // Now the parts exceed the frame, and 1 - 8 would be -7. The remainder stops at 0, so the last
  // segment keeps its 0.5 and no segment is drawn downwards.
  f.frame_ms = 1;
  EXPECT_FLOAT_EQ(frame_segments(f, t)[7].time, 0.5f) << "parts over the whole leave no remainder";
  EXPECT_FLOAT_EQ(bar_total(frame_segments(f, t)), 8) << "as tall as the parts";
  // The first number is the whole tick and the rest are its parts, 4.5 together. Two of 0.25 share
  // the segment "AI and Nav", and the last segment holds the 0.5 that no part accounts for.
  const engine::TickSample k{5, 1, 1, 1, 0.25f, 0.25f, 0.5f, 0.5f};
  const TickBar tick = tick_segments(k, t);
  EXPECT_EQ(tick[3].name, "AI and Nav");
  EXPECT_FLOAT_EQ(tick[3].time, 0.5f);
  EXPECT_FLOAT_EQ(tick[6].time, 0.5f);
  EXPECT_EQ(tick[0].colour, t.hue_7);
  EXPECT_EQ(tick[6].colour, t.border_strong);
}

TEST(ProfilerBars, ScalesSlotsAndHover) {
  // The budget is 1000 divided by the tick rate. A rate of 0 is taken as 1, which gives 1000 ms
  // and avoids dividing by zero.
  const GraphScale frames = frame_graph_scale(), ticks = tick_graph_scale(60), none = tick_graph_scale(0);
  EXPECT_FLOAT_EQ(scale_top(frames, 0), 25) << "no bars: two thirds for the 60 fps line";
  // The top follows the bars up to a limit of about 66.67 ms, so one frame of 500 ms can't flatten
  // all the others.
  EXPECT_FLOAT_EQ(scale_top(frames, 500), 66.666664f);
  EXPECT_NEAR(ticks.budget, 16.67f, 0.01f);
  EXPECT_EQ(ticks.budget_label, "60 Hz");
  EXPECT_NEAR(scale_top(ticks, 0), 25, 0.001f);
  EXPECT_FLOAT_EQ(none.budget, 1000);
  // At 10 ticks a second the budget is 100 ms, and the top is one and a half times that.
  EXPECT_FLOAT_EQ(scale_top(tick_graph_scale(10), 0), 150);
  // 720 points: 3-point slots with a gap; 480: 2-point slots; 120: half a point, painted 1.
  EXPECT_EQ(bar_slot(0, 720, 239, 240).x, 717);
  // One of the slot's three points is left unpainted as the gap to the next bar.
  EXPECT_EQ(bar_slot(0, 720, 239, 240).width, 2);
  EXPECT_EQ(bar_slot(0, 720, 0, 1).x, 717) << "a short history sits at the right";
  EXPECT_EQ(bar_slot(0, 480, 0, 240).width, 2);
  EXPECT_EQ(bar_slot(0, 120, 0, 240).width, 1);
  // Two bars take the last two slots, 714 to 717 and 717 to 720, so 718 falls on index 1 and 715
  // on index 0. At 700 there is empty graph, and with no bars there is nothing to hit.
  EXPECT_EQ(hovered_bar(0, 720, 718, 2), 1u);
  EXPECT_EQ(hovered_bar(0, 720, 715, 2), 0u);
  EXPECT_FALSE(hovered_bar(0, 720, 700, 2));
  EXPECT_FALSE(hovered_bar(0, 720, 700, 0));
}

TEST(ProfilerBars, HeadersAndTooltips) {
  EXPECT_EQ(graph_header_text({}), "No Samples Yet");
  EXPECT_EQ(graph_header_text({2, 4, 6}), "avg 4.00 ms   p99 6.00   max 6.00");
  // The index counts from the oldest, so 9 of 10 is the newest. As a float 12.345 lies slightly
  // above its decimal value, hence 12.35.
  EXPECT_EQ(tooltip_heading(12.345f, 9, 10), "12.35 ms, latest");
  EXPECT_EQ(tooltip_heading(1, 8, 10), "1.00 ms, 1 before the latest");
  const ui::Theme t = ui::dark_theme();
  std::vector<TickBar> bars{tick_segments({1, 0.004f, 0, 0, 0, 0, 0, 0}, t), tick_segments({3, 1, 0, 0, 0, 0, 0, 0}, t)};
  // Each segment is averaged over the bars by its position. The first gives (0.004 + 1) / 2 =
  // 0.502, and the last averages the remainders 1 - 0.004 and 3 - 1.
  const auto means = segment_means(bars);
  EXPECT_FLOAT_EQ(means[0], 0.502f);
  EXPECT_FLOAT_EQ(means[6], (0.996f + 2) / 2);
}

// Freezing takes a copy of the rings, while frame_rings goes on pointing at the live ones. The
// frame and tick rate changed after the freeze therefore don't reach the copy.
TEST(ProfilerBars, FreezeHoldsTheRingsUntilResume) {
  FakeGame g;
  shell::FrameRings live;
  live.tick_rate = 30;
  live.frames.push_back({.frame_ms = 4});
  g.state.frame_rings = &live;
  toggle_profiler_freeze(g.state);
  ASSERT_TRUE(g.state.frozen_profile);
  live.frames.push_back({.frame_ms = 9});
  live.tick_rate = 60;
  EXPECT_EQ(g.state.frozen_profile->frames.size(), 1u);
  EXPECT_EQ(g.state.frozen_profile->tick_rate, 30u);
  // The same call resumes: it drops the copy.
  toggle_profiler_freeze(g.state);
  EXPECT_FALSE(g.state.frozen_profile);
}

// The arguments are entities shown, entities in all, and selected. "of" appears when the first two
// differ, and the noun follows the total: "1 entity", but "1 of 5 entities".
TEST(BarTexts, TheStatusBarsItems) {
  EXPECT_EQ(world_item_text(0, 0, 0), "0 entities");
  EXPECT_EQ(world_item_text(1, 1, 0), "1 entity");
  EXPECT_EQ(world_item_text(1, 5, 0), "1 of 5 entities");
  EXPECT_EQ(world_item_text(120, 500, 0), "120 of 500 entities");
  EXPECT_EQ(world_item_text(12, 12, 2), "12 entities, 2 selected");
  // Minutes run on past the hour: 3665 seconds are 61:05, not 1:01:05. A time in the future, as a
  // clock set back can give, reads as 0:00.
  EXPECT_EQ(age_text(std::chrono::seconds(61 * 60 + 5)), "61:05 ago");
  EXPECT_EQ(age_text(std::chrono::seconds(125)), "2:05 ago");
  EXPECT_EQ(age_text(std::chrono::seconds(-3)), "0:00 ago");
  EXPECT_EQ(frame_time_text(8.34f), "8.3 ms frame");
  EXPECT_EQ(frame_hover_text(600, 120.2f, 9.81f), "600 frames: 120 fps, p99 9.8 ms");
  EXPECT_EQ(history_tooltip("Undo", "Move", "Ctrl+Z"), "Undo Move (Ctrl+Z)");
  EXPECT_EQ(history_tooltip("Redo", std::nullopt, "Ctrl+Y"), "Redo (Ctrl+Y)");
}

TEST(BarTexts, TheAgentsProgress) {
  ChatSession chat(std::make_shared<testing::StubAgentHost>());
  EXPECT_EQ(agent_item_text(chat), "");
  // An absent badge and an empty one differ: absent means no turn is running, empty means one runs
  // that has made no calls yet.
  EXPECT_EQ(agent_badge_text(chat), std::nullopt) << "idle: the tab shows Ctrl L";
  chat.turn_running = true;
  EXPECT_EQ(agent_item_text(chat), "Agent running");
  EXPECT_EQ(agent_badge_text(chat), "");
  chat.handle_helper_line(R"({"type":"tool_calls","calls":[{"id":"1","name":"a"},{"id":"2","name":"b"},)"
                          R"({"id":"3","name":"c"}]})");
  ASSERT_EQ(chat.turn_calls().size(), 3u);
  // The number is the call in progress, finished calls plus one. It stops at the total, so with
  // all three done it reads 3 of 3 and not 4.
  EXPECT_EQ(agent_item_text(chat), "Agent running: call 1 of 3");
  // turn_calls gives positions in the transcript, not the calls themselves.
  for (size_t i : chat.turn_calls()) chat.transcript[i].call.state = ToolCallState::Done;
  EXPECT_EQ(agent_item_text(chat), "Agent running: call 3 of 3");
  EXPECT_EQ(agent_badge_text(chat), "3 of 3");
  chat.turn_running = false;
  for (int i = 0; i < 3; ++i) chat.changes.push_back(ChangeRecord{});
  // A fourth record, then marked as reverted. It needs no review any more, so the count stays at
  // 3.
  chat.changes.push_back(ChangeRecord{});
  chat.changes.back().state = ReviewState::Reverted;
  EXPECT_EQ(agent_item_text(chat), "Agent: 3 changes to review");
}

TEST(BarTexts, TheTitleBarsRules) {
  // Both kinds of slash end a folder name, so a path written on Windows is shortened on other
  // systems too.
  EXPECT_EQ(scene_file_label("scenes\\levels\\cave.json"), "cave.json");
  EXPECT_EQ(scene_file_label("scenes/levels/cave.json"), "cave.json");
  EXPECT_EQ(scene_file_label("cave.json"), "cave.json");
  // A larger display scale picks a higher level, counted from 0.
  EXPECT_EQ(ui::mark_bitmap_level(1), 0u);
  EXPECT_EQ(ui::mark_bitmap_level(1.5f), 1u) << "s = 41.5";
  EXPECT_EQ(ui::mark_bitmap_level(2), 2u) << "s = 55.5";
  EXPECT_EQ(ui::mark_bitmap_level(3), 3u);
  EXPECT_FLOAT_EQ(search_box_room(640, 300), 280);
}

TEST(WindowActions, QueuedForTheFrameLoopInOrder) {
  // The code travels as a plain byte, so it can hold a number that names no window action. 200 is
  // such a number: it is skipped, and the two before it keep their order.
  FakeGame g;
  ActionQueue q{action::Window{uint8_t(shell::WindowAction::Move)}, action::Window{uint8_t(shell::WindowAction::Close)},
                action::Window{200}};
  run_editor_actions(g.state, q);
  EXPECT_EQ(g.state.window_actions, (std::vector{shell::WindowAction::Move, shell::WindowAction::Close}))
      << "an unknown code is dropped";
  EXPECT_TRUE(g.take().empty()) << "nothing goes to the game";
}

}  // namespace
}  // namespace hv::editor
