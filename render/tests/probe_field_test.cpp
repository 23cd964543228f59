// The probe volumes' texels: half floats as the shader unpacks them, and
// each probe at its texel with what it holds, a probe that does not count
// all zero.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/gi/probe_field.h"

namespace hv::render {
namespace {

TEST(ProbeVolumes, HalfFloatsRoundToNearestAndKeepWithinTheirRange) {
  struct Case {
    float value;
    uint16_t bits;
  };
  const Case cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1.0f, 0x3c00},
      {-2.5f, 0xc100},
      {0.1f, 0x2e66},                                 // rounds down
      {1.0f + 1.5f / 1024, 0x3c02},                  // halfway: to even
      {1.0f + 0.5f / 1024, 0x3c00},                  // halfway: to even
      {65504.0f, 0x7bff},
      {65520.0f, 0x7bff},                             // would round to infinity
      {1e9f, 0x7bff},
      {std::numeric_limits<float>::infinity(), 0x7bff},
      {6.103515625e-05f, 0x0400},                     // the smallest normal
      {5.960464477539063e-08f, 0x0001},               // the smallest subnormal
      {2.0e-8f, 0x0000},                              // below half of it
  };
  for (const Case& c : cases) EXPECT_EQ(half_from_float(c.value), c.bits) << c.value;
  EXPECT_EQ(half_from_float(std::numeric_limits<float>::quiet_NaN()) & 0x7c00, 0x7c00);
  EXPECT_NE(half_from_float(std::numeric_limits<float>::quiet_NaN()) & 0x03ff, 0);
  EXPECT_EQ(pack_halves(1.0f, -2.5f), 0xc1003c00u);
}

TEST(ProbeVolumes, EachProbeLiesAtItsTexelInTwoReads) {
  std::vector<GpuProbe> probes(size_t(kGiProbes) * kGiCascades);
  // Cascade 1, cell (3, 2, 5), and a probe beside it that does not count.
  const size_t counted = kGiProbes + (5 * kGiY + 2) * kGiX + 3;
  probes[counted] = GpuProbe{{0.5f, 1, 2, 1}, {0.25f, -0.5f, 1.5f, 0}, {3, 4, -1, 0}, {0.125f, 8, -4, 0}};
  probes[counted + 1] = GpuProbe{{7, 7, 7, 0}, {7, 7, 7, 0}, {7, 7, 7, 0}, {7, 7, 7, 0}};
  std::vector<uint32_t> words(kProbeVolumes * 4 * kProbeVolumeTexels, 0xdeadbeefu);
  write_probe_volume_texels(probes, words);
  const size_t second = 4 * kProbeVolumeTexels;
  const uint32_t* a = &words[counted * 4];
  const uint32_t* b = &words[second + counted * 4];
  EXPECT_EQ(a[0], pack_halves(0.5f, 1));
  EXPECT_EQ(a[1], pack_halves(2, 1)) << "the mean's blue and the count";
  EXPECT_EQ(a[2], pack_halves(0.25f, -0.5f));
  EXPECT_EQ(a[3], pack_halves(1.5f, 0));
  EXPECT_EQ(b[0], pack_halves(3, 4));
  EXPECT_EQ(b[1], pack_halves(-1, 0.125f));
  EXPECT_EQ(b[2], pack_halves(8, -4));
  EXPECT_EQ(b[3], 0u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(words[(counted + 1) * 4 + k], 0u) << "a probe that does not count";
    EXPECT_EQ(words[second + (counted + 1) * 4 + k], 0u);
    EXPECT_EQ(words[k], 0u) << "the words before the probes are written over";
  }
}

}  // namespace
}  // namespace hv::render
