#pragma once
// Imported glTF models entering a world: what the model loader calls for
// each imported file, and what tests use to give a world a model.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "asset/load/imported_model.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// Registers the model's rest-pose mesh under `name` (a known name keeps its
// mesh id) with one material id per imported mesh, and keeps the model in
// the table of animated models when it has clips; a model without clips
// removes an entry of that name. Returns the mesh id.
Result<uint32_t> register_imported_model(Engine& engine, std::string_view name,
                                         std::shared_ptr<const asset::ImportedModel> model,
                                         std::vector<uint32_t> material_ids);

}  // namespace hv::engine
