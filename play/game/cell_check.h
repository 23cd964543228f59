#pragma once
// Checking cell files outside the streaming: a file the game saw change
// while it runs, and every file of the cells folder in the project check.

#include <string>
#include <string_view>
#include <vector>

#include "play/scene/cell_streaming.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The problems of one cell file's text: the file's own (as the cell reader
// finds them), then each entity the engine would refuse, as "<label>:
// entity <index>: <error>" or "<label>: entity <index> (<name>): <error>",
// the index being its place in the file's list.
std::vector<std::string> check_cell_file(const engine::Engine& engine, CellKey cell, float size,
                                         std::string_view label, std::string_view text);

}  // namespace hv::play
