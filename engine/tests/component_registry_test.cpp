// The registry of entity components: every row complete and in step with
// the description reader, the checks in their order, and each component
// surviving capture, its JSON and apply onto another entity.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/ai/ai_read.h"
#include "engine/anim/anim_instance.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/attach.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/anim/motion_def.h"
#include "engine/components/component_registry.h"
#include "engine/core/world_tick.h"
#include "engine/desc/core_fields.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/particles/emitter_def.h"
#include "engine/stats/stat_defs.h"
#include "engine/tests/anim_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Compares the table of component rows with the keys the description reader accepts, then runs the
// rows' operations in a small world. The fixture gives that world its definitions and an anchor
// entity; its tests spawn entities, move them on with tick_world and compare descriptions, JSON
// and live state. The live_ functions read the stores directly, so a value lost by apply shows
// even where capture and JSON agree. Several tables below follow the row order and must change
// with it. An unknown key is reported as a failure and answered with the first row, so the caller
// still holds a valid reference.
const ComponentRow<Engine>& registry_row_named(std::string_view key) {
  for (const ComponentRow<Engine>& row : component_rows())
    if (row.key == key) return row;
  ADD_FAILURE() << "no row " << key;
  return component_rows().front();
}

// The other tests call a row's operations without asking whether they are set, so a row with an
// empty one has to be caught here.
TEST(ComponentRegistryRows, EveryRowHasEveryOperationAndTheStagesComeInOrder) {
  std::set<std::string_view> keys;
  // Stays true from the first entity-stage row on, so one description-stage row further down is
  // enough to fail.
  bool entity_stage_seen = false;
  for (const ComponentRow<Engine>& row : component_rows()) {
    SCOPED_TRACE(std::string(row.key));
    // insert gives false in second when the key is already in the set.
    EXPECT_TRUE(keys.insert(row.key).second) << "two rows of one key";
    EXPECT_TRUE(row.check && row.apply && row.capture && row.to_json && row.clear);
    // All checks against the description alone run before the first one
    // that needs the entity: set reads its record changes in between.
    if (row.stage == ComponentStage::Entity) entity_stage_seen = true;
    else EXPECT_FALSE(entity_stage_seen) << "a description-stage row after an entity-stage one";
  }
  // The order is fixed because it decides which of several refused blocks answers a command. A new
  // row also needs an entry in the cases of the round trip test and in kRefusedBlocks, both of
  // which compare their size with the number of rows.
  std::vector<std::string_view> order;
  for (const ComponentRow<Engine>& row : component_rows()) order.push_back(row.key);
  EXPECT_EQ(order, (std::vector<std::string_view>{"stats", "effects", "particles", "nav", "ai", "anim", "attach",
                                                  "motion"}));
}

// The keys of the description reader, from its unknown-field message, which
// lists every key it reads.
std::vector<std::string> description_reader_keys() {
  // The key must be one that no description has; the refusal then lists the real ones.
  Result<EntityDesc> refused = deserialize_entity_desc(*json::parse(R"({"zz_not_a_key": 1})"));
  EXPECT_FALSE(refused);
  // With no refusal there is no message to take apart, and the empty list makes the caller fail as
  // well.
  if (refused) return {};
  const std::string& message = refused.error().message;
  std::vector<std::string> keys;
  // The search starts at "expected one of" to pass over the refused key, which stands in backticks
  // before it. From "unknown field `x`, expected one of `a`, `b`" it takes a and b. If the phrase
  // is absent, the search starts at npos, finds nothing and the list stays empty.
  for (size_t at = message.find("expected one of"); (at = message.find('`', at)) != std::string::npos;) {
    const size_t end = message.find('`', at + 1);
    keys.push_back(message.substr(at + 1, end - at - 1));
    // Steps past the closing backtick, which would otherwise be taken for the opening one of the
    // next key.
    at = end + 1;
  }
  return keys;
}

