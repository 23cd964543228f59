/*
 * Turns a cell file's text into entity descriptions, refusing at two levels. A text that does not
 * parse, or fails the number check, gives one error and no entities; an entity that fails its own
 * test costs only itself.
 */
#include "play/cells/cell_file.h"

#include "engine/desc/entity_desc_json.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "play/cells/cell_geometry.h"
#include "play/cells/cell_key.h"
#include "play/scene/apply_scene.h"
#include "play/scene/scene_file.h"

namespace hv::play {

json::Form<CellFile> json_form(json::Tag<CellFile>) {
  static const auto form = json::record<CellFile>("CellFile", {
      {"entities", &CellFile::entities},
  });
  return form;
}

Result<CellFile> CellFile::from_text(std::string_view text) {
  Result<CellFile> file = json::read_text<CellFile>(text);
  if (!file) return file;
  // Runs on the text, not on the parsed values, and only once the text is known to parse.
  if (Status fits = check_number_sizes(text); !fits) return std::unexpected(std::move(fits.error()));
  return file;
}

ParsedCell parse_cell_file(std::string_view text, std::string_view label, CellKey cell, float size) {
  ParsedCell out;
  const std::string where(label);
  Result<CellFile> file = CellFile::from_text(text);
  if (!file) {
    out.errors.push_back(where + ": " + file.error().message);
    return out;
  }
  for (std::size_t i = 0; i < file->entities.size(); ++i) {
    engine::EntityDesc& desc = file->entities[i];
    const std::string entity = scene_entity_label(i, desc.name);
    if (desc.prefab) {
      out.errors.push_back(where + ": " + entity +
                           ": prefab is not supported in cell files yet; write the entity's fields out");
      continue;
    }
    // An entity without a position counts as standing at the origin, so it belongs in cell 0_0.
    const std::array<float, 3> p = desc.position.value_or(std::array<float, 3>{0, 0, 0});
    // Height plays no part. With size 64, position [70, 5, 10] lies in cell 1_0, so file 0_0
    // refuses it and reports its own range as x 0 to 64.
    if (cell_of(p[0], p[2], size) != cell) {
      const float x0 = static_cast<float>(cell.x) * size;
      const float z0 = static_cast<float>(cell.z) * size;
      auto num = [](float v) { return json::format_plain(v); };
      out.errors.push_back(where + ": " + entity + ": position [" + num(p[0]) + ", " + num(p[1]) + ", " + num(p[2]) +
                           "] is outside cell " + cell_key_text(cell) + " (x " + num(x0) + " to " + num(x0 + size) +
                           ", z " + num(z0) + " to " + num(z0 + size) + "); move it to the cell file it stands in");
      continue;
    }
    // Stores the place in the file, not the count accepted: if entity 0 is refused, the next one
    // still carries 1, and later messages point at the right entry.
    out.entities.emplace_back(i, std::move(desc));
  }
  return out;
}

}  // namespace hv::play
