#pragma once
// What every command the editor sends carries: a tag saying what its answer
// is for, and, while it waits, the record that receives the answer.

#include <cstdint>
#include <optional>

#include "engine/sim/one_shot.h"
#include "json/value/value.h"

namespace hv::editor {

// The kind's number is its place.
enum class ReplyKind : uint8_t {
  EntityList,       // list
  Selection,        // get of the primary selection
  Lighting,         // lighting
  TerrainStatus,    // terrain
  Edit,             // set and every other plain edit
  SaveScene,        // save_scene
  Spawn,            // a spawn that completes a history entry
  SelectionMember,  // get of another selected entity
  DuplicateSpawn,   // one spawn of a duplicate of several
  Remove,           // remove
  Camera,           // camera
  Info,             // info
  Materials,        // materials
  Errors,           // errors
  Log,              // log
  Respawn,          // a spawn replayed by undo or redo
  AutosaveSave,     // autosave "save" or "discard"
  AutosaveStatus,   // autosave "status"
  AutosaveRestore,  // autosave "restore"
  ReadGameJson,     // read_file of game.json
  Files,            // files
  WriteGameJson,    // write_file of game.json
  Project,          // project
  Brush,            // paint or sculpt
  Prefab,           // prefab
  NewScript,        // script with new true
  Live,             // a command of the collaboration session
};
inline constexpr int kReplyKindCount = static_cast<int>(ReplyKind::Live) + 1;

inline constexpr uint8_t kJoinsSelection = 1;
// The flag of an AutosaveStatus that asks only after an autosave a reload kept.
inline constexpr uint8_t kAsksForKeptAutosave = 1;
// The flag of a ReadGameJson that checks the file before the form's save,
// and its id when the save is the leave dialog's Save All.
inline constexpr uint8_t kChecksBeforeWrite = 1;
inline constexpr uint64_t kLeavingSave = 1;
// The flags of a Brush answer to a stroke's dab, whose id is the stroke's
// number; a preview's flag is 0.
inline constexpr uint8_t kSculptedStroke = 1, kPaintedStroke = 2;

struct ReplyTag {
  ReplyKind kind = ReplyKind::Edit;
  // Brush: a stroke's dab (kSculptedStroke, kPaintedStroke). Respawn: kJoinsSelection for every entity
  // after the first that one undo or redo brings back. AutosaveStatus:
  // kAsksForKeptAutosave. ReadGameJson: kChecksBeforeWrite.
  uint8_t flag = 0;
  // The entity (Selection, SelectionMember, Respawn, NewScript), the
  // source's index (DuplicateSpawn), the request (Live), the scene's
  // change count when an AutosaveStatus for a kept autosave or a
  // SaveScene was sent, or kLeavingSave (ReadGameJson).
  uint64_t id = 0;
  bool operator==(const ReplyTag&) const = default;
};

// Whether the answer counts a change of the scene: a copy made, an entity
// brought back, a stroke, a prefab's line, the autosave restored.
inline bool answer_counts_change(const ReplyTag& tag) {
  switch (tag.kind) {
    case ReplyKind::Spawn:
    case ReplyKind::DuplicateSpawn:
    case ReplyKind::Respawn:
    case ReplyKind::Prefab:
    case ReplyKind::AutosaveRestore: return true;
    case ReplyKind::Brush: return tag.flag != 0;
    default: return false;
  }
}

struct PendingReply {
  engine::OneShotReceiver<json::Value> reply;
  // A spawn's arguments held back while a live session waits for its id.
  std::optional<json::Value> spawn_args;
  ReplyTag tag;
  // The edit generation when it was sent; the entity list's, the list
  // generation.
  uint64_t generation = 0;
  // Sent to the world being edited before play began: the step its answer
  // makes belongs to the history that the end of play puts back.
  bool before_play = false;
};

}  // namespace hv::editor
