// Edit distance and the "did you mean" hints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/names/suggest.h"

namespace hv::json {
namespace {

TEST(Suggest, EditDistanceIsOptimalStringAlignment) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t d;
  };
  const Case cases[] = {
      {"", "", 0},       {"", "abc", 3},       {"abc", "", 3},         {"spwan", "spawn", 1},
      {"tga", "tag", 1}, {"ca", "abc", 3},     {"kitten", "sitting", 3}, {"helpme", "help", 2},
      {"SPAWN", "spawn", 5}, {"héllo", "hello", 1}, {"日本", "本日", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.d) << c.a << " / " << c.b;
}

TEST(Suggest, ClosestNameWithinAThirdOfTheWord) {
  const std::vector<std::string_view> names = {"help", "spawn", "plan", "lighting", "play", "log"};
  EXPECT_EQ(closest_name("spwan", names), "spawn");
  EXPECT_EQ(closest_name("plai", names), "plan");
  EXPECT_EQ(closest_name("helpme", names), "help");
  EXPECT_EQ(closest_name("lightning", names), "lighting");
  EXPECT_EQ(closest_name("Spawn", names), "spawn");
  EXPECT_EQ(closest_name("lod", names), "log");
  EXPECT_FALSE(closest_name("SPAWN", names));
  EXPECT_FALSE(closest_name("", names));
}

TEST(Suggest, HintsOnlyUnknownFieldMessages) {
  struct Case {
    const char* message;
    const char* result;
  };
  const Case cases[] = {
      {"unknown field `colr`, expected `color` or `opacity`",
       "unknown field `colr`, expected `color` or `opacity`; did you mean `color`?"},
      {"unknown field `xyzzy`, expected `color` or `opacity`", "unknown field `xyzzy`, expected `color` or `opacity`"},
      {"unknown field `tagz`, expected `tags`", "unknown field `tagz`, expected `tags`; did you mean `tags`?"},
      {"unknown field `ip`, expected `id`", "unknown field `ip`, expected `id`; did you mean `id`?"},
      {"unknown field `frame`, expected one of `x`, `frames`",
       "unknown field `frame`, expected one of `x`, `frames`; did you mean `frames`?"},
      {"unknown field `speeds`, expected `speed`", "unknown field `speeds`, expected `speed`; did you mean `speed`?"},
      {"unknown field `mash`, expected one of `mesh`, `mass`",
       "unknown field `mash`, expected one of `mesh`, `mass`; did you mean `mesh`?"},
      {"unknown field `x`, there are no fields", "unknown field `x`, there are no fields"},
      {"unknown field `abc", "unknown field `abc"},
      {"unknown field `abc`, expected `abd", "unknown field `abc`, expected `abd"},
      {"unknown field `abc`, expected `xyz`, `abd", "unknown field `abc`, expected `xyz`, `abd"},
      {"unknown variant `sfxx`, expected one of `music`, `sfx`", "unknown variant `sfxx`, expected one of `music`, `sfx`"},
      {"invalid type: string \"x\", expected f32", "invalid type: string \"x\", expected f32"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(suggest_name(c.message), c.result) << c.message;
}

}  // namespace
}  // namespace hv::json
