#pragma once
// audio.json: ducking rules (lower one bus while another plays) and reverb
// zones (boxes where sounds on sfx and voice get reverb).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine/bus.h"
#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::audio {

struct Duck {
  Bus bus = Bus::Music;    // the bus that is lowered
  Bus under = Bus::Voice;  // the bus whose sounds lower it
  float volume = 0.3f;
  float attack = 0.15f;
  float release = 0.6f;
  bool operator==(const Duck&) const = default;
};

struct ReverbZone {
  std::string name;
  std::array<float, 3> center{};
  std::array<float, 3> size{};  // the box's full extent on x, y, z
  float room = 0.8f;            // the reverb's feedback
  float damping = 0.5f;
  float mix = 0.5f;   // scales the send level
  float fade = 2.0f;  // depth in metres over which the reverb fades in
  bool operator==(const ReverbZone&) const = default;
};

struct AudioConfig {
  std::vector<Duck> ducking;
  std::vector<ReverbZone> reverb_zones;
  bool operator==(const AudioConfig&) const = default;
};

// Reads and checks the text of audio.json: the reader's message (with
// " at line L column C" where it has a place), else the first failing check,
// rules before zones, each in file order. Touches no engine state.
Result<AudioConfig> read_audio_config(std::string_view text);

json::Form<Duck> json_form(json::Tag<Duck>);
json::Form<ReverbZone> json_form(json::Tag<ReverbZone>);
json::Form<AudioConfig> json_form(json::Tag<AudioConfig>);

}  // namespace hv::audio
