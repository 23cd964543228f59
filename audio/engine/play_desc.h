#pragma once
// The options of playing a sound as scripts and commands give them: an
// object of `volume`, `pitch`, `loop`, `position`, `max_distance` and `bus`
// (or an array of all six in that order), every key optional.

#include <array>
#include <optional>

#include "audio/engine/audio_engine.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::audio {

struct PlayDesc {
  std::optional<float> volume;
  std::optional<float> pitch;
  std::optional<bool> loop;
  std::optional<std::array<float, 3>> position;
  std::optional<float> max_distance;
  std::optional<Bus> bus;
  bool operator==(const PlayDesc&) const = default;
};

// Null reads as all defaults. A failure is the reader's own message
// ("unknown field `volum`, expected one of `volume`, ...", "invalid length 2,
// expected struct PlayDesc with 6 elements", "unknown variant `master`, ...");
// scripts put "play_sound options: " in front, the play command a hint after.
Result<PlayDesc> read_play_desc(const json::Value& options);

// Defaults and bounds: volume 1 (below 0, or not a number, is 0), pitch 1
// (else as given), no loop, flat unless a position is given, max_distance 30
// (below 0.1, or not a number, is 0.1), bus sfx.
PlayOptions play_options(const PlayDesc& desc);

json::Form<PlayDesc> json_form(json::Tag<PlayDesc>);

}  // namespace hv::audio
