#pragma once
// The parts of a glTF 2.0 document that import reads, as typed records.
// read_document validates while it reads: after it succeeds every index in
// the records is in range and every enumeration known, so the import stages
// look things up without checks of their own. Sizes, offsets and counts fit
// in 32 bits (larger ones are refused), so their sums and products fit in 64.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset/load/imported_model.h"
#include "platform/core/result.h"

namespace hv::asset::gltf {

enum class ComponentType : std::uint16_t {
  I8 = 5120,
  U8 = 5121,
  I16 = 5122,
  U16 = 5123,
  U32 = 5125,
  F32 = 5126,
};
enum class ElementType : std::uint8_t { Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 };

std::uint32_t component_size(ComponentType t);
std::uint32_t component_count(ElementType t);

struct Sparse {
  std::uint32_t count = 0;
  std::uint32_t indices_view = 0;
  std::uint32_t indices_offset = 0;
  ComponentType index_type = ComponentType::U32;
  std::uint32_t values_view = 0;
  std::uint32_t values_offset = 0;
};

struct Accessor {
  std::optional<std::uint32_t> buffer_view;
  std::uint32_t byte_offset = 0;
  ComponentType component_type = ComponentType::F32;
  ElementType type = ElementType::Scalar;
  std::uint32_t count = 0;
  std::optional<Sparse> sparse;
};

struct BufferView {
  std::uint32_t buffer = 0;
  std::uint32_t byte_offset = 0;
  std::uint32_t byte_length = 0;
  std::uint32_t byte_stride = 0;  // 0 when absent
};

struct Buffer {
  std::optional<std::string> uri;
  std::uint32_t byte_length = 0;
};

struct Image {
  std::optional<std::string> uri;
  std::optional<std::uint32_t> buffer_view;
  std::optional<std::string> mime_type;
};

struct Texture {
  std::optional<std::uint32_t> source;
};

struct TextureSlot {
  std::uint32_t texture = 0;
  float scale = 1;  // `scale` of a normal texture, `strength` of an occlusion texture
};

struct Material {
  std::string name;
  std::optional<TextureSlot> base_color_texture;
  std::optional<TextureSlot> metallic_roughness_texture;
  std::optional<TextureSlot> normal_texture;
  std::optional<TextureSlot> occlusion_texture;
  std::optional<TextureSlot> emissive_texture;
  Vec4 base_color_factor = {1, 1, 1, 1};
  float metallic_factor = 1;
  float roughness_factor = 1;
  Vec3 emissive_factor = {0, 0, 0};
  float emissive_strength = 1;
  AlphaMode alpha_mode = AlphaMode::Opaque;
  float alpha_cutoff = 0.5f;
  bool double_sided = false;
};

struct Attribute {
  std::string name;
  std::uint32_t accessor = 0;
};

struct Primitive {
  std::vector<Attribute> attributes;
  std::optional<std::uint32_t> indices;
  std::optional<std::uint32_t> material;
  std::uint8_t mode = 4;
  std::size_t target_count = 0;

  std::optional<std::uint32_t> attribute(std::string_view name) const;
};

struct Mesh {
  std::optional<std::string> name;
  std::vector<Primitive> primitives;
};

struct Node {
  std::string name;
  std::vector<std::uint32_t> children;
  std::optional<std::uint32_t> mesh;
  std::optional<std::uint32_t> skin;
  std::optional<Mat4> matrix;
  Vec3 translation = {0, 0, 0};
  Vec4 rotation = {0, 0, 0, 1};
  Vec3 scale = {1, 1, 1};
};

struct Skin {
  std::optional<std::uint32_t> inverse_bind_matrices;
  std::vector<std::uint32_t> joints;
};

enum class TargetPath : std::uint8_t { Translation, Rotation, Scale, Weights };

struct Channel {
  std::uint32_t sampler = 0;
  std::optional<std::uint32_t> node;
  TargetPath path = TargetPath::Translation;
};

struct AnimationSampler {
  std::uint32_t input = 0;
  std::uint32_t output = 0;
  Interpolation interpolation = Interpolation::Linear;
};

struct Animation {
  std::optional<std::string> name;
  std::vector<Channel> channels;
  std::vector<AnimationSampler> samplers;
};

struct Scene {
  std::vector<std::uint32_t> nodes;
};

struct Document {
  std::vector<Accessor> accessors;
  std::vector<Animation> animations;
  std::vector<Buffer> buffers;
  std::vector<BufferView> buffer_views;
  std::vector<Image> images;
  std::vector<Material> materials;
  std::vector<Mesh> meshes;
  std::vector<Node> nodes;
  std::vector<Scene> scenes;
  std::vector<Skin> skins;
  std::vector<Texture> textures;
  std::optional<std::uint32_t> scene;
  std::vector<std::string> extensions_used;
  std::vector<std::string> extensions_required;
};

// The one extension that has an effect; every other required one is refused.
inline constexpr std::string_view kEmissiveStrength = "KHR_materials_emissive_strength";

// Parses and validates the JSON text of a document. The error is the
// reader's message: the JSON layer's syntax message with its line and
// column, or "invalid glTF:" and one " <path>: <problem>;" per problem.
Result<Document> read_document(std::string_view json_text);

}  // namespace hv::asset::gltf
