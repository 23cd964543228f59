#pragma once
// The probes of both GI cascades as the main pass reads them: one volume of
// 32 x 16 x 64 texels (cascade 1 after cascade 0 along z), a probe a texel
// of four words, so that one probe is one read. The mean light is three
// half floats; the nine directional terms (red, green, blue, each xyz) are
// signed bytes of a scale the probe's texel gives, a byte that is 0 for a
// probe that does not count. Such a probe is all zero.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/gi/gi_probes.h"
#include "render/gpu/command_recorder.h"
#include "render/gpu/memory.h"

namespace hv::render {

inline constexpr VkFormat kProbeVolumeFormat = VK_FORMAT_R32G32B32A32_UINT;
inline constexpr uint32_t kProbeVolumeDepth = kGiZ * kGiCascades;
inline constexpr size_t kProbeVolumeTexels = size_t(kGiX) * kGiY * kProbeVolumeDepth;

// The nearest half float (round to nearest even); values beyond the largest
// finite half become it, not a number stays one.
uint16_t half_from_float(float value);

// Two half floats in a word, `low` in the low half (as unpackHalf2x16 reads them).
uint32_t pack_halves(float low, float high);

// The scale byte of directional terms whose largest magnitude is `largest`:
// the smallest from 1 whose scale is at least that (the largest, 255, for
// more than it can hold). Byte b stands for the float of bits
// (b << 20) + (112 << 23): from 2^-15 to almost 2^17, in steps of an eighth.
uint8_t probe_scale_byte(float largest);
float probe_scale(uint8_t byte);

// The volume's texels into `out`, kProbeVolumeTexels texels of four words,
// x fastest; `probes` as a GI result holds them, cascade 0 first. Texels
// without a probe are zero. `out` must hold 4 * kProbeVolumeTexels words.
void write_probe_volume_texels(std::span<const GpuProbe> probes, std::span<uint32_t> out);

struct ProbeField {
  std::shared_ptr<Image> volume;
  std::shared_ptr<Buffer> staging;  // its texels
  bool copy_pending = false;        // the staging buffer holds texels the volume does not yet

  // Writes the probes' texels into the staging buffer (on any thread); the
  // next `record_copy` puts them into the volume.
  void stage(std::span<const GpuProbe> probes);
  // Records the pending copy, if any, and leaves the volume ready to sample.
  void record_copy(CommandRecorder& recorder);
};

// A field of the GI size, or with `full_size` false a stand-in of one texel,
// zero (copied at its first `record_copy`).
RenderResult<std::shared_ptr<ProbeField>> create_probe_field(const std::shared_ptr<MemoryAllocator>& memory,
                                                             bool full_size);

}  // namespace hv::render
