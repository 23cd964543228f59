// The music beds: a pad chord each bar, bass on the even beats, a lead line
// repeating a seeded motif, and for two moods soft noise on the off-beats.
// Times and pitches are single precision and written widened.

#include <array>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text/ascii_case.h"
#include "audio/synth/generators.h"
#include "audio/synth/recipe_text.h"

namespace hv::audio {
namespace {

// How often the lead plays: on every second beat, on every beat with some notes pushed half a beat
// late, or whichever of the two a seeded draw picks.
enum class Rhythm : uint8_t { Seeded, EveryTwoBeats, EveryBeatPushed };

// root is a note number as note_hz() reads it; scale and bass_step are semitones above it. bright
// lifts the pad an octave, lets motif notes jump an octave and changes how the motif consumes the
// seed.
struct Mood {
  const char* kind;
  int tempo;
  int root;
  std::array<int, 7> scale;
  bool bright;
  Rhythm rhythm;
  const char* bass_wave;
  const char* lead_wave;
  int bass_step;
  int default_beats;
};

constexpr std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kTense{0, 1, 3, 5, 6, 8, 10};

constexpr Mood kMoods[] = {
    {"menu", 96, 60, kMajor, true, Rhythm::Seeded, "triangle", "sine", 7, 32},
    {"explore", 108, 57, kMinor, false, Rhythm::Seeded, "sine", "triangle", 7, 32},
    {"battle", 140, 55, kMinor, true, Rhythm::EveryBeatPushed, "square", "saw", 7, 32},
    {"victory", 120, 60, kMajor, true, Rhythm::Seeded, "triangle", "square", 7, 16},
    {"defeat", 72, 53, kMinor, false, Rhythm::EveryTwoBeats, "sine", "saw", 7, 16},
    {"chill", 84, 62, kMajor, false, Rhythm::EveryTwoBeats, "sine", "sine", 7, 32},
    {"tense", 100, 56, kTense, false, Rhythm::Seeded, "saw", "triangle", 6, 32},
};
// Used only for the error message; the lookup reads kMoods, so a mood added there must be named
// here as well.
constexpr const char* kMusicKinds[] = {"menu", "explore", "battle", "victory", "defeat", "chill", "tense"};

// Equal temperament with note 69 at 440 Hz: note 57 is twelve semitones lower, which gives 220 Hz.
float note_hz(int note) { return clamp_pitch(440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f)); }

// A layer's length: `wanted`, no longer than what is left of the sound,
// and never below 0.05 s.
float fit(float wanted, float remaining) { return std::max(std::min(wanted, remaining), 0.05f); }

// attack, decay and release are seconds; sustain is a level relative to the peak and volume scales
// the whole layer.
struct Envelope {
  double attack, decay, sustain, release, volume;
};

json::Value note_layer(const char* wave, int note, float start, float duration, const Envelope& e) {
  json::Value l = json::Value::object();
  l.set("wave", wave);
  l.set("freq", json::Value(note_hz(note)));
  l.set("delay", json::Value(start));
  l.set("duration", json::Value(duration));
  l.set("attack", json::Value(e.attack));
  l.set("decay", json::Value(e.decay));
  l.set("sustain", json::Value(e.sustain));
  l.set("release", json::Value(e.release));
  l.set("volume", json::Value(e.volume));
  return l;
}

}  // namespace

