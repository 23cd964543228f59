#pragma once
// What one glTF import produces: meshes, materials, RGBA8 images, nodes,
// skins, animation clips and warning lines. Every list keeps the document's
// order, so the indices kept in the records (material of a mesh, image of a
// texture slot, parent and joints of nodes, node of a channel) are the
// document's own indices. The model is made on one thread and then shared
// read-only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asset/math/transform.h"

namespace hv::asset {

// One accepted triangle primitive, once per node that instances its mesh.
// `normals`, `uvs` and `colors` have one entry per position; `indices` come
// in threes and are all below the vertex count; `joints` and `weights` are
// both empty (and `skin` none) or both one per position with every joint
// number below the skin's joint count.
struct ImportedMesh {
  std::optional<std::uint32_t> material;
  std::optional<std::uint32_t> skin;
  std::vector<Vec3> positions;  // in the mesh's own space
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<Vec3> colors;  // red, green, blue
  std::vector<std::uint32_t> indices;
  std::vector<std::array<std::uint16_t, 4>> joints;  // positions in the skin's `joints`
  std::vector<Vec4> weights;                          // as stored, not renormalised
  std::uint32_t node = 0;                             // the node that instanced the mesh
};

enum class AlphaMode : std::uint8_t { Opaque, Mask, Blend };

// Texture slots hold image indices (the texture's `source`), not texture
// indices.
struct ImportedMaterial {
  std::optional<std::uint32_t> base_color_texture;
  std::optional<std::uint32_t> metallic_roughness_texture;
  std::optional<std::uint32_t> normal_texture;
  std::optional<std::uint32_t> occlusion_texture;
  std::optional<std::uint32_t> emissive_texture;
  std::string name;
  AlphaMode alpha_mode = AlphaMode::Opaque;
  std::optional<float> alpha_cutoff;  // set for Mask only
  Vec4 base_color = {1, 1, 1, 1};
  float metallic = 1;
  float roughness = 1;
  float normal_scale = 1;
  float occlusion_strength = 1;
  Vec3 emissive = {0, 0, 0};  // already times the emissive strength
  bool double_sided = false;
};

// Red, green, blue, alpha per pixel, rows from the top.
struct ImportedImage {
  std::vector<std::uint8_t> pixels;  // width x height x 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ImportedNode {
  std::optional<std::uint32_t> parent;
  std::string name;
  Vec3 translation = {0, 0, 0};
  Vec4 rotation = {0, 0, 0, 1};
  Vec3 scale = {1, 1, 1};
};

struct ImportedSkin {
  std::vector<std::uint32_t> joints;  // node indices
  std::vector<Mat4> inverse_bind_matrices;  // exactly one per joint
};

enum class ChannelPath : std::uint8_t { Translation = 0, Rotation = 1, Scale = 2 };
enum class Interpolation : std::uint8_t { Step = 0, Linear = 1, CubicSpline = 2 };

// Key values are four floats: (x, y, z, 0) for translation and scale, the
// quaternion as read for rotation. A cubic spline keeps three entries per
// key (in-tangent, value, out-tangent). Key times are as stored: neither
// sorted nor checked.
struct AnimChannel {
  std::vector<float> times;  // never empty
  std::vector<Vec4> values;
  std::uint32_t node = 0;
  ChannelPath path = ChannelPath::Translation;
  Interpolation interpolation = Interpolation::Linear;
};

struct AnimClip {
  std::string name;
  std::vector<AnimChannel> channels;
  float duration = 0;  // seconds: the largest last key time, at least 0
};

struct ImportedModel {
  std::vector<ImportedMesh> meshes;
  std::vector<ImportedMaterial> materials;
  std::vector<ImportedImage> images;
  std::vector<ImportedNode> nodes;
  std::vector<ImportedSkin> skins;
  std::vector<AnimClip> clips;
  std::vector<std::string> warnings;
};

}  // namespace hv::asset
