#pragma once
// Cutscene playback: one sequence at a time poses the camera and the
// entities its tracks name, fires its timed sounds and cues, and ends done,
// skipped or stopped. The player is stepped once a tick after the scripts'
// requests were served.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"
#include "platform/core/result.h"
#include "play/files/sequence_file.h"
#include "play/script/sequence_view.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

using SequenceMap = std::map<std::string, std::shared_ptr<const SequenceDef>, std::less<>>;

// Its `length`, else the latest time of any key or event; 0 with none.
float sequence_duration(const SequenceDef& def);

// "no sequence "<name>"; the sequences are a, b", or the text for a game
// without sequences.
std::string missing_sequence_text(const SequenceMap& sequences, std::string_view name);

// The camera as it was before a sequence with camera keys took it over.
struct SavedCamera {
  engine::Vec3 position;
  float yaw = 0, pitch = 0, fov = 0;
  bool fly = false, walk = false;
};

struct SequencePlayback {
  std::string name;
  // One per track: the entity it drives, none when no entity had its name at the start.
  std::vector<std::optional<engine::EntityId>> bindings;
  std::shared_ptr<const SequenceDef> def;
  std::size_t event_cursor = 0;
  std::optional<SavedCamera> saved_camera;  // only with camera keys
  float time = 0;
};

enum class SequenceEventKind : uint8_t { Started, Cue, Done, Skipped, Stopped };
std::string_view sequence_event_kind_name(SequenceEventKind kind);

struct SequenceEvent {
  std::string sequence;
  SequenceEventKind kind = SequenceEventKind::Started;
  std::optional<std::string> cue;
  bool operator==(const SequenceEvent&) const = default;
};

// Poses the camera (when the playback saved it) and the bound entities that
// still exist for the playback's time.
void apply_sequence_at(engine::Engine& engine, const SequencePlayback& playback);

// From the cursor on, the events whose time has come, each once.
std::vector<const Event*> due_sequence_events(SequencePlayback& playback);

struct SequencePlayer {
  SequenceMap sequences;
  std::optional<SequencePlayback> playing;
  // For the scripts' sequence_events(), oldest first.
  std::vector<SequenceEvent> events;

  using Report = std::function<void(std::string)>;
  // Starts `name` (a playing one is stopped first, also the same one);
  // unbound tracks are reported. An unknown name changes nothing.
  Status play(engine::Engine& engine, std::string_view name, const Report& report);
  // Jumps to the end: the last keys, the remaining cues without sounds, then "skipped".
  void skip(engine::Engine& engine);
  // Moves the playing sequence to `seconds`, clamped to 0 and its length,
  // and poses the world there. Events before that time never fire; one at
  // exactly that time fires on the next step.
  void seek(engine::Engine& engine, float seconds);
  // Ends the playing sequence with `kind`, giving the camera back as saved.
  void end(engine::Engine& engine, SequenceEventKind kind);
  // The tick's advance: time, pose, due sounds and cues, "done" at the end.
  void step(engine::Engine& engine, float seconds, const Report& report);
  // Copies the loaded names, the playing sequence and the events not yet
  // cleared into the scripts' view. The game clears `events` once the
  // scripts of a tick have seen them.
  void publish(SequenceView& view) const;
};

// Reads sequences/*.json of the project into `player.sequences`, by name.
// A file that fails is reported and its last good definition kept; a
// sequence whose file is gone is dropped.
void load_sequences(SequencePlayer& player, const std::filesystem::path& folder, const SequencePlayer::Report& report);

}  // namespace hv::play
