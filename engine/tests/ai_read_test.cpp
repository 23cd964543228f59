/*
 * Feeds AI definition texts to read_ai_defs and compares the definition or the exact error message
 * that comes back. A text passes through two stages there: faults of shape are reported with line
 * and column, and broken rules without a position, mostly behind the name of the state. A third
 * stage, check_ai_names, is called separately on a definition that has been read, together with
 * the names known to the game. The helpers wrap short fragments into whole files, so the expected
 * columns count the wrapper too and shift when it changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/ai/ai_read.h"

namespace hv::engine {
namespace {

using ::testing::StartsWith;

// The error text of a file holding one state "a" with the given body.
std::string state_error(std::string_view body) {
  // The text before the body is 31 characters long, so the body starts at column 32. A fault at
  // character 21 of the body is reported at column 52.
  const std::string text = R"({"start": "a", "states": {"a": )" + std::string(body) + "}}";
  auto r = read_ai_defs("ai/t.json", text);
  return r ? std::string("ok") : r.error().message;
}

// Like state_error, but for a whole file, for faults outside a state or spread over several
// states.
std::string file_error(std::string_view text) {
  auto r = read_ai_defs("ai/t.json", text);
  return r ? std::string("ok") : r.error().message;
}

// On failure this records the message and returns an empty definition, so the test goes on. The
// message is only evaluated when the check fails, so error() is not called on a good result.
AiDef read_ok(std::string_view text) {
  auto r = read_ai_defs("ai/t.json", text);
  EXPECT_TRUE(r) << r.error().message;
  return r ? *r : AiDef{};
}

TEST(AiRead, TheSmallestFileTakesEveryDefault) {
  const AiDef def = read_ok(R"({"start": "idle", "states": {"idle": {}}})");
  EXPECT_EQ(def.think, 0.1f);
  EXPECT_EQ(def.senses, Senses{});
  // Without a senses field there is still one target, the player.
  ASSERT_EQ(def.senses.targets.size(), 1u);
  EXPECT_EQ(def.senses.targets[0].kind, Target::Kind::Player);
  EXPECT_EQ(def.senses.sight, 15.0f);
  EXPECT_EQ(def.senses.fov, 120.0f);
  EXPECT_EQ(def.senses.eye, 1.0f);
  ASSERT_EQ(def.states.size(), 1u);
  EXPECT_EQ(def.states.at("idle"), StateDef{});
  // A state without "do" has no movement at all, which is not the same as having the idle
  // movement.
  EXPECT_FALSE(def.states.at("idle").move);

  // The array form reads like the object form.
  EXPECT_EQ(read_ok(R"(["idle", 0.1, {}, {"idle": {}}])"), def);
  // "do": null and no "do" are the same; "idle" is a movement of its own.
  EXPECT_FALSE(read_ok(R"({"start": "a", "states": {"a": {"do": null}}})").states.at("a").move);
  EXPECT_EQ(read_ok(R"({"start": "a", "states": {"a": {"do": "idle"}}})").states.at("a").move->kind, MoveKind::Idle);
}

TEST(AiRead, TopLevelChecks) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // The limits are tested from both sides: think accepts 0.02 and 10 but refuses 0.019 and 10.01,
  // and fov accepts 360 but refuses 361. Field names are case-sensitive, so "States" is unknown.
  // The array form needs every element: ["a"] is refused, although the object form has defaults
  // for think and senses.
  const Case cases[] = {
      {R"({"start": "idle", "states": {}})", "start: no state \"idle\"; there are no states"},
      {R"({"start": "a", "think": 0.019, "states": {"a": {}}})", "think must be 0.02 to 10 seconds"},
      {R"({"start": "a", "think": 10.01, "states": {"a": {}}})", "think must be 0.02 to 10 seconds"},
      {R"({"start": "a", "think": 0.02, "states": {"a": {}}})", "ok"},
      {R"({"start": "a", "think": 10, "states": {"a": {}}})", "ok"},
      {R"({"start": "a", "senses": {"fov": 360, "eye": 10, "sight": 0}, "states": {"a": {}}})", "ok"},
      {R"({"start": "a", "senses": {"fov": 361}, "states": {"a": {}}})",
       "senses: sight and hearing must be 0 or more, fov 0 to 360, eye 0 to 10"},
      {R"({"start": "a", "senses": {"eye": -0.5}, "states": {"a": {}}})",
       "senses: sight and hearing must be 0 or more, fov 0 to 360, eye 0 to 10"},
      {R"({"start": "a", "States": {}})",
       "unknown field `States`, expected one of `start`, `think`, `senses`, `states` at line 1 column 23"},
      {R"(["a"])", "invalid length 1, expected struct AiDef with 4 elements at line 1 column 5"},
      {R"({"start": "a", "states": {"a": {"go": [[{"sees": true}]]}}})",
       "invalid length 1, expected struct Transition with 2 elements at line 1 column 55"},
      {R"({"start": "a", "states": {"a": {}}} x)", "trailing characters at line 1 column 37"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_error(c.text), c.error) << c.text;

  // The kind tells a broken rule from a text that could not be read. text() puts the file name in
  // front, while message leaves it out.
  auto r = read_ai_defs("ai/t.json", R"({"start": "a", "think": 0, "states": {"a": {}}})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AiDefError::Kind::Check);
  EXPECT_EQ(r.error().text(), "ai/t.json: think must be 0.02 to 10 seconds");
  auto p = read_ai_defs("ai/t.json", "{");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind, AiDefError::Kind::Parse);
}

// The 130 nested conditions come on top of the five levels already open, which goes past 128. The
// text is never closed, so the reader must stop at the limit before it can complain about the
// missing end.
TEST(AiRead, NestingStopsAtTheHundredTwentyEighthLevel) {
  std::string deep = R"({"start": "a", "states": {"a": {"go": [{"to": "a", "if": )";
  for (int i = 0; i < 130; ++i) deep += R"({"not": )";
  EXPECT_THAT(file_error(deep), StartsWith("recursion limit exceeded at line 1 column"));
}

TEST(AiRead, StateChecksInOrderBehindTheStatePrefix) {
  struct Case {
    std::string_view body;
    std::string error;
  };
  // Cases with several faults fix the order of the checks: go targets, then actions, then
  // movement. Conditions are checked at any depth, so the -2 inside "not" and "any" is found. The
  // number 1e39 is valid JSON but larger than a float can hold, so it becomes infinite and fails
  // the test for finite points. A value of -0.0 passes as 0, and a stat test or stat action fails
  // with both of its two numbers as well as with neither.
  const Case cases[] = {
      {R"({"every": 0})", "state \"a\": every must be above 0"},
      {R"({"actions": ["stop"]})", "state \"a\": actions run every N seconds, so give \"every\""},
      {R"({"every": 2})", "ok"},
      {R"({"go": [{"if": {"sees": true}, "to": "b"}]})", "state \"a\": go: no state \"b\"; states: a"},
      {R"({"go": [{"if": {"near": -1}, "to": "a"}]})", "state \"a\": a condition number must be 0 or more"},
      {R"({"go": [{"if": {"near": -0.0}, "to": "a"}, {"if": {"lost": 0}, "to": "a"}]})", "ok"},
      {R"({"go": [{"if": {"chance": 1.5}, "to": "a"}]})", "state \"a\": chance must be 0 to 1"},
      {R"({"go": [{"if": {"chance": 1}, "to": "a"}]})", "ok"},
      {R"({"go": [{"if": {"not": {"any": [{"sees": true}, {"far": -2}]}}, "to": "a"}]})",
       "state \"a\": a condition number must be 0 or more"},
      {R"({"go": [{"if": {"stat_below": {"stat": "hp", "fraction": 0.5, "value": 2}}, "to": "a"}]})",
       "state \"a\": a stat test needs stat and exactly one of fraction or value"},
      {R"({"go": [{"if": {"stat_below": {"stat": "hp"}}, "to": "a"}]})",
       "state \"a\": a stat test needs stat and exactly one of fraction or value"},
      // A wrong `to` before a wrong action before a wrong movement.
      {R"({"go": [{"if": {"sees": true}, "to": "x"}], "enter": [{"effect": {"on": "self", "name": "e", "seconds": 0}}],)"
       R"( "do": {"move_to": [1e39, 0, 0]}})",
       "state \"a\": go: no state \"x\"; states: a"},
      {R"({"enter": [{"effect": {"on": "self", "name": "e", "seconds": 0}}], "do": {"move_to": [1e39, 0, 0]}})",
       "state \"a\": effect seconds must be above 0"},
      {R"({"do": {"move_to": [1e39, 0, 0]}})", "state \"a\": move_to: the point must be finite numbers"},
      {R"({"enter": [{"effect": {"on": "self", "name": "e"}}]})", "ok"},
      {R"({"enter": [{"stat": {"on": "self", "stat": "hp", "add": 1, "set": 2}}]})",
       "state \"a\": a stat action needs exactly one of add or set, as a number"},
      {R"({"enter": [{"stat": {"on": "self", "stat": "hp"}}]})",
       "state \"a\": a stat action needs exactly one of add or set, as a number"},
      {R"({"enter": [{"emit": {"name": "spark", "at": [1e39, 0, 0]}}]})",
       "state \"a\": emit: the point must be finite numbers"},
      {R"({"enter": [{"sound": {"name": "growl", "volume": 0}}]})", "ok"},
      {R"({"enter": [{"sound": {"name": "growl", "volume": -0.1}}]})", "state \"a\": sound volume must be 0 or more"},
      {R"({"do": {"patrol": {"points": []}}})", "state \"a\": patrol: give points, as finite [x, y, z] lists"},
      {R"({"do": {"patrol": {"points": [[0, 0, 0]], "wait": -1}}})", "state \"a\": patrol wait must be 0 or more"},
      {R"({"do": {"follow": {"distance": -1}}})", "state \"a\": distance must be 0 or more"},
      {R"({"do": {"wander": {"radius": -1}}})", "state \"a\": wander radius must be 0 or more"},
      {R"({"do": {"wander": {"radius": 1, "wait": -1}}})", "state \"a\": wander wait must be 0 or more"},
  };
  for (const Case& c : cases) EXPECT_EQ(state_error(c.body), c.error) << c.body;
}

TEST(AiRead, StatesAreCheckedInByteOrderAndTheLaterOfTwoNamesWins) {
  // Both states are faulty and "b" comes first in the file, but "B" has the smaller byte value and
  // is reported.
  EXPECT_EQ(file_error(R"({"start": "b", "states": {"b": {"every": 0}, "B": {"every": 0}}})"),
            "state \"B\": every must be above 0");
  // The earlier "a" is replaced, so its fault is never seen.
  const AiDef def = read_ok(R"({"start": "a", "states": {"a": {"every": 0}, "a": {"every": 3}}})");
  EXPECT_EQ(def.states.at("a").every, 3.0f);

  // Makes 25 states, s00 to s24, and then z, 26 in all. The message names the first 20 and counts
  // the other 6.
  std::string many = R"({"start": "s00", "states": {)";
  for (int i = 0; i < 25; ++i) {
    char name[8];
    // The two digits keep byte order equal to number order; without them s10 would come before s2.
    std::snprintf(name, sizeof name, "s%02d", i);
    many += std::string(i ? ", " : "") + "\"" + name + "\": {}";
  }
  many += R"(, "z": {"go": [{"if": {"sees": true}, "to": "q"}]}}})";
  EXPECT_EQ(file_error(many),
            "state \"z\": go: no state \"q\"; states: s00, s01, s02, s03, s04, s05, s06, s07, s08, s09, s10, s11, "
            "s12, s13, s14, s15, s16, s17, s18, s19 and 6 more");
}

TEST(AiRead, VocabularyShapesAndReaderTexts) {
  struct Case {
    std::string_view body;
    std::string error;
  };
  // These are faults of shape, so the messages come from the reader and end in a position. A
  // condition is an object with exactly one key: a bare "sees", two keys and an empty object are
  // each refused. Array forms must hold every element, even those that may be left out of the
  // object form, as with the three of a stat test. A point with too few numbers and one with too
  // many fail with different messages.
  const Case cases[] = {
      {R"({"go": [{"if": "sees", "to": "a"}]})",
       "invalid type: unit variant, expected newtype variant at line 1 column 52"},
      {R"({"go": [{"if": {"sees": true, "near": 3}, "to": "a"}]})", "expected value at line 1 column 59"},
      {R"({"go": [{"if": {}, "to": "a"}]})", "expected value at line 1 column 48"},
      {R"({"go": [{"if": 5, "to": "a"}]})", "expected value at line 1 column 47"},
      {R"({"go": [{"if": {"seez": true}, "to": "a"}]})",
       "unknown variant `seez`, expected one of `sees`, `hears`, `near`, `far`, `lost`, `after`, `stat_below`, "
       "`stat_above`, `has_effect`, `nav`, `chance`, `call`, `all`, `any`, `not` at line 1 column 53"},
      {R"({"go": [{"if": {"stat_below": {"fraction": 0.5}}, "to": "a"}]})", "missing field `stat` at line 1 column 78"},
      {R"({"go": [{"if": {"stat_below": ["hp", 0.5]}, "to": "a"}]})",
       "invalid length 2, expected struct StatTest with 3 elements at line 1 column 72"},
      {R"({"do": {"wander": {}}})", "missing field `radius` at line 1 column 51"},
      {R"({"do": {"patrol": {"points": [[0, 0]]}}})",
       "invalid length 2, expected an array of length 3 at line 1 column 67"},
      {R"({"do": {"patrol": {"points": [[0, 0, 0, 0]]}}})", "trailing characters at line 1 column 72"},
      {R"({"do": {"patrol": {"points": [[0, 0, 0]], "mode": "round"}}})",
       "unknown variant `round`, expected `loop` or `ping_pong` at line 1 column 88"},
      {R"({"enter": ["call"]})", "invalid type: unit variant, expected newtype variant at line 1 column 48"},
      {R"({"enter": [{"face": "self"}]})", "unknown variant `self`, expected `target` at line 1 column 57"},
      {R"({"enter": [{"stat": {"stat": "hp", "add": 1}}]})", "missing field `on` at line 1 column 75"},
      {R"({"enter": [{"emit": {"name": "spark", "at": [1, 2]}}]})",
       "data did not match any variant of untagged enum At at line 1 column 81"},
      {R"({"enter": [{"set": {"var": "alert"}}]})", "missing field `value` at line 1 column 66"},
      {R"({"enter": [{"effect": {"on": "them", "name": "e"}}]})",
       "unknown variant `them`, expected `self` or `target` at line 1 column 66"},
      {R"({"enter": [{"effect": {"on": 5, "name": "e"}}]})",
       "invalid type: integer `5`, expected enum Who at line 1 column 61"},
      {R"({"enter": [{"sound": ["growl"]}]})",
       "invalid length 1, expected struct SoundAct with 2 elements at line 1 column 61"},
  };
  for (const Case& c : cases) EXPECT_EQ(state_error(c.body), c.error) << c.body;

  // Puts the accepted spellings of the actions side by side in one state. The list is read in file
  // order, so the indexes below follow the text.
  const AiDef def = read_ok(R"({"start": "a", "states": {"a": {"every": 1, "actions": [
      "stop", {"stop": null}, {"face": "target"}, {"emit": {"name": "spark"}},
      {"emit": {"name": "spark", "at": "target"}}, {"emit": ["spark", [1, 2, 3]]},
      {"set": {"var": "alert", "value": null}}, {"call": "attack"}],
      "do": {"follow": {}}}}})");
  const StateDef& a = def.states.at("a");
  ASSERT_EQ(a.actions.size(), 8u);
  // The bare word and the object with null must read as the same action.
  EXPECT_EQ(a.actions[0], a.actions[1]);
  EXPECT_EQ(a.actions[0].kind, ActKind::Stop);
  EXPECT_EQ(a.actions[2].kind, ActKind::Face);
  // An emit without "at" happens at the entity itself.
  EXPECT_EQ(a.actions[3].emit.at, At(Who::Self));
  EXPECT_EQ(a.actions[4].emit.at, At(Who::Target));
  EXPECT_EQ(a.actions[5].emit.at, At(std::array<float, 3>{1, 2, 3}));
  // A null written out is a proper value to set, whereas leaving "value" out is an error, as the
  // cases above show.
  EXPECT_TRUE(a.actions[6].set.value.is_null());
  EXPECT_EQ(a.actions[7].call, "attack");
  EXPECT_EQ(a.move->kind, MoveKind::Follow);
  // An empty follow is valid and takes its defaults, unlike an empty wander, which lacks its
  // radius.
  EXPECT_EQ(a.move->chase, Chase{});

  const AiDef w = read_ok(R"({"start": "a", "states": {"a": {"do": {"wander": {"radius": 6}}}}})");
  // The wait was not given, so this is its default of 1 second.
  EXPECT_EQ(w.states.at("a").move->wander.wait, 1.0f);
}

TEST(AiRead, SenseTargets) {
  // On failure the message is returned as the name of a single target, in angle brackets, so one
  // return type serves both outcomes and a failure cannot pass for an empty list.
  auto targets = [](std::string_view value) {
    const std::string text = R"({"start": "a", "senses": {"targets": )" + std::string(value) + R"(}, "states": {"a": {}}})";
    auto r = read_ai_defs("ai/t.json", text);
    return r ? r->senses.targets : std::vector<Target>{{Target::Kind::Name, 0, "<" + r.error().message + ">"}};
  };
  // A default Target is the player, which is why empty braces stand for it here and below.
  EXPECT_EQ(targets(R"("player")"), (std::vector<Target>{{}}));
  EXPECT_EQ(targets(R"(["player", "tag:+7"])"), (std::vector<Target>{{}, {Target::Kind::Tag, 7, ""}}));
  // The largest tag that fits into 32 bits; one more is refused in the loop below.
  EXPECT_EQ(targets(R"("tag:4294967295")"), (std::vector<Target>{{Target::Kind::Tag, 4294967295u, ""}}));
  // The prefix makes it possible to look for an entity that is called "player", since the bare
  // word means the player itself.
  EXPECT_EQ(targets(R"("name:player")"), (std::vector<Target>{{Target::Kind::Name, 0, "player"}}));
  EXPECT_EQ(targets(R"("wolf")"), (std::vector<Target>{{Target::Kind::Name, 0, "wolf"}}));
  // An empty list is kept as it is and does not fall back to the default target.
  EXPECT_EQ(targets(R"([])"), std::vector<Target>{});
  for (std::string_view bad : {"tag:", "tag:-1", "tag:x", "tag:4294967296", "tag:+"}) {
    EXPECT_EQ(targets("\"" + std::string(bad) + "\"")[0].name,
              "<targets: \"" + std::string(bad) + "\" needs a whole number after tag: at line 1 column " +
                  std::to_string(39 + bad.size()) + ">");
  }
  EXPECT_EQ(targets(R"(["player", 3])")[0].name,
            "<data did not match any variant of untagged enum RawTargets at line 1 column 50>");
}

// This pass compares the names used in a definition with those that are loaded. It needs a
// definition that has already been read, so each fragment here must be free of faults of shape and
// broken rules.
TEST(AiRead, TheNamePass) {
  AiKnownNames known;
  // The flag tells whether the stat has a maximum, which a test by fraction cannot do without.
  known.stats = {{"hp", true}, {"stamina", false}};
  known.effects = {"poison"};
  known.emitters = {"dust", "smoke"};
  known.sounds = {"growl"};
  // Reads the states first and then runs the name pass, so an "ok" means that both stages accepted
  // them.
  auto names = [&](std::string_view states) {
    const AiDef def = read_ok(R"({"start": "a", "states": )" + std::string(states) + "}");
    Status checked = check_ai_names(def, known);
    return checked ? std::string("ok") : checked.error().message;
  };
  EXPECT_EQ(names(R"({"a": {"go": [{"if": {"stat_below": {"stat": "stamina", "fraction": 0.25}}, "to": "a"}]}})"),
            "state \"a\": stat \"stamina\" has no max in stats.json, so a fraction means nothing; use value");
  EXPECT_EQ(names(R"({"a": {"go": [{"if": {"stat_below": {"stat": "stamina", "value": 3}}, "to": "a"}]}})"), "ok");
  // The reader takes any string as a nav state; only this pass knows the list, and it is
  // case-sensitive.
  EXPECT_EQ(names(R"({"a": {"go": [{"if": {"nav": "Idle"}, "to": "a"}]}})"),
            "state \"a\": unknown nav state \"Idle\"; nav states: idle, moving, arrived, unreachable");
  // The pass goes into nested conditions: poison is known, so the fault is the fire inside "not".
  EXPECT_EQ(names(R"({"a": {"go": [{"if": {"all": [{"has_effect": "poison"}, {"not": {"has_effect": "fire"}}]}, "to": "a"}]}})"),
            "state \"a\": unknown effect \"fire\"; effects: poison");
  EXPECT_EQ(names(R"({"a": {"enter": [{"emit": {"name": "spark"}}]}})"),
            "state \"a\": unknown emitter \"spark\"; emitters: dust, smoke");
  // The known sound passes, so the check goes on to the second action of the list.
  EXPECT_EQ(names(R"({"a": {"enter": [{"sound": {"name": "growl"}}, {"stat": {"on": "self", "stat": "mana", "add": 1}}]}})"),
            "state \"a\": unknown stat \"mana\"; stats: hp, stamina");
  // Rules before actions; enter before exit before actions; states in order.
  EXPECT_EQ(names(R"({"a": {"every": 1, "actions": [{"sound": {"name": "x1"}}], "exit": [{"sound": {"name": "x2"}}],)"
                  R"( "go": [{"if": {"has_effect": "x3"}, "to": "a"}]}, "b": {"enter": [{"sound": {"name": "x4"}}]}})"),
            "state \"a\": unknown effect \"x3\"; effects: poison");
  // The same states without the rule: now exit is reported, although actions stand before it in
  // the text.
  EXPECT_EQ(names(R"({"a": {"every": 1, "actions": [{"sound": {"name": "x1"}}], "exit": [{"sound": {"name": "x2"}}]}})"),
            "state \"a\": unknown sound \"x2\"; sounds: growl");
  // Calls, set variables, `of` names and entity names are not tested.
  EXPECT_EQ(names(R"({"a": {"enter": [{"call": "f"}, {"set": {"var": "v", "value": 1}}], "do": {"follow": {"of": "ghost"}}}})"),
            "ok");

  // With nothing loaded, the message says that there are no stats instead of ending in an empty
  // list.
  AiKnownNames none;
  const AiDef def = read_ok(R"({"start": "a", "states": {"a": {"enter": [{"stat": {"on": "self", "stat": "hp", "set": 1}}]}}})");
  Status checked = check_ai_names(def, none);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "state \"a\": unknown stat \"hp\"; there are no stats");
}

}  // namespace
}  // namespace hv::engine
