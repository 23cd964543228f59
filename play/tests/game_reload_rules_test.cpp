// What each content kind keeps when its file breaks, and what it drops when
// the file is deleted: every kind's file is written, broken, fixed and
// deleted in turn, each step followed by the hot reload of its kind. And
// content refused for a name that did not exist yet, loaded once the name
// arrives with another kind's reload.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "audio/engine/audio_engine.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/motion.h"
#include "engine/tests/command_text.h"
#include "engine/core/engine.h"
#include "engine/core/world_tick.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/tests/game_fixture.h"
#include "play/tests/loaded_game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::make_png;
using Probe = std::function<std::optional<std::string>(Game&, engine::Engine&)>;
using Seen = std::optional<std::string>;

// Starts from a project that is already loaded and reloads one kind at a time. The tests change
// files on disk, call reload, and look at the errors it returns and at what the game or the engine
// now holds.
class ReloadRules : public testing::LoadedGameTest {
 protected:
  void SetUp() override {
    LoadedGameTest::SetUp();
    // Whatever the load itself logged is dropped, so the first reload returns its own errors only.
    game->script_host.error_log.clear();
  }
  // The capture only keeps the progress lines out of the test's output. The errors are moved out
  // of the log, which leaves it empty for the next step.
  std::vector<std::string> reload(ChangeKind kind) {
    ::testing::internal::CaptureStdout();
    game->hot_reload(world.engine, world.exchange, Change{kind});
    (void)::testing::internal::GetCapturedStdout();
    return std::exchange(game->script_host.error_log, {});
  }
};

// Numbers are compared as JSON text, in which a whole number keeps its fraction: 10 becomes
// "10.0".
std::string num(double v) { return json::to_text(json::Value(v)); }

// Gives a pointer to the mapped value, or null when the name is absent. The pointer leads into the
// map, so probes that read the script state keep the read handle in a local beside it. Where the
// map holds pointers, the caller dereferences twice.
template <class Map>
auto* find_in(Map& map, std::string_view name) {
  auto it = map.find(std::string(name));
  return it == map.end() ? nullptr : &it->second;
}

// One kind: its file, two good versions and a broken one; what the probe
// sees after each of the four steps (nothing: the definition is absent).
struct Case {
  ChangeKind kind;
  std::string path;
  std::string first, broken, fixed;
  // Gets both the game and the engine because the kinds are stored in different places. It reduces
  // a definition to one short text that differs between the first and the fixed version.
  Probe probe;
  // The broken step tells the rules apart: it equals the first step for a kind that keeps its last
  // good version and is empty for one that is cleared on each load.
  Seen after_first, after_broken, after_fixed, after_delete;
};

// The duration is what tells two versions apart, as it sets the number of frames: 0.1 seconds
// gives 4410 and 0.2 gives 8820, which is 44100 a second.
std::string synth(double duration) {
  return R"({"wave": "sine", "freq": 440, "duration": )" + num(duration) + "}";
}

