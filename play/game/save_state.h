#pragma once
// The running game as a save record and back: what save slots and
// checkpoints keep (world, kept cells, the game script's `this`, time, the
// game UI, the sky, quests and inventories) and how it is put back.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/entity_record.h"

#include "platform/core/result.h"
#include "play/saves/save_file.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

// The running game as a record with the caller's `extra`; the game and the
// engine are only read. Fails only when the written scene does not read back.
Result<SaveFile> capture_save_file(Game& game, const engine::Engine& engine, JsonMap extra);

// Puts the record back into the running game and ends with the game
// script's on_load(extra); answers the number of entities. The world or the
// game state table failing ends it midway; problems of the later sections
// are reported with `label` in front and the restore goes on.
Result<uint64_t> restore_game_state(Game& game, engine::Engine& engine, SaveFile save, std::string_view label);

// The world as the editor let it play: the save record, the ids of its
// entity lines in their order, and how far the scripts had got (started,
// failed), so that returning to editing puts that very world back.
struct PlaySnapshot {
  SaveFile save;
  std::vector<engine::EntityId> ids;
  bool game_started = false, game_failed = false;
  std::map<engine::EntityId, std::pair<bool, bool>> scripts;  // started, failed
};
Result<PlaySnapshot> capture_play_snapshot(Game& game, const engine::Engine& engine);
// Puts the snapshot back, its entities under their ids and at rest, the
// terrain's brush work kept; no script hook runs. When no script had started
// as play began, the scripts' files run again, their locals afresh.
Status restore_play_snapshot(Game& game, engine::Engine& engine, PlaySnapshot snapshot);

}  // namespace hv::play