Result<json::Value> generate_music(std::string_view kind, uint64_t seed, std::optional<float> duration) {
  const std::string lowered = ascii_lower(kind);
  const Mood* mood = nullptr;
  for (const Mood& m : kMoods) {
    if (lowered == m.kind) mood = &m;
  }
  if (!mood) return fail("unknown music kind " + std::string(kind) + "; use " + join_names(kMusicKinds));

  const float beat = 60.0f / static_cast<float>(mood->tempo);
  float length = duration ? *duration : static_cast<float>(mood->default_beats) * beat;
  // The test is negated so that NaN is refused along with infinity, zero and negatives. Lengths
  // over 30 are shortened instead.
  if (!(std::isfinite(length) && length > 0)) return fail("`duration` must be above 0");
  if (length > 30) length = 30;
  // Whole beats that fit, at least one. The menu mood at its default has a beat of 60 / 96 = 0.625
  // s and a length of 20 s, so 32 beats and 8 bars.
  const uint64_t beats = std::max<uint64_t>(static_cast<uint64_t>(std::floor(length / beat)), 1);
  // Beats after the last whole bar get bass and lead but no new chord: 7 beats make one bar.
  const uint64_t bars = std::max<uint64_t>(beats / 4, 1);

  json::Value pads = json::Value::array(), basses = json::Value::array(), leads = json::Value::array(),
              hits = json::Value::array();

  // Bright moods set the pad one octave under the root, the others two.
  const int pad_base = mood->root - (mood->bright ? 12 : 24);
  const int chord[3] = {pad_base + mood->scale[0], pad_base + 1 + mood->scale[2], pad_base + 2 + mood->scale[4]};
  const Envelope pad{0.08, 0.2, 0.45, 0.25, mood->bright ? 0.12 : 0.1};
  for (uint64_t a = 0; a < bars; ++a) {
    const float start = static_cast<float>(a * 4) * beat;
    if (!(start < length)) break;
    // The 0.05 s taken off leaves a short gap before the next bar's chord.
    for (int note : chord) pads.push_back(note_layer("sine", note, start, fit(4 * beat - 0.05f, length - start), pad));
  }

  const Envelope bass{0.01, 0.08, 0.5, 0.08, 0.28};
  for (uint64_t b = 0; b < beats; b += 2) {
    const float start = static_cast<float>(b) * beat;
    if (!(start < length)) break;
    // Bit 2 of the beat number flips every four beats, so beats 0 and 2 play the low root, 4 and 6
    // the stepped note, and 8 the root again.
    const int note = mood->root - 24 + ((b & 4) != 0 ? mood->bass_step : 0);
    basses.push_back(note_layer(mood->bass_wave, note, start, fit(0.9f * beat, length - start), bass));
  }

  uint64_t stream = mix_seed(mix_seed(seed));
  auto draw = [&] { return stream = mix_seed(stream); };
  // Four to six notes, which the lead repeats until the beats run out.
  const uint64_t motif_length = 4 + stream % 3;
  std::vector<int> motif;
  for (uint64_t i = 0; i < motif_length; ++i) {
    const uint64_t m = mix_seed(stream);
    const uint64_t n = mix_seed(m);
    motif.push_back(mood->root + mood->scale[m % 7] + (mood->bright && n % 3 == 0 ? 12 : 0));
    // m picks the scale degree and n the octave jump, but only bright moods go on from n. The
    // others go on from m, so their next note starts from a value already used to compute n.
    // Changing this alters the tune of every seed.
    stream = mood->bright ? n : m;
  }

  uint64_t step = 2;
  bool pushes = false;
  if (mood->rhythm == Rhythm::EveryBeatPushed) {
    step = 1;
    pushes = true;
  } else if (mood->rhythm == Rhythm::Seeded && draw() % 2 == 0) {
    step = 1;
    pushes = true;
  }
  // Rounded up so that a last odd beat still gets its note: 7 beats at step 2 give 4 notes, on
  // beats 0, 2, 4 and 6.
  const uint64_t lead_notes = (beats + step - 1) / step;
  const Envelope lead{0.01, 0.05, 0.45, 0.06, 0.22};
  for (uint64_t i = 0; i < lead_notes; ++i) {
    float start = static_cast<float>(i * step) * beat;
    // About one note in five moves half a beat late. In a sound no longer than half a beat, a
    // pushed first note falls past the end and the lead stays empty.
    if (pushes && draw() % 5 == 0) start += 0.5f * beat;
    if (!(start < length)) break;
    const float wanted = static_cast<float>(step) * beat * 0.75f;
    leads.push_back(note_layer(mood->lead_wave, motif[i % motif_length], start, fit(wanted, length - start), lead));
  }

  if (lowered == "tense" || lowered == "battle") {
    const uint64_t count = beats / 2;  // (beats - 1) / 2 rounded up
    for (uint64_t h = 0; h < count; ++h) {
      const float start = static_cast<float>(2 * h + 1) * beat;
      if (!(start < length)) break;
      json::Value l = json::Value::object();
      l.set("wave", "noise");
      l.set("delay", json::Value(start));
      l.set("duration", json::Value(0.06));
      l.set("attack", json::Value(0.001));
      l.set("release", json::Value(0.04));
      l.set("volume", json::Value(0.12));
      hits.push_back(std::move(l));
    }
  }

  json::Value layers = json::Value::array();
  // render_layer() seeds noise from a layer's index, so reordering these groups can change how the
  // hits sound.
  for (json::Value* group : {&pads, &basses, &leads, &hits}) {
    for (json::Value& l : group->items()) layers.push_back(std::move(l));
  }
  if (layers.empty()) return fail("music produced no layers");
  json::Value out = json::Value::object();
  out.set("duration", json::Value(length));
  out.set("volume", json::Value(0.85));
  out.set("layers", std::move(layers));
  return self_checked(std::move(out));
}

}  // namespace hv::audio