std::vector<Case> cases() {
  using K = ChangeKind;
  // Just the channel list; the motion case below wraps it in an object, and its second version
  // adds "loop" beside it.
  constexpr std::string_view kBob = R"([{"path": "position", "keys": [[0, [0, 0, 0]], [2, [0, 1, 0]]]}])";
  return {
      // Stores that are never emptied: a broken or deleted file leaves what was registered.
      {K::TexturesAndMaterials, "textures/bark.png", make_png(1, 1), "not a png", make_png(2, 2),
       [](Game&, engine::Engine& e) -> Seen {
         auto id = e.assets.textures.find("bark");
         if (id == e.assets.textures.end()) return std::nullopt;
         Seen width;
         // A texture may have several uploads waiting, one for each version loaded. The loop runs
         // to the end and keeps the last match, so the newest width is the one reported.
         for (const engine::PendingTexture& t : e.assets.texture_uploads)
           if (t.index == id->second) width = std::to_string(t.image.width);
         return width;
       },
       "1", "1", "2", "2"},
      {K::TexturesAndMaterials, "materials/oak.json", R"({"color": [1, 0, 0]})", "{", R"({"color": [0, 0, 0]})",
       [](Game&, engine::Engine& e) -> Seen {
         std::optional<uint32_t> id = e.asset_names.materials.find("oak");
         if (!id) return std::nullopt;
         // The red channel alone tells the versions apart, 1 for the first and 0 for the fixed
         // one.
         return num(e.assets.materials[*id].base_color[0]);
       },
       "1.0", "1.0", "0.0", "0.0"},
      // Cleared each load: a broken file keeps nothing.
      {K::Models, "models/box.json", R"({"parts": [{"shape": "cube"}]})", "{",
       R"({"parts": [{"shape": "cube"}, {"shape": "sphere"}]})",
       [](Game& g, engine::Engine&) -> Seen {
         const ModelFile* m = find_in(g.model_maps.files, "box");
         return m ? Seen(std::to_string(m->parts.size())) : std::nullopt;
       },
       "1", std::nullopt, "2", std::nullopt},
      {K::Prefabs, "prefabs/crate.json", R"({"mesh": "cube"})", "{", R"({"mesh": "sphere"})",
       [](Game& g, engine::Engine&) -> Seen {
         std::optional<json::Value> p = g.find_prefab("crate");
         return p ? Seen(json::to_text(*p)) : std::nullopt;
       },
       R"({"mesh":"cube"})", std::nullopt, R"({"mesh":"sphere"})", std::nullopt},
      // The sound list is made afresh; the audio engine only adds and replaces.
      {K::Sounds, "sounds/beep.json", synth(0.1), "{", synth(0.2),
       [](Game& g, engine::Engine& e) -> Seen {
         // The game's list has to be asked first. The engine still holds the old "beep" after its
         // file breaks or goes, so looking only there would report a sound the game no longer
         // lists.
         if (std::find(g.sound_names.begin(), g.sound_names.end(), "beep") == g.sound_names.end()) return std::nullopt;
         return std::to_string(e.audio.sounds[e.audio.sound_index.at("beep")].frames->size());
       },
       "4410", std::nullopt, "8820", std::nullopt},
      // The last good version stays while the file is broken.
      {K::Sequences, "sequences/intro.json", R"({"events": [{"t": 0.5, "cue": "go"}]})", "{",
       R"({"events": [{"t": 0.5, "cue": "go"}, {"t": 1, "cue": "end"}]})",
       [](Game& g, engine::Engine&) -> Seen {
         auto* s = find_in(g.sequence_player.sequences, "intro");
         return s ? Seen(std::to_string((*s)->events.size())) : std::nullopt;
       },
       "1", "1", "2", std::nullopt},
      {K::Ragdolls, "ragdolls/dog.json", R"({"parts": [{"name": "body"}]})", "{",
       R"({"parts": [{"name": "body"}, {"name": "tail"}]})",
       [](Game& g, engine::Engine&) -> Seen {
         auto state = g.script_host.state->read();
         auto* r = find_in(state->ragdolls, "dog");
         return r ? Seen(std::to_string((*r)->parts.size())) : std::nullopt;
       },
       "1", "1", "2", std::nullopt},
      {K::Screens, "ui/shop.json", R"({"layer": 3, "panels": []})", "{", R"({"layer": 4, "panels": []})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* s = find_in(e.ui.screens, "shop");
         return s ? Seen(std::to_string((*s)->layer)) : std::nullopt;
       },
       "3", "3", "4", std::nullopt},
      {K::Translations, "lang/fr.json", R"({"k": "un"})", "{", R"({"k": "deux"})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* texts = find_in(*e.language.texts, "fr");
         return texts ? Seen(texts->at("k")) : std::nullopt;
       },
       "un", "un", "deux", std::nullopt},
      {K::StatsAndEffects, "stats.json", R"({"stats": {"hp": {"base": 10}}})", "{",
       R"({"stats": {"hp": {"base": 20}}})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* s = find_in(e.effects.stat_defs, "hp");
         return s ? Seen(num(s->base)) : std::nullopt;
       },
       "10.0", "10.0", "20.0", std::nullopt},
      {K::StatsAndEffects, "effects/slow.json", R"({"duration": 1})", "{", R"({"duration": 2})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* d = find_in(e.effects.effect_defs, "slow");
         // An effect without a duration would read as "0.0", so an empty result means only that
         // the definition is absent.
         return d ? Seen(num(d->duration.value_or(0))) : std::nullopt;
       },
       "1.0", "1.0", "2.0", std::nullopt},
      {K::Particles, "particles/smoke.json", R"({"rate": 10})", "{", R"({"rate": 20})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* d = find_in(e.particles.defs, "smoke");
         return d ? Seen(num((*d)->rate)) : std::nullopt;
       },
       "10.0", "10.0", "20.0", std::nullopt},
      {K::Weather, "weather/fog.json", R"({"rain": 0.25})", "{", R"({"rain": 0.5})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* d = find_in(e.sky.defs, "fog");
         // 0.25 and 0.5 are exact in binary, so their text comes out the same whatever the width
         // of the field.
         return d ? Seen(num(d->values.rain)) : std::nullopt;
       },
       "0.25", "0.25", "0.5", std::nullopt},
      {K::Ai, "ai/guard.json", R"({"start": "a", "states": {"a": {}}})", "{", R"({"start": "b", "states": {"b": {}}})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* d = find_in(e.ai.defs, "guard");
         return d ? Seen((*d)->start) : std::nullopt;
       },
       "a", "a", "b", std::nullopt},
      {K::AnimationGraphs, "anims/hero.json", R"({"start": "s", "states": {"s": {"clip": "walk"}}})", "{",
       R"({"start": "t", "states": {"t": {"clip": "walk"}}})",
       [](Game&, engine::Engine& e) -> Seen {
         auto* d = find_in(e.anim.graphs, "hero");
         return d ? Seen((*d)->start) : std::nullopt;
       },
       "s", "s", "t", std::nullopt},
      {K::Motions, "motions/bob.json", R"({"channels": )" + std::string(kBob) + "}", "{",
       R"({"loop": false, "channels": )" + std::string(kBob) + "}",
       [](Game&, engine::Engine& e) -> Seen {
         auto* d = find_in(e.motion.clips, "bob");
         // The first version does not mention "loop" and loops by default; only the fixed one
         // turns it off.
         return d ? Seen((*d)->loop ? "loops" : "once") : std::nullopt;
       },
       "loops", "loops", "once", std::nullopt},
      {K::DataTables, "data/t.json", R"({"fields": {"n": "int"}, "rows": {"a": {"n": 1}}})", "{",
       R"({"fields": {"n": "int"}, "rows": {"a": {"n": 1}, "b": {"n": 2}}})",
       [](Game&, engine::Engine& e) -> Seen {
         auto t = e.tables.lookup("t");
         return t ? Seen(std::to_string((*t)->rows.size())) : std::nullopt;
       },
       "1", "1", "2", std::nullopt},
      {K::Dialogue, "dialogue/ann.json", R"({"start": "a", "nodes": {"a": {"text": "x"}}})", "{",
       R"({"start": "b", "nodes": {"b": {"text": "x"}}})",
       [](Game& g, engine::Engine&) -> Seen {
         auto state = g.script_host.state->read();
         auto* d = find_in(state->story.dialogues, "ann");
         return d ? Seen((*d)->start) : std::nullopt;
       },
       "a", "a", "b", std::nullopt},
      {K::QuestDefinitions, "quests/q.json", R"({"title": "One", "start": "a", "stages": {"a": {}}})", "{",
       R"({"title": "Two", "start": "a", "stages": {"a": {}}})",
       [](Game& g, engine::Engine&) -> Seen {
         auto state = g.script_host.state->read();
         auto* d = find_in(state->quests.definitions, "q");
         // Quest definitions sit in the map by value, unlike the dialogues above, so one
         // dereference is enough.
         return d ? Seen(d->title) : std::nullopt;
       },
       "One", "One", "Two", std::nullopt},
      // Files at the root: a broken one keeps the settings, a deleted one
      // gives the defaults.
      {K::Navigation, "nav.json", R"({"cell_size": 0.25})", "{", R"({"cell_size": 0.75})",
       [](Game&, engine::Engine& e) -> Seen { return num(e.nav.settings().cell_size); }, "0.25", "0.25", "0.75",
       "0.5"},
      {K::InputBindings, "input.json", R"({"actions": {"leap": ["space"]}})", "{", R"({"actions": {"leap": ["w"]}})",
       [](Game&, engine::Engine& e) -> Seen {
         // Deleting the file takes the action away altogether, so no binding of "leap" is left to
         // read.
         const std::vector<engine::BoundInput>* leap = e.input.action_map.find_action("leap");
         return leap ? Seen(leap->front().text) : std::nullopt;
       },
       "space", "space", "w", std::nullopt},
      {K::AudioConfigFile, "audio.json", R"({"ducking": [{"bus": "music", "under": "voice"}]})", "{",
       R"({"ducking": [{"bus": "music", "under": "voice"}, {"bus": "sfx", "under": "voice"}]})",
       [](Game&, engine::Engine& e) -> Seen {
         // The list is always there, so an empty one stands for absent.
         return e.audio.ducking.empty() ? std::nullopt : Seen(std::to_string(e.audio.ducking.size()));
       },
       "1", "1", "2", std::nullopt},
  };
}

