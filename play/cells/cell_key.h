#pragma once
// Cells as text: "<x>_<z>" in cell file names, saved games and messages.

#include <optional>
#include <string>
#include <string_view>

#include "play/scene/cell_streaming.h"

namespace hv::play {

// "-2_5": decimal, a minus sign only for negatives, no leading zeros.
std::string cell_key_text(CellKey cell);

// The cell that `text` names, when it is exactly the text cell_key_text
// writes for it: "+1_2", "01_2", "-0_1", "1_2_3" and " 1_2" are no cells.
std::optional<CellKey> parse_cell_key(std::string_view text);

// "<label>: cell files are named <x>_<z>.json with whole numbers", with
// ", like 0_0.json or -2_5.json" added for the project check.
std::string cell_file_naming_text(std::string_view label, bool with_examples);

}  // namespace hv::play
