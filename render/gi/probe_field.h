#pragma once
// The probes of both GI cascades as the main pass reads them: two volumes
// of 32 x 16 x 64 texels (cascade 1 after cascade 0 along z), each texel
// four words of two half floats, so that one probe is two reads. The first
// holds the mean light, whether the probe counts (its mean.w) and the red
// directional term; the second the green and blue ones. A probe that does
// not count is all zero.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/gi/gi_probes.h"
#include "render/gpu/command_recorder.h"
#include "render/gpu/memory.h"

namespace hv::render {

inline constexpr VkFormat kProbeVolumeFormat = VK_FORMAT_R32G32B32A32_UINT;
inline constexpr size_t kProbeVolumes = 2;
inline constexpr uint32_t kProbeVolumeDepth = kGiZ * kGiCascades;
inline constexpr size_t kProbeVolumeTexels = size_t(kGiX) * kGiY * kProbeVolumeDepth;

// The nearest half float (round to nearest even); values beyond the largest
// finite half become it, not a number stays one.
uint16_t half_from_float(float value);

// Two half floats in a word, `low` in the low half (as unpackHalf2x16 reads them).
uint32_t pack_halves(float low, float high);

// The two volumes' texels into `out`, the first volume's then the second's,
// each kProbeVolumeTexels texels of four words, x fastest; `probes` as a GI
// result holds them, cascade 0 first. Texels without a probe are zero.
// `out` must hold kProbeVolumes * 4 * kProbeVolumeTexels words.
void write_probe_volume_texels(std::span<const GpuProbe> probes, std::span<uint32_t> out);

struct ProbeField {
  std::array<std::shared_ptr<Image>, kProbeVolumes> volumes;
  std::shared_ptr<Buffer> staging;  // the texels of both, one after the other
  bool copy_pending = false;                      // the staging buffer holds texels the volumes do not yet

  // Writes the probes' texels into the staging buffer (on any thread); the
  // next `record_copy` puts them into the volumes.
  void stage(std::span<const GpuProbe> probes);
  // Records the pending copy, if any, and leaves the volumes ready to sample.
  void record_copy(CommandRecorder& recorder);
};

// A field of the GI size, or with `full_size` false a stand-in of one texel
// a volume, its texels zero (copied at its first `record_copy`).
RenderResult<std::shared_ptr<ProbeField>> create_probe_field(const std::shared_ptr<MemoryAllocator>& memory,
                                                             bool full_size);

}  // namespace hv::render