TEST_F(ReloadRules, EachKindBrokenFixedAndDeleted) {
  // The cases run one after another in the same world. Each deletes its own file at the end, so
  // that a later reload of the same kind, as with the two texture and material cases, does not
  // meet it again.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.path);
    write(c.path, c.first);
    EXPECT_EQ(reload(c.kind), std::vector<std::string>{});
    EXPECT_EQ(c.probe(*game, world.engine), c.after_first) << "first";

    write(c.path, c.broken);
    const std::vector<std::string> errors = reload(c.kind);
    // Stops the test here, as front() on the next line needs at least one error.
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.front().starts_with(c.path + ": ")) << errors.front();
    EXPECT_EQ(c.probe(*game, world.engine), c.after_broken) << "broken";

    // Written over the broken file, with no delete between, so this also shows that a refused
    // version does not block the next good one.
    write(c.path, c.fixed);
    EXPECT_EQ(reload(c.kind), std::vector<std::string>{});
    EXPECT_EQ(c.probe(*game, world.engine), c.after_fixed) << "fixed";

    fs::remove(project / c.path);
    // A deleted file is no error, whether its definition is dropped, kept or set back to defaults.
    EXPECT_EQ(reload(c.kind), std::vector<std::string>{});
    EXPECT_EQ(c.probe(*game, world.engine), c.after_delete) << "deleted";
  }
}