// Takes the core fields and the exempt names away from the keys the reader accepts; what remains
// must be exactly the row keys.
TEST(ComponentRegistryRows, TheDescriptionReaderHasARowForEveryBlockAndNoOther) {
  // Besides the core fields and the blocks, a description carries the
  // script binding (script, vars), the prefab it came from and the spawn
  // instruction `ground`: none of them lives in an engine store.
  const std::set<std::string> outside_the_registry = {"script", "vars", "ground", "prefab"};
  std::set<std::string> core;
  for (const CoreField& f : core_fields()) core.insert(std::string(f.key()));
  std::set<std::string> rows;
  for (const ComponentRow<Engine>& row : component_rows()) rows.insert(std::string(row.key));

  const std::vector<std::string> keys = description_reader_keys();
  // An exempt name that the reader no longer knows would take nothing away and go unnoticed, so
  // each one must still be among the keys.
  for (const std::string& key : outside_the_registry)
    ASSERT_TRUE(std::find(keys.begin(), keys.end(), key) != keys.end()) << key << " is not among " << keys.size();
  std::set<std::string> blocks;
  for (const std::string& key : keys) {
    if (!core.contains(key) && !outside_the_registry.contains(key)) blocks.insert(key);
  }
  // Comparing whole sets catches both a block without a row and a row whose key the reader
  // refuses.
  EXPECT_EQ(blocks, rows);
  // A key that is both would also upset the sets above; this line names the culprit.
  for (const std::string& key : core) EXPECT_FALSE(rows.contains(key)) << key << " is a core field and a row";
  for (const std::string& key : core) EXPECT_TRUE(std::find(keys.begin(), keys.end(), key) != keys.end()) << key;
}

// A world with a definition for every component: stats and effects, an
// emitter, an AI, an animation graph on a skinned model and a motion clip,
// and an entity named anchor to follow and attach to.
class ComponentRegistry : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can count on every
  // definition and on the anchor.
  void SetUp() override {
    Result<StatsFile> stats = read_stats_file("stats.json", R"({"stats": {"hp": {"base": 100, "min": 0},
        "speed": {"base": 5}}})");
    ASSERT_TRUE(stats) << stats.error().message;
    // Up to three stacks are allowed, which leaves room for the two that the tests give.
    Result<EffectDef> poison = read_effect_defs("poison", R"({"duration": 10, "stacking": "stack", "max_stacks": 3})");
    ASSERT_TRUE(poison) << poison.error().message;
    engine().effects.replace_definitions(stats->stats, {{"poison", *poison}});
    Result<EmitterDef> sparks = read_emitter_def("sparks.json", R"({"rate": 5})");
    ASSERT_TRUE(sparks) << sparks.error().message;
    engine().particles.defs["sparks"] = std::make_shared<const EmitterDef>(*sparks);
    // The second state lets a test tell a restored state from a fresh start: an AI put back
    // wrongly would be in idle, not watch. The graph below has run beside idle for the same
    // purpose.
    auto guard = read_ai_defs("ai/guard.json", R"({"start": "idle", "states": {"idle": {}, "watch": {}}})");
    ASSERT_TRUE(guard);
    engine().ai.defs["guard"] = std::make_shared<const AiDef>(std::move(*guard));
    ASSERT_TRUE(w.graph("hero", R"({"start":"idle","params":{"speed":{"type":"float"}},
        "states":{"idle":{"clip":"idle"},"run":{"clip":"run"}}})"));
    // The clip raises the position by 1 between time 0 and time 2, so a start time of 0.5 lies
    // well inside it.
    Result<MotionDef> bob =
        parse_motion_def("bob.json", R"({"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[0,1,0]]]}]})");
    ASSERT_TRUE(bob);
    engine().motion.clips["bob"] = std::make_shared<const MotionDef>(*bob);
    // The anchor is the first entity. Tests below rely on that: they look it up as entity 1 and
    // expect one entity when nothing else was spawned.
    ASSERT_NE(w.spawn(R"({"name":"anchor","mesh":"knight_model","position":[5,0,5]})"), 0u) << w.last_error;
  }

  Engine& engine() { return w.engine; }

  // The row's block of the entity: as captured, and as its JSON shows it.
  EntityDesc captured(const ComponentRow<Engine>& row, EntityId id) {
    EntityDesc desc;
    // The description starts empty and one row writes to it, so any difference from EntityDesc{}
    // is that row's block.
    row.capture(engine(), id, desc);
    return desc;
  }
  // Gives null when the row adds nothing, which the tests read as the entity not having the
  // component.
  json::Value shown(const ComponentRow<Engine>& row, EntityId id) {
    json::Value entity = json::Value::object();
    row.to_json(engine(), id, entity);
    const json::Value* block = entity.find(row.key);
    // The block is copied out, since the pointer refers into a local object.
    return block ? *block : json::Value();
  }

  // The test library makes a new fixture for each test, so entities and definitions do not carry
  // over from one test to the next.
  testing::AnimWorld w;
};

