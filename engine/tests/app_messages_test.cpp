/*
 * Sends app messages one at a time through handle_app_message into a SimFixture's sim, then reads
 * back the engine's input, the exchange with the game and the sim's own flags. State builds up
 * across the calls of a test, so the order of the messages is part of what is checked: a later
 * expectation often depends on what an earlier message left behind. SimState is also built
 * directly, once here and once on another thread. WorldTick skips the messages and runs tick_world
 * on the fixture's engine, checking what a tick consumes and what holds it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/core/world_tick.h"
#include "engine/terrain/terrain.h"
#include "engine/tests/sim_fixture.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::SimFixture;

TEST(AppMessages, InputReachesTheInputState) {
  SimFixture f;
  InputState& in = f.sim.engine.input;
  // The lookup is dereferenced at once, so the name must be one that key_code_from_name knows.
  const KeyCode w = *key_code_from_name("w");
  handle_app_message(f.sim, app::Key{true, w});
  EXPECT_TRUE(in.keys_held.test(w));
  EXPECT_TRUE(in.keys_pressed.test(w));
  // Focus lost while held: no longer held, and no release reported.
  handle_app_message(f.sim, app::FocusLost{});
  EXPECT_FALSE(in.keys_held.test(w));
  EXPECT_FALSE(in.keys_released.test(w));
  EXPECT_TRUE(in.keys_pressed.test(w)) << "the tick's pressed set is kept";

  // Motion before the capture is the pointer's; after it, it is also a look.
  handle_app_message(f.sim, app::MouseMotion{4, 3, -1});
  handle_app_message(f.sim, app::MouseCaptured{true});
  handle_app_message(f.sim, app::MouseMotion{5, 2, 7});
  // The pointer adds up both motions, 3 + 2 and -1 + 7, while the look holds only the one made
  // under capture. The first field of the last motion, 5, is what last_mouse_sequence keeps.
  EXPECT_EQ(in.mouse_delta, (Vec2{5, 6}));
  EXPECT_EQ(in.look_delta, (Vec2{2, 7}));
  EXPECT_EQ(f.sim.last_mouse_sequence, 5u);
  handle_app_message(f.sim, app::MouseCaptured{false});
  handle_app_message(f.sim, app::MouseMotion{6, 1, 1});
  EXPECT_EQ(in.look_delta, (Vec2{2, 7})) << "motion after the release is no look";
  handle_app_message(f.sim, app::Wheel{1.5f});
  handle_app_message(f.sim, app::Wheel{1});
  EXPECT_EQ(in.scroll, 2.5f);

  // 65535 is the top of a 16-bit code. The code stops there; wrapping round would give a low
  // number that belongs to another button.
  handle_app_message(f.sim, app::MouseButton{5, 65533, true});
  EXPECT_TRUE(in.mouse_held.contains(65535)) << "other buttons past the top share the last code";
  handle_app_message(f.sim, app::MouseButton{1, 0, true});
  EXPECT_TRUE(in.mouse_held.contains(kMouseRight));

  handle_app_message(f.sim, app::Gamepad{app::Gamepad::Axis, 5, false, 0.51f});
  EXPECT_TRUE(in.pad_held.contains(7)) << "the right trigger past half travel holds its button";
  // Exactly half travel releases: the test for held is strictly above 0.5.
  handle_app_message(f.sim, app::Gamepad{app::Gamepad::Axis, 5, false, 0.5f});
  EXPECT_FALSE(in.pad_held.contains(7));
  handle_app_message(f.sim, app::Gamepad{app::Gamepad::Axis, 0, false, 3});
  EXPECT_EQ(in.pad_axes[0], 1.0f);
  // Holds a button while axis 0 still reads 1 from the step before, so the disconnect has both a
  // held set and an axis to clear.
  handle_app_message(f.sim, app::Gamepad{app::Gamepad::Button, 0, true, 0});
  handle_app_message(f.sim, app::Gamepad{app::Gamepad::Connection, 0, false, 0});
  EXPECT_TRUE(in.pad_held.empty());
  EXPECT_EQ(in.pad_axes[0], 0.0f);

  handle_app_message(f.sim, app::Pointer{1, 0.5f, -0.25f, 1.5f});
  EXPECT_EQ(in.cursor, (Vec2{0.5f, -0.25f}));
  EXPECT_EQ(in.view_aspect, 1.5f);
}

TEST(AppMessages, UiResultsCollectUntilTheGameTakesThem) {
  SimFixture f;
  GameUiExchange& ui = f.sim.exchange.ui;
  handle_app_message(f.sim, app::ButtonClicks{{"Start", "Quit"}});
  handle_app_message(f.sim, app::ButtonClicks{{"Start"}});
  EXPECT_EQ(ui.clicked_buttons, (std::vector<std::string>{"Start", "Quit", "Start"}));
  handle_app_message(f.sim, app::RoomChatSent{"hello"});
  EXPECT_EQ(ui.chat_out, (std::vector<std::string>{"hello"}));
  // Clicks and chat append to lists, but the answer is a single optional slot, so a second
  // purchase before the game looks replaces the first.
  handle_app_message(f.sim, app::Purchase{{true, "sword"}});
  handle_app_message(f.sim, app::Purchase{{false, "shield"}});
  ASSERT_TRUE(ui.purchase_answer);
  EXPECT_EQ(ui.purchase_answer->item, "shield") << "only the second answer is seen";
  handle_app_message(f.sim, app::UiClicks{{{"menu", "play", std::nullopt}, {"shop", "row", 2}}});
  EXPECT_EQ(f.sim.engine.ui.events.size(), 2u) << "clicks join the UI state's events";
  handle_app_message(f.sim, app::Shadows{false});
  EXPECT_FALSE(f.sim.engine.lighting.environment.shadows);
}

TEST(SimState, ANewStateHasAFreshDebugGateAndBelongsToItsThread) {
  SimState sim;
  ASSERT_NE(sim.debug_gate, nullptr);
  EXPECT_FALSE(sim.debug_gate->current_stop());
  EXPECT_TRUE(sim.debug_gate->breakpoints_snapshot().empty());
  EXPECT_EQ(sim.thread, std::this_thread::get_id());
  std::unique_ptr<SimState> made;
  // The join comes before made is read, so the other thread has finished writing it. This thread
  // is still running, so its id cannot have been reused for the one that ended.
  std::thread([&] { made = std::make_unique<SimState>(); }).join();
  EXPECT_NE(made->thread, std::this_thread::get_id()) << "the state records the thread that made it";
}

TEST(AppMessages, EditorStateAndQuit) {
  SimFixture f;
  handle_app_message(f.sim, app::Paused{true});
  handle_app_message(f.sim, app::PhysicsDebug{true});
  handle_app_message(f.sim, app::MouseCaptured{true});
  VrInput vr;
  vr.headset = VrInput::Headset{{0, 0, 0, 1}, {1, 2, 3}};
  handle_app_message(f.sim, app::Vr{vr});
  EXPECT_TRUE(f.sim.paused);
  EXPECT_TRUE(f.sim.physics_debug);
  EXPECT_TRUE(f.sim.mouse_captured);
  EXPECT_EQ(f.sim.exchange.vr.headset->position, (Vec3{1, 2, 3}));
  FrameInfo stats;
  stats.fps = 58;
  handle_app_message(f.sim, app::RenderStats{stats});
  EXPECT_EQ(f.sim.render_stats.fps, 58.0f);
  EXPECT_FALSE(f.sim.quit);
  handle_app_message(f.sim, app::Quit{});
  EXPECT_TRUE(f.sim.quit);
}

TEST(AppMessages, PlayBeginsWhenThePausedGameIsLetGoAndEndsWhenTheEditorSaysSo) {
  SimFixture f;
  using Play = std::vector<std::string>;
  handle_app_message(f.sim, app::Paused{false});
  EXPECT_EQ(f.game->play, Play{}) << "a running game begins nothing";
  handle_app_message(f.sim, app::Paused{true});
  handle_app_message(f.sim, app::Paused{false});
  // Play begins on the change from paused to running, so a repeated false finds the game already
  // running and adds no second "begin".
  handle_app_message(f.sim, app::Paused{false});
  EXPECT_EQ(f.game->play, Play{"begin"}) << "once, at the step from paused";
  handle_app_message(f.sim, app::Paused{true});
  EXPECT_EQ(f.game->play, Play{"begin"}) << "a pause alone keeps the session (a breakpoint's stop)";
  // The game is already paused here, so the end comes from the message's second flag and not from
  // a change of the paused state.
  handle_app_message(f.sim, app::Paused{true, true});
  EXPECT_EQ(f.game->play, (Play{"begin", "end"}));
  EXPECT_TRUE(f.sim.paused);
}

TEST(WorldTick, CollectsTheTicksEventsAroundThePhysics) {
  SimFixture f;
  Engine& e = f.sim.engine;
  e.seconds_per_tick = 1.0f / 60;
  // A tick other than 0 shows that the logged event is stamped with the engine's tick and not with
  // a default.
  e.tick = 3;
  e.tick_events.ai.push_back({1, "idle", "chase", "sees"});
  EntityRecord box;
  box.body = BodyKind::Dynamic;
  box.position = {0, 10, 0};
  const EntityId id = e.entities.insert("box", box);
  // Left pending so that the tick has a changed region to consume; the list must be empty
  // afterwards.
  e.physics.changed_regions.push_back({});
  tick_world(e);
  ASSERT_EQ(e.event_log.ring.size(), 1u) << "last tick's AI event reached the log first";
  EXPECT_EQ(e.event_log.ring[0].tick, 3u);
  EXPECT_TRUE(e.tick_events.ai.empty());
  EXPECT_EQ(e.event_log.cursors, (std::array<uint64_t, 5>{}));
  EXPECT_LT(e.entities.get(id)->position.y, 10.0f) << "the physics stepped";
  EXPECT_TRUE(e.physics.changed_regions.empty());
  EXPECT_FALSE(e.world_stepped);

  // While the world waits for its terrain, nothing moves.
  e.terrain.configured = true;
  // Both flags are set: terrain is configured and still building. The box already has falling
  // speed from the first tick, so an exactly equal height means that the step was skipped and not
  // merely small.
  e.terrain.building = true;
  const float y = e.entities.get(id)->position.y;
  tick_world(e);
  EXPECT_EQ(e.entities.get(id)->position.y, y);
}

}  // namespace
}  // namespace hv::engine
