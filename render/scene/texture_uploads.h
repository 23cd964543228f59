#pragma once
// Material textures on their way to the GPU. A prepared texture (its mip
// chain packed on the simulation side) becomes an image of all its levels
// and a staged copy that waits in the renderer's queue; each frame records
// the copies at the front of the queue within its byte budget.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "engine/assets/texture_upload.h"
#include "render/gpu/image_upload.h"

namespace hv::render {

// A texture waiting for its frame: the copy to record (its image is the
// finished texture), its bytes counted against the budget and its id.
struct QueuedTexture {
  PendingUpload copy;
  std::shared_ptr<const engine::AlbedoGrid> albedo;
  uint64_t bytes = 0;
  uint32_t id = 0;
};
using TextureQueue = std::deque<QueuedTexture>;

// The texture's sizes, level table and byte count agree: the size check's
// texts, or "texture is <w>x<h> but its mip levels do not halve to 1x1".
RenderStatus check_prepared_texture(const engine::PreparedTexture& texture);

// The first level whose sides are both at most `limit`; the last when none is.
size_t first_level_within(std::span<const engine::MipLevel> levels, uint32_t limit);

// Drops the levels before `first`: their bytes go and the rest move down.
void drop_larger_levels(engine::PreparedTexture& texture, size_t first);

// Whether an upload of `bytes` still goes this frame after `uploaded`
// bytes: the first always does, however large.
bool upload_fits(uint64_t uploaded, uint64_t bytes, uint64_t budget);

// The image (sRGB for colour, else linear) with every level of the texture
// and its staged copy, appended to `copies`; the texture's bytes are let go.
RenderResult<std::shared_ptr<Image>> upload_texture_image(const std::shared_ptr<MemoryAllocator>& memory,
                                                          engine::PreparedTexture texture, PendingUploads& copies);

}  // namespace hv::render
