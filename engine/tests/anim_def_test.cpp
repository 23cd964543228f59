/*
 * Feeds graph texts to load_anim_defs and fixes both the wording of its refusals and the values of
 * a successful read. Refusals come in two stages. Reading the JSON into records fails first, with
 * a line and column in the message; the checks on the finished records follow, and name the state,
 * transition or event at fault without a place. Two small helpers turn a load into a plain string,
 * so most tests are tables of a text and its expected message.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/anim_def.h"

namespace hv::engine {
namespace {

// The name "g" comes back as the prefix of the messages. A text that loads gives "loaded", so a
// case that should have failed shows up as an ordinary mismatch.
std::string load_error(std::string_view text) {
  Result<AnimDef> r = load_anim_defs("g", text);
  if (r) return "loaded";
  return r.error().message;
}

// The message without its " at line L column C" place.
std::string without_place(std::string text) {
  // Cuts at the first " at line " and returns a text without one unchanged. The parameter is a
  // copy, so shortening it does not touch the caller's string.
  if (auto at = text.find(" at line "); at != std::string::npos) text.resize(at);
  return text;
}

// Several texts hold two faults to fix which one is reported. A blend on an unknown or non-float
// parameter is refused for the parameter before its empty clip list is noticed, a comparison on a
// bool is refused for the type before its value is looked at, and an event with both an empty name
// and a negative time is refused for the name.
TEST(AnimDefs, ChecksGiveTheirTextsInCheckOrder) {
  struct Case {
    const char* text;
    const char* error;
  };
  // 1e39 is valid JSON but too large for a 32-bit float, whose largest value is about 3.4e38, so
  // it has to be refused wherever a float is stored. A fade of -0.0 passes because it is not less
  // than 0, which is why that case reports transitions[1] and not transitions[0]. Two equal `at`
  // values are refused as well, since blending between them would divide by a zero distance. The
  // name "any" is accepted in from but is an unknown state in to.
  const Case cases[] = {
      {R"({"start":"idle","states":{}})", R"(g: start: unknown state "idle"; there are no states)"},
      {R"({"start":"x","states":{"s":{"clip":"c"}}})", R"(g: start: unknown state "x"; states: s)"},
      // States in name order, not file order.
      {R"({"start":"b","states":{"b":{"clip":"c","speed":0},"a":{}}})",
       "g: state \"a\": give exactly one of `clip` and `blend`"},
      {R"({"start":"s","states":{"s":{"clip":"c","speed":-1}}})", R"(g: state "s": speed must be above 0)"},
      {R"({"start":"s","states":{"s":{"clip":"c","speed":1e39}}})", R"(g: state "s": speed must be above 0)"},
      {R"({"start":"s","states":{"s":{"clip":"c","blend":{"param":"f","clips":[]}}}})",
       "g: state \"s\": give exactly one of `clip` and `blend`"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"blend":{"param":"x","clips":[]}}}})",
       R"(g: state "s" blend: unknown parameter "x"; parameters: f)"},
      {R"({"start":"s","params":{"b":{"type":"bool"}},"states":{"s":{"blend":{"param":"b","clips":[]}}}})",
       R"(g: state "s": blend parameter "b" is not a float)"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"blend":{"param":"f","clips":[]}}}})",
       R"(g: state "s": blend needs at least one clip)"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"blend":{"param":"f","clips":[
          {"clip":"a","at":0},{"clip":"b","at":1.5},{"clip":"c","at":1.5}]}}}})",
       "g: state \"s\": blend `at` values must increase"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"blend":{"param":"f","clips":[
          {"clip":"a","at":1e39}]}}}})",
       "g: state \"s\": blend `at` must be a number"},
      {R"({"start":"s","states":{"s":{"clip":"c"}},"transitions":[{"from":"t","to":"s"}]})",
       R"(g: transitions[0]: unknown state "t" in from (or "any"); states: s)"},
      {R"({"start":"s","states":{"s":{"clip":"c"}},"transitions":[{"from":"any","to":"any"}]})",
       R"(g: transitions[0]: unknown state "any" in to; states: s)"},
      {R"({"start":"s","states":{"s":{"clip":"c"}},"transitions":[{"from":"s","to":"s","fade":-0.0},
          {"from":"s","to":"s","fade":-0.01}]})",
       "g: transitions[1]: fade must be 0 or more"},
      {R"({"start":"s","params":{"b":{"type":"bool"}},"states":{"s":{"clip":"c"}},
          "transitions":[{"from":"s","to":"s","when":[{"compare":{"param":"b","op":"<","value":1e39}}]}]})",
       R"(g: transitions[0]: "b" is not a float)"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"clip":"c"}},
          "transitions":[{"from":"s","to":"s","when":[{"compare":{"param":"f","op":"<","value":1e39}}]}]})",
       "g: transitions[0]: compare value must be a number"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"clip":"c"}},
          "transitions":[{"from":"s","to":"s","when":[{"is":{"param":"f","value":true}}]}]})",
       R"(g: transitions[0]: "f" is not a bool)"},
      {R"({"start":"s","params":{"f":{"type":"float"}},"states":{"s":{"clip":"c"}},
          "transitions":[{"from":"s","to":"s","when":[{"finished":true},{"trigger":"f"}]}]})",
       R"(g: transitions[0]: "f" is not a trigger)"},
      {R"({"start":"s","states":{"s":{"clip":"c"}},"transitions":[{"from":"s","to":"s","when":[{"trigger":"go"}]}]})",
       R"(g: transitions[0]: unknown parameter "go"; there are no parameters)"},
      {R"({"start":"s","states":{"s":{"clip":"c"}},"events":[{"clip":"c","at":0,"name":"a"},{"clip":"c","at":-1,"name":""}]})",
       "g: events[1]: name is empty"},
      {R"({"start":"s","states":{"s":{"clip":"c"}},"events":[{"clip":"c","at":-1,"name":"step"}]})",
       "g: events[0]: at must be 0 or more"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.text), c.error) << c.text;
}

// Most of these texts would also fail the start state check, having no states at all. That the
// reader's message comes out instead shows that no check runs until the whole text has been read.
TEST(AnimDefs, ReaderFailuresNameTheRecordsKeys) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The two kinds of choice are written differently. A parameter is an object whose `type` key
  // picks the variant, so a bare "float" is refused. A condition is an object whose single key
  // picks the variant, so a bare "finished" is refused and so is a second key beside the first.
  const Case cases[] = {
      {R"({"start":"s"})", "g: missing field `states`"},
      {R"({"start":"s","states":{},"extra":1})",
       "g: unknown field `extra`, expected one of `start`, `params`, `states`, `transitions`, `events`"},
      {R"({"start":"s","states":{"s":{"clip":"c","looping":true}}})",
       "g: unknown field `looping`, expected one of `clip`, `blend`, `loop`, `speed`"},
      {R"({"start":"s","params":{"f":{"type":"float","min":0}},"states":{}})",
       "g: unknown field `min`, expected `default`"},
      {R"({"start":"s","params":{"f":"float"},"states":{}})",
       "g: invalid type: string \"float\", expected internally tagged enum ParamDef"},
      {R"({"start":"s","params":{"f":{"type":"int"}},"states":{}})",
       "g: unknown variant `int`, expected one of `float`, `bool`, `trigger`"},
      {R"({"start":"s","states":{"s":{"blend":{"param":"f","clips":[{"clip":"a"}]}}}})", "g: missing field `at`"},
      {R"({"start":"s","states":{},"transitions":[{"from":"s","to":"s","when":["finished"]}]})",
       "g: invalid type: unit variant, expected newtype variant"},
      {R"({"start":"s","states":{},"transitions":[{"from":"s","to":"s","when":[{"finished":true,"is":{}}]}]})",
       "g: expected value"},
      {R"({"start":"s","states":{},"transitions":[{"from":"s","to":"s","when":[{"maybe":true}]}]})",
       "g: unknown variant `maybe`, expected one of `compare`, `is`, `trigger`, `finished`"},
      {R"({"start":"s","states":{},"transitions":[{"from":"s","to":"s","when":[{"compare":{"param":"f","op":"=<","value":1}}]}]})",
       "g: unknown variant `=<`, expected one of `<`, `<=`, `>`, `>=`, `==`, `!=`"},
      {R"({"start":"s","states":{},"transitions":[{"from":"s","to":"s","when":[{"is":{"param":"b"}}]}]})",
       "g: missing field `value`"},
      {R"({"start":"s","states":{},"transitions":[{"from":"s","to":"s","fade":1,"wait":2}]})",
       "g: unknown field `wait`, expected one of `from`, `to`, `when`, `fade`"},
      {R"({"start":"s","states":{},"events":[{"clip":"c","at":0}]})", "g: missing field `name`"},
  };
  for (const Case& c : cases) {
    const std::string error = load_error(c.text);
    // The place is removed here so that the table need not spell out columns, which would shift
    // with small edits to a text.
    EXPECT_EQ(without_place(error), c.error) << c.text;
    EXPECT_NE(error.find(" at line 1 column "), std::string::npos) << error;
  }
}

// Also covers the short forms: a record may be written as an array of its fields in order, as in
// ["w", 0] for a clip and its `at`, or ["idle", "walk", [...], 0.2] for from, to, when and fade.
TEST(AnimDefs, ReadsWhatAFileMayLeaveOutAndKeepsTheLaterOfTwoStates) {
  Result<AnimDef> def = load_anim_defs("g", R"({
    "start": "idle",
    "params": {"speed": {"type": "float"}, "armed": {"type": "bool", "default": true},
               "jump": {"type": "trigger", "default": 5}},
    "states": {"idle": {"clip": "a"}, "idle": {"clip": "b", "loop": false},
               "walk": {"clip": null, "blend": {"param": "speed", "clips": [["w", 0], {"clip": "r", "at": 2}]}}},
    "transitions": [["idle", "walk", [{"compare": {"param": "speed", "op": ">", "value": 0.5}}], 0.2],
                    {"from": "any", "to": "idle", "when": [{"trigger": "jump"}, {"is": ["armed", false]},
                                                           {"finished": true}]}],
    "events": [{"clip": "w", "at": 0, "name": "step"}]
  })");
  ASSERT_TRUE(def) << def.error().message;
  // A float parameter without a default starts at 0.
  EXPECT_EQ(def->params.at("speed"), ParamDef(FloatParam{0}));
  EXPECT_EQ(def->params.at("armed"), ParamDef(BoolParam{true}));
  // The default of 5 given for the trigger is accepted and dropped, as a trigger has no value to
  // start from.
  EXPECT_EQ(def->params.at("jump"), ParamDef(TriggerParam{}));
  // The key "idle" appears twice. The second entry replaces the first as a whole, so both its clip
  // and its loop setting are the ones kept.
  EXPECT_EQ(*def->states.at("idle").clip, "b");
  EXPECT_FALSE(def->states.at("idle").loop);
  EXPECT_EQ(def->states.at("idle").speed, 1.0f);
  // The null clip counts as left out, so the state still has exactly one of `clip` and `blend`.
  ASSERT_TRUE(def->states.at("walk").blend);
  // The second clip is written as an object and the first as an array, and both forms may stand in
  // one list.
  EXPECT_EQ(def->states.at("walk").blend->clips[1].at, 2.0f);
  ASSERT_EQ(def->transitions.size(), 2u);
  EXPECT_FLOAT_EQ(def->transitions[0].fade, 0.2f);
  EXPECT_EQ(def->transitions[1].when.size(), 3u);
  EXPECT_EQ(def->transitions[1].when[1], AnimCondition(IsBool{"armed", false}));
}

TEST(AnimDefs, UnknownNameListsStopAtTwenty) {
  std::string states;
  // Makes 23 states, sa to sw. The std::string in the middle turns the sum into string joining,
  // where two literals could not be added.
  for (int i = 0; i < 23; ++i) states += (i ? "," : "") + std::string("\"s") + char('a' + i) + "\":{\"clip\":\"c\"}";
  const std::string error = load_error(R"({"start":"zz","states":{)" + states + "}}");
  // Twenty names run from sa to st, which leaves su, sv and sw as the 3 more.
  EXPECT_TRUE(error.ends_with(", st and 3 more")) << error;
  EXPECT_TRUE(error.starts_with(R"(g: start: unknown state "zz"; states: sa, sb, )")) << error;
}

}  // namespace
}  // namespace hv::engine
