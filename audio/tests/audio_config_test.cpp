#include <gtest/gtest.h>

#include "audio/engine/audio_config.h"

namespace hv::audio {
namespace {

std::string refusal(std::string_view text) {
  auto r = read_audio_config(text);
  return r ? "accepted" : r.error().message;
}

TEST(AudioConfig, DefaultsAndForms) {
  EXPECT_EQ(*read_audio_config("{}"), AudioConfig{});
  auto one = read_audio_config(R"({"ducking": [{"bus": "music", "under": "voice"}]})");
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_EQ(one->ducking.size(), 1u);
  EXPECT_EQ(one->ducking[0], (Duck{Bus::Music, Bus::Voice, 0.3f, 0.15f, 0.6f}));
  auto arrays = read_audio_config(
      R"({"ducking": [["music", "voice", 0.5]], "reverb_zones": [["cave", [1, 2, 3], [4, 5, 6], 0.5]]})");
  ASSERT_TRUE(arrays) << arrays.error().message;
  EXPECT_EQ(arrays->ducking[0], (Duck{Bus::Music, Bus::Voice, 0.5f, 0.15f, 0.6f}));
  EXPECT_EQ(arrays->reverb_zones[0], (ReverbZone{"cave", {1, 2, 3}, {4, 5, 6}, 0.5f, 0.5f, 0.5f, 2}));
  auto edges = read_audio_config(
      R"({"ducking": [{"bus": "ui", "under": "sfx", "attack": 10, "volume": 0}],
          "reverb_zones": [{"name": "a", "center": [0, 0, 0], "size": [1, 1, 1], "room": 0.99, "fade": 0},
                           {"name": "A", "center": [0, 0, 0], "size": [1, 1, 1]},
                           {"name": " a", "center": [0, 0, 0], "size": [1, 1, 1]}]})");
  ASSERT_TRUE(edges) << edges.error().message;
  EXPECT_EQ(edges->reverb_zones.size(), 3u);
}

TEST(AudioConfig, EveryCheckInOrderWithItsText) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ducking": [{"bus": "music", "under": "music"}]})",
       "ducking[0]: bus and under are both music; a bus cannot duck itself"},
      {R"({"ducking": [{"bus": "music", "under": "voice"}, {"bus": "sfx", "under": "ui", "volume": 1.5}]})",
       "ducking[1].volume is 1.5; use 0 to 1"},
      {R"({"ducking": [{"bus": "music", "under": "voice", "attack": 10.5}]})", "ducking[0].attack is 10.5; use 0 to 10"},
      {R"({"ducking": [{"bus": "music", "under": "voice", "release": -0.1}]})",
       "ducking[0].release is -0.1; use 0 to 10"},
      // The bus check comes before the ranges of the same rule.
      {R"({"ducking": [{"bus": "ui", "under": "ui", "volume": 9}]})",
       "ducking[0]: bus and under are both ui; a bus cannot duck itself"},
      // Rules before zones, whatever the order in the file.
      {R"({"reverb_zones": [{"name": "", "center": [0,0,0], "size": [1,1,1]}],
           "ducking": [{"bus": "music", "under": "voice", "volume": 2}]})",
       "ducking[0].volume is 2; use 0 to 1"},
      {R"({"reverb_zones": [{"name": " \t\u00a0\u3000", "center": [0,0,0], "size": [1,1,1]}]})",
       "reverb_zones[0].name is empty"},
      {R"({"reverb_zones": [{"name": "cave", "center": [0,0,0], "size": [1,1,1]},
                            {"name": "cave", "center": [0,0,0], "size": [1,1,1]}]})",
       R"(reverb_zones[1]: a zone named "cave" comes earlier)"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,1e39,0], "size": [1,1,1]}]})",
       "reverb_zones[0].center is not a point"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [20,0,20]}]})",
       "reverb_zones[0].size y is 0; sizes are above 0"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [2,3,-1]}]})",
       "reverb_zones[0].size z is -1; sizes are above 0"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [1,1,1], "room": 1}]})",
       "reverb_zones[0].room is 1; use 0 to 0.99"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [1,1,1], "damping": 1.25}]})",
       "reverb_zones[0].damping is 1.25; use 0 to 1"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [1,1,1], "mix": 1e39}]})",
       "reverb_zones[0].mix is inf; use 0 to 1"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [1,1,1], "fade": 1000.5}]})",
       "reverb_zones[0].fade is 1000.5; use 0 to 1000"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [1,1,1], "colour": 1}]})",
       "unknown field `colour`, expected one of `name`, `center`, `size`, `room`, `damping`, `mix`, `fade` at line 1 "
       "column 76"},
      {R"({"reverb_zones": [{"name": "c", "center": [0,0,0], "size": [20, 8]}]})",
       "invalid length 2, expected an array of length 3 at line 1 column 66"},
      {R"({"ducking": [{"bus": "drums", "under": "voice"}]})",
       "unknown variant `drums`, expected one of `music`, `sfx`, `voice`, `ui` at line 1 column 28"},
      {R"({"ducking": [["music"]]})", "invalid length 1, expected struct Duck with 5 elements at line 1 column 22"},
      {R"({"ducking": [{"bus": "music", "under": "voice", "volume": null}]})",
       "invalid type: null, expected f32 at line 1 column 62"},
      {R"({"ducking": [{"under": "voice"}]})", "missing field `bus` at line 1 column 31"},
      {"{\"ducking\": [\n  {\"bus\": \"music\",}\n]}", "trailing comma at line 2 column 19"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text), message) << text;
}

}  // namespace
}  // namespace hv::audio
