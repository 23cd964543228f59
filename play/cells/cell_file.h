#pragma once
// Cell files, <dir>/<x>_<z>.json: the entities that stand in one cell,
// written out in full. {"entities": [...]} or [[...]]; both may be empty.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "platform/core/result.h"
#include "play/scene/cell_streaming.h"

namespace hv::play {

struct CellFile {
  std::vector<engine::EntityDesc> entities;

  // The JSON reader's messages, ending " at line L column C"; a key other
  // than `entities` is an unknown field.
  static Result<CellFile> from_text(std::string_view text);
};

json::Form<CellFile> json_form(json::Tag<CellFile>);

struct ParsedCell {
  std::vector<std::pair<uint64_t, engine::EntityDesc>> entities;  // accepted, with their places in the file
  std::vector<std::string> errors;
};

// Reads one cell file's text and tests each entity: no `prefab`, and a
// position inside `cell`. A refused entity is reported and dropped; the
// rest of the file still counts. Every message begins "<label>: ".
ParsedCell parse_cell_file(std::string_view text, std::string_view label, CellKey cell, float size);

}  // namespace hv::play
