#pragma once
// Layer 4 of play: generate_procedural_model, the model builder behind a
// layer of eight fixed recipes (a tree, a crate, a barrel, a lamp, a bench,
// a fence, a rock, a table) made of cubes, cylinders and spheres.

#include <optional>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

// A fresh list of the recipe's part objects; none for a name that is not
// exactly one of the eight.
std::optional<json::Value> procedural_model_parts(std::string_view kind);

// The recipe of a string `kind`, or the caller's `parts` when given, built
// by the model builder with the caller's `name` and `save`; the builder's
// answer with `kind` added when it was a string.
Result<json::Value> run_generate_procedural_model(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
