#pragma once
// Images filled from the CPU: their bytes wait in a staging buffer and the
// copies are recorded later, by the owner of the list, before the images
// are first sampled.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/gpu/command_recorder.h"
#include "render/gpu/memory.h"

namespace hv::render {

// A copy from a staging buffer into every level of an image.
struct PendingUpload {
  std::shared_ptr<Buffer> staging;
  std::shared_ptr<Image> image;
  std::vector<VkBufferImageCopy> regions;
};
using PendingUploads = std::vector<PendingUpload>;

// One mip level's place in a packed byte run, level 0 first.
struct PackedLevel {
  uint32_t width = 0, height = 0;
  VkDeviceSize offset = 0;
};

// Stages `bytes` and makes an image of `levels.size()` mip levels, level 0
// the size of `levels[0]`; the copy is appended to `uploads`. Each level's
// texels are tightly packed rows at its offset.
RenderResult<std::shared_ptr<Image>> create_staged_image(const std::shared_ptr<MemoryAllocator>& memory,
                                                         VkFormat format, std::span<const uint8_t> bytes,
                                                         std::span<const PackedLevel> levels,
                                                         PendingUploads& uploads);

// Records the copy, leaves the image ready to sample and keeps both alive
// until the recording has run.
void record_pending_upload(CommandRecorder& recorder, PendingUpload& upload);
// Records the copies in order and empties the list.
void record_pending_uploads(CommandRecorder& recorder, PendingUploads& uploads);

}  // namespace hv::render
