// The store of stats and effects: current values, bounds and their events,
// effect stacking, the per-tick step and the entity fields.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/stats/stats_fields.h"
#include "engine/world/entity_table.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// A store with these definitions, and a world with `count` entities
// (ids 1, 2, ...).
struct EffectsWorld {
  Effects store;
  EntityTable entities;

  // The checks here are EXPECT because gtest's ASSERT macros return from the function and so
  // cannot be used in a constructor. A definition that fails to read is reported, and the value_or
  // fallbacks then put an empty one in its place, so the test body still runs and its later
  // failures may only follow from that first one.
  EffectsWorld(std::string_view stats, std::initializer_list<std::pair<const char*, const char*>> effects,
               int count = 3) {
    Result<StatsFile> file = read_stats_file("stats.json", stats);
    EXPECT_TRUE(file) << file.error().message;
    // A std::map keeps the effects sorted by name, whatever order a test lists them in. The
    // messages that list the known effects show that order.
    std::map<std::string, EffectDef> defs;
    for (const auto& [name, text] : effects) {
      Result<EffectDef> def = read_effect_defs(name, text);
      EXPECT_TRUE(def) << def.error().message;
      defs[name] = def.value_or(EffectDef{});
    }
    store.replace_definitions(file.value_or(StatsFile{}).stats, std::move(defs));
    // The tests rely on ids being handed out from 1 in order of insertion, so that entity 2 is the
    // one named "e2".
    for (int i = 0; i < count; ++i) entities.insert("e" + std::to_string(i + 1), EntityRecord{});
  }
  // Steps of `dt` seconds; the events of the last one.
  std::vector<StatEvent> run(int steps, float dt) {
    // Events gathered by set_stat or add_stat before a step do not survive it, so a test that
    // wants them must read store.events before calling run.
    for (int i = 0; i < steps; ++i) store.step(dt, entities);
    return store.events;
  }
  // An unknown stat gives NAN, which equals nothing, itself included, so an EXPECT_EQ on the
  // result fails instead of passing on some default number.
  float value(EntityId id, const char* stat) { return store.stat_value(id, stat).value_or(NAN); }
  float base(EntityId id, const char* stat) { return store.stat_base(id, stat).value_or(NAN); }
  // An entity without a record and one with a record but no effects both give an empty list. Tests
  // that need to tell the two apart ask has_stats.
  std::vector<ActiveEffect> on(EntityId id) {
    const Stats* r = store.record(id);
    return r ? r->effects : std::vector<ActiveEffect>{};
  }
};

// The max of hp is the name of another stat, so the bound moves whenever max_hp does. speed has no
// bounds, which lets tests add to it without any clamping or bound events.
constexpr const char* kHp = R"({"stats": {"hp": {"base": 100, "min": 0, "max": "max_hp"},
                                          "max_hp": {"base": 100, "min": 1}, "speed": {"base": 5}}})";

TEST(StatStore, SetAndAddReportEachArrivalAtABound) {
  EffectsWorld w(kHp, {});
  // Setting a value returns the current value after clamping: 150 against a max_hp of 100 gives
  // 100. The clamped number is also what becomes the base, as the next check shows.
  EXPECT_EQ(w.store.set_stat(1, "hp", 150), 100.0f);
  EXPECT_EQ(w.base(1, "hp"), 100.0f);
  EXPECT_EQ(w.store.events, (std::vector<StatEvent>{{1, "hp", kStatMax}}));
  // 100 - 500 is -400, clamped to the min of 0. Without a step in between, the new event is
  // appended after the one for the max.
  EXPECT_EQ(w.store.add_stat(1, "hp", -500), 0.0f);
  EXPECT_EQ(w.base(1, "hp"), 0.0f);
  EXPECT_EQ(w.store.events.back(), (StatEvent{1, "hp", kStatMin}));
  EXPECT_EQ(w.store.add_stat(1, "hp", -1), 0.0f);
  EXPECT_EQ(w.store.events.size(), 2u) << "still at the bound: no new event";

  // The bound clamps the current value, not the stored base.
  ASSERT_TRUE(w.store.set_stat(2, "hp", 100));
  ASSERT_TRUE(w.store.set_stat(2, "max_hp", 50));
  EXPECT_EQ(w.value(2, "hp"), 50.0f);
  EXPECT_EQ(w.base(2, "hp"), 100.0f);
  ASSERT_TRUE(w.store.set_stat(2, "max_hp", 100));
  // Since the base stayed at 100 while max_hp was 50, raising the bound brings the old value back
  // without another write to hp.
  EXPECT_EQ(w.value(2, "hp"), 100.0f);
}

