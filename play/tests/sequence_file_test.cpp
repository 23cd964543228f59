#include <gtest/gtest.h>

#include "play/files/sequence_file.h"

namespace hv::play {
namespace {

std::string sequence_error(std::string_view text) {
  auto r = SequenceDef::from_text("sequences/intro.json", text);
  return r ? "read" : r.error().message;
}

TEST(SequenceFile, ReadsAndSortsEventsStably) {
  auto s = SequenceDef::from_text("intro", R"({
    "events": [{"t": 3, "cue": "C"}, {"t": 1, "cue": "A"}, {"t": 1, "sound": "B", "bus": "music", "volume": 0.5}],
    "camera": [{"t": 0, "look_at": [0, 1, 2], "ease": "smooth"}, {"t": 0, "fov": 1}, {"t": 2.5, "fov": 179}],
    "tracks": [{"entity": "door", "keys": [{"t": 0, "scale": 2}, {"t": 1, "scale": [1, 2, 3], "ease": "step"}]}],
    "length": 3
  })");
  ASSERT_TRUE(s) << s.error().message;
  ASSERT_EQ(s->events.size(), 3u);
  EXPECT_EQ(s->events[0].cue, "A");
  EXPECT_EQ(s->events[1].sound, "B");
  EXPECT_EQ(s->events[1].bus, audio::Bus::Music);
  EXPECT_EQ(s->events[2].cue, "C");
  EXPECT_EQ(s->camera[0].ease, Ease::Smooth);
  EXPECT_EQ(s->tracks[0].keys[0].scale, engine::ScaleDesc(2.0f));
  EXPECT_EQ(s->tracks[0].keys[1].ease, Ease::Step);
  EXPECT_TRUE(s->restore_camera);
  EXPECT_EQ(s->length, 3.0f);

  auto only_events = SequenceDef::from_text("x", R"({"events": [{"t": 0.5, "cue": "go"}], "length": null})");
  ASSERT_TRUE(only_events);
  EXPECT_FALSE(only_events->length);
  // A key given twice is not refused: the text is parsed to a value first.
  EXPECT_EQ(sequence_error(R"({"events": [{"t": 1, "t": 2, "cue": "x"}]})"), "read");
}

TEST(SequenceFile, TheSevenChecksInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "a sequence needs camera keys, tracks or events"},
      {R"({"camera": [{"t": -0.5}]})", "camera[0].t is -0.5; times start at 0"},
      {R"({"camera": [{"t": 2}, {"t": 1.5}]})",
       "camera[1].t is 1.5, before the key ahead of it (2); keys go in time order"},
      {R"({"camera": [{"t": 0}, {"t": -0.25}]})", "camera[1].t is -0.25; times start at 0"},
      {R"({"tracks": [{"entity": "a", "keys": [{"t": 1}, {"t": -1}]}]})", "tracks[0].keys[1].t is -1; times start at 0"},
      {R"({"camera": [{"t": 0, "look_at": [0, 0, 0]}, {"t": 1, "yaw": 90}]})",
       "camera keys aim with look_at or with yaw and pitch, not both"},
      {R"({"camera": [{"t": 0, "fov": 0.5}]})", "camera[0].fov is 0.5; use 1 to 179 degrees"},
      {R"({"camera": [{"t": 0, "fov": 180}]})", "camera[0].fov is 180; use 1 to 179 degrees"},
      {R"({"tracks": [{"entity": "   ", "keys": [{"t": 0}]}]})", "tracks[0].entity is empty; give an entity name"},
      {R"({"tracks": [{"entity": " Door ", "keys": []}]})", "tracks[0] ( Door ) has no keys"},
      {R"({"tracks": [{"entity": "a", "keys": [{"t": 0}]}, {"entity": "b", "keys": [{"t": 1}, {"t": 0}]}]})",
       "tracks[1].keys[1].t is 0, before the key ahead of it (1); keys go in time order"},
      {R"({"events": [{"t": -1, "cue": "x"}]})", "events[0].t is -1; times start at 0"},
      {R"({"events": [{"t": 1, "cue": "x", "sound": "y"}]})", "events[0]: give one of sound or cue"},
      {R"({"events": [{"t": 1}]})", "events[0]: give one of sound or cue"},
      {R"({"events": [{"t": 1, "cue": "x", "volume": 1}]})", "events[0]: volume and bus go with sound"},
      {R"({"events": [{"t": 4, "cue": "x"}], "camera": [{"t": 2.5}], "length": 3})",
       "length is 3, shorter than the last key or event at 4"},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(sequence_error(text), std::string("sequences/intro.json: ") + reason) << text;
  EXPECT_EQ(sequence_error(R"({"events": [{"t": 3, "cue": "x"}], "length": 3})"), "read");
}

TEST(SequenceFile, ShapeAndNumberErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"camera": [{"t": 0}], "restore_camera": null})", "invalid type: null, expected a boolean"},
      {R"({"camera": null})", "invalid type: null, expected a sequence"},
      {R"({"camera": [{"t": 0, "ease": null}]})", "invalid type: null, expected string or map"},
      {R"({"camera": [{"t": 0, "ease": "bounce"}]})",
       "unknown variant `bounce`, expected one of `linear`, `smooth`, `step`"},
      {R"({"tracks": [{"entity": "a", "keys": [{"t": 0, "scale": "2"}]}]})",
       "data did not match any variant of untagged enum Scale"},
      {R"({"tracks": [{"entity": "a", "keys": [{"t": 0, "scale": [1, 2]}]}]})",
       "data did not match any variant of untagged enum Scale"},
      {R"({"camera": [{"t": 0, "position": [1, 2]}]})", "invalid length 2, expected an array of length 3"},
      {R"({"events": [{"t": 0, "sound": "s", "bus": "master"}]})",
       "unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`"},
      {R"({"tracks": [{"keys": []}]})", "missing field `entity`"},
      {R"({"camera": [5]})", "invalid type: integer `5`, expected struct CamKey"},
      {R"([])", "invalid type: sequence, expected struct SequenceDef"},
      {R"({"camera": [], "speed": 2})",
       "unknown field `speed`, expected one of `camera`, `tracks`, `events`, `length`, `restore_camera`"},
      // The number check runs over the whole value first, unknown keys too.
      {R"({"zzz": 1e39})", "zzz is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"camera": [{"t": 0, "position": [0, 1e39, 0]}]})",
       "camera[0].position[1] is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"camera": [)", "EOF while parsing a list at line 1 column 12"},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(sequence_error(text), std::string("sequences/intro.json: ") + reason) << text;
}

}  // namespace
}  // namespace hv::play
