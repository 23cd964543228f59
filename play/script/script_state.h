#pragma once
// The game state that the game and the script API share while scripts run.
// It holds what the script host itself drives: the entity script bindings
// and the simple on-screen output that a reload clears. The world parts
// that the game lends to the scripts each tick join it with the lending.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/entity_record.h"
#include "play/script/borrow_cell.h"

namespace hv::play {

// The binding of one entity to a script.
struct EntityScript {
  engine::EntityId entity = 0;
  std::string script;  // the script name, such as "scripts/door.luau"
  bool started = false;
  bool failed = false;
};

struct ScriptState {
  // The panel lines, button labels and big message that `ui`, `button` and
  // `title` set.
  std::vector<std::string> ui_lines;
  std::vector<std::string> buttons;
  std::optional<std::string> title;
  // In id order, the order in which entity scripts run.
  std::map<engine::EntityId, EntityScript> entity_scripts;
};

using SharedScriptState = std::shared_ptr<BorrowCell<ScriptState>>;

}  // namespace hv::play