TEST(StatStore, UnknownNamesAndBadNumbersChangeNothing) {
  EffectsWorld w(kHp, {});
  // A stat nobody has set reads as the base from its definition, here 100.
  EXPECT_EQ(w.value(3, "max_hp"), 100.0f);
  EXPECT_FALSE(w.store.has_stats(3)) << "reading creates no record";
  EXPECT_EQ(w.store.set_stat(3, "mana", 1).error().message, "no stat mana; stats: hp, max_hp, speed");
  EXPECT_EQ(w.store.set_stat(3, "hp", NAN).error().message, "a stat value must be a number");
  // The amount is looked at before the name.
  EXPECT_EQ(w.store.add_stat(3, "mana", INFINITY).error().message, "an amount must be a number");
  EXPECT_FALSE(w.store.has_stats(3));
  EXPECT_TRUE(w.store.events.empty());

  // With no definitions at all the message says so instead of ending in an empty list of names.
  EffectsWorld none("{}", {});
  EXPECT_EQ(none.store.stat_value(1, "hp").error().message, "no stat hp; there are no stats");
  EXPECT_EQ(none.store.add_for_seconds(1, "poison", std::nullopt).error().message,
            "no effect poison; there are no effects");
}

TEST(StatStore, ModifiersAddPerStackAndMultiplyToThePowerOfStacks) {
  EffectsWorld w(R"({"stats": {"speed": {"base": 10}}})",
                 {{"slow", R"({"stacking": "stack", "max_stacks": 3, "modifiers": [{"stat": "speed", "mul": 0.8},
                                                                                   {"stat": "speed", "add": -2}]})"}});
  ASSERT_TRUE(w.store.add_for_seconds(1, "slow", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(1, "slow", std::nullopt));
  // The additions come first even though the definition lists the mul before the add: two stacks
  // give 10 + 2 * -2 = 6, then 6 * 0.8 * 0.8 = 3.84. The comparison is exact, so the expected
  // value is computed in floats in the same order.
  EXPECT_EQ(w.value(1, "speed"), (10.0f - 4.0f) * std::pow(0.8f, 2.0f));
  EXPECT_EQ(w.base(1, "speed"), 10.0f);
  // Five applications in all, two above and three here, against a max_stacks of 3. Applying past
  // the limit is no error; the count just stays put.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.store.add_for_seconds(1, "slow", std::nullopt));
  EXPECT_EQ(w.on(1).at(0).stacks, 3u) << "stacks stop at max_stacks";
}

TEST(EffectStep, StackingRules) {
  // poison names no stacking rule, so it shows the default: applying it again restarts its time
  // and adds no stack. All steps are whole seconds, which floats hold exactly, so the times left
  // can be compared with EXPECT_EQ.
  EffectsWorld w(kHp, {{"poison", R"({"duration": 10})"},
                       {"shield", R"({"duration": 30, "stacking": "ignore"})"}});
  ASSERT_TRUE(w.store.add_for_seconds(1, "poison", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(1, "shield", std::nullopt));
  w.run(4, 1.0f);
  ASSERT_TRUE(w.store.add_for_seconds(1, "poison", std::nullopt));  // t = 4: refreshed to 10
  ASSERT_TRUE(w.store.add_for_seconds(1, "shield", 8.0));           // ignored while on
  // 30 - 4 = 26: neither the 8 seconds asked for nor a fresh 30 replaced the time left, yet the
  // call still succeeded.
  EXPECT_EQ(w.on(1).at(1).left, 26.0f);
  // run returns only the last step's events, so this checks t = 13 alone. That poison is still on
  // is shown by the size check below; unrefreshed, it would have run out at t = 10.
  EXPECT_EQ(w.run(9, 1.0f), std::vector<StatEvent>{});              // t = 13
  ASSERT_EQ(w.on(1).size(), 2u);
  EXPECT_EQ(w.on(1).at(0).stacks, 1u);
  EXPECT_EQ(w.run(1, 1.0f), (std::vector<StatEvent>{{1, "poison", kStatExpired}}));  // t = 14
  ASSERT_EQ(w.on(1).size(), 1u);
  EXPECT_EQ(w.on(1).at(0).name, "shield");

  // seconds replaces the duration; it must be above 0.
  ASSERT_TRUE(w.store.add_for_seconds(2, "shield", 5.0));
  EXPECT_EQ(w.on(2).at(0).left, 5.0f);
  EXPECT_EQ(w.store.add_for_seconds(2, "poison", 0.0).error().message, "seconds must be above 0, got 0");
  EXPECT_EQ(w.store.add_for_seconds(2, "poison", -1.5).error().message, "seconds must be above 0, got -1.5");
  // Only the shield is on: a refused duration leaves no trace of poison.
  EXPECT_EQ(w.on(2).size(), 1u);
}

TEST(EffectStep, TicksFireWithinTheToleranceAndCatchUp) {
  const char* kRegen = R"({"tick": {"every": 1.0, "stat": "hp", "add": 5}})";
  EffectsWorld w(kHp, {{"regen", kRegen}});
  ASSERT_TRUE(w.store.set_stat(1, "hp", 50));
  ASSERT_TRUE(w.store.add_for_seconds(1, "regen", std::nullopt));
  w.run(59, 1.0f / 60.0f);
  EXPECT_EQ(w.base(1, "hp"), 50.0f);
  w.run(1, 1.0f / 60.0f);
  EXPECT_EQ(w.base(1, "hp"), 55.0f) << "60 steps of 1/60 s fall short of 1 s in floats, yet the tick fires";

  ASSERT_TRUE(w.store.set_stat(2, "hp", 50));
  ASSERT_TRUE(w.store.add_for_seconds(2, "regen", std::nullopt));
  w.run(1, 2.5f);
  // One step of 2.5 s holds two whole ticks of 1 s, so hp goes 50 + 5 + 5 = 60, and the remaining
  // 0.5 s stays in the timer towards the next tick.
  EXPECT_EQ(w.base(2, "hp"), 60.0f);
  EXPECT_EQ(w.on(2).at(0).tick_timer, 0.5f);

  // A tick far shorter than the step neither hangs nor loses the store.
  EffectsWorld fast(kHp, {{"drain", R"({"tick": {"every": 1e-30, "stat": "speed", "add": 1}})"}});
  ASSERT_TRUE(fast.store.add_for_seconds(1, "drain", std::nullopt));
  fast.run(1, 1.0f);
  // One second holds about 1e30 such ticks, but a step fires at most 10000 of them for an effect,
  // so speed ends at 5 + 10000. Floats hold whole numbers of this size exactly.
  EXPECT_EQ(fast.base(1, "speed"), 5.0f + 10000.0f);
}

TEST(EffectStep, TickBoundsAndStacks) {
  EffectsWorld w(kHp, {{"poison", R"({"stacking": "stack", "max_stacks": 3, "tick": {"every": 1, "stat": "hp", "add": -5}})"}});
  ASSERT_TRUE(w.store.set_stat(1, "hp", 40));
  // The fourth application is over max_stacks, so each tick takes 3 * 5 = 15: hp goes 40, 25, 10,
  // and then 0 in place of -5.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.store.add_for_seconds(1, "poison", std::nullopt));
  w.run(1, 1.0f);
  EXPECT_EQ(w.base(1, "hp"), 25.0f);
  w.run(1, 1.0f);
  EXPECT_EQ(w.base(1, "hp"), 10.0f);
  EXPECT_EQ(w.run(1, 1.0f), (std::vector<StatEvent>{{1, "hp", kStatMin}}));
  EXPECT_EQ(w.base(1, "hp"), 0.0f) << "never below the min";
  // The effect has no duration and still ticks here, but hp was already at its min, so no second
  // event is recorded.
  EXPECT_EQ(w.run(1, 1.0f), std::vector<StatEvent>{});
}

TEST(EffectStep, OrderOfExpiriesAndEntitiesAndRemovedEntities) {
  EffectsWorld w(kHp, {{"a", R"({"duration": 1})"}, {"b", R"({"duration": 1})"}, {"c", R"({"duration": 5})"},
                       {"tick", R"({"duration": 0.5, "tick": {"every": 0.5, "stat": "speed", "add": 1}})"}},
                 3);
  // Effects go on entity 3 first and on entity 1 last, and "b" before "a", so that the expected
  // order cannot come from the order of the calls or from the names.
  ASSERT_TRUE(w.store.add_for_seconds(3, "b", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(3, "c", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(3, "a", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(2, "a", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(1, "c", std::nullopt));
  ASSERT_TRUE(w.store.add_for_seconds(1, "tick", std::nullopt));
  // Entities come in ascending id, and within one entity the effects come in the order they were
  // applied, hence "b" before "a" on entity 3.
  const std::vector<StatEvent> expected = {{1, "tick", kStatExpired}, {2, "a", kStatExpired},
                                           {3, "b", kStatExpired},    {3, "a", kStatExpired}};
  EXPECT_EQ(w.run(1, 1.0f), expected);
  // The 1 s step holds two ticks of 0.5 s and both count, although the effect lasts only 0.5 s: 5
  // + 1 + 1 = 7.
  EXPECT_EQ(w.base(1, "speed"), 7.0f) << "an effect running out in a step still ticks in it";
  EXPECT_EQ(w.on(3).size(), 1u);

  // Entity 2 leaves the world: its record goes at the next step, silently.
  ASSERT_TRUE(w.store.set_stat(2, "hp", 0));
  w.entities.swap_remove(2);
  // A step of 0 seconds is enough to drop the record, as it depends on the entity being gone and
  // not on time passing. The event for hp reaching 0 just above is cleared by the step as well.
  EXPECT_EQ(w.run(1, 0.0f), std::vector<StatEvent>{});
  EXPECT_FALSE(w.store.has_stats(2));
  EXPECT_TRUE(w.store.has_stats(3));
}

TEST(EffectStep, RemoveAndRemoveTagged) {
  EffectsWorld w(kHp, {{"burn", R"({"tags": ["fire", "bad"]})"}, {"poison", R"({"tags": ["bad"]})"}, {"bless", "{}"}});
  // Compared with false rather than tested with EXPECT_FALSE, because the truth of a Result tells
  // whether the call succeeded. A known effect that is not on the entity gives a successful false;
  // an undefined name, as further down, gives an error.
  EXPECT_EQ(w.store.remove(1, "burn"), false);
  EXPECT_EQ(w.store.remove_tagged(1, "bad"), 0u);
  for (const char* name : {"burn", "bless", "poison"}) ASSERT_TRUE(w.store.add_for_seconds(1, name, std::nullopt));
  EXPECT_EQ(w.store.has(1, "poison"), true);
  EXPECT_EQ(w.store.remove_tagged(1, "bad"), 2u);
  ASSERT_EQ(w.on(1).size(), 1u);
  EXPECT_EQ(w.on(1)[0].name, "bless");
  EXPECT_EQ(w.store.remove(1, "poison"), false);
  EXPECT_EQ(w.store.remove(1, "bless"), true);
  EXPECT_EQ(w.store.remove(1, "gone").error().message, "no effect gone; effects: bless, burn, poison");
  // Effects taken off by a call report nothing; the expired event is for those that run out in a
  // step.
  EXPECT_TRUE(w.store.events.empty());
}

TEST(StatsFields, CheckThenApply) {
  EffectsWorld w(kHp, {{"poison", R"({"duration": 10})"}, {"haste", R"({"stacking": "stack", "max_stacks": 2})"}});
  using Stats = std::map<std::string, double>;
  using Effects = std::vector<EffectEntry>;
  ASSERT_TRUE(parse_stats_component(w.store, 1, Stats{{"hp", 40}}, std::nullopt));
  EXPECT_EQ(w.base(1, "hp"), 40.0f);
  // The raw max_hp is stored before hp is clamped against it.
  ASSERT_TRUE(parse_stats_component(w.store, 2, Stats{{"hp", 150}, {"max_hp", 80}}, std::nullopt));
  // Clamping against the old max_hp of 100 first would have left a base of 100 here, with only the
  // current value held at 80.
  EXPECT_EQ(w.base(2, "hp"), 80.0f);
  EXPECT_EQ(w.base(2, "max_hp"), 80.0f);
  ASSERT_TRUE(parse_stats_component(w.store, 2, Stats{{"speed", 12}}, std::nullopt));
  EXPECT_EQ(w.base(2, "hp"), 80.0f) << "stats left out keep their bases";

  // Each row must leave entity 3 without a record. The first and last matter most: their hp is
  // valid and comes before the bad name, so writing while still checking would leave hp set.
  const struct {
    std::optional<Stats> stats;
    std::optional<Effects> effects;
    const char* message;
  } refused[] = {
      {Stats{{"hp", 1}, {"mana", 1}}, std::nullopt, "no stat mana; stats: hp, max_hp, speed"},
      {Stats{{"hp", NAN}}, std::nullopt, "stat hp must be a number"},
      {std::nullopt, Effects{{"poison", {}, {}}, {"poison", {}, {}}}, "effect poison is listed twice"},
      {std::nullopt, Effects{{"poison", {}, 0u}}, "effect poison: stacks must be 1 to 1, got 0"},
      {std::nullopt, Effects{{"haste", {}, 3u}}, "effect haste: stacks must be 1 to 2, got 3"},
      {std::nullopt, Effects{{"poison", -2.0, {}}}, "effect poison: left must be above 0, got -2"},
      {Stats{{"hp", 1}}, Effects{{"curse", {}, {}}}, "no effect curse; effects: haste, poison"},
  };
  for (const auto& c : refused) {
    Status s = parse_stats_component(w.store, 3, c.stats, c.effects);
    ASSERT_FALSE(s) << c.message;
    EXPECT_EQ(s.error().message, c.message);
    EXPECT_FALSE(w.store.has_stats(3));
  }

  ASSERT_TRUE(parse_stats_component(w.store, 3, std::nullopt, Effects{{"poison", 2.5, {}}, {"haste", {}, 2u}}));
  ASSERT_EQ(w.on(3).size(), 2u);
  // The members are name, time left, stacks and tick timer. A given left replaces the duration of
  // 10, and stacks left out count as 1.
  EXPECT_EQ(w.on(3)[0], (ActiveEffect{"poison", 2.5f, 1, 0}));
  EXPECT_EQ(w.on(3)[1], (ActiveEffect{"haste", std::nullopt, 2, 0}));
  // An empty map of stats is a valid argument that changes nothing, whereas the empty list of
  // effects below replaces the effects and so removes them all. Only nullopt means that effects
  // were left out.
  ASSERT_TRUE(parse_stats_component(w.store, 3, Stats{}, std::nullopt));
  EXPECT_EQ(w.on(3).size(), 2u) << "leaving effects out keeps them";
  ASSERT_TRUE(parse_stats_component(w.store, 3, std::nullopt, Effects{}));
  EXPECT_TRUE(w.on(3).empty());
}

TEST(StatsFields, ABoundReachedThroughTheFieldIsRecordedWithoutAnEvent) {
  EffectsWorld w(kHp, {});
  ASSERT_TRUE(parse_stats_component(w.store, 1, std::map<std::string, double>{{"hp", 0}}, std::nullopt));
  EXPECT_TRUE(w.store.events.empty());
  // The state has to be recorded even though no event is sent: the add of 0 below finds hp already
  // marked as at its min and stays silent, where an unmarked hp would count as arriving there.
  EXPECT_EQ(w.store.record(1)->bound_states.at("hp"), kStatMin);
  ASSERT_TRUE(w.store.add_stat(1, "hp", 0));
  EXPECT_TRUE(w.store.events.empty());
}

TEST(StatsFields, WrittenBackRoundedToFourDecimals) {
  EffectsWorld w(kHp, {{"poison", R"({"duration": 10, "stacking": "stack", "max_stacks": 3})"}, {"aura", "{}"}});
  EXPECT_FALSE(stats_component_map(w.store, 1));
  EXPECT_FALSE(effect_entries(w.store, 1));
  ASSERT_TRUE(parse_stats_component(w.store, 1, std::map<std::string, double>{{"hp", 2.00004}, {"speed", 0.123456}},
                                    std::vector<EffectEntry>{{"poison", 2.333333, 2u}, {"aura", {}, {}}}));
  json::Value entity = json::Value::object();
  entity.set("id", 1);
  stats_component_json(w.store, 1, entity);
  effects_component_json(w.store, 1, entity);
  // Only stats that were set are written, so max_hp is missing. An effect without a time limit has
  // no "left" key, and effects keep their order while object keys are sorted.
  EXPECT_EQ(json::to_text(entity),
            R"({"effects":[{"left":2.3333,"name":"poison","stacks":2},{"name":"aura","stacks":1}],"id":1,)"
            R"("stats":{"hp":2.0,"speed":0.1235}})");
  // A value that is not an object is left untouched by both writers.
  json::Value not_object = json::Value::array();
  stats_component_json(w.store, 1, not_object);
  effects_component_json(w.store, 1, not_object);
  EXPECT_TRUE(not_object.empty());
  // The rounding gives the double nearest to 0.1235. The stored float merely widened to a double
  // would not compare equal.
  EXPECT_EQ(stats_component_map(w.store, 1)->at("speed"), 0.1235);
}

TEST(StatsFields, TheInspectionReply) {
  EffectsWorld w(R"({"stats": {"speed": {"base": 5}, "hp": {"base": 100, "min": 0}}})", {{"slow", "{}"}});
  // Entity 2 has no record, so both stats show their defined base. Unlike the entity fields, this
  // reply lists every defined stat and writes a missing bound, or a missing time left, as null.
  EXPECT_EQ(json::to_text(stats_effects_json(w.store, w.entities, 2)),
            R"({"effects":[],"id":2,"name":"e2","stats":{"hp":{"base":100.0,"current":100.0,"max":null,"min":0.0},)"
            R"("speed":{"base":5.0,"current":5.0,"max":null,"min":null}}})");
  EXPECT_FALSE(w.store.has_stats(2));
  ASSERT_TRUE(w.store.add_for_seconds(2, "slow", std::nullopt));
  EXPECT_EQ(json::to_text(*stats_effects_json(w.store, w.entities, 2).find("effects")),
            R"([{"left":null,"name":"slow","stacks":1}])");
}

}  // namespace
}  // namespace hv::engine
