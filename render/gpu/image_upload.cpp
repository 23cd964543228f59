/*
 * Splits filling an image into two steps: the first copies the bytes into a staging buffer,
 * creates the image and queues the copy regions, and the second records the queued copies into a
 * command recorder. The image is returned at once but holds no texels until that recording has run
 * on the GPU.
 */
#include "render/gpu/image_upload.h"

namespace hv::render {

RenderResult<std::shared_ptr<Image>> create_staged_image(const std::shared_ptr<MemoryAllocator>& memory,
                                                         VkFormat format, std::span<const uint8_t> bytes,
                                                         std::span<const PackedLevel> levels,
                                                         PendingUploads& uploads) {
  // Checked first because levels[0] is read below for the image's extent.
  if (levels.empty()) return render_fail(RenderErrorKind::Resource, "an image needs at least one level");
  auto staging = create_filled_buffer(memory, bytes.data(), bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  if (!staging) return std::unexpected(staging.error());
  auto image = create_image(memory, format, {levels[0].width, levels[0].height},
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT,
                            static_cast<uint32_t>(levels.size()));
  if (!image) return render_fail(RenderErrorKind::Resource, image.error().text);
  PendingUpload upload{*staging, *image, {}};
  upload.regions.reserve(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    VkBufferImageCopy region{};
    // Row length and image height stay zero, which Vulkan reads as tightly packed. For RGBA8
    // levels of 4x4, 2x2 and 1x1 the offsets would be 0, 64 and 80.
    region.bufferOffset = levels[i].offset;
    region.imageSubresource = {(*image)->image.aspect, static_cast<uint32_t>(i), 0, 1};
    region.imageExtent = {levels[i].width, levels[i].height, 1};
    upload.regions.push_back(region);
  }
  uploads.push_back(std::move(upload));
  return *image;
}

void record_pending_upload(CommandRecorder& recorder, PendingUpload& upload) {
  recorder.copy_buffer_to_image(*upload.staging, upload.regions, upload.image->image);
  recorder.transition(upload.image->image, ImageUse::Sampled);
  // The caller may drop its own references right after this, as record_pending_uploads does with
  // clear().
  recorder.keep(upload.staging);
  recorder.keep(upload.image);
}

void record_pending_uploads(CommandRecorder& recorder, PendingUploads& uploads) {
  for (PendingUpload& upload : uploads) record_pending_upload(recorder, upload);
  uploads.clear();
}

}  // namespace hv::render
