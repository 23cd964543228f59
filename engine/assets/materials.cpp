#include "engine/assets/materials.h"

#include <algorithm>

#include "platform/text/quote.h"

namespace hv::engine {

MaterialRecord builtin_mesh_material() {
  MaterialRecord m;
  m.mesh_colors = 1;
  return m;
}

Result<uint32_t> resolve_texture(const Assets& assets, std::string_view name) {
  if (auto it = assets.textures.find(name); it != assets.textures.end()) return it->second;
  // Names holding "#" are parts inside model files, not textures to offer.
  std::vector<std::string_view> known;
  for (const auto& [texture, id] : assets.textures)
    if (texture.find('#') == std::string::npos) known.push_back(texture);
  std::ranges::sort(known);
  std::string message = "unknown texture " + quote(name);
  if (known.empty())
    return fail(message + "; there are none yet (add PNG files to textures/ or use the texture command)");
  message += "; known: ";
  for (size_t i = 0; i < known.size(); ++i) {
    if (i) message += ", ";
    message += known[i];
  }
  return fail(message);
}

Result<uint32_t> apply_material(Assets& assets, AssetNames& names, std::string_view name,
                                const MaterialFile& file) {
  auto inner = [&]() -> Result<MaterialRecord> {
    MaterialRecord m;
    Vec3 base{1, 1, 1};
    if (file.color) {
      auto c = resolve_color(*file.color);
      if (!c) return std::unexpected(c.error());
      base = *c;
    }
    Vec3 glow = base;
    if (file.emissive_color) {
      auto c = resolve_color(*file.emissive_color);
      if (!c) return std::unexpected(c.error());
      glow = *c;
    }
    const float strength = file.emissive && *file.emissive > 0 ? *file.emissive : 0.0f;
    const std::string mode = file.mode.value_or("opaque");
    if (mode == "opaque") {
      m.alpha_mode = kAlphaOpaque;
    } else if (mode == "mask") {
      m.alpha_mode = kAlphaMask;
      m.alpha_cutoff = std::clamp(file.alpha_cutoff.value_or(0.5f), 0.0f, 1.0f);
    } else if (mode == "blend") {
      m.alpha_mode = kAlphaBlend;
    } else {
      return fail("unknown mode " + quote(mode) + "; use opaque, mask or blend");
    }
    const float opacity = std::clamp(file.opacity.value_or(1.0f), 0.0f, 1.0f);
    const std::pair<const std::optional<std::string>*, TextureSlot*> slots[] = {
        {&file.texture, &m.base_color_texture},
        {&file.metallic_roughness_texture, &m.metallic_roughness_texture},
        {&file.normal_texture, &m.normal_texture},
        {&file.occlusion_texture, &m.occlusion_texture},
        {&file.emissive_texture, &m.emissive_texture}};
    for (auto [texture, slot] : slots) {
      if (!*texture) continue;
      auto id = resolve_texture(assets, **texture);
      if (!id) return std::unexpected(id.error());
      *slot = {1, *id};
    }
    m.metallic = std::clamp(file.metallic.value_or(0.0f), 0.0f, 1.0f);
    m.roughness = std::clamp(file.roughness.value_or(0.6f), 0.0f, 1.0f);
    m.normal_scale = file.normal_scale.value_or(1.0f);
    m.double_sided = file.double_sided.value_or(false) ? 1 : 0;
    m.base_color = {base.x, base.y, base.z, opacity};
    m.emission = {glow.x * strength, glow.y * strength, glow.z * strength};
    return m;
  };
  auto record = inner();
  if (!record) return fail("material " + quote(name) + ": " + record.error().message);
  return register_material(assets, names, name, *record);
}

Result<uint32_t> register_material(Assets& assets, AssetNames& names, std::string_view name,
                                   const MaterialRecord& record) {
  if (name.empty() || name == kMeshMaterialName)
    return fail(quote(name) + " cannot be a material name");
  const TextureSlot* slots[] = {&record.base_color_texture, &record.metallic_roughness_texture,
                                &record.normal_texture, &record.occlusion_texture,
                                &record.emissive_texture};
  for (const TextureSlot* slot : slots)
    if (slot->present && slot->id >= assets.texture_count)
      return fail("material " + std::string(name) + " uses texture " + std::to_string(slot->id) +
                  ", which does not exist");
  uint32_t id;
  if (auto known = names.materials.find(name)) {
    id = *known;
    // A name whose slot lies beyond the list (never expected) still gets room.
    if (assets.materials.size() <= id) assets.materials.resize(size_t{id} + 1);
    assets.materials[id] = record;
  } else {
    id = static_cast<uint32_t>(assets.materials.size());
    assets.materials.push_back(record);
  }
  assets.material_updates.emplace_back(id, record);
  names.set_material_name(std::string(name), id);
  return id;
}

}  // namespace hv::engine
