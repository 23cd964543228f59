#pragma once
// Command sets for tests: the engine's rows followed by rows a game would
// add.

#include <memory>
#include <span>
#include <vector>

#include "engine/agent/channel_commands.h"

namespace hv::engine::testing {

inline std::unique_ptr<CommandSet> engine_rows_and(std::span<const CommandRow> extra) {
  const std::span<const CommandRow* const> engine_rows = engine_commands().rows();
  std::vector<const CommandRow*> rows(engine_rows.begin(), engine_rows.end());
  for (const CommandRow& row : extra) rows.push_back(&row);
  return std::make_unique<CommandSet>(std::move(rows));
}

}  // namespace hv::engine::testing
