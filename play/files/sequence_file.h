#pragma once
// Cutscene files (sequences/<name>.json): timed camera keys, keys for named
// entities, and timed events that play a sound or send a cue to scripts.
// A SequenceDef that reads guarantees what playback relies on: at least one
// list has entries, times are 0 or more, keys are in time order, events are
// sorted by time, each event has one of sound and cue, the camera aims one
// way, every fov is 1 to 179, and a given length covers the last time.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine/bus.h"
#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::play {

// The shape of the stretch that ends at a key.
enum class Ease : uint8_t { Linear, Smooth, Step };

struct CamKey {
  float t = 0;
  std::optional<std::array<float, 3>> position;
  std::optional<std::array<float, 3>> look_at;
  std::optional<float> yaw;    // degrees
  std::optional<float> pitch;  // degrees
  std::optional<float> fov;    // degrees, 1 to 179
  Ease ease = Ease::Linear;
  bool operator==(const CamKey&) const = default;
};

struct EntKey {
  float t = 0;
  std::optional<std::array<float, 3>> position;
  std::optional<std::array<float, 3>> rotation;  // degrees, as an entity's
  std::optional<engine::ScaleDesc> scale;
  Ease ease = Ease::Linear;
  bool operator==(const EntKey&) const = default;
};

struct Track {
  std::string entity;  // looked up when the sequence starts
  std::vector<EntKey> keys;
  bool operator==(const Track&) const = default;
};

struct Event {
  float t = 0;
  std::optional<std::string> sound;
  std::optional<float> volume;
  std::optional<audio::Bus> bus;
  std::optional<std::string> cue;
  bool operator==(const Event&) const = default;
};

struct SequenceDef {
  std::vector<CamKey> camera;
  std::vector<Track> tracks;
  std::vector<Event> events;  // sorted by time once read
  std::optional<float> length;
  bool restore_camera = true;
  bool operator==(const SequenceDef&) const = default;

  // Reads and checks a sequence file; every failure is "<label>: <reason>".
  static Result<SequenceDef> from_text(std::string_view label, std::string_view text);
};

json::Form<Ease> json_form(json::Tag<Ease>);
json::Form<CamKey> json_form(json::Tag<CamKey>);
json::Form<EntKey> json_form(json::Tag<EntKey>);
json::Form<Track> json_form(json::Tag<Track>);
json::Form<Event> json_form(json::Tag<Event>);
json::Form<SequenceDef> json_form(json::Tag<SequenceDef>);

}  // namespace hv::play
