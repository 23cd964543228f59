#pragma once
// Material records in the renderer's form, the engine's material list and
// the queue of records waiting to reach the renderer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/asset_names.h"
#include "engine/assets/material_file.h"
#include "engine/assets/texture_upload.h"
#include "platform/core/result.h"

namespace hv::engine {

// An optional texture id laid out as the GPU reads it.
struct TextureSlot {
  uint32_t present = 0;
  uint32_t id = 0;
  bool operator==(const TextureSlot&) const = default;
};

enum : uint32_t { kAlphaOpaque = 0, kAlphaMask = 1, kAlphaBlend = 2 };

struct MaterialRecord {
  TextureSlot base_color_texture;
  TextureSlot metallic_roughness_texture;
  TextureSlot normal_texture;
  TextureSlot occlusion_texture;
  TextureSlot emissive_texture;
  uint32_t alpha_mode = kAlphaOpaque;
  float alpha_cutoff = 0.5f;  // read in mask mode only
  std::array<float, 4> base_color{1, 1, 1, 1};  // linear RGB and opacity
  float metallic = 0;
  float roughness = 0.6f;
  float normal_scale = 1;
  float fourth_factor = 1;
  std::array<float, 3> emission{0, 0, 0};
  uint8_t double_sided = 0;
  uint8_t mesh_colors = 0;  // 1 only in the built-in material "mesh"

  bool operator==(const MaterialRecord&) const = default;
};

// Material 0: the mesh's own colours, white, opaque.
MaterialRecord builtin_mesh_material();

struct Assets {
  std::vector<MaterialRecord> materials{builtin_mesh_material()};  // position = material id
  // Emptied once a tick toward the renderer, in order.
  std::vector<std::pair<uint32_t, MaterialRecord>> material_updates;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> textures;
  uint32_t texture_count = 0;  // valid texture ids are below this
  // What the registered textures' pixels take together, and the most they
  // may take (a player's run sets one; none otherwise). See textures.h.
  std::optional<uint64_t> texture_limit;
  uint64_t texture_total = 0;
  std::unordered_map<uint32_t, uint64_t> texture_sizes;  // by id, the latest image's bytes
  // Emptied once a tick toward the renderer, in order.
  std::vector<PendingTexture> texture_uploads;
};

// Builds the record from a material file and registers it under `name`.
Result<uint32_t> apply_material(Assets& assets, AssetNames& names, std::string_view name,
                                const MaterialFile& file);
// The one way a record enters the material list: a new name gets the next
// id, a known name keeps its id; either way the record is queued.
Result<uint32_t> register_material(Assets& assets, AssetNames& names, std::string_view name,
                                   const MaterialRecord& record);
Result<uint32_t> resolve_texture(const Assets& assets, std::string_view name);

}  // namespace hv::engine
