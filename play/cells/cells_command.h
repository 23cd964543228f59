#pragma once
// The `cells` command: the state of cell streaming, and forcing a cell in,
// holding one out or resetting one so its file applies again.

#include <optional>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/scene/cell_streaming.h"
#include "play/scene/scene_host.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The member `key` of `args` as a cell [x, z]: none when absent or null;
// "\"<key>\" must be [x, z]", "\"<key>\" must be two whole numbers [x, z]"
// (1.0 and 1e3 are not whole) or "\"<key>\" is out of range" otherwise.
Result<std::optional<CellKey>> read_cell_arg(const json::Value& args, std::string_view key);

// Reads `load`, `unload` and `reset` (all before anything changes), applies
// them and answers the status built after them. Actions need a scene that
// streams cells and has not been stopped.
Result<json::Value> cells_command(CellStreaming& cells, SceneHost& host, engine::Engine& engine,
                                  const json::Value& args);

// Removes every live entity standing in the cell (whoever spawned it, but
// never a scene entity) and every trace of the cell in the queues,
// `loaded`, `kept` and `waiting_for_reset`, so that its file is read afresh
// when it next comes into range. Answers whether it was waiting for reset.
bool remove_cell(CellStreaming& cells, SceneHost& host, engine::Engine& engine, CellKey cell);

// The hot reload's part when a cell file changed: a cell that is loaded or
// kept keeps its state until a reset; it is marked, and the message telling
// so comes back. Nothing for a cell without state.
std::optional<std::string> hold_changed_cell(CellStreaming& cells, CellKey cell, std::string_view path);

}  // namespace hv::play