// Weather names an emitter, so a weather file that failed for a missing
// emitter loads once the emitter arrives with the particles' reload.
TEST_F(ReloadRules, ParticlesReloadChecksWeatherAgainstTheNewEmitters) {
  write("weather/storm.json", R"({"rain": 1, "emitter": "drops"})");
  std::vector<std::string> errors = reload(ChangeKind::Weather);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("drops"), std::string::npos) << errors[0];
  // The refused weather is not stored in part, so its presence after the next reload can come only
  // from that reload.
  EXPECT_FALSE(world.engine.sky.defs.contains("storm"));

  write("particles/drops.json", R"({"rate": 50})");
  // Only the particles are reloaded; the weather file has not changed since it was refused, and no
  // reload of its own kind is asked for.
  errors = reload(ChangeKind::Particles);
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(world.engine.sky.defs.contains("storm"));
}

// An AI is checked against the emitters, sounds, stats and effects, so one
// refused for a name that did not exist loads once a command writes the
// file that defines it, and an entity given that AI runs it.
TEST_F(ReloadRules, AnAiRefusedForAMissingNameLoadsWhenTheNameArrives) {
  // One AI and the thing it lacks: the enter action that names it, the text of the refusal, the
  // file that brings it, and a check that the action took effect in the world.
  struct Arrival {
    std::string ai, action, refusal;
    std::string path, text;
    std::function<bool(engine::Engine&, engine::EntityId)> acted;
  };
  const Arrival arrivals[] = {
      {"spark", R"({"emit": {"name": "sparks"}})", R"(unknown emitter "sparks"; there are no emitters)",
       "particles/sparks.json", R"({"rate": 20})",
       [](engine::Engine& e, engine::EntityId) {
         return std::any_of(e.particles.emitters.begin(), e.particles.emitters.end(),
                            [](const engine::Emitter& emitter) { return emitter.name == "sparks"; });
       }},
      {"howl", R"({"sound": {"name": "howl"}})", R"(unknown sound "howl"; there are no sounds)", "sounds/howl.json",
       synth(0.1),
       // Without an audio device the voice is not kept; a sound that failed
       // would have left a note.
       [](engine::Engine& e, engine::EntityId id) { return !e.ai.states.at(id).enter_pending; }},
      {"heal", R"({"stat": {"on": "self", "stat": "hp", "set": 5}})", R"(unknown stat "hp"; there are no stats)", "stats.json",
       R"({"stats": {"hp": {"base": 10}}})",
       [](engine::Engine& e, engine::EntityId id) {
         // The stat's base is 10 and the action sets 5, so reading 5 shows that the action ran and
         // not merely that the stat exists.
         Result<float> hp = e.effects.stat_value(id, "hp");
         return hp && *hp == 5;
       }},
      {"slow", R"({"effect": {"on": "self", "name": "slowed"}})", R"(unknown effect "slowed"; there are no effects)",
       "effects/slowed.json", R"({"duration": 30})",
       [](engine::Engine& e, engine::EntityId id) {
         // The effect lasts 30 seconds and the loop below runs for one at most, so it cannot have
         // run out before it is seen.
         Result<bool> has = e.effects.has(id, "slowed");
         return has && *has;
       }},
  };
  const engine::FrameInfo frame;
  // Sixty ticks make one second, the longest the loop below waits for an action.
  world.engine.seconds_per_tick = 1.0f / 60;
  auto command = [&](const std::string& text) { return engine::answer_command(world.engine, frame, *json::parse(text)); };
  for (const Arrival& a : arrivals) {
    SCOPED_TRACE(a.ai);
    const std::string file = "ai/" + a.ai + ".json";
    // The action goes into the enter list of the only state, which is also the start state, so the
    // AI needs no event or transition to reach it.
    write(file, R"({"start": "go", "states": {"go": {"enter": [)" + a.action + "]}}}");
    // For the first arrival the whole error reads: ai/spark.json: state "go": unknown emitter
    // "sparks"; there are no emitters. The last part holds because no earlier arrival defines
    // something of the same kind.
    EXPECT_EQ(reload(ChangeKind::Ai), std::vector<std::string>{file + R"(: state "go": )" + a.refusal});
    const std::string spawn = R"({"cmd": "spawn", "name": ")" + a.ai + R"(", "ai": ")" + a.ai + R"("})";
    // Spawning with the refused AI fails too. The message says there are no AIs at all, which
    // depends on the previous round having removed its own.
    EXPECT_EQ(json::to_text(*command(spawn).find("error")), R"("no AI )" + a.ai + R"(; there are no AIs")");

    // The file arrives as a command writes it; its reload checks the AI again.
    write(a.path, a.text);
    json::Value reply = json::Value::object();
    ::testing::internal::CaptureStdout();
    // Takes the written path and not a kind, so choosing what to reload is part of what is tested.
    // The errors go into the reply, whose list must be present even when it is empty.
    game->reload_after_write(world.engine, world.exchange, {a.path}, reply);
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_NE(reply.find("errors"), nullptr);
    EXPECT_EQ(json::to_text(*reply.find("errors")), "[]");
    ASSERT_TRUE(world.engine.ai.defs.contains(a.ai));

    const json::Value spawned = command(spawn);
    ASSERT_TRUE(spawned.find("ok")->as_bool()) << json::to_text(spawned);
    const auto id = static_cast<engine::EntityId>(spawned.find("result")->find("id")->number().u);
    bool acted = false;
    // Stops at the first tick that shows the action and gives up after sixty.
    for (int tick = 0; tick < 60 && !acted; ++tick) {
      engine::tick_world(world.engine);
      acted = a.acted(world.engine, id);
    }
    EXPECT_TRUE(acted);
    // A loaded AI can still fail while it runs, and that shows up as a note. Comparing with an
    // empty list prints the notes when there are some.
    EXPECT_EQ(world.engine.ai.notes, std::vector<std::string>{});

    // The next AI starts from a world without AIs.
    command(R"({"cmd": "clear"})");
    fs::remove(project / file);
    // With its file gone, the reload drops the AI, which the next round needs for its "there are
    // no AIs" message.
    reload(ChangeKind::Ai);
  }
}

