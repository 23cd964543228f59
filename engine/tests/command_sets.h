#pragma once
// Command sets for tests: the engine's rows followed by rows a game would
// add.

#include <memory>
#include <span>
#include <vector>

#include "engine/commands/command_table.h"

namespace hv::engine::testing {

inline std::unique_ptr<CommandSet> engine_rows_and(std::span<const CommandRow> extra) {
  std::vector<const CommandRow*> rows;
  for (const EngineCommand& c : ENGINE_COMMANDS) rows.push_back(&c.row);
  for (const CommandRow& row : extra) rows.push_back(&row);
  return std::make_unique<CommandSet>(std::move(rows));
}

}  // namespace hv::engine::testing
