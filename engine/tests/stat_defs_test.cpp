// The readers of stats.json and of effect files, with the loader's check of
// an effect's stat names.

#include <gtest/gtest.h>

#include <string>

#include "engine/stats/stat_defs.h"

namespace hv::engine {
namespace {

// Feeds short JSON texts to the stats reader and the effect reader and checks what comes back. The
// two outcome helpers fold a result into one string, "(read)" or the error message, so a table of
// cases can hold good and bad input side by side. The other tests open the result itself and look
// at the values. Reading an effect does not need the stats: its stat names are compared with a
// StatsFile afterwards, by check_effect_stats.
std::string stats_outcome(std::string_view text) {
  Result<StatsFile> r = read_stats_file("stats.json", text);
  return r ? std::string("(read)") : r.error().message;
}

std::string effect_outcome(std::string_view text) {
  Result<EffectDef> r = read_effect_defs("effects/poison.json", text);
  return r ? std::string("(read)") : r.error().message;
}

// Where an input breaks more than one rule, the expected message shows which check runs first.
TEST(StatsFileRead, MessagesInCheckOrder) {
  struct Case {
    const char* text;
    const char* message;  // whole, or the start of a reader message
  };
  // Equal bounds pass, since only a min above max is refused. 1e39 is valid JSON but too large for
  // a float, so it is caught as not finite. A bound may name another stat, which has to exist and
  // must not lead back to where it started: a -> b -> a is refused, and so is a -> a.
  const Case cases[] = {
      {R"({})", "(read)"},
      {R"({"stats": {}})", "(read)"},
      {R"({"stats": {"speed": {"min": 5, "max": 5}}})", "(read)"},
      {R"({"stats": {"hp": {"base": 100, "min": 0, "max": "max_hp"}}})",
       "stats.json: stat hp: max refers to unknown stat max_hp; stats: hp"},
      {R"({"stats": {"speed": {"min": 10, "max": 5}}})", "stats.json: stat speed: min 10 is above max 5"},
      {R"({"stats": {"speed": {"min": 0.25, "max": -3.5}}})", "stats.json: stat speed: min 0.25 is above max -3.5"},
      {R"({"stats": {"a": {"min": "b"}, "b": {"max": "a"}}})",
       "stats.json: stats refer to each other in a cycle: a -> b -> a"},
      {R"({"stats": {"a": {"max": "a"}}})", "stats.json: stats refer to each other in a cycle: a -> a"},
      // The stat checks of every stat come before any cycle is looked for.
      {R"({"stats": {"a": {"max": "a"}, "b": {"base": 1e39}}})", "stats.json: stat b: base must be a finite number"},
      {R"({"stats": {"hp": {"min": -1e39}}})", "stats.json: stat hp: min must be a finite number"},
      {R"({"stats": {"hp": {"default": 3}}})", "stats.json: unknown field `default`, expected one of"},
      {R"({"stats": {}, "effects": {}})", "stats.json: unknown field `effects`, expected `stats`"},
      {R"({"stats": {"hp": {"max": true}}})", "stats.json: data did not match any variant of untagged enum Bound"},
      {R"({"stats": {"hp": {}}} x)", "stats.json: trailing characters"},
      {"  ", "stats.json: "},
  };
  for (const Case& c : cases) {
    const std::string got = stats_outcome(c.text);
    // A prefix match, because several expected texts stop before the list of names or the position
    // that the reader adds.
    EXPECT_TRUE(got.starts_with(c.message)) << c.text << "\n  got: " << got;
    if (got.starts_with("stats.json: unknown") || got.find("untagged") != std::string::npos) {
      EXPECT_NE(got.find(" at line 1 column "), std::string::npos) << got;
    }
  }
  EXPECT_NE(stats_outcome("  "), "(read)");
}

TEST(StatsFileRead, FormsAndDefaults) {
  // Both levels may be arrays in place of objects: the outer one holds the stats map, and the
  // inner one gives base, min and max in that order.
  Result<StatsFile> file =
      read_stats_file("stats.json", R"([{"hp": [100, 0, "max_hp"], "max_hp": {"base": 100, "min": null}}])");
  ASSERT_TRUE(file) << file.error().message;
  const StatDef& hp = file->stats.at("hp");
  EXPECT_EQ(hp.base, 100.0f);
  EXPECT_EQ(hp.min, std::optional<Bound>(0.0f));
  EXPECT_EQ(hp.max, std::optional<Bound>(std::string("max_hp")));
  // Tests whether a bound is present, not its value: null means no bound, while the 0 given to hp
  // above is a real one.
  EXPECT_FALSE(file->stats.at("max_hp").min);

  // A name given twice: the later entry holds.
  file = read_stats_file("stats.json", R"({"stats": {"a": {"base": 1}, "a": {"base": 2}}})");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->stats.at("a").base, 2.0f);
}

// Values are checked after the JSON has been read. A max_stacks of -1 or 1.5 already fails in the
// reader as the wrong kind of number, while 0 reads well and is refused by the later check.
TEST(EffectFileRead, MessagesInCheckOrder) {
  // With both duration and max_stacks wrong, duration is reported. 1e39 becomes infinity as a
  // float and is refused with the same text as 0. Modifiers are counted from 0. A repeated field
  // such as stacking is an error here, unlike a repeated stat name in the stats file.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({})", "(read)"},
      {R"({"duration": null})", "(read)"},
      {R"({"duration": 0})", "effects/poison.json: duration must be above 0, got 0"},
      {R"({"duration": 1e39, "max_stacks": 0})", "effects/poison.json: duration must be above 0, got inf"},
      {R"({"max_stacks": 0})", "effects/poison.json: max_stacks must be at least 1"},
      {R"({"max_stacks": -1})", "effects/poison.json: invalid value: integer `-1`"},
      {R"({"max_stacks": 1.5})", "effects/poison.json: invalid type: floating point `1.5`"},
      {R"({"modifiers": [{"stat": "speed"}]})", "effects/poison.json: modifier 0 needs add or mul"},
      {R"({"modifiers": [{"stat": "speed", "add": 1}, {"stat": "speed", "mul": 1e39}]})",
       "effects/poison.json: modifier 1: add and mul must be numbers"},
      {R"({"modifiers": [{"add": 1}]})", "effects/poison.json: missing field `stat`"},
      {R"({"tick": {"every": 0, "stat": "hp", "add": -5}})",
       "effects/poison.json: tick: every must be above 0 and add must be a number"},
      {R"({"tick": {"every": 1, "stat": "hp"}})", "effects/poison.json: missing field `add`"},
      {R"({"stacking": "Stack"})", "effects/poison.json: unknown variant `Stack`, expected one of"},
      {R"({"stacking": "stack", "stacking": "ignore"})", "effects/poison.json: duplicate field `stacking`"},
  };
  for (const auto& c : cases) {
    const std::string got = effect_outcome(c.text);
    EXPECT_TRUE(got.starts_with(c.message)) << c.text << "\n  got: " << got;
  }
}