// A table's images are project files; the textures' reload checks the
// tables again, so what it reports is the images still missing.
TEST_F(ReloadRules, TablesAreCheckedAgainWhenTheTexturesReload) {
  // Two rows, each with a different missing image, so that one can be supplied while the other
  // stays missing.
  write("data/icons.json", R"({"fields": {"icon": "image"}, "rows": {"shield": {"icon": "textures/shield.png"},)"
                           R"( "sword": {"icon": "textures/sword.png"}}})");
  std::vector<std::string> errors = reload(ChangeKind::DataTables);
  ASSERT_EQ(errors.size(), 2u);
  // Kept whole so that the later reload can be compared with the exact text and not just its
  // beginning.
  const std::string shield = errors[0];
  EXPECT_TRUE(shield.starts_with(R"(data/icons.json: row "shield", field "icon": image "textures/shield.png": )"))
      << shield;

  write("textures/sword.png", make_png(2, 2));
  // The sword's error is gone and the shield's comes back word for word, though the table's file
  // was not touched and only the textures were reloaded.
  EXPECT_EQ(reload(ChangeKind::TexturesAndMaterials), std::vector<std::string>{shield});
  write("textures/shield.png", make_png(2, 2));
  EXPECT_EQ(reload(ChangeKind::TexturesAndMaterials), std::vector<std::string>{});
  // With both images there, the table is in the engine without a data table reload after the first
  // one.
  EXPECT_TRUE(world.engine.tables.lookup("icons"));
}

}  // namespace
}  // namespace hv::play
