/*
 * Checks how the results of a simulation tick reach the side that draws. publish_tick_updates
 * turns the pending lists into messages, which the tests read back with try_recv, and
 * fill_render_frame puts a snapshot of the world into the mailbox, where a newer frame replaces an
 * unread one. The tests play the drawing side themselves with take_latest and give_back. A frame
 * given back is filled again later with its old contents still in it, so several tests fill,
 * return and fill again to see that nothing stale remains. The mip chain is tested alone first and
 * then as it travels inside texture messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "engine/anim/model_playback.h"
#include "engine/assets/mip_levels.h"
#include "engine/assets/texture_prep.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/tests/record_copy.h"
#include "engine/tests/sim_fixture.h"

namespace hv::engine {
namespace {

using testing::SimFixture;

// take hands out a spare frame or makes one, publish puts it in the single latest slot, and
// give_back returns it to the spares. Ownership moves along with the unique_ptr at each step.
TEST(FrameMailbox, KeepsAtMostFourSpareFramesAndReusesTheLastGivenBack) {
  FrameMailbox box;
  std::set<RenderFrame*> seen;
  // The main thread draws nothing for a while: each new frame replaces the
  // latest and the replaced one returns to the pool.
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<RenderFrame> f = box.take();
    seen.insert(f.get());
    f->tick = static_cast<uint64_t>(i);
    box.publish(std::move(f));
    EXPECT_LE(box.spare_count(), kSpareFrames);
  }
  // Two frames are enough here: the first take makes A, and the second makes B because A still
  // sits in the slot. Publishing B frees A for the third take, and from then on the two trade
  // places.
  EXPECT_LE(seen.size(), 2u) << "frames are recycled, not made anew";
  std::unique_ptr<RenderFrame> drawn = box.take_latest();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->tick, 19u);
  EXPECT_FALSE(box.take_latest()) << "the slot is left empty";

  // Frames given back beyond four are freed; the pool is last in, first out.
  std::vector<std::unique_ptr<RenderFrame>> many;
  for (int i = 0; i < 6; ++i) many.push_back(std::make_unique<RenderFrame>());
  // The address is noted now because the loop below moves each pointer out and leaves null behind.
  // Frames 0 to 3 fill the pool, which makes the fourth one the last kept and so the first to come
  // out.
  RenderFrame* fourth = many[3].get();
  FrameMailbox fresh;
  for (auto& f : many) fresh.give_back(std::move(f));
  EXPECT_EQ(fresh.spare_count(), kSpareFrames) << "the fifth and sixth were freed";
  EXPECT_EQ(fresh.take().get(), fourth) << "last in, first out";
}

TEST(MipChain, HalvesDownToOneByOneAveragingColourInLinearLight) {
  // Builds a chain without a pool. ASSERT cannot be used in a function that returns a value, so a
  // failure is recorded with EXPECT and an empty chain returned.
  auto chain = [](RgbaImage image, bool color) {
    Result<MipChain> t = build_mip_chain({std::move(image), color}, nullptr);
    EXPECT_TRUE(t);
    return t ? std::move(*t) : MipChain{};
  };
  EXPECT_EQ(chain({1, 1, {1, 2, 3, 4}}, true).levels.size(), 1u);

  const MipChain wide = chain({256, 1, std::vector<uint8_t>(256 * 4, 200)}, false);
  // 256, 128, 64, 32, 16, 8, 4, 2 and 1 are nine levels. The height is 1 from the start and stays
  // there while the width goes on halving.
  ASSERT_EQ(wide.levels.size(), 9u);
  EXPECT_EQ(wide.levels.back().width, 1u);
  EXPECT_EQ(wide.levels.back().height, 1u);
  EXPECT_EQ(wide.levels[1].width, 128u);
  EXPECT_EQ(wide.bytes[wide.levels[1].offset], 200);

  // Black and white average to mid grey in light, which sRGB writes as 188.
  RgbaImage pair{2, 1, {0, 0, 0, 0, 255, 255, 255, 255}};
  const MipChain colour = chain(pair, true), data = chain(pair, false);
  // Level 0 is two texels of 4 bytes, so skipping 8 bytes leaves the 1 x 1 level alone.
  EXPECT_EQ(std::vector<uint8_t>(colour.bytes.begin() + 8, colour.bytes.end()), (std::vector<uint8_t>{188, 188, 188, 128}));
  EXPECT_EQ(std::vector<uint8_t>(data.bytes.begin() + 8, data.bytes.end()), (std::vector<uint8_t>{128, 128, 128, 128}));
}

TEST(TickPublication, SendsThePendingListsInOrderThenQuitAndStillPublishesTheFrame) {
  SimFixture f;
  Engine& e = f.sim.engine;
  // One entry goes into each list, with contents that matter little: the test looks at which
  // messages come out and in what order.
  f.sim.exchange.pending_textures.push_back({3, {2, 2, std::vector<uint8_t>(16, 9)}, true});
  e.assets.material_updates.push_back({1, MaterialRecord{}});
  e.mesh_uploads.push_back(MeshReplace{2, Mesh{}});
  auto [shot, shot_reply] = CommandRequest::make("screenshot", json::Value::object());
  f.sim.exchange.screenshot_requests.push_back({std::move(shot), "a.png"});
  auto [app, app_reply] = CommandRequest::make("editor", json::Value::object());
  f.sim.exchange.app_requests.push_back({std::move(app), json::Value::object()});
  f.sim.exchange.window_changes.push_back({std::pair<uint32_t, uint32_t>{800, 600}, {}, {}});
  e.quit_requested = true;
  e.tick = 5;
  publish_tick_updates(f.sim);
  fill_render_frame(f.sim);

  std::vector<size_t> kinds;
  while (std::optional<SimMessage> m = f.sim.sim->try_recv()) kinds.push_back(m->index());
  // index() is the position of the message's type in the variant, so the numbers check kind and
  // order together. Six queued entries and the quit give seven messages, and nothing queued here
  // makes kind 6.
  EXPECT_EQ(kinds, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 7}));
  // app_decides_quit was not set in this test, so the game's request ends the simulation itself.
  // The next test turns the flag on.
  EXPECT_TRUE(f.sim.quit);
  // The lists must be empty after sending, or the next tick would send the same entries again.
  EXPECT_TRUE(f.sim.exchange.pending_textures.empty());
  EXPECT_TRUE(e.assets.material_updates.empty());
  EXPECT_TRUE(f.sim.exchange.window_changes.empty());
  std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->tick, 5u);
}

// With an editor that decides, a quit the game asked for is told to the app
// once, and the thread runs on until the app's own Quit.
TEST(TickPublication, AQuitTheAppDecidesIsToldOnceAndTheThreadRunsOn) {
  SimFixture f;
  f.sim.app_decides_quit = true;
  f.sim.engine.quit_requested = true;
  // The request is made once and published twice, so a second Quit message would show up in the
  // count below. The simulation's own quit flag must stay false throughout.
  publish_tick_updates(f.sim);
  publish_tick_updates(f.sim);
  int quits = 0;
  while (std::optional<SimMessage> m = f.sim.sim->try_recv()) quits += std::holds_alternative<sim::Quit>(*m);
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(f.sim.quit);
}

TEST(TickPublication, SendsEveryTextureInQueueOrderPreparedOrWithItsCheckText) {
  SimFixture f;
  Engine& e = f.sim.engine;
  // Several at once on the pool, their bytes varied so that every level
  // shows how it was averaged; one short of bytes travels as its text.
  std::map<uint32_t, PendingTexture> queued;
  // The widths run from 8 to 13 with 4 rows, hence 16 bytes for each column. Even indices are
  // colour and odd ones data, so a mixed-up flag or a result filed under another texture's index
  // shows.
  for (uint32_t i = 0; i < 6; ++i) {
    PendingTexture t{i, {8 + i, 4, std::vector<uint8_t>(size_t{8 + i} * 16)}, i % 2 == 0};
    for (size_t b = 0; b < t.image.pixels.size(); ++b) t.image.pixels[b] = static_cast<uint8_t>(b * 37 + i * 11);
    // The copy kept for comparison has to be made before the move on the next line empties t.
    queued[i] = t;
    f.sim.exchange.pending_textures.push_back(std::move(t));
  }
  // Black and white average to 188 in linear light (an average of the codes
  // would give 128), and their alpha to 128 (127 when the sum is cut down).
  queued[7] = {7, {2, 2, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}}, true};
  // Textures 7 and 9 go in through the engine's own list, and the expected order puts them after
  // the six from the exchange. Index 6 is left out, so the indices are not simply positions.
  e.assets.texture_uploads.push_back(queued[7]);
  e.assets.texture_uploads.push_back({9, {2, 2, std::vector<uint8_t>(15, 1)}, true});
  publish_tick_updates(f.sim);
  std::vector<uint32_t> order;
  while (std::optional<SimMessage> m = f.sim.sim->try_recv()) {
    // get_if gives null for a message of another kind, so anything but a texture upload ends the
    // test.
    auto* upload = std::get_if<sim::TextureUpload>(&*m);
    ASSERT_TRUE(upload);
    order.push_back(upload->index);
    // The refused texture still takes its place in the queue and keeps its index. It carries the
    // check's text where the prepared texture would be, and does not hold up the others.
    if (upload->index == 9) {
      ASSERT_FALSE(upload->texture);
      EXPECT_EQ(upload->texture.error().message, "texture is 2x2 so it needs 16 bytes, but has 15");
      continue;
    }
    ASSERT_TRUE(upload->texture);
    const PreparedTexture& t = *upload->texture;
    const PendingTexture& sent = queued.at(upload->index);
    SCOPED_TRACE(::testing::Message() << "texture " << upload->index);
    EXPECT_EQ(t.width, sent.image.width);
    EXPECT_EQ(t.color, sent.color);
    // The levels are the chain builder's, byte for byte.
    const Result<MipChain> chain = build_mip_chain({sent.image, sent.color}, nullptr);
    ASSERT_TRUE(chain);
    EXPECT_EQ(t.levels, chain->levels);
    EXPECT_EQ(t.bytes, chain->bytes);
    EXPECT_EQ(t.levels.back().width, 1u);
    EXPECT_EQ(t.levels.back().height, 1u);
    ASSERT_TRUE(t.albedo_grid);
    if (upload->index == 7) {
      // The last 4 bytes are the 1 x 1 level, since the levels are packed from largest to
      // smallest.
      EXPECT_EQ(std::vector<uint8_t>(t.bytes.end() - 4, t.bytes.end()), (std::vector<uint8_t>{188, 188, 188, 128}));
    }
  }
  // Textures prepared at the same time may finish in any order, but they have to be sent in the
  // order they were queued.
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7, 9}));
}

TEST(TickPublication, AFrameCopiesTheEntitiesAndNeverKeepsStaleDebugLines) {
  SimFixture f;
  f.sim.extraction = std::make_shared<testing::RecordCopyExtraction>();
  Engine& e = f.sim.engine;
  EntityRecord r;
  r.body = BodyKind::Static;
  const EntityId id = e.entities.insert("box", r);
  // The physics step comes before the frame is filled, so that the box is known to physics when
  // its debug lines are drawn.
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  e.camera.position = {0, 0, 3};
  f.sim.physics_debug = true;
  fill_render_frame(f.sim);
  std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
  EXPECT_EQ(frame->entity_ids, (std::vector<EntityId>{id}));
  EXPECT_FALSE(frame->physics_lines.empty());
  // The frame goes back with its lines still inside, so the next fill gets a frame that has
  // something to clear.
  f.sim.mailbox->give_back(std::move(frame));
  f.sim.physics_debug = false;
  fill_render_frame(f.sim);
  frame = f.sim.mailbox->take_latest();
  EXPECT_TRUE(frame->physics_lines.empty()) << "a reused frame drops its old lines";
  // Still one record after two fills: the share is replaced, not added to.
  EXPECT_EQ(testing::copied_records(*frame).size(), 1u);
}

// The drawing side's share is filled from the table as it stands, with the
// posed meshes; a reused frame refills the share it has, and a run without
// an extraction publishes the ids alone.
TEST(TickPublication, TheExtractionFillsTheFramesShareWithThePosedMeshes) {
  SimFixture f;
  Engine& e = f.sim.engine;
  EntityRecord a, b, c;
  a.position = {1, 2, 3};
  b.color = {0.1f, 0.2f, 0.3f};
  c.mesh = 4;
  const EntityId first = e.entities.insert("a", a);
  const EntityId second = e.entities.insert("b", b);
  const EntityId third = e.entities.insert("c", c);
  // Playback entries are keyed by entity id. Of the three made here one has a mesh and a living
  // entity, one has no mesh, and one belongs to an id that is not in the table.
  e.playback.entries[third].mesh_slot = 40;
  e.playback.entries[second];                     // posed, but no mesh made yet
  e.playback.entries[third + 10].mesh_slot = 41;  // its entity is gone

  fill_render_frame(f.sim);
  std::unique_ptr<RenderFrame> bare = f.sim.mailbox->take_latest();
  EXPECT_EQ(bare->entity_ids, (std::vector<EntityId>{first, second, third}));
  EXPECT_FALSE(bare->extracted) << "nothing is extracted without an extraction";

  f.sim.extraction = std::make_shared<testing::RecordCopyExtraction>();
  // This frame has no share yet, so the fill below has to make one. Later fills can then reuse it.
  f.sim.mailbox->give_back(std::move(bare));
  fill_render_frame(f.sim);
  std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
  // A plain pointer into the frame's share. It stays usable after the frame is given back because
  // the share lives on with the frame, which the check after the next fill relies on.
  const auto* copy = dynamic_cast<const testing::RecordCopy*>(frame->extracted.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ids, frame->entity_ids);
  // A slot pairs the entity's place in the table with its posed mesh: the third entity is at place
  // 2 and has mesh 40. The other two playback entries leave no slot.
  EXPECT_EQ(copy->posed, (std::vector<PosedSlot>{{2, 40}}));
  ASSERT_EQ(copy->records.size(), 3u);
  EXPECT_EQ(copy->records[0], a);
  EXPECT_EQ(copy->records[1], b);
  EXPECT_EQ(copy->records[2].mesh, 40u) << "drawn from its posed mesh";
  EXPECT_EQ(e.entities.get(third)->mesh, 4u) << "the world keeps its own mesh";

  // The same frame comes back: its share is refilled, not made anew.
  e.entities.swap_remove(first);
  f.sim.mailbox->give_back(std::move(frame));
  fill_render_frame(f.sim);
  frame = f.sim.mailbox->take_latest();
  EXPECT_EQ(frame->extracted.get(), copy);
  // Two fills: the one that made the share and this one. The bare frame was filled without an
  // extraction and does not count.
  EXPECT_EQ(copy->fills, 2);
  EXPECT_EQ(frame->entity_ids, (std::vector<EntityId>{third, second}));
  EXPECT_EQ(copy->posed, (std::vector<PosedSlot>{{0, 40}})) << "the place follows the entity";
  EXPECT_EQ(copy->records[0].mesh, 40u);
  EXPECT_EQ(copy->records[1], b);
}

TEST(TickPublication, TheFrameCarriesTheScreensButNotTheClicks) {
  SimFixture f;
  Engine& e = f.sim.engine;
  e.ui.screens["hud"] = std::make_shared<const ScreenDef>();
  // The screen has to be defined before it can be opened, so the line above comes first.
  ASSERT_TRUE(e.ui.open_screen("hud"));
  ASSERT_TRUE(e.ui.set_path("hp", json::Value(7.0)));
  e.ui.language.current = "de";
  e.ui.events.push_back({"hud", "go", std::nullopt});
  fill_render_frame(f.sim);
  std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
  ASSERT_TRUE(frame);
  const UiState& screens = frame->game_ui->ui;
  EXPECT_EQ(screens.open, std::vector<std::string>{"hud"});
  EXPECT_EQ(screens.screens.at("hud"), e.ui.screens.at("hud")) << "shared, not copied";
  ASSERT_TRUE(json_get_path(screens.values, "hp"));
  EXPECT_EQ(json_get_path(screens.values, "hp")->as_double(), 7.0);
  EXPECT_EQ(screens.language.current, "de");
  // Clicks wait for the simulation to handle them, so the copy made for drawing leaves them out.
  EXPECT_TRUE(screens.events.empty());
}

TEST(TickPublication, FramesShareOneGameUiViewUntilTheUiChanges) {
  SimFixture f;
  Engine& e = f.sim.engine;
  GameUiExchange& x = f.sim.exchange.ui;
  // Publishes a tick and returns the view its frame carried. The shared_ptr keeps that view alive
  // after the frame goes back, so a new view cannot land on the old address and comparing pointers
  // is a sound test of sameness.
  const auto publish = [&] {
    fill_render_frame(f.sim);
    std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
    std::shared_ptr<const GameUiView> view = frame->game_ui;
    f.sim.mailbox->give_back(std::move(frame));
    return view;
  };
  ASSERT_TRUE(e.ui.set_path("hp", json::Value(0.0)));
  std::shared_ptr<const GameUiView> last = publish();
  EXPECT_EQ(publish(), last) << "a quiet tick copies nothing";
  // A click stays with the simulation and changes nothing shown.
  e.ui.events.push_back({"hud", "go", std::nullopt});
  EXPECT_EQ(publish(), last);

  json::Value prompt = json::Value::object();
  prompt.set("id", json::Value("sword"));
  // The changes pile up, so their order matters: the screen has to be defined before the entry
  // that opens it, and hp ends as the integer -1. The checks after the loop read the sum of them
  // all.
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a value", [&] { (void)e.ui.set_path("hp", json::Value(3.0)); }},
      {"zero turned negative, which prints apart", [&] { (void)e.ui.set_path("hp", json::Value(-0.0)); }},
      {"a value of another kind", [&] { (void)e.ui.set_path("hp", json::Value(int64_t(-1))); }},
      {"a line", [&] { x.ui_lines.push_back("Find the key"); }},
      {"a button", [&] { x.buttons.push_back("Go"); }},
      {"the title", [&] { x.title = "Win"; }},
      {"an error", [&] { e.recent_errors.push_back("oops"); }},
      {"the prompt", [&] { x.prompt = prompt; }},
      {"a chat line", [&] { x.chat_log.push_back({"ann", "hi"}); }},
      {"the room chat", [&] { x.room_chat_available = true; }},
      {"a screen", [&] { e.ui.screens["hud"] = std::make_shared<const ScreenDef>(); }},
      {"a screen opened", [&] { (void)e.ui.open_screen("hud"); }},
      {"the language", [&] { e.ui.language.current = "de"; }},
  };
  for (const auto& c : changes) {
    // Each change must give a new view once, and the publish after it must share that view again.
    // Moving last forward measures the next change against the newest view.
    c.change();
    const std::shared_ptr<const GameUiView> seen = publish();
    EXPECT_NE(seen, last) << c.what;
    EXPECT_EQ(publish(), seen) << c.what << ": then shared again";
    last = seen;
  }
  // Reads the integer side of the number, which shows that hp arrived as an integer and not as a
  // double.
  EXPECT_EQ(json_get_path(last->ui.values, "hp")->number().i, -1);
  EXPECT_EQ(last->lines, std::vector<std::string>{"Find the key"});
  EXPECT_EQ(last->buttons, std::vector<std::string>{"Go"});
  EXPECT_EQ(last->title, "Win");
  EXPECT_EQ(last->errors, std::vector<std::string>{"oops"});
  EXPECT_EQ(last->prompt, prompt);
  EXPECT_EQ(last->chat_log.back(), (RoomChatEntry{"ann", "hi"}));
  EXPECT_TRUE(last->room_chat_available);
  EXPECT_EQ(last->ui.open, std::vector<std::string>{"hud"});
  EXPECT_EQ(last->ui.language.current, "de");
  // The click pushed near the start is still left out after all these rebuilt views.
  EXPECT_TRUE(last->ui.events.empty());
  // The tick's lines go; an empty title is none.
  x.ui_lines.clear();
  x.title.clear();
  const std::shared_ptr<const GameUiView> quiet = publish();
  EXPECT_TRUE(quiet->lines.empty());
  // The view's title is optional, so a cleared title arrives as no value and not as an empty
  // string.
  EXPECT_FALSE(quiet->title);
}

// The window quits on Escape only while the game's input map reads no
// Escape; every frame says so anew, reused frames included.
TEST(TickPublication, TheFrameSaysWhetherTheGameTakesEscape) {
  SimFixture f;
  // A reference to the engine's live map, so the erasures and the assignment below act on what the
  // next fill reads.
  ActionMap& map = f.sim.engine.input.action_map;
  const auto published = [&] {
    fill_render_frame(f.sim);
    std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
    const bool takes = frame->game_takes_escape;
    // Giving the frame back means the next fill gets it with the old flag still set. The answer
    // goes from true to false and back, so a flag left standing would show either way.
    f.sim.mailbox->give_back(std::move(frame));
    return takes;
  };
  EXPECT_TRUE(published()) << "the defaults bind pause and cancel to Escape";
  // Both bindings have to go, since either one alone would still read Escape.
  map.actions.erase("pause");
  map.actions.erase("cancel");
  EXPECT_FALSE(published());
  map = default_input_map();
  EXPECT_TRUE(published());
}

}  // namespace
}  // namespace hv::engine
