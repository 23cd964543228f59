/*
 * Turns the document's materials into ImportedMaterial records, one for one and in order, so a
 * primitive's material index needs no remapping.
 */
#include "asset/load/stages.h"

namespace hv::asset::gltf {

namespace {

// Goes from slot to texture to image: a slot naming texture 5 whose source is image 2 gives 2. The
// texture index is not checked here, so it must already be below the texture count.
std::optional<std::uint32_t> image_of(const Document& doc, const std::optional<TextureSlot>& slot) {
  if (!slot) return std::nullopt;
  return doc.textures[slot->texture].source;
}

}  // namespace

std::vector<ImportedMaterial> import_materials(const Document& doc) {
  std::vector<ImportedMaterial> out;
  out.reserve(doc.materials.size());
  for (const Material& m : doc.materials) {
    ImportedMaterial r;
    r.name = m.name;
    r.base_color_texture = image_of(doc, m.base_color_texture);
    r.metallic_roughness_texture = image_of(doc, m.metallic_roughness_texture);
    r.normal_texture = image_of(doc, m.normal_texture);
    r.occlusion_texture = image_of(doc, m.occlusion_texture);
    r.emissive_texture = image_of(doc, m.emissive_texture);
    r.alpha_mode = m.alpha_mode;
    if (m.alpha_mode == AlphaMode::Mask) r.alpha_cutoff = m.alpha_cutoff;
    r.base_color = m.base_color_factor;
    r.metallic = m.metallic_factor;
    r.roughness = m.roughness_factor;
    r.normal_scale = m.normal_texture ? m.normal_texture->scale : 1.0f;
    r.occlusion_strength = m.occlusion_texture ? m.occlusion_texture->scale : 1.0f;
    // A factor of 0.5 at strength 4 is stored as 2, so emissive may exceed 1.
    const float s = m.emissive_strength;
    r.emissive = {m.emissive_factor[0] * s, m.emissive_factor[1] * s, m.emissive_factor[2] * s};
    r.double_sided = m.double_sided;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace hv::asset::gltf
