/*
 * Pins down what a kind name and a seed turn into: JSON descriptions of short sound effects and of
 * longer music beds. For effects, the seed goes through mix_seed to a variation from -3 to 3 that
 * shifts pitches, and variation() repeats that step so the tests can choose seeds by the shift
 * they cause. Effects are compared as whole values, as text or field by field. A music bed is
 * first split by bed() into its parts, whose frequencies note_of() turns back into note numbers.
 * The expected numbers depend on mix_seed, so changing its output breaks the seeded expectations
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/synth/generators.h"
#include "audio/synth/validate.h"
#include "json/text/writer.h"

namespace hv::audio {
namespace {

// The remainder is 0 to 6, so the result is -3 to 3. For seed 0 the remainder is 3, which makes it
// the seed with no shift.
int variation(uint64_t seed) { return static_cast<int>(mix_seed(seed) % 7) - 3; }

// A missing key gives NaN, which fails the equality, near and ordering checks below instead of
// crashing the test.
double num(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m ? m->as_double() : NAN;
}

// Returns a reference into desc, so desc must outlive its use. A temporary is fine only within the
// same full expression, as in the footstep lambda below.
const json::Value& layer(const json::Value& desc, std::size_t i) { return desc.find("layers")->items()[i]; }

// The order matches the list in the unknown-kind message. The loop over every kind covers just
// what is listed here, so a new kind has to be added by hand.
const char* kKinds[] = {"click", "confirm", "cancel",  "hover",  "coin",   "pickup", "powerup", "hit",
                        "hurt",  "die",     "jump",    "land",   "footstep", "explode", "whoosh", "laser",
                        "open",  "close",   "error",   "success", "notify", "blip",   "chirp"};

TEST(MixSeed, ExamplesAndVariations) {
  EXPECT_EQ(mix_seed(0), 0xd67411c4baf265e9ull);
  EXPECT_EQ(variation(0), 0);
  EXPECT_EQ(variation(1), -3);
  EXPECT_EQ(variation(2), 1);
  EXPECT_EQ(variation(10), 3);
  EXPECT_EQ(variation(42), -2);
}

TEST(SoundEffects, KindsMatchAfterLoweringAndUnknownOnesListAll) {
  EXPECT_EQ(*generate_sound_effect("Coin", 5), *generate_sound_effect("coin", 5));
  EXPECT_EQ(*generate_sound_effect("COIN", 5), *generate_sound_effect("coin", 5));
  const std::string all =
      "click, confirm, cancel, hover, coin, pickup, powerup, hit, hurt, die, jump, land, footstep, explode, whoosh, "
      "laser, open, close, error, success, notify, blip, chirp";
  // The message shows the name after lowering but with its space kept, hence two spaces before
  // "coin". Lowering is the only clean-up a name gets.
  EXPECT_EQ(generate_sound_effect(" Coin", 0).error().message, "unknown sound kind  coin; use " + all);
  EXPECT_EQ(generate_sound_effect("", 0).error().message, "unknown sound kind ; use " + all);
}

TEST(SoundEffects, EveryKindAndSeedReadsBackAndKeepsItsForm) {
  for (const char* kind : kKinds) {
    // The first five seeds give variations 0, -3, 1, 3 and -2; the last one does not fit in 32
    // bits.
    for (uint64_t seed : {0ull, 1ull, 2ull, 10ull, 42ull, 12345678901ull}) {
      auto d = generate_sound_effect(kind, seed);
      ASSERT_TRUE(d) << kind << ": " << d.error().message;
      ASSERT_TRUE(parse_synth_desc(json::to_text(*d))) << kind;
      const bool layered = d->contains("layers");
      // A description has either layers or a wave of its own, never both and never neither.
      EXPECT_EQ(layered, !d->contains("wave")) << kind;
    }
  }
}

TEST(SoundEffects, PitchesFollowTheSeed) {
  auto coin0 = *generate_sound_effect("coin", 0);
  EXPECT_NEAR(num(layer(coin0, 0), "freq"), 987.77, 0.01);
  EXPECT_NEAR(num(layer(coin0, 1), "freq"), 1318.51, 0.01);
  // Seed 10 is variation 3, and here each step is a semitone: 987.77 * 2^(3/12) = 1174.66. Both
  // layers move together, so the interval between them stays the same.
  auto coin10 = *generate_sound_effect("coin", 10);
  EXPECT_NEAR(num(layer(coin10, 0), "freq"), 1174.66, 0.01);
  EXPECT_NEAR(num(layer(coin10, 1), "freq"), 1567.98, 0.01);
  // Computed pitches are single precision, written widened.
  EXPECT_EQ(num(*generate_sound_effect("jump", 0), "freq_end"), double(std::exp2(3.0f / 12.0f) * 440.0f));
  EXPECT_EQ(num(*generate_sound_effect("jump", 0), "duration"), 0.16);

  struct Glide {
    uint64_t seed;
    double from, to;
  };
  // Click moves by a third of a semitone per step, so variation -3 lowers it by one semitone: 1200
  // * 2^(-1/12) = 1132.65. Start and end are scaled alike.
  for (Glide g : {Glide{1, 1132.65, 849.49}, Glide{0, 1200, 900}, Glide{10, 1271.36, 953.52}}) {
    auto click = *generate_sound_effect("click", g.seed);
    EXPECT_NEAR(num(click, "freq"), g.from, 0.01) << g.seed;
    EXPECT_NEAR(num(click, "freq_end"), g.to, 0.01) << g.seed;
  }
  // Footstep does not grow steadily with the variation: -3 and 3 both leave 90 Hz, while -2 gives
  // 90 * 2^(-2/12) = 80.18 and 2 gives 101.02.
  auto step = [](uint64_t seed) { return num(layer(*generate_sound_effect("footstep", seed), 1), "freq"); };
  EXPECT_EQ(step(1), 90);
  EXPECT_EQ(step(10), 90);
  EXPECT_NEAR(step(42), 80.18, 0.01);  // v = -2
  // None of the seeds used above has variation 2, so the first one that does is searched for.
  uint64_t plus_two = 0;
  while (variation(plus_two) != 2) ++plus_two;
  EXPECT_NEAR(step(plus_two), 101.02, 0.01);
  // These seeds have variations 0, -3 and 3, the middle and both extremes, so a value equal for
  // all three does not follow the pitch shift.
  for (uint64_t seed : {0ull, 1ull, 10ull}) {
    EXPECT_EQ(*generate_sound_effect("whoosh", seed), *generate_sound_effect("whoosh", 0));
    EXPECT_EQ(*generate_sound_effect("explode", seed), *generate_sound_effect("explode", 0));
    EXPECT_EQ(num(layer(*generate_sound_effect("hit", seed), 1), "freq_end"), 60);
    EXPECT_EQ(num(layer(*generate_sound_effect("land", seed), 1), "freq_end"), 55);
  }
}

TEST(SoundEffects, TheRecipeIsWrittenAsTheTableGivesIt) {
  // Exact text also fixes the key order and number form: the computed freq shows its widened
  // single-precision digits, while table values such as 0.002 stay short.
  EXPECT_EQ(json::to_text(*generate_sound_effect("hover", 0)),
            R"({"attack":0.002,"duration":0.04,"freq":1046.502197265625,"release":0.03,"volume":0.25,"wave":"sine"})");
  EXPECT_EQ(json::to_text(*generate_sound_effect("hit", 0)),
            R"({"duration":0.22,"layers":[{"attack":0.001,"duration":0.08,"release":0.06,"volume":0.9,"wave":"noise"},)"
            R"({"attack":0.001,"decay":0.05,"duration":0.18,"freq":180.0,"freq_end":60.0,"release":0.08,"sustain":0.2,)"
            R"("volume":0.7,"wave":"square"}],"volume":0.7})");
}

// The vectors point at layers inside desc and keep their order there, so they are usable only
// while that desc is alive and unchanged.
struct Bed {
  json::Value desc;
  std::vector<const json::Value*> pad, bass, lead, hits;
};

// Note numbers count semitones with 440 Hz as 69, so 261.63 Hz gives 60. Rounding absorbs the
// single-precision error of the frequencies.
int note_of(double hz) { return static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440))); }

Bed bed(std::string_view kind, uint64_t seed, std::optional<float> duration = std::nullopt) {
  Bed b;
  auto d = generate_music(kind, seed, duration);
  EXPECT_TRUE(d) << d.error().message;
  // The copy comes before the loop because the pointers must lead into b.desc; d is gone once the
  // function returns.
  b.desc = *d;
  const double volume_of_pad[] = {0.12, 0.1};
  for (const json::Value& l : b.desc.find("layers")->items()) {
    const std::string_view wave = l.find("wave")->as_string();
    const double volume = num(l, "volume");
    // Layers carry no part name, so wave and volume identify them. Noise is tested first, whatever
    // its volume; a layer that matches nothing is left out of all four lists.
    if (wave == "noise") {
      b.hits.push_back(&l);
    } else if (volume == 0.28) {
      b.bass.push_back(&l);
    } else if (volume == 0.22) {
      b.lead.push_back(&l);
    } else if (volume == volume_of_pad[0] || volume == volume_of_pad[1]) {
      b.pad.push_back(&l);
    }
  }
  return b;
}

TEST(Music, KindsAndDurations) {
  EXPECT_EQ(*generate_music("MENU", 3, std::nullopt), *generate_music("menu", 3, std::nullopt));
  EXPECT_EQ(generate_music("Jazz", 0, std::nullopt).error().message,
            "unknown music kind Jazz; use menu, explore, battle, victory, defeat, chill, tense");
  // Both arguments are bad here, and the kind is the one reported. Unlike the sound effect
  // message, this one repeats the name as it was given.
  EXPECT_EQ(generate_music("Jazz", 0, 0.0f).error().message,
            "unknown music kind Jazz; use menu, explore, battle, victory, defeat, chill, tense");
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    EXPECT_EQ(generate_music("menu", 0, bad).error().message, "`duration` must be above 0") << bad;
  }
  struct Length {
    const char* kind;
    double seconds;
  };
  for (Length l : {Length{"menu", 20}, Length{"victory", 8}, Length{"defeat", 13.333}, Length{"battle", 13.714}}) {
    EXPECT_NEAR(num(*generate_music(l.kind, 0, std::nullopt), "duration"), l.seconds, 0.001) << l.kind;
  }
  // A duration above 30 seconds is shortened to 30, not refused.
  EXPECT_EQ(num(*generate_music("chill", 0, 31.0f), "duration"), 30);
}

TEST(Music, MenuWithSeedZero) {
  Bed b = bed("menu", 0);
  // A beat is 0.625 s, so 20 s hold 32 beats or 8 bars: 8 * 3 pad notes, 8 * 2 bass notes and 32
  // lead notes make 72.
  EXPECT_EQ(b.desc.find("layers")->size(), 72u);
  EXPECT_EQ(b.pad.size(), 24u);
  EXPECT_EQ(b.bass.size(), 16u);
  EXPECT_EQ(b.lead.size(), 32u);
  EXPECT_EQ(num(b.desc, "volume"), 0.85);
  const int motif[] = {60, 76, 69, 74};
  for (std::size_t i = 0; i < b.lead.size(); ++i) EXPECT_EQ(note_of(num(*b.lead[i], "freq")), motif[i % 4]) << i;
  const int bass[] = {36, 36, 43, 43};
  for (std::size_t i = 0; i < b.bass.size(); ++i) EXPECT_EQ(note_of(num(*b.bass[i], "freq")), bass[i % 4]) << i;
  // The pad: C3 F3 A3 in every bar, the order of the chord.
  const int chord[] = {48, 53, 57};
  for (std::size_t i = 0; i < b.pad.size(); ++i) EXPECT_EQ(note_of(num(*b.pad[i], "freq")), chord[i % 3]);
  // Once per beat, some pushed half a beat late.
  int pushed = 0;
  for (std::size_t i = 0; i < b.lead.size(); ++i) {
    // What remains after taking away the beat's own time is the push, either 0 or half of 0.625.
    double late = num(*b.lead[i], "delay") - 0.625 * i;
    EXPECT_TRUE(std::fabs(late) < 1e-4 || std::fabs(late - 0.3125) < 1e-4) << i;
    pushed += late > 0.1;
  }
  EXPECT_GT(pushed, 0);
}

TEST(Music, OtherSeedsAndMoods) {
  Bed menu1 = bed("menu", 1);
  // Seed 1 plays a lead note every second beat, 16 in place of 32, which accounts for the drop
  // from 72 layers to 56.
  EXPECT_EQ(menu1.desc.find("layers")->size(), 56u);
  const int motif[] = {62, 62, 69, 83, 81};
  ASSERT_EQ(menu1.lead.size(), 16u);
  for (std::size_t i = 0; i < menu1.lead.size(); ++i) {
    EXPECT_EQ(note_of(num(*menu1.lead[i], "freq")), motif[i % 5]) << i;
    EXPECT_NEAR(num(*menu1.lead[i], "delay"), 1.25 * i, 1e-4);
  }
  Bed chill = bed("chill", 0);
  const int chord[] = {38, 43, 47};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(note_of(num(*chill.pad[i], "freq")), chord[i]);
    EXPECT_EQ(num(*chill.pad[i], "volume"), 0.1);
  }
  const int chill_motif[] = {62, 69, 66, 71};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(note_of(num(*chill.lead[i], "freq")), chill_motif[i]);
  Bed tense = bed("tense", 0);
  ASSERT_EQ(tense.hits.size(), 16u);
  // Hits fall on the odd multiples of 0.6 s: 0.6, 1.8, 3.0 and so on up to 18.6.
  for (std::size_t i = 0; i < tense.hits.size(); ++i) EXPECT_NEAR(num(*tense.hits[i], "delay"), 0.6 * (2 * i + 1), 1e-4);
  EXPECT_TRUE(bed("explore", 0).hits.empty());
  Bed battle = bed("battle", 7, 30.0f);
  EXPECT_EQ(battle.desc.find("layers")->size(), 191u);
}

TEST(Music, AVeryShortBedAndLayersNearTheEnd) {
  Bed tiny = bed("menu", 0, 0.001f);
  EXPECT_EQ(num(tiny.desc, "duration"), double(0.001f));
  EXPECT_EQ(tiny.pad.size(), 3u);
  EXPECT_EQ(tiny.bass.size(), 1u);
  // The lead note of the first beat may be pushed late, past the end of so short a bed, and then
  // it is dropped.
  EXPECT_LE(tiny.lead.size(), 1u);
  EXPECT_TRUE(tiny.hits.empty());
  for (const json::Value* l : tiny.pad) EXPECT_EQ(num(*l, "duration"), double(0.05f));
  // Not a whole number of beats: nothing starts at or after the end, and a
  // late layer is cut to what is left (never below 0.05 s).
  for (uint64_t seed : {0ull, 1ull, 2ull, 3ull}) {
    Bed b = bed("battle", seed, 5.3f);
    for (const json::Value& l : b.desc.find("layers")->items()) {
      const double start = num(l, "delay"), length = num(l, "duration");
      EXPECT_LT(start, double(5.3f));
      EXPECT_GE(length, double(0.05f) - 1e-9);
      if (l.find("wave")->as_string() != "noise") {
        // The extra 0.05 is for the minimum length: a layer starting at 5.29 has 0.01 s left, is
        // raised to 0.05 and ends at 5.34.
        EXPECT_LE(start + length, 5.3 + 0.05 + 1e-4);
      }
    }
  }
}

}  // namespace
}  // namespace hv::audio
