#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/files/prefab_file.h"

namespace hv::play {
namespace {

json::Value prefab_json(std::string_view text) { return *json::parse(text); }

std::string prefab_error(std::string_view text) {
  auto r = parse_prefab(text);
  return r ? "read" : r.error().message;
}

TEST(PrefabFile, NormalisesToTheGivenKeys) {
  auto p = parse_prefab(R"({"name": "barrel", "color": null, "scale": 0.1, "tag": 7, "vars": {"hp": 10}})");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(json::to_text(*p), R"({"name":"barrel","scale":0.10000000149011612,"tag":7,"vars":{"hp":10}})");
  EXPECT_EQ(*parse_prefab("{}"), json::Value::object());
}

TEST(PrefabFile, RefusalsInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1, 2]", "a prefab is an object of entity fields"},
      {R"("barrel")", "a prefab is an object of entity fields"},
      {"null", "a prefab is an object of entity fields"},
      {R"({"prefab": null})", "a prefab cannot name another prefab"},
      {R"({"prefab": "other", "name": "x"})", "a prefab cannot name another prefab"},
      // The number check comes before the shape check.
      {"[1e39]", "[0] is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"mass": 1e39})", "mass is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"colour": "#fff"})", nullptr},
      {R"({"name": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"name": )", "EOF while parsing a value at line 1 column 9"},
  };
  for (const auto& [text, message] : cases) {
    if (message) {
      EXPECT_EQ(prefab_error(text), message) << text;
    } else {
      EXPECT_TRUE(prefab_error(text).starts_with("unknown field `colour`, expected one of `name`, `mesh`")) << prefab_error(text);
    }
  }
}

TEST(PrefabFile, MergeLaysTheLineOverThePrefab) {
  const json::Value guard = prefab_json(R"({"name": "guard", "mesh": "capsule", "light": true,
                                            "vars": {"hp": 10, "speed": 2}})");
  const json::Value merged =
      merge_prefab_fields(guard, prefab_json(R"({"prefab": "guard", "position": [4, 0, 2], "light": null})"));
  EXPECT_EQ(json::to_text(merged),
            R"({"mesh":"capsule","name":"guard","position":[4,0,2],"prefab":"guard","vars":{"hp":10,"speed":2}})");

  const std::pair<const char*, const char*> vars[] = {
      {R"({"vars": {"hp": 30}})", R"({"hp":30,"speed":2})"},
      {R"({"vars": {"speed": null}})", R"({"hp":10})"},
      {R"({"vars": {}})", R"({"hp":10,"speed":2})"},
      {R"({"vars": {"hp": null, "speed": null}})", "none"},
      {R"({"vars": [1]})", "[1]"},
  };
  for (const auto& [line, result] : vars) {
    const json::Value m = merge_prefab_fields(guard, prefab_json(line));
    const json::Value* v = m.find("vars");
    EXPECT_EQ(v ? json::to_text(*v) : "none", result) << line;
  }
  // A block given on the line replaces the prefab's block whole.
  const json::Value lit = merge_prefab_fields(prefab_json(R"({"light": {"intensity": 3, "range": 9}})"),
                                              prefab_json(R"({"light": {"range": 2}})"));
  EXPECT_EQ(json::to_text(lit), R"({"light":{"range":2}})");
}

TEST(PrefabFile, NotFoundMessageListsThePrefabs) {
  PrefabMap prefabs;
  EXPECT_EQ(prefab_not_found_message("guard", prefabs),
            "no prefab \"guard\": there is no prefabs/ folder or it holds no .json files");
  prefabs["enemies/guard"] = json::Value::object();
  prefabs["barrel"] = json::Value::object();
  EXPECT_EQ(prefab_not_found_message("gu\"ard", prefabs), "no prefab \"gu\\\"ard\"; the prefabs are barrel, enemies/guard");
}

}  // namespace
}  // namespace hv::play