// The component's live state as its store holds it, numbers to three
// decimals (captured times and values are rounded), entity ids left out.
std::string three_decimals(double v) {
  // Rounding to text makes 1.5 and 1.5004 equal, both 1.500, where an exact comparison would fail.
  // snprintf cuts the text at the buffer's size.
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}
// An unset triple gives "-", so it differs from one set to zeros.
std::string triple_text(std::optional<std::array<float, 3>> v) {
  return v ? three_decimals((*v)[0]) + "," + three_decimals((*v)[1]) + "," + three_decimals((*v)[2]) : "-";
}

// Shows the base values, without what active effects make of them: hp set to 40.25 gives
// "hp=40.250 ". The entity must have a record, as it is used unchecked.
std::string live_stats(const Engine& e, EntityId id) {
  std::string out;
  for (const auto& [name, base] : e.effects.record(id)->bases) out += name + "=" + three_decimals(base) + " ";
  return out;
}
// An effect with no time left set shows "-" instead of a number, so it cannot pass for one at 0.
std::string live_effects(const Engine& e, EntityId id) {
  std::string out;
  for (const ActiveEffect& a : e.effects.record(id)->effects)
    out += a.name + " " + (a.left ? three_decimals(*a.left) : "-") + " x" + std::to_string(a.stacks) + " ";
  return out;
}
// Emitters of all entities share one list, so they are picked by owner. Two emitters of the same
// name give two entries, and a lost duplicate shows.
std::string live_particles(const Engine& e, EntityId id) {
  std::string out;
  for (const Emitter& em : e.particles.emitters)
    if (em.attached && em.entity == id) out += em.name + (em.playing ? " playing " : " stopped ");
  return out;
}
// at() throws when the entity has no agent, so a component that was not applied fails the test and
// cannot compare as an empty text. The functions for ai, anim, attach and motion rely on the same.
std::string live_nav(const Engine& e, EntityId id) {
  const NavAgent& a = e.nav.agents.at(id);
  return three_decimals(a.speed) + " " + three_decimals(a.accel) + " " + three_decimals(a.radius) + " " + three_decimals(a.turn) + " " +
         std::to_string(static_cast<int>(a.target)) + " " + std::string(e.entities.name(a.followed)) + " " +
         three_decimals(a.follow_distance);
}
// Includes what is still waiting to happen, the pending target and the pending entry into the
// state, since losing either would change the AI's next step.
std::string live_ai(const Engine& e, EntityId id) {
  const AiState& a = e.ai.states.at(id);
  return a.def + " " + a.state + " " + three_decimals(a.time_in_state) + " " + std::to_string(a.patrol) + " " +
         std::to_string(static_cast<int>(a.target_kind)) + " " + a.pending_target.value_or("-") + " " +
         (a.enter_pending ? "enter" : "entered");
}
// Each parameter shows its number and its flag, the flag as + or -, whichever of the two its type
// uses: speed 2 with no flag gives "speed=2.000-".
std::string live_anim(const Engine& e, EntityId id) {
  const AnimInstance& a = e.anim.instances.at(id);
  std::string out = a.graph_name + " " + a.model_name + " " + a.state + " " + three_decimals(a.phase) + " ";
  for (const auto& [name, p] : a.params) out += name + "=" + three_decimals(p.number) + (p.flag ? "+" : "-") + " ";
  return out + (a.fade ? a.fade->from + " " + three_decimals(a.fade->left) : "no fade");
}
// Shows both the name asked for and the name of the resolved parent, so an attachment that kept
// its text but did not find its entity differs.
std::string live_attach(const Engine& e, EntityId id) {
  const Attachment& a = e.anim.attachments.at(id);
  return a.to + " " + std::string(e.entities.name(a.parent)) + " " + a.bone + " " + triple_text(a.offset) + " " +
         triple_text(a.rotation);
}
// The time is where the runner stands in its clip, so a copy that restarted at 0 differs from one
// that continued.
std::string live_motion(const Engine& e, EntityId id) {
  const MotionRunner& r = e.motion.runners.at(id);
  return r.clip + " " + three_decimals(r.speed) + " " + three_decimals(r.time);
}

