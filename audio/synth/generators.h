#pragma once
// Sound descriptions written from recipes: 23 everyday effect cues and seven
// moods of short loopable music. Both are pure functions of their inputs,
// give a JSON object in the synth format and check that it reads back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::audio {

// The seed-mixing step both generators draw from.
uint64_t mix_seed(uint64_t s);

// One of the 23 kinds ("click", "coin", ... matched after lowering ASCII
// capitals), moved up to three semitones by the seed. An unknown kind is
// "unknown sound kind <lowered kind>; use click, confirm, ...".
Result<json::Value> generate_sound_effect(std::string_view kind, uint64_t seed);

// A music bed of one of the seven moods ("menu", "explore", "battle",
// "victory", "defeat", "chill", "tense"), its motif and rhythm picked by the
// seed, `duration` seconds long (the mood's default length when none; at
// most 30). An unknown kind is "unknown music kind <kind as given>; use
// menu, ..."; a duration not above 0 "`duration` must be above 0".
Result<json::Value> generate_music(std::string_view kind, uint64_t seed, std::optional<float> duration);

}  // namespace hv::audio
