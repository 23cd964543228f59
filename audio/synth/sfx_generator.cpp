// The sound-effect recipes. Fixed numbers are written as the decimals of the
// tables; pitches are computed in single precision and written widened.

#include <array>
#include <cmath>

#include "platform/text/ascii_case.h"
#include "audio/synth/generators.h"
#include "audio/synth/recipe_text.h"

namespace hv::audio {
namespace {

// How a recipe's pitch follows the variation v (-3..3 semitones).
struct Pitch {
  // Semis counts from 440 Hz and follows v. Scaled, Click and Step move a base in Hz by v, by half
  // of v and by v's remainder by 3. Fixed ignores v, and None leaves the key out of the object.
  enum Kind : uint8_t { None, Semis, Scaled, Click, Step, Fixed };
  Kind kind = None;
  float arg = 0;  // semitones from 440 Hz, or the base in Hz
};
constexpr Pitch none() { return {}; }
constexpr Pitch p(float k) { return {Pitch::Semis, k}; }
constexpr Pitch scaled(float base) { return {Pitch::Scaled, base}; }  // base·2^(v/12)
constexpr Pitch click(float base) { return {Pitch::Click, base}; }    // base·2^(c/12)
constexpr Pitch step(float base) { return {Pitch::Step, base}; }      // base·2^(r/12)
constexpr Pitch fixed(float hz) { return {Pitch::Fixed, hz}; }

// put() compares against this exactly, so -1 can't serve as a real value in the tables, while 0 is
// an ordinary number and is written.
constexpr double kNo = -1;  // a number left out of the recipe

// One tone: the single-layer kinds' top level, or one layer of the others.
struct Tone {
  const char* wave;
  Pitch freq, freq_end;
  double delay, duration, attack, decay, sustain, release, vibrato_hz, vibrato_depth, volume;
};

// Becomes a top-level object with the tone's keys directly in it and no layers array.
struct Single {
  const char* kind;
  Tone tone;
};

// layers always has room for three. In a two-layer recipe the third Tone is zero-filled and its
// wave is null, so count must match the entries written, or tone() would be handed that null.
struct Layered {
  const char* kind;
  double duration, volume;
  std::array<Tone, 3> layers;
  std::size_t count;
};

// Values are positional, in the order of Tone's fields. For jump, p(-9) to p(3) at v = 0 is a
// glide from about 262 to 523 Hz, one octave.
constexpr Single kSingles[] = {
    {"click", {"square", click(1200), click(900), kNo, 0.05, 0.001, 0.02, 0.2, 0.02, kNo, kNo, 0.45}},
    {"cancel", {"saw", p(-5), p(-14), kNo, 0.14, 0.005, 0.05, 0.3, 0.06, kNo, kNo, 0.4}},
    {"hover", {"sine", p(15), none(), kNo, 0.04, 0.002, kNo, kNo, 0.03, kNo, kNo, 0.25}},
    {"pickup", {"triangle", p(-2), p(10), kNo, 0.22, 0.01, 0.06, 0.4, 0.08, kNo, kNo, 0.5}},
    {"hurt", {"saw", p(-7), p(-19), kNo, 0.28, 0.005, 0.08, 0.35, 0.12, 8, 1.5, 0.5}},
    {"jump", {"square", p(-9), p(3), kNo, 0.16, 0.005, 0.04, 0.4, 0.06, kNo, kNo, 0.45}},
    {"whoosh", {"noise", none(), none(), kNo, 0.35, 0.05, 0.1, 0.4, 0.15, kNo, kNo, 0.45}},
    {"laser", {"saw", p(21), p(-19), kNo, 0.22, 0.002, 0.05, 0.25, 0.08, kNo, kNo, 0.4}},
    {"open", {"triangle", p(-14), p(-2), kNo, 0.3, 0.02, kNo, kNo, 0.12, kNo, kNo, 0.45}},
    {"close", {"triangle", p(-2), p(-19), kNo, 0.28, 0.01, kNo, kNo, 0.12, kNo, kNo, 0.45}},
    {"notify", {"sine", p(7), p(12), kNo, 0.2, 0.01, kNo, kNo, 0.1, kNo, kNo, 0.4}},
    {"blip", {"square", p(3), none(), kNo, 0.07, 0.002, kNo, kNo, 0.04, kNo, kNo, 0.4}},
    {"chirp", {"sine", p(9), p(21), kNo, 0.12, 0.005, kNo, kNo, 0.05, 12, 0.8, 0.4}},
};

// The two numbers after the name are the whole sound's duration and volume. A layer's delay counts
// from the sound's start: coin's second tone begins at 0.08 s, just as the first ends, and stops
// at 0.26 s, inside the total of 0.28. The renderer cuts off whatever runs past the total, so keep
// delay plus duration within it.
constexpr Layered kLayered[] = {
    {"confirm", 0.18, 0.55,
     {{{"sine", p(3), none(), kNo, 0.08, 0.005, kNo, kNo, 0.04, kNo, kNo, 0.7},
       {"sine", p(7), none(), 0.07, 0.1, 0.005, kNo, kNo, 0.05, kNo, kNo, 0.6}}},
     2},
    {"coin", 0.28, 0.55,
     {{{"square", p(14), none(), kNo, 0.08, 0.002, 0.04, 0.3, 0.04, kNo, kNo, 0.7},
       {"square", p(19), none(), 0.08, 0.18, 0.002, 0.05, 0.25, 0.1, kNo, kNo, 0.65}}},
     2},
    {"powerup", 0.55, 0.5,
     {{{"saw", p(-9), p(15), kNo, 0.45, 0.02, kNo, 0.6, 0.12, kNo, kNo, 0.45},
       {"sine", p(3), p(27), kNo, 0.5, 0.02, kNo, kNo, 0.15, kNo, kNo, 0.35}}},
     2},
    {"hit", 0.22, 0.7,
     {{{"noise", none(), none(), kNo, 0.08, 0.001, kNo, kNo, 0.06, kNo, kNo, 0.9},
       {"square", scaled(180), fixed(60), kNo, 0.18, 0.001, 0.05, 0.2, 0.08, kNo, kNo, 0.7}}},
     2},
    {"die", 0.7, 0.55,
     {{{"saw", p(-12), p(-33), kNo, 0.65, 0.01, 0.2, 0.3, 0.25, kNo, kNo, 0.5},
       {"noise", none(), none(), 0.05, 0.4, 0.01, kNo, kNo, 0.3, kNo, kNo, 0.35}}},
     2},
    {"land", 0.16, 0.55,
     {{{"noise", none(), none(), kNo, 0.08, 0.001, kNo, kNo, 0.06, kNo, kNo, 0.5},
       {"triangle", scaled(120), fixed(55), kNo, 0.14, 0.001, kNo, kNo, 0.08, kNo, kNo, 0.55}}},
     2},
    {"footstep", 0.1, 0.4,
     {{{"noise", none(), none(), kNo, 0.06, 0.001, kNo, kNo, 0.05, kNo, kNo, 0.55},
       {"sine", step(90), none(), kNo, 0.05, 0.001, kNo, kNo, 0.04, kNo, kNo, 0.35}}},
     2},
    {"explode", 0.85, 0.75,
     {{{"noise", none(), none(), kNo, 0.5, 0.001, 0.15, 0.35, 0.3, kNo, kNo, 1},
       {"sine", fixed(80), fixed(30), kNo, 0.7, 0.005, kNo, kNo, 0.35, kNo, kNo, 0.9},
       {"square", fixed(140), fixed(40), 0.02, 0.35, 0.001, kNo, kNo, 0.2, kNo, kNo, 0.45}}},
     3},
    {"error", 0.35, 0.5,
     {{{"square", p(-5), none(), kNo, 0.12, 0.005, kNo, kNo, 0.05, kNo, kNo, 0.55},
       {"square", p(-9), none(), 0.14, 0.18, 0.005, kNo, kNo, 0.08, kNo, kNo, 0.55}}},
     2},
    {"success", 0.45, 0.5,
     {{{"sine", p(-2), none(), kNo, 0.12, 0.01, kNo, kNo, 0.05, kNo, kNo, 0.55},
       {"sine", p(2), none(), 0.12, 0.12, 0.01, kNo, kNo, 0.05, kNo, kNo, 0.55},
       {"sine", p(5), none(), 0.24, 0.2, 0.01, kNo, kNo, 0.1, kNo, kNo, 0.6}}},
     3},
};

// Serves the error message only. Lookup walks the two tables, so a new recipe needs its name here
// too.
constexpr const char* kSfxKinds[] = {"click", "confirm", "cancel", "hover",   "coin",     "pickup",  "powerup", "hit",
                                     "hurt",  "die",     "jump",   "land",    "footstep", "explode", "whoosh",  "laser",
                                     "open",  "close",   "error",  "success", "notify",   "blip",    "chirp"};

float pitch_hz(Pitch pitch, int v) {
  float exponent = 0;
  float base = pitch.arg;
  switch (pitch.kind) {
    case Pitch::None: return 0;
    case Pitch::Fixed: return pitch.arg;
    // The cast to int drops fractions, so p() works in whole semitones. p(-5) with v = 2 is -3
    // semitones from 440 Hz, about 370 Hz.
    case Pitch::Semis: exponent = static_cast<float>(v + static_cast<int>(pitch.arg)); base = 440; break;
    case Pitch::Scaled: exponent = static_cast<float>(v); break;
    // Integer division truncates toward zero, so v from -3 to 3 gives -1, -1, 0, 0, 0, 1, 1 and
    // the click varies by one semitone at most.
    case Pitch::Click: exponent = static_cast<float>(v / 2); break;
    // The remainder keeps the sign of v, so -3 to 3 gives 0, -2, -1, 0, 1, 2, 0.
    case Pitch::Step: exponent = static_cast<float>(v % 3); break;
  }
  return clamp_pitch(std::exp2(exponent / 12.0f) * base);
}

void put(json::Value& obj, const char* key, double v) {
  if (v != kNo) obj.set(key, json::Value(v));
}

void put_pitch(json::Value& obj, const char* key, Pitch pitch, int v) {
  if (pitch.kind == Pitch::None) return;
  // A fixed pitch is written as the table has it, without the clamp that varied ones get in
  // pitch_hz().
  if (pitch.kind == Pitch::Fixed) {
    obj.set(key, json::Value(static_cast<double>(pitch.arg)));
  } else {
    obj.set(key, json::Value(pitch_hz(pitch, v)));
  }
}

// Builds both a single-layer sound and one entry of a layers array, as the two use the same keys.
// Numbers marked kNo and pitches of kind None leave no key behind.
json::Value tone(const Tone& t, int v) {
  json::Value o = json::Value::object();
  o.set("wave", t.wave);
  put_pitch(o, "freq", t.freq, v);
  put_pitch(o, "freq_end", t.freq_end, v);
  put(o, "delay", t.delay);
  put(o, "duration", t.duration);
  put(o, "attack", t.attack);
  put(o, "decay", t.decay);
  put(o, "sustain", t.sustain);
  put(o, "release", t.release);
  put(o, "vibrato_hz", t.vibrato_hz);
  put(o, "vibrato_depth", t.vibrato_depth);
  put(o, "volume", t.volume);
  return o;
}

json::Value layered(const Layered& r, int v) {
  json::Value o = json::Value::object();
  o.set("duration", json::Value(r.duration));
  o.set("volume", json::Value(r.volume));
  json::Value layers = json::Value::array();
  // All layers get the same v, so Semis pitches keep their interval: confirm's p(3) and p(7) stay
  // four semitones apart whatever the seed.
  for (std::size_t i = 0; i < r.count; ++i) layers.push_back(tone(r.layers[i], v));
  o.set("layers", std::move(layers));
  return o;
}

}  // namespace

// The multiplication wraps modulo 2^64, and its low bits depend only on the input's low bits.
// Folding the high half down lets the whole seed reach the small remainders callers take. The
// generators must give the same output for the same seed, so changing a constant here changes what
// existing seeds produce.
uint64_t mix_seed(uint64_t s) {
  uint64_t t = (s ^ 0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
  return t ^ (t >> 32);
}

Result<json::Value> generate_sound_effect(std::string_view kind, uint64_t seed) {
  const std::string lowered = ascii_lower(kind);
  // The remainder is taken while still unsigned, giving 0 to 6, and then shifted to -3 to 3: a
  // remainder of 5 means two semitones up.
  const int v = static_cast<int>(mix_seed(seed) % 7) - 3;
  // No name stands in both tables, so the order of the two searches doesn't affect the result.
  for (const Single& r : kSingles) {
    if (lowered == r.kind) return self_checked(tone(r.tone, v));
  }
  for (const Layered& r : kLayered) {
    if (lowered == r.kind) return self_checked(layered(r, v));
  }
  return fail("unknown sound kind " + lowered + "; use " + join_names(kSfxKinds));
}

}  // namespace hv::audio