// The path for each row is spawn, tick, capture and JSON, reading the JSON back, then apply onto a
// second entity. All cases run in one world, so entities of earlier cases are still there.
TEST_F(ComponentRegistry, EachComponentSurvivesCaptureItsJsonAndApplyOntoAnotherEntity) {
  struct Case {
    std::string_view key;
    std::string_view spawn;  // the entity's other fields and the block
    std::string (*live)(const Engine&, EntityId);
  };
  // The values differ from those of the definitions and defaults, such as hp 40.25 against a base
  // of 100 or playing false, so a field that is dropped on the way cannot come back right by
  // chance.
  const Case cases[] = {
      {"stats", R"("stats": {"hp": 40.25, "speed": 2})", live_stats},
      {"effects", R"("effects": [{"name": "poison", "left": 3, "stacks": 2}])", live_effects},
      {"particles", R"("particles": {"emitters": ["sparks", "sparks"], "playing": false})", live_particles},
      {"nav", R"("nav": {"speed": 2, "radius": 0.5, "target": {"follow": "anchor", "distance": 2}})", live_nav},
      {"ai", R"("ai": {"def": "guard", "state": "watch", "time": 1.5, "patrol": 2, "target": "player"})", live_ai},
      {"anim", R"("mesh": "knight_model", "anim": {"def": "hero", "state": "run", "params": {"speed": 2}})",
       live_anim},
      {"attach", R"("attach": {"to": "anchor", "offset": [1, 2, 3], "rotation": [0, 90, 0]})", live_attach},
      {"motion", R"("motion": {"clip": "bob", "speed": 2, "time": 0.5})", live_motion},
  };
  // Fails when a row was added without a case, which the loop alone would not notice.
  ASSERT_EQ(std::size(cases), component_rows().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    const ComponentRow<Engine>& row = registry_row_named(c.key);
    const EntityId original = w.spawn("{" + std::string(c.spawn) + "}");
    ASSERT_NE(original, 0u) << w.last_error;
    // Live state moves on (times, phases) before it is captured.
    tick_world(engine());

    const EntityDesc block = captured(row, original);
    // Without this, a capture that does nothing would pass the comparisons below with two empty
    // descriptions.
    ASSERT_NE(block, EntityDesc{}) << "nothing captured";
    const json::Value json_block = shown(row, original);
    ASSERT_FALSE(json_block.is_null());
    // Holds the one block and no name, mesh or position, so that the description read back can
    // equal the captured one as a whole.
    json::Value shown_alone = json::Value::object();
    shown_alone.set(c.key, json_block);
    Result<EntityDesc> read_back = deserialize_entity_desc(shown_alone);
    ASSERT_TRUE(read_back) << read_back.error().message;
    const EntityDesc& read = *read_back;
    // The captured block and the block read from JSON must be the same value, so both have to
    // round times and numbers alike.
    EXPECT_EQ(read, block) << json::to_text(json_block);

    // A new entity showing the same model gets the block read back.
    const EntityId copy = w.spawn(c.key == "anim" ? R"({"mesh":"knight_model"})" : "{}");
    ASSERT_NE(copy, 0u) << w.last_error;
    // Shows that whatever the copy has at the end came from apply and not from being spawned.
    EXPECT_TRUE(shown(row, copy).is_null()) << "a new entity has none";
    // Describes an entity that already exists, with its id and its record, because entity-stage
    // checks look at the entity as well as at the description.
    ComponentTarget target;
    target.existing = copy;
    target.record = engine().entities.get(copy);
    // The checks pass before apply is called, so apply gets a block known to fit this entity.
    ASSERT_TRUE(check_components(engine(), read, target));
    ASSERT_TRUE(apply_components(engine(), copy, read));
    // The world is not ticked after the capture. Another tick would move the original's times on,
    // and the copy would no longer match it.
    EXPECT_EQ(c.live(engine(), copy), c.live(engine(), original));
    EXPECT_EQ(captured(row, copy), block);
    EXPECT_EQ(json::to_text(shown(row, copy)), json::to_text(json_block));
  }
}

