#pragma once
// Making or replacing a model while the game runs: the request's parts are
// built together with the game's other models, the meshes registered at
// once (entities that use the name change shape), and the model is written
// to the project unless the request says "save": false.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/files/model_file.h"
#include "play/files/model_mesh.h"
#include "play/files/planet_table.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The parts of the game that making a model reads and changes.
struct ModelContext {
  ModelMap& models;
  PlanetTable& planets;
  std::filesystem::path project;  // the project folder
  // Tells the file watcher that the game wrote the file itself.
  std::function<void()> refresh_watch_snapshot;
};

// Request: {"name": ..., "parts": [...], "save": bool}. Reply: {"name",
// "triangles", "saved" (path or null), "bounds" ({"min", "max"} or null),
// "foot_y" (or null)}. A failure before the build changes nothing. The new
// model, and every model that uses it, must fit kModelVertexBudget; that is
// checked before anything is built.
Result<json::Value> make_model(ModelContext& game, engine::Engine& engine, const json::Value& request);

}  // namespace hv::play
