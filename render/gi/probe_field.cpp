/*
 * Packs the probe set into four-word texels and carries them to a volume image that shaders
 * sample. Each texel holds three half-float means, one shared scale byte and nine signed bytes for
 * the directional terms, 16 bytes in all. Data goes from stage() through the mapped staging buffer
 * to record_copy(), and copy_pending links the two, so a copy is recorded only after new texels
 * were written or the field was created.
 */
#include "render/gi/probe_field.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace hv::render {

// Infinities take the same branch as values from 65520 up, so the result is never an infinity,
// though a NaN stays a NaN.
uint16_t half_from_float(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
  const uint32_t magnitude = bits & 0x7fffffffu;
  if (magnitude > 0x7f800000u) return uint16_t(sign | 0x7e00u);  // not a number
  if (magnitude >= 0x477ff000u) return uint16_t(sign | 0x7bffu);  // rounds past 65504: the largest finite
  if (magnitude < 0x38800000u) {
    // Below the smallest normal half: a multiple of 2^-24, rounded to nearest even.
    const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;
    // A value just under 2^-14 can round up to 1024, which is 0x400, the bit pattern of the
    // smallest normal half, so the carry needs no case of its own.
    return uint16_t(sign | uint16_t(std::nearbyint(scaled)));
  }
  // Rebias the exponent, keep 10 mantissa bits, round to nearest even.
  const uint32_t rebiased = magnitude - 0x38000000u;
  // A tie carries only when the lowest kept bit is odd, and a mantissa overflow runs on into the
  // exponent. 1.0 gives 0x07800000 here and 0x3c00 after the shift.
  const uint32_t rounded = rebiased + 0x0fffu + ((rebiased >> 13) & 1u);
  return uint16_t(sign | (rounded >> 13));
}

uint32_t pack_halves(float low, float high) {
  return uint32_t(half_from_float(low)) | (uint32_t(half_from_float(high)) << 16);
}

uint8_t probe_scale_byte(float largest) {
  // The scales grow with their bytes: the first that holds `largest`.
  const uint32_t bits = std::bit_cast<uint32_t>(largest);
  // Zero and NaN end here too. The result is never 0, so the subtraction below cannot wrap.
  if (!(largest > probe_scale(1))) return 1;
  if (!(largest <= probe_scale(255))) return 255;
  const uint32_t above = bits - (112u << 23);
  uint32_t byte = above >> 20;
  // Rounds up so that the scale is not below the value: 1.1 lies between byte 120 (1.0) and 121
  // (1.125) and gets 121.
  if (byte << 20 != above) ++byte;
  return uint8_t(byte);
}

// The byte's low three bits become the top mantissa bits, giving eight steps per power of two.
float probe_scale(uint8_t byte) { return std::bit_cast<float>((uint32_t(byte) << 20) + (112u << 23)); }

namespace {

// A directional term as a signed byte of the scale, not a number as 0.
uint32_t scaled_byte(float value, float scale) {
  // The clamp matters for terms beyond the largest scale, 122880, infinities included. With scale
  // 1.125, -1.1 becomes -124.
  const float q = std::isnan(value) ? 0.0f : std::clamp(std::nearbyint(value / scale * 127.0f), -127.0f, 127.0f);
  // Going through uint8_t stops a negative value's sign bits from spilling into the neighbouring
  // bytes when the words are combined.
  return uint32_t(uint8_t(int8_t(q)));
}

}  // namespace

void write_probe_volume_texels(std::span<const GpuProbe> probes, std::span<uint32_t> out) {
  const size_t words = kProbeVolumeTexels * 4;
  if (out.size() < words) return;
  std::fill(out.begin(), out.begin() + words, 0u);
  const size_t n = std::min(probes.size(), kProbeVolumeTexels);
  // A probe's index (cascade c, cell x, y, z) is c * 16384 + (z * 16 + y) * 32 + x:
  // with cascade 1 after cascade 0 along z it is its texel's index too.
  for (size_t i = 0; i < n; ++i) {
    const GpuProbe& p = probes[i];
    // A probe not yet computed or inside geometry keeps its all-zero texel.
    if (!(p.mean[3] > 0)) continue;
    // Red, green and blue, each xyz.
    const float terms[9] = {p.red[0],   p.red[1],  p.red[2],  p.green[0], p.green[1],
                            p.green[2], p.blue[0], p.blue[1], p.blue[2]};
    float largest = 0;
    // A NaN fails the comparison and so cannot become the scale.
    for (float t : terms)
      if (std::abs(t) > largest) largest = std::abs(t);
    const uint8_t scale_byte = probe_scale_byte(largest);
    const float scale = probe_scale(scale_byte);
    uint32_t bytes[9];
    for (size_t k = 0; k < 9; ++k) bytes[k] = scaled_byte(terms[k], scale);
    uint32_t* texel = out.data() + i * 4;
    texel[0] = pack_halves(p.mean[0], p.mean[1]);
    texel[1] = uint32_t(half_from_float(p.mean[2])) | (uint32_t(scale_byte) << 16) | (bytes[0] << 24);
    texel[2] = bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (bytes[4] << 24);
    texel[3] = bytes[5] | (bytes[6] << 8) | (bytes[7] << 16) | (bytes[8] << 24);
  }
}

RenderResult<std::shared_ptr<ProbeField>> create_probe_field(const std::shared_ptr<MemoryAllocator>& memory,
                                                             bool full_size) {
  auto field = std::make_shared<ProbeField>();
  // The single-texel volume still gives shaders something to bind; stage() leaves it alone because
  // its buffer is too small.
  const VkExtent3D extent = full_size ? VkExtent3D{kGiX, kGiY, kProbeVolumeDepth} : VkExtent3D{1, 1, 1};
  auto made = create_volume_image(memory, kProbeVolumeFormat, extent,
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  if (!made) return std::unexpected(made.error());
  field->volume = *made;
  const VkDeviceSize bytes = VkDeviceSize(extent.width) * extent.height * extent.depth * 16;
  auto staging = create_buffer(memory, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload);
  if (!staging) return std::unexpected(staging.error());
  if (!(*staging)->memory.mapped) return render_fail(RenderErrorKind::Resource, "the buffer is not visible to the host");
  std::memset((*staging)->memory.mapped, 0, bytes);
  field->staging = *staging;
  // The first record_copy() thus uploads zeros and brings the image into its sampled state, even
  // if nothing was ever staged.
  field->copy_pending = true;
  return field;
}

void ProbeField::stage(std::span<const GpuProbe> probes) {
  const size_t words = kProbeVolumeTexels * 4;
  if (staging->size < words * sizeof(uint32_t)) return;
  write_probe_volume_texels(probes, {static_cast<uint32_t*>(staging->memory.mapped), words});
  copy_pending = true;
}

void ProbeField::record_copy(CommandRecorder& recorder) {
  if (!copy_pending) return;
  copy_pending = false;
  TrackedImage& image = volume->image;
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  // Depth is recovered from the buffer's size at 16 bytes a texel, which covers both volume sizes.
  region.imageExtent = {image.extent.width, image.extent.height,
                        uint32_t(staging->size / 16 / image.extent.width / image.extent.height)};
  recorder.copy_buffer_to_image(*staging, std::span(&region, 1), image);
  recorder.transition(image, ImageUse::Sampled);
  recorder.keep(staging);
}

}  // namespace hv::render