// One refused block per row, in row order; the anim block on a model.
constexpr std::pair<std::string_view, std::string_view> kRefusedBlocks[] = {
    {"stats", R"({"mana": 1})"},       {"effects", R"([{"name": "sleep"}])"},
    {"particles", R"("smoke")"},       {"nav", R"({"speed": 0})"},
    {"ai", R"("wolf")"},               {"anim", R"("villain")"},
    {"attach", R"({"to": "nobody"})"}, {"motion", R"("fly")"},
};

TEST_F(ComponentRegistry, TheFirstRefusedBlockInRowOrderIsTheAnswerAndNothingChanges) {
  // The mesh goes into a copy of the fields. Every command shows the skinned model, so the anim
  // block can be refused for itself.
  auto spawn_error = [&](const json::Value& fields) {
    json::Value command = fields;
    command.set("mesh", "knight_model");
    Result<std::pair<EntityId, EntityDesc>> r = run_spawn_command(engine(), command);
    return r ? std::string("spawned") : r.error().message;
  };
  // The single entity is the anchor. The stores are listed one by one because a refused command
  // may not leave a trace in any of them, even for blocks that passed before the refused one.
  auto nothing_changed = [&] {
    return engine().entities.size() == 1 && engine().effects.records.empty() && engine().particles.emitters.empty() &&
           engine().nav.agents.empty() && engine().ai.states.empty() && engine().anim.instances.empty() &&
           engine().anim.attachments.empty() && engine().motion.runners.empty();
  };
  // The loop pairs the blocks with the rows by position, so both must have the same length.
  ASSERT_EQ(std::size(kRefusedBlocks), component_rows().size());
  // Each round drops the block that answered before. At first = 3 the command called alone has
  // nav, and the one called all has nav, ai, anim, attach and motion; both must be refused with
  // the nav message.
  for (size_t first = 0; first < std::size(kRefusedBlocks); ++first) {
    const auto& [key, block] = kRefusedBlocks[first];
    SCOPED_TRACE(std::string(key));
    json::Value alone = json::Value::object();
    alone.set(key, *json::parse(block));
    json::Value all = json::Value::object();
    for (size_t i = first; i < std::size(kRefusedBlocks); ++i)
      all.set(kRefusedBlocks[i].first, *json::parse(kRefusedBlocks[i].second));
    // The expected message comes from the command with the one block, so the test holds no copies
    // of the texts and stays right when they are reworded.
    const std::string expected = spawn_error(alone);
    // If the block were accepted, both calls could give "spawned" and the comparison below would
    // prove nothing.
    EXPECT_NE(expected, "spawned");
    EXPECT_EQ(spawn_error(all), expected);
    EXPECT_TRUE(nothing_changed());
  }

  // The spawn command's ground rule comes right after nav.
  const std::string ground = "ground: true needs Terra terrain in the scene; give position y in meters instead";
  // ai "wolf" is refused by itself, yet the ground message answers, so the ground rule stands
  // before ai. The next line shows nav answering before ground.
  EXPECT_EQ(spawn_error(*json::parse(R"({"ground": true, "ai": "wolf"})")), ground);
  EXPECT_EQ(spawn_error(*json::parse(R"({"ground": true, "nav": {"speed": 0}})")),
            "nav.speed must be more than 0 and at most 200");
  EXPECT_TRUE(nothing_changed());

  // set checks the description-stage blocks before its record changes, and
  // the entity-stage ones after them.
  EXPECT_EQ(w.set(R"({"name": "anchor", "mesh": "teapot", "particles": "smoke"})"),
            spawn_error(*json::parse(R"({"particles": "smoke"})")));
  // nav belongs to the entity stage, so here the mesh error comes first. Just the first 18
  // characters are compared, which leaves the rest of the message free.
  EXPECT_EQ(w.set(R"({"name": "anchor", "mesh": "teapot", "nav": {"speed": 0}})").substr(0, 18),
            "unknown mesh teapo");
  EXPECT_TRUE(nothing_changed());
  // The two refused set commands must not have swapped the anchor's mesh on the way.
  EXPECT_EQ(engine().entities.get(1)->mesh, w.mesh_id);
}

