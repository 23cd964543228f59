// The probe volume's texels: half floats and scaled bytes as the shader
// unpacks them, and each probe at its texel with what it holds, a probe
// that does not count all zero.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

TEST(ProbeVolumes, ScaleBytesAreTheFirstScaleThatHoldsTheLargestTerm) {
  EXPECT_EQ(probe_scale(0), std::ldexp(1.0f, -15));
  EXPECT_EQ(probe_scale(8), std::ldexp(1.0f, -14));
  EXPECT_EQ(probe_scale(1), std::ldexp(1.125f, -15));
  EXPECT_EQ(probe_scale(255), std::ldexp(1.875f, 16));
  struct Case {
    float largest;
    uint8_t byte;
  };
  const Case cases[] = {
      {0.0f, 1},                        // a probe with no directional light still counts
      {1e-9f, 1},
      {1.0f, 15 * 8},                   // exactly a scale
      {1.01f, 15 * 8 + 1},              // just above one: the next
      {3.0f, 16 * 8 + 4},               // 1.5 x 2
      {1e9f, 255},                      // more than the largest holds
      {std::numeric_limits<float>::infinity(), 255},
      {std::numeric_limits<float>::quiet_NaN(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(probe_scale_byte(c.largest), c.byte) << c.largest;
  for (int b = 1; b < 255; ++b) {
    const float largest = probe_scale(uint8_t(b)) * 0.999f;
    EXPECT_EQ(probe_scale_byte(largest), b) << "just below byte " << b << "'s scale";
  }
}

// The directional terms as the shader reads them back: the signed bytes
// (byte 3 of the second word, then the third and fourth words) times the
// scale over 127.
std::array<float, 9> read_terms(const uint32_t* texel) {
  const float unit = probe_scale(uint8_t(texel[1] >> 16)) / 127.0f;
  const auto term = [&](uint32_t word, int byte) { return float(int8_t(uint8_t(word >> (8 * byte)))) * unit; };
  return {term(texel[1], 3), term(texel[2], 0), term(texel[2], 1), term(texel[2], 2), term(texel[2], 3),
          term(texel[3], 0), term(texel[3], 1), term(texel[3], 2), term(texel[3], 3)};
}

TEST(ProbeVolumes, EachProbeLiesAtItsTexelInOneRead) {
  std::vector<GpuProbe> probes(size_t(kGiProbes) * kGiCascades);
  // Cascade 1, cell (3, 2, 5), and a probe beside it that does not count.
  const size_t counted = kGiProbes + (5 * kGiY + 2) * kGiX + 3;
  probes[counted] = GpuProbe{{0.5f, 1, 2, 1}, {0.25f, -0.5f, 1.5f, 0}, {3, 4, -1, 0}, {0.125f, 8, -4, 0}};
  probes[counted + 1] = GpuProbe{{7, 7, 7, 0}, {7, 7, 7, 0}, {7, 7, 7, 0}, {7, 7, 7, 0}};
  std::vector<uint32_t> words(4 * kProbeVolumeTexels, 0xdeadbeefu);
  write_probe_volume_texels(probes, words);
  const uint32_t* texel = &words[counted * 4];
  EXPECT_EQ(texel[0], pack_halves(0.5f, 1));
  EXPECT_EQ(texel[1] & 0xffffu, half_from_float(2)) << "the mean's blue";
  EXPECT_EQ((texel[1] >> 16) & 0xffu, probe_scale_byte(8)) << "the scale of the largest term";
  const std::array<float, 9> want{0.25f, -0.5f, 1.5f, 3, 4, -1, 0.125f, 8, -4};
  const std::array<float, 9> got = read_terms(texel);
  // Each term within half a step of the scale's 127.
  const float step = probe_scale(probe_scale_byte(8)) / 127.0f;
  for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], step / 2 + 1e-6f) << "term " << k;
  EXPECT_FLOAT_EQ(got[7], 8.0f) << "the largest term is its scale's whole byte";
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(words[(counted + 1) * 4 + k], 0u) << "a probe that does not count";
    EXPECT_EQ(words[k], 0u) << "the words before the probes are written over";
  }
}

TEST(ProbeVolumes, TermsOfEveryScaleComeBackWithinHalfAStep) {
  std::vector<GpuProbe> probes(1);
  std::vector<uint32_t> words(4 * kProbeVolumeTexels);
  for (const float largest : {1e-4f, 0.003f, 0.7f, 1.0f, 42.0f, 5000.0f}) {
    probes[0] = GpuProbe{{1, 1, 1, 1}, {largest, -largest / 3, largest / 7, 0}, {-largest, 0, largest / 2, 0},
                         {largest * 0.99f, -largest * 0.51f, 0, 0}};
    write_probe_volume_texels(probes, words);
    const std::array<float, 9> got = read_terms(words.data());
    const std::array<float, 9> want{largest,  -largest / 3, largest / 7, -largest, 0, largest / 2, largest * 0.99f,
                                    -largest * 0.51f, 0};
    const float step = probe_scale(probe_scale_byte(largest)) / 127.0f;
    EXPECT_LE(step, largest * 1.125f / 127.0f + 1e-9f) << "a scale at most an eighth above the largest";
    for (size_t k = 0; k < 9; ++k)
      EXPECT_NEAR(got[k], want[k], step / 2 + largest * 1e-6f) << "term " << k << " of " << largest;
  }
}

}  // namespace
}  // namespace hv::render
