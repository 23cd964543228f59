/*
 * Checks a prepared texture, trims it to the size limit, stages it as an image and hands that
 * image to the materials once its copy is recorded. add_texture runs the check, the trim and the
 * staging and queues the result; flush_texture_uploads later takes entries from the front while
 * the byte budget lasts. Until then the texture's slot keeps what it held before. When a slot
 * changes, the material cache and the descriptor sets of the materials that use it are dropped
 * with it.
 */
#include "render/scene/texture_uploads.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/mip_levels.h"
#include "engine/assets/textures.h"
#include "render/scene/scene_renderer.h"

namespace hv::render {

RenderStatus check_prepared_texture(const engine::PreparedTexture& texture) {
  uint64_t needed = 0;
  bool chain = !texture.levels.empty();
  uint32_t w = texture.width, h = texture.height;
  for (size_t i = 0; chain && i < texture.levels.size(); ++i) {
    const engine::MipLevel& level = texture.levels[i];
    // A level must start where the one before it ends, and the last level, and no earlier one,
    // must be 1x1. A 4x2 texture passes with 4x2 at offset 0, 2x1 at 32 and 1x1 at 40, 44 bytes in
    // all.
    chain = level.width == w && level.height == h && level.offset == needed &&
            (i + 1 < texture.levels.size()) == (w > 1 || h > 1);
    needed += uint64_t{w} * h * 4;
    w = engine::next_mip_side(w);
    h = engine::next_mip_side(h);
  }
  // With a broken level table `needed` is only a partial sum, so the byte count is compared with
  // itself and the table gets its own message below.
  if (Status sized = engine::validate_texture_size(texture.width, texture.height, chain ? needed : texture.bytes.size(),
                                                   texture.bytes.size());
      !sized)
    return render_fail(RenderErrorKind::Resource, sized.error().message);
  if (!chain)
    return render_fail(RenderErrorKind::Resource, "texture is " + std::to_string(texture.width) + "x" +
                                                      std::to_string(texture.height) +
                                                      " but its mip levels do not halve to 1x1");
  return {};
}

size_t first_level_within(std::span<const engine::MipLevel> levels, uint32_t limit) {
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].width <= limit && levels[i].height <= limit) return i;
  }
  // An empty table gives 0, which drop_larger_levels takes as nothing to drop.
  return levels.empty() ? 0 : levels.size() - 1;
}

void drop_larger_levels(engine::PreparedTexture& texture, size_t first) {
  if (first == 0 || first >= texture.levels.size()) return;
  // Read before the erase, since this offset is both the bytes to cut and the shift for the levels
  // kept: dropping the first of 4x2, 2x1, 1x1 removes 32 bytes and turns offsets 32 and 40 into 0
  // and 8.
  const uint64_t removed = texture.levels[first].offset;
  texture.bytes.erase(texture.bytes.begin(), texture.bytes.begin() + static_cast<std::ptrdiff_t>(removed));
  texture.levels.erase(texture.levels.begin(), texture.levels.begin() + static_cast<std::ptrdiff_t>(first));
  for (engine::MipLevel& level : texture.levels) level.offset -= removed;
  texture.width = texture.levels.front().width;
  texture.height = texture.levels.front().height;
}

bool upload_fits(uint64_t uploaded, uint64_t bytes, uint64_t budget) {
  // Subtracting instead of adding keeps huge sizes from wrapping. With a budget of 100 and 60
  // uploaded, 40 more bytes fit and 41 wait.
  return uploaded == 0 || (uploaded <= budget && bytes <= budget - uploaded);
}

RenderResult<std::shared_ptr<Image>> upload_texture_image(const std::shared_ptr<MemoryAllocator>& memory,
                                                          engine::PreparedTexture texture, PendingUploads& copies) {
  std::vector<PackedLevel> levels;
  levels.reserve(texture.levels.size());
  for (const engine::MipLevel& level : texture.levels) levels.push_back({level.width, level.height, level.offset});
  return create_staged_image(memory, texture.color ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM,
                             texture.bytes, levels, copies);
}

RenderStatus SceneRenderer::add_texture(uint32_t id, Result<engine::PreparedTexture> texture) {
  if (!texture) return render_fail(RenderErrorKind::Resource, texture.error().message);
  if (auto checked = check_prepared_texture(*texture); !checked) return checked;
  const uint32_t limit = std::min(texture_size_limit, gpu.device->limits.maxImageDimension2D);
  drop_larger_levels(*texture, first_level_within(texture->levels, limit));
  QueuedTexture entry;
  entry.id = id;
  // Taken after the trim, so dropped levels cost no budget, and before the move below gives the
  // bytes away.
  entry.bytes = texture->bytes.size();
  entry.albedo = texture->albedo_grid;
  PendingUploads copies;
  auto image = upload_texture_image(gpu.memory, std::move(*texture), copies);
  if (!image) return std::unexpected(image.error());
  entry.copy = std::move(copies.front());
  texture_uploads.push_back(std::move(entry));
  return {};
}

void SceneRenderer::clear_texture(uint32_t id) {
  // A copy still queued under this id would otherwise fill the slot again at a later flush.
  std::erase_if(texture_uploads, [&](const QueuedTexture& q) { return q.id == id; });
  if (id >= textures.size()) textures.resize(size_t{id} + 1);
  if (id >= texture_albedo.size()) texture_albedo.resize(size_t{id} + 1);
  textures[id] = nullptr;
  texture_albedo[id] = nullptr;
  gi_material_cache = nullptr;
  forget_texture_sets(id);
}

void SceneRenderer::forget_texture_sets(uint32_t id) {
  for (MaterialSlot& slot : materials) {
    if (!slot.data) continue;
    const engine::MaterialRecord& m = *slot.data;
    for (const engine::TextureSlot* t : {&m.base_color_texture, &m.metallic_roughness_texture, &m.normal_texture,
                                         &m.occlusion_texture, &m.emissive_texture}) {
      if (t->present && t->id == id) slot.descriptor_set = nullptr;
    }
  }
}

void SceneRenderer::flush_texture_uploads(CommandRecorder& recorder) {
  // The queue keeps its order: a front entry that does not fit also holds back smaller ones behind
  // it, and of two entries with one id the later wins.
  while (!texture_uploads.empty() && upload_fits(uploaded_bytes, texture_uploads.front().bytes, upload_budget)) {
    QueuedTexture entry = std::move(texture_uploads.front());
    texture_uploads.pop_front();
    record_pending_upload(recorder, entry.copy);
    // Stops at the maximum, since a wrapped sum would look like unused budget.
    uploaded_bytes = entry.bytes > UINT64_MAX - uploaded_bytes ? UINT64_MAX : uploaded_bytes + entry.bytes;
    if (entry.id >= textures.size()) textures.resize(size_t{entry.id} + 1);
    if (entry.id >= texture_albedo.size()) texture_albedo.resize(size_t{entry.id} + 1);
    textures[entry.id] = std::move(entry.copy.image);
    texture_albedo[entry.id] = std::move(entry.albedo);
    gi_material_cache = nullptr;
    // Sets made with the white stand-in or the replaced view are made again.
    forget_texture_sets(entry.id);
  }
}

}  // namespace hv::render
