#pragma once
// Layer 1 of the engine (the world model): mesh, material and texture records.
//
// Names of meshes and materials by id and back. Listings walk the name
// lists in id order; the maps only answer lookups.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {

inline constexpr std::string_view kBuiltinMeshNames[] = {
    "cube", "sphere", "plane", "cylinder", "cone", "torus", "capsule",
    "wedge", "pyramid", "frustum", "dome", "tube", "arch", "stairs"};

// Material id 0: use the mesh's own colours.
inline constexpr std::string_view kMeshMaterialName = "mesh";

// True for exactly the fourteen built-in shape names (case-sensitive).
bool is_primitive_mesh_name(std::string_view name);

// Lets string_view lookups into string-keyed maps go without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct NameTable {
  std::vector<std::string> names;  // position = id; empty = no name
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> ids;

  // Grows the list with empty names up to `id` when needed.
  void set(std::string name, uint32_t id);
  std::optional<uint32_t> find(std::string_view name) const;
};

struct AssetNames {
  NameTable meshes;
  NameTable materials;

  void set_mesh_name(std::string name, uint32_t id) { meshes.set(std::move(name), id); }
  void set_material_name(std::string name, uint32_t id) { materials.set(std::move(name), id); }
  std::optional<uint32_t> find_mesh(std::string_view name) const { return meshes.find(name); }
  // The material id, or a message listing the known materials.
  Result<uint32_t> resolve_material(std::string_view name) const;
};

// The fourteen built-in mesh names at ids 0 to 13 and the material "mesh"
// at id 0.
AssetNames builtin_mesh_kinds();

}  // namespace hv::engine