// What a scene save, a cell or a save game keeps of an entity, written and
// spawned again, makes the same entity.
TEST_F(ComponentRegistry, ADescribedEntityWrittenAndSpawnedAgainIsTheSame) {
  const EntityId id = w.spawn(R"({"name": "squire", "mesh": "knight_model", "position": [1, 0, 2],
      "stats": {"hp": 3}, "effects": [{"name": "poison", "stacks": 2}], "particles": ["sparks"],
      "nav": {"speed": 2, "target": [9, 0, 9]}, "ai": {"def": "guard", "state": "watch"},
      "anim": {"def": "hero", "state": "run"}, "attach": {"to": "anchor", "offset": [0, 1, 0]},
      "motion": {"clip": "bob", "speed": 0.5}})");
  ASSERT_NE(id, 0u) << w.last_error;
  // Lets times and phases leave their starting values, so the description holds a state in motion.
  for (int i = 0; i < 3; ++i) tick_world(engine());
  const EntityDesc described = describe_entity(engine(), id);
  for (const ComponentRow<Engine>& row : component_rows()) {
    EntityDesc with_block = described;
    row.capture(engine(), id, with_block);
    // Capturing a block again into the full description must change nothing; a difference means
    // describe_entity left that row out or captured it otherwise.
    EXPECT_EQ(with_block, described) << row.key << " is captured with the rest";
    json::Value written = entity_desc_to_json(described);
    // erase tells whether the key was there, so this also checks that the writer puts out every
    // row's block.
    ASSERT_TRUE(written.erase(std::string(row.key))) << row.key << " is missing from the written entity";
    Result<EntityDesc> without = deserialize_entity_desc(written);
    ASSERT_TRUE(without) << without.error().message;
    // With the block gone the description must differ; if it were equal, the reader would have
    // been ignoring that block.
    EXPECT_NE(*without, described) << row.key << " is missing";
  }
  Result<std::pair<EntityId, EntityDesc>> again = run_spawn_command(engine(), entity_desc_to_json(described));
  ASSERT_TRUE(again) << again.error().message;
  // The motion restarts from the described position: it is placed at once
  // at its time along the clip from there.
  EntityDesc same = describe_entity(engine(), again->first), want = described;
  same.position.reset();
  want.position.reset();
  EXPECT_EQ(same, want);
}

// Covers emptying a world: the state of entities goes, while loaded definitions stay usable for
// the next ones.
TEST_F(ComponentRegistry, EveryComponentGoesWithClearAndTheDefinitionsStay) {
  const EntityId id = w.spawn(R"({"mesh": "knight_model", "stats": {"hp": 3}, "effects": [{"name": "poison"}],
      "particles": "sparks", "nav": {}, "ai": "guard", "anim": "hero", "attach": {"to": "anchor"},
      "motion": "bob"})");
  ASSERT_NE(id, 0u) << w.last_error;
  json::Value shown_blocks = json::Value::object();
  add_component_blocks(engine(), id, shown_blocks);
  // One block per row proves that the entity had all components, so the empty result after the
  // clearing means something.
  EXPECT_EQ(shown_blocks.size(), component_rows().size());

  // Records and component stores are emptied by separate calls, and the id of the vanished entity
  // is used again below.
  engine().entities.clear();
  clear_components(engine());
  json::Value after = json::Value::object();
  // The stores must answer an id they no longer know with nothing, without throwing.
  add_component_blocks(engine(), id, after);
  EXPECT_EQ(after.size(), 0u);
  EXPECT_EQ(describe_entity(engine(), id), EntityDesc{});
  // Playback has no row of its own, so its entries have to go along with the components.
  EXPECT_TRUE(engine().playback.entries.empty());
  // These counts are the single definitions made in SetUp; a clear that reached too far would give
  // 0.
  EXPECT_EQ(engine().effects.effect_defs.size(), 1u);
  EXPECT_EQ(engine().particles.defs.size(), 1u);
  EXPECT_EQ(engine().ai.defs.size(), 1u);
  EXPECT_EQ(engine().anim.graphs.size(), 1u);
  EXPECT_EQ(engine().motion.clips.size(), 1u);
  // The same description spawns again into the emptied stores.
  EXPECT_NE(w.spawn(R"({"name": "anchor"})"), 0u);
  // The anchor had to be spawned first, because attaching to a name that no entity has is refused.
  EXPECT_NE(w.spawn(R"({"particles": "sparks", "nav": {}, "ai": "guard", "attach": {"to": "anchor"}})"), 0u)
      << w.last_error;
}

}  // namespace
}  // namespace hv::engine