TEST(EffectFileRead, DefaultsAndArrayForm) {
  Result<EffectDef> empty = read_effect_defs("effects/x.json", "{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, EffectDef{});
  EXPECT_EQ(empty->stacking, Stacking::Refresh);
  EXPECT_EQ(empty->max_stacks, 1u);

  // The order in an array is duration, stacking, max_stacks, tags, modifiers, tick, and for a
  // modifier stat, add, mul. Forms can be mixed: the tick is still an object.
  Result<EffectDef> listed = read_effect_defs(
      "effects/x.json", R"([10, "stack", 3, ["bad"], [["hp", -2, 0.5]], {"every": 1, "stat": "hp", "add": -5}])");
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(listed->duration, 10.0f);
  EXPECT_EQ(listed->stacking, Stacking::Stack);
  EXPECT_EQ(listed->max_stacks, 3u);
  EXPECT_EQ(listed->tags, std::vector<std::string>{"bad"});
  EXPECT_EQ(listed->modifiers, (std::vector<Modifier>{{"hp", -2.0f, 0.5f}}));
  EXPECT_EQ(listed->tick, (EffectTick{1, "hp", -5}));
}

TEST(EffectFileRead, TheLoaderChecksStatNames) {
  Result<StatsFile> stats = read_stats_file("stats.json", R"({"stats": {"strength": {}, "hp": {}}})");
  ASSERT_TRUE(stats);
  Result<EffectDef> haste = read_effect_defs("effects/haste.json", R"({"modifiers": [{"stat": "speed", "mul": 2}]})");
  ASSERT_TRUE(haste) << "the reader alone does not know the stats";
  // The label is passed again because the message has to name the effect's file, which the
  // EffectDef is not asked for.
  Status s = check_effect_stats("effects/haste.json", *haste, stats->stats);
  ASSERT_FALSE(s);
  // The known stats are listed by name, not in file order: strength comes first in the text above.
  EXPECT_EQ(s.error().message, "effects/haste.json: unknown stat \"speed\"; stats: hp, strength");

  // Modifiers first, then the tick.
  Result<EffectDef> both = read_effect_defs(
      "effects/b.json", R"({"modifiers": [{"stat": "hp", "add": 1}], "tick": {"every": 1, "stat": "mana", "add": 1}})");
  ASSERT_TRUE(both);
  // With no stats at all, hp fails before the tick's mana is reached, and the message has no list
  // to show.
  EXPECT_EQ(check_effect_stats("effects/b.json", *both, {}).error().message,
            "effects/b.json: unknown stat \"hp\"; there are no stats");
  // Now hp is known, so the check gets as far as the tick.
  EXPECT_EQ(check_effect_stats("effects/b.json", *both, stats->stats).error().message,
            "effects/b.json: unknown stat \"mana\"; stats: hp, strength");
}

}  // namespace
}  // namespace hv::engine
