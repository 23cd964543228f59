#pragma once
// Turning the game's models into meshes: every part becomes a shape mesh
// (a built-in primitive, a sided prism or pyramid, a noise rock or terrain,
// a planet, or another model), placed, tinted, given its material and
// appended. Models may use other models; a model that uses itself, directly
// or through others, is refused with the chain of names. The value rules of
// the part keys (defaults, ranges, which shapes take which keys) live here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/vec.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/planet_params.h"
#include "platform/core/result.h"
#include "play/files/model_file.h"

namespace hv::play {

// What the material resolver is asked for one part.
struct PartMaterialRequest {
  std::optional<float> roughness;  // never given for special shapes
  std::optional<float> metallic;   // never given for special shapes
  std::string model;               // the model the part belongs to
  uint32_t part = 0;               // the part's index in that model
  std::optional<std::string> material;
  bool special = false;  // rock, terrain, planet or hex_planet
};

// Answers a material id (0 keeps the shape mesh's own materials) or a
// message.
using MaterialResolver = std::function<Result<uint32_t>(const PartMaterialRequest&)>;

using MeshMap = std::map<std::string, engine::Mesh, std::less<>>;

// The most vertices one model may have once built, nested models included:
// a bigger one would hold the simulation thread and its memory hostage.
inline constexpr uint64_t kModelVertexBudget = 4'000'000;
// The most models one chain of nesting may hold, the outermost included; a
// deeper chain is refused before it can exhaust the builder's stack.
inline constexpr std::size_t kMostModelNesting = 64;

// "<subject> would have about <n> vertices; the most is 4000000 (...)"
std::string vertex_budget_message(std::string_view subject, uint64_t vertices);

// Upper bounds of the vertices models would have once built, nested models
// included; parts that would not build count nothing, and so does a model
// met again inside itself (a loop never builds). Counts are kept, so asking
// about many models of one map costs one pass over them.
class ModelVertexCounter {
 public:
  explicit ModelVertexCounter(const ModelMap& models) : models_(models) {}
  uint64_t count(std::string_view name);

 private:
  const ModelMap& models_;
  std::map<std::string, uint64_t, std::less<>> counted_;
};

struct BuiltModels {
  MeshMap meshes;                   // every model that built, nested ones too
  std::vector<std::string> errors;  // one per model that did not, "models/<name>.json: ..."
};

// Builds every model, in name order; never fails as a whole. A model that
// nests more than kMostModelNesting models deep fails with the chain named;
// one over kModelVertexBudget fails before any of its vertices are made.
BuiltModels build_model_mesh(const ModelMap& models, const MaterialResolver& resolve);

// How deep a finished model nests: the models of its deepest chain,
// itself included, and the model that chain goes on through.
struct ModelNesting {
  std::size_t depth = 1;
  std::string deepest;  // empty when no part is a model
};

// The working state of one run.
struct ModelBuildState {
  explicit ModelBuildState(const ModelMap& models) : vertices(models) {}
  std::unordered_map<std::string, engine::Mesh> builtins;  // the 14 primitives by name
  MeshMap built;                                           // finished models
  std::map<std::string, ModelNesting, std::less<>> nesting;  // of each finished model
  std::vector<std::string> chain;                          // models being built, outermost first
  std::set<std::string, std::less<>> in_chain;             // the same names, for lookups
  ModelVertexCounter vertices;                             // bounds, counted once per run
};

// Builds one model (and the models it uses) into `state.built`.
Result<engine::Mesh> mesh_model(std::string_view name, const ModelMap& models, ModelBuildState& state,
                                const MaterialResolver& resolve);

// True for rock, terrain, planet and hex_planet: shapes no model may be named.
bool is_special_shape(std::string_view shape);

// The checked options of a planet or hex_planet part; nothing for any other
// shape; a message for an option out of range.
Result<std::optional<engine::PlanetParams>> planet_params(const Part& part);

// The part's placement: scale, then rotation (about z, then x, then y),
// then translation.
engine::Mat4 part_placement(const Part& part);

// An upper bound of the vertices the model would have once built, nested
// models included; parts that would not build count nothing.
uint64_t estimate_model_vertices(std::string_view name, const ModelMap& models);

}  // namespace hv::play
