#include <gtest/gtest.h>

#include <string>

#include "audio/synth/validate.h"

namespace hv::audio {
namespace {

std::string verdict(std::string_view text) {
  auto desc = SynthDesc::from_text(text);
  if (!desc) return "unread: " + desc.error().message;
  auto v = validate_synth(*desc);
  return v ? "valid" : v.error().message;
}

TEST(ValidateSynth, DefaultsOfTheSingleLayerForm) {
  auto v = validate_synth(*SynthDesc::from_text(R"({"duration": 0.2, "freq": 440})"));
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->duration, 0.2f);
  EXPECT_EQ(v->volume, 1.0f);
  ASSERT_EQ(v->layers.size(), 1u);
  ValidLayer expected;
  expected.freq = expected.freq_end = 440;
  expected.duration = 0.2f;
  EXPECT_EQ(v->layers[0], expected);
  auto noise = validate_synth(*SynthDesc::from_text(R"({"duration": 0.3, "wave": "noise"})"));
  ASSERT_TRUE(noise);
  EXPECT_EQ(noise->layers[0].freq, 440.0f);
  EXPECT_EQ(noise->layers[0].wave, Wave::Noise);
}

TEST(ValidateSynth, EveryRuleInOrderWithItsText) {
  const std::string low = "0.000000000000000000000000000000000000011754944";
  std::string layers20 = R"({"duration": 30, "layers": [)";
  for (int i = 0; i < 20; ++i) layers20 += std::string(i ? "," : "") + R"({"freq": 100, "duration": 30})";
  layers20 += "]}";
  std::string layers513 = R"({"duration": 1, "layers": [)";
  for (int i = 0; i < 513; ++i) layers513 += std::string(i ? "," : "") + R"({"freq": 100})";
  layers513 += "]}";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"freq": 440})", "missing `duration`"},
      {R"({"duration": 0, "freq": 440})", "`duration` must be above 0, got 0"},
      {R"({"duration": -1.5, "freq": 440})", "`duration` must be above 0, got -1.5"},
      {R"({"duration": 1e39, "freq": 440})", "`duration` must be above 0, got inf"},
      {R"({"duration": 31, "freq": 440})", "`duration` must be at most 30 seconds, got 31"},
      {R"({"duration": 1, "freq": 440, "volume": -0.1})", "`volume` must be between 0 and 4, got -0.1"},
      {R"({"duration": 1, "freq": 440, "volume": -0.0})", "valid"},
      {R"({"duration": 0.2})", "missing `freq`"},
      {R"({"duration": 0.3, "wave": "saw"})", "missing `freq`"},
      {R"({"duration": 1, "freq": 19.99})", "`freq` must be between 20 and 20000, got 19.99"},
      {R"({"duration": 1, "freq": 20, "freq_end": 20000})", "valid"},
      {R"({"duration": 1, "freq": 440, "freq_end": 20001})", "`freq_end` must be between 20 and 20000, got 20001"},
      {R"({"duration": 1e-39, "freq": 440})", "`duration` must be between " + low + " and 30, got 0.000000000000000000000000000000000000001"},
      {R"({"duration": 1, "freq": 440, "delay": 31})", "`delay` must be between 0 and 30, got 31"},
      {R"({"duration": 1, "freq": 440, "attack": -1})", "`attack` must be between 0 and 30, got -1"},
      {R"({"duration": 1, "freq": 440, "decay": 30.5})", "`decay` must be between 0 and 30, got 30.5"},
      {R"({"duration": 1, "freq": 440, "sustain": 1.5})", "`sustain` must be between 0 and 1, got 1.5"},
      {R"({"duration": 1, "freq": 440, "release": 99})", "`release` must be between 0 and 30, got 99"},
      {R"({"duration": 1, "freq": 440, "vibrato_hz": 41})", "`vibrato_hz` must be between 0 and 40, got 41"},
      {R"({"duration": 1, "freq": 440, "vibrato_depth": 24})", "valid"},
      {R"({"duration": 1, "freq": 440, "vibrato_depth": 24.5})", "`vibrato_depth` must be between 0 and 24, got 24.5"},
      {R"({"duration": 1, "layers": [{"freq": 1}], "freq": 440})",
       "use either `layers` or the top-level `wave`/`freq` fields, not both"},
      {R"({"duration": 1, "layers": [], "release": 1})",
       "use either `layers` or the top-level `wave`/`freq` fields, not both"},
      {R"({"duration": 1, "layers": []})", "`layers` is empty"},
      {layers513, "`layers` has 513 entries; the limit is 512"},
      {R"({"duration": 1, "layers": [{"freq": 440}, {"freq": 440, "sustain": 1.5}]})",
       "layer 1: `sustain` must be between 0 and 1, got 1.5"},
      {R"({"duration": 1, "layers": [{"wave": "triangle"}]})", "layer 0: missing `freq`"},
      {R"({"duration": 1, "layers": [{"freq": 440, "volume": 4.5}]})", "layer 0: `volume` must be between 0 and 4, got 4.5"},
      {layers20, "the layers add up to 600 seconds; the limit is 480"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(verdict(text), message) << text;
}

TEST(ValidateSynth, TheSoundingTotalCountsOnlyWhatFitsInTheSound) {
  // 16 layers of 30 s = 480 (accepted); one more that starts at 29 s adds 1.
  std::string at_limit = R"({"duration": 30, "layers": [)";
  for (int i = 0; i < 16; ++i) at_limit += std::string(i ? "," : "") + R"({"freq": 100})";
  EXPECT_EQ(verdict(at_limit + "]}"), "valid");
  EXPECT_EQ(verdict(at_limit + R"(,{"freq": 100, "delay": 29}]})"), "the layers add up to 481 seconds; the limit is 480");
  EXPECT_EQ(verdict(at_limit + R"(,{"freq": 100, "delay": 30}]})"), "valid");
}

TEST(ParseSynthDesc, ReadsThenValidates) {
  EXPECT_TRUE(parse_synth_desc(R"({"duration": 0.5, "freq": 300})"));
  EXPECT_EQ(parse_synth_desc(R"({"duration": 0.5, "freq": 300} x)").error().message,
            "invalid synth JSON: trailing characters at line 1 column 32");
  EXPECT_EQ(parse_synth_desc(R"({"duration": 0.5, "colour": 1})").error().message,
            "invalid synth JSON: unknown field `colour`, expected one of `duration`, `volume`, `layers`, `wave`, "
            "`freq`, `freq_end`, `delay`, `attack`, `decay`, `sustain`, `release`, `vibrato_hz`, `vibrato_depth` at "
            "line 1 column 26");
  EXPECT_EQ(parse_synth_desc(R"({"duration": 0.5, "wave": "Sine"})").error().message,
            "invalid synth JSON: unknown variant `Sine`, expected one of `sine`, `square`, `saw`, `triangle`, `noise` "
            "at line 1 column 32");
  EXPECT_EQ(parse_synth_desc(R"({"duration": 0.5})").error().message, "missing `freq`");
}

}  // namespace
}  // namespace hv::audio
