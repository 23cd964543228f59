// The post chain drawn offscreen and read back: level sizes and pass
// counts, the composite's formula, what infinity and not-a-number become,
// the bloom caps, SMAA leaving a flat picture alone, and SMAA's weights
// for hand-drawn edge images against the area table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "render/post/post_chain.h"
#include "render/post/smaa_tables.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using testing::GpuTest;

constexpr VkFormat kOutput = VK_FORMAT_R8G8B8A8_SRGB;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint16_t to_half(float f) {
  if (std::isnan(f)) return 0x7e00;
  if (std::isinf(f)) return f > 0 ? 0x7c00 : 0xfc00;
  uint32_t x = 0;
  std::memcpy(&x, &f, 4);
  const uint32_t sign = (x >> 16) & 0x8000;
  const int exponent = int((x >> 23) & 0xff) - 127 + 15;
  if (exponent <= 0) return uint16_t(sign);
  if (exponent >= 31) return uint16_t(sign | 0x7c00);
  return uint16_t(sign | uint32_t(exponent) << 10 | ((x & 0x7fffff) >> 13));
}

float from_half(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000) << 16, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
  uint32_t bits = 0;
  if (exponent == 0x1f) {
    bits = sign | 0x7f800000 | mantissa << 13;
  } else if (exponent == 0) {
    float v = std::ldexp(float(mantissa), -24);
    return sign ? -v : v;
  } else {
    bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
  }
  float f = 0;
  std::memcpy(&f, &bits, 4);
  return f;
}

double post_to_srgb(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

std::array<double, 3> aces(std::array<double, 3> v) {
  const double in[3][3] = {{0.59719, 0.35458, 0.04823}, {0.07600, 0.90834, 0.01566}, {0.02840, 0.13383, 0.83777}};
  const double out[3][3] = {{1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
  std::array<double, 3> w{}, q{}, r{};
  for (int i = 0; i < 3; ++i) w[i] = in[i][0] * v[0] + in[i][1] * v[1] + in[i][2] * v[2];
  for (int i = 0; i < 3; ++i)
    q[i] = (w[i] * (w[i] + 0.0245786) - 0.000090537) / (w[i] * (0.983729 * w[i] + 0.4329510) + 0.238081);
  for (int i = 0; i < 3; ++i) r[i] = std::clamp(out[i][0] * q[0] + out[i][1] * q[1] + out[i][2] * q[2], 0.0, 1.0);
  return r;
}

// The display value the composite gives an HDR colour before the dither.
std::array<double, 3> composite_display(std::array<double, 3> hdr, double exposure) {
  for (double& c : hdr) c = std::max(c, 0.0) * exposure * 2.0;
  auto mapped = aces(hdr);
  for (double& c : mapped) c = post_to_srgb(c);
  return mapped;
}

using Rgba = std::array<float, 4>;

class PostTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto made = create_post_pipelines(gpu(), kOutput, uploads);
    ASSERT_TRUE(made) << render_error_text(made.error());
    post.emplace(std::move(*made));
    uniforms.emplace(gpu().memory, 1 << 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  }

  std::shared_ptr<Buffer> staging_of(const std::vector<Rgba>& pixels) {
    std::vector<uint16_t> halves;
    for (const Rgba& p : pixels)
      for (float c : p) halves.push_back(to_half(c));
    auto buffer = create_buffer(gpu().memory, halves.size() * 2, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload);
    EXPECT_TRUE(buffer);
    std::memcpy((*buffer)->memory.mapped, halves.data(), halves.size() * 2);
    return *buffer;
  }

  std::shared_ptr<Buffer> readback_for(const TrackedImage& image, uint32_t bytes_per_pixel) {
    auto buffer = create_buffer(gpu().memory, VkDeviceSize(image.extent.width) * image.extent.height * bytes_per_pixel,
                                VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    EXPECT_TRUE(buffer);
    return *buffer;
  }

  std::vector<uint8_t> bytes_of(const std::shared_ptr<Buffer>& buffer) {
    EXPECT_TRUE(gpu().memory->invalidate(buffer->memory));
    const auto* p = static_cast<const uint8_t*>(buffer->memory.mapped);
    return std::vector<uint8_t>(p, p + buffer->size);
  }

  std::vector<Rgba> halves_of(const std::shared_ptr<Buffer>& buffer) {
    auto bytes = bytes_of(buffer);
    std::vector<Rgba> out(bytes.size() / 8);
    for (size_t i = 0; i < out.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        uint16_t h = 0;
        std::memcpy(&h, &bytes[i * 8 + size_t(c) * 2], 2);
        out[i][size_t(c)] = from_half(h);
      }
    }
    return out;
  }

  struct Run {
    PostTargets targets;
    std::shared_ptr<Image> output;
    uint32_t passes = 0;
    std::vector<uint8_t> pixels;  // the output, RGBA8
  };

  // Fills the HDR image, records the chain into a new output and reads it
  // back; `also` copies more images out after the chain. An output that
  // `takes_copies` can be copied into, as a window's images can.
  Run run(VkExtent2D extent, bool smaa, const std::vector<Rgba>& hdr, float exposure, float bloom,
          const std::function<void(CommandRecorder&, PostTargets&)>& also = {}, bool takes_copies = false) {
    Run result;
    auto targets = create_post_targets(gpu().memory, extent, kOutput, smaa);
    EXPECT_TRUE(targets) << (targets ? "" : render_error_text(targets.error()));
    auto output = create_image(gpu().memory, kOutput, extent,
                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                   (takes_copies ? VK_IMAGE_USAGE_TRANSFER_DST_BIT : 0));
    EXPECT_TRUE(output);
    if (!targets || !output) return result;
    result.targets = std::move(*targets);
    result.output = *output;
    auto input = staging_of(hdr);
    auto readback = readback_for(result.output->image, 4);
    submit_and_wait([&](CommandRecorder& r) {
      record_pending_uploads(r, uploads);
      r.copy_buffer_to_image(*input, 0, result.targets.hdr->image);
      auto passes = record_post(*post, r, *uniforms, result.targets, result.output->image, exposure, bloom);
      EXPECT_TRUE(passes) << (passes ? "" : render_error_text(passes.error()));
      result.passes = passes ? *passes : 0;
      r.copy_image_to_buffer(result.output->image, *readback);
      if (also) also(r, result.targets);
    });
    result.pixels = bytes_of(readback);
    return result;
  }

  // SMAA's weights pass alone over an R8G8 edge image (red the left edge,
  // green the top edge), every pixel marked as one with an edge; the
  // weights as RGBA8.
  std::vector<uint8_t> smaa_weights_of(VkExtent2D extent, const std::vector<uint8_t>& edges_rg) {
    auto edges = create_image(gpu().memory, VK_FORMAT_R8G8_UNORM, extent,
                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    auto weights = create_image(gpu().memory, VK_FORMAT_R8G8B8A8_UNORM, extent,
                                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    auto mask = create_image(gpu().memory, kSmaaMaskFormat, extent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    auto staging = create_buffer(gpu().memory, edges_rg.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload);
    EXPECT_TRUE(edges && weights && mask && staging);
    if (!edges || !weights || !mask || !staging) return {};
    std::memcpy((*staging)->memory.mapped, edges_rg.data(), edges_rg.size());
    auto readback = readback_for((*weights)->image, 4);
    submit_and_wait([&](CommandRecorder& r) {
      record_pending_uploads(r, uploads);
      r.copy_buffer_to_image(**staging, 0, (*edges)->image);
      PostParams params;
      params.a[0] = 1.0f / float(extent.width);
      params.a[1] = 1.0f / float(extent.height);
      params.a[2] = float(extent.width);
      params.a[3] = float(extent.height);
      RenderingSetup marked;
      marked.depth = DepthAttachment{&(*mask)->image, 1.0f, true};
      marked.extent = extent;
      r.begin_rendering(marked);
      r.end_rendering();
      auto done = run_post_pass(gpu().descriptors, *post->sampler, r, *uniforms, *post->smaa_weights,
                                (*weights)->image, {*edges, post->area_table, post->search_table}, params,
                                PostMaskUse{&(*mask)->image, 1.0f, false, false});
      EXPECT_TRUE(done) << (done ? "" : render_error_text(done.error()));
      r.copy_image_to_buffer((*weights)->image, *readback);
    });
    return bytes_of(readback);
  }

  enum LevelKind { FirstDown, Down, Up };
  struct LevelCase {
    const char* what;
    LevelKind kind;
    VkExtent2D source, target;
  };

  std::shared_ptr<Image> level_image(VkExtent2D extent, VkImageUsageFlags usage) {
    auto made = create_image(gpu().memory, VK_FORMAT_R16G16B16A16_SFLOAT, extent, usage);
    EXPECT_TRUE(made);
    return made ? *made : nullptr;
  }

  // One bloom pass's inputs: a random source and, for an upsample, a random
  // level to add; `bright` puts a few very bright texels in the source.
  struct LevelInputs {
    std::shared_ptr<Image> from, with;
    std::shared_ptr<Buffer> from_bytes, with_bytes;
    PostParams params;

    std::vector<std::shared_ptr<Image>> sources(LevelKind kind) const {
      return kind == Up ? std::vector<std::shared_ptr<Image>>{from, with} : std::vector<std::shared_ptr<Image>>{from};
    }
    void upload(CommandRecorder& r) const {
      r.copy_buffer_to_image(*from_bytes, 0, from->image);
      r.copy_buffer_to_image(*with_bytes, 0, with->image);
    }
  };
  LevelInputs level_inputs(const LevelCase& c, uint32_t& seed, const std::vector<std::pair<size_t, Rgba>>& set = {}) {
    const auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    std::vector<Rgba> source, level;
    for (uint32_t i = 0; i < c.source.width * c.source.height; ++i)
      source.push_back({next() * 20, next() * 3, next() < 0.05f ? 4000.0f : next(), 1});
    for (const auto& [at, value] : set) source[at] = value;
    for (uint32_t i = 0; i < c.target.width * c.target.height; ++i) level.push_back({next(), next() * 2, next(), 1});
    const VkImageUsageFlags input = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    LevelInputs in{level_image(c.source, input), level_image(c.target, input), staging_of(source), staging_of(level), {}};
    in.params.a[0] = 1.0f / float(c.source.width);
    in.params.a[1] = 1.0f / float(c.source.height);
    in.params.a[2] = c.kind == FirstDown ? 1.0f : 0.0f;
    in.params.b[1] = 1.0f;
    return in;
  }

  PendingUploads uploads;
  std::optional<PostPipelines> post;
  std::optional<SubBufferAllocator> uniforms;
};

// A square R8G8 edge image drawn along one line: `along` runs with the line
// and `across` over it. A horizontal line's own edges are top edges and the
// edges crossing it left edges; a vertical line is the same picture
// transposed, its edges swapped, and its weights are blue and alpha where a
// horizontal line's are red and green.
struct EdgeSketch {
  uint32_t size = 0;
  bool vertical = false;
  std::vector<uint8_t> rg = std::vector<uint8_t>(size_t(size) * size * 2, 0);

  size_t at(int along, int across) const {
    const auto [x, y] = vertical ? std::pair{across, along} : std::pair{along, across};
    return (size_t(y) * size + size_t(x)) * 2;
  }
  // The line's own edge at pixels from .. to, on the side of `across` facing across - 1.
  void line(int from, int to, int across) {
    for (int a = from; a <= to; ++a) rg[at(a, across) + (vertical ? 0 : 1)] = 255;
  }
  // An edge across the line, on the side of pixel `along` facing along - 1.
  void crossing(int along, int across) { rg[at(along, across) + (vertical ? 1 : 0)] = 255; }
  // The weights of the line's edge at this pixel.
  std::pair<int, int> weights(const std::vector<uint8_t>& rgba, int along, int across) const {
    const auto [x, y] = vertical ? std::pair{across, along} : std::pair{along, across};
    const size_t i = (size_t(y) * size + size_t(x)) * 4 + (vertical ? 2 : 0);
    return {rgba[i], rgba[i + 1]};
  }
};

// The area table's texel for the crossing edges p1 at the line's start and
// p2 at its end (0 none; 1 above a horizontal line, left of a vertical one;
// 3 below it or right of it; 4 both) at distances with whole square roots,
// where the pass's bilinear read lands on the texel's centre.
std::pair<int, int> area_texel(int p1, int p2, int left, int right) {
  const int x = 16 * p1 + int(std::lround(std::sqrt(left))), y = 16 * p2 + int(std::lround(std::sqrt(right)));
  const size_t i = (size_t(y) * kSmaaAreaWidth + size_t(x)) * 2;
  return {smaa_area_table()[i], smaa_area_table()[i + 1]};
}

std::vector<Rgba> flat(VkExtent2D extent, Rgba colour) { return std::vector<Rgba>(size_t(extent.width) * extent.height, colour); }

TEST(PostTargetSizes, HalvesRoundedUpWhileBothSidesReachEightAndAtMostSix) {
  struct Case {
    VkExtent2D output;
    std::vector<std::pair<uint32_t, uint32_t>> levels;
  };
  const Case cases[] = {
      {{1920, 1080}, {{960, 540}, {480, 270}, {240, 135}, {120, 68}, {60, 34}, {30, 17}}},
      {{4096, 4096}, {{2048, 2048}, {1024, 1024}, {512, 512}, {256, 256}, {128, 128}, {64, 64}}},
      {{31, 31}, {{16, 16}, {8, 8}}},
      {{15, 15}, {{8, 8}}},
      {{1000, 20}, {{500, 10}}},
      {{14, 100}, {}},
      {{0, 0}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (VkExtent2D e : bloom_level_sizes(c.output)) got.emplace_back(e.width, e.height);
    EXPECT_EQ(got, c.levels) << c.output.width << "x" << c.output.height;
  }
}

// A view's part grows to sides of whole sixteens (four even halvings) to the
// right and down, back to the left or up where the output ends there, and
// keeps a side the output has no room for.
TEST(PostTargetSizes, APartGrowsWithinTheOutputToSidesThatHalveEvenlyFourTimes) {
  struct Case {
    VkRect2D seen;
    VkExtent2D output;
    VkRect2D drawn;
  };
  const Case cases[] = {
      {{{256, 34}, {720, 662}}, {1280, 720}, {{256, 34}, {720, 672}}},  // the editor's simple layout
      {{{256, 34}, {720, 672}}, {1280, 720}, {{256, 34}, {720, 672}}},  // already whole
      {{{10, 20}, {77, 61}}, {200, 100}, {{10, 20}, {80, 64}}},
      {{{160, 60}, {40, 40}}, {200, 100}, {{152, 52}, {48, 48}}},  // against the right and lower edges
      {{{0, 0}, {1300, 730}}, {1300, 730}, {{0, 0}, {1300, 730}}},  // the whole output, no room
      {{{5, 5}, {0, 0}}, {64, 64}, {{5, 5}, {0, 0}}},              // nothing seen
  };
  for (const Case& c : cases) {
    const VkRect2D got = grown_to_even_levels(c.seen, c.output);
    EXPECT_EQ(std::tuple(got.offset.x, got.offset.y, got.extent.width, got.extent.height),
              std::tuple(c.drawn.offset.x, c.drawn.offset.y, c.drawn.extent.width, c.drawn.extent.height))
        << c.seen.offset.x << "," << c.seen.offset.y << " " << c.seen.extent.width << "x" << c.seen.extent.height;
  }
}

TEST_F(PostTest, TargetsHoldTheLevelsTheHdrImageAndTheSmaaImagesWhenAsked) {
  auto with = create_post_targets(gpu().memory, {64, 48}, kOutput, true);
  ASSERT_TRUE(with);
  ASSERT_EQ(with->bloom_down.size(), 2u);
  EXPECT_EQ(with->bloom_down[1].width, 16u);
  EXPECT_EQ(with->bloom_down[1].image->image.extent.height, 12u);
  ASSERT_EQ(with->bloom_up.size(), 1u);
  EXPECT_EQ(with->bloom_up[0].image->image.extent.width, 32u);
  EXPECT_EQ(with->hdr->image.extent.width, 64u);
  EXPECT_EQ(with->hdr->image.format, VK_FORMAT_R16G16B16A16_SFLOAT);
  ASSERT_TRUE(with->smaa_color && with->smaa_edges && with->smaa_weights);
  EXPECT_EQ(with->smaa_color->image.format, kOutput);
  EXPECT_EQ(with->smaa_edges->image.format, VK_FORMAT_R8G8_UNORM);
  EXPECT_EQ(with->smaa_weights->image.format, VK_FORMAT_R8G8B8A8_UNORM);
  auto without = create_post_targets(gpu().memory, {15, 15}, kOutput, false);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->bloom_down.size(), 1u);
  EXPECT_TRUE(without->bloom_up.empty());
  EXPECT_FALSE(without->smaa_color || without->smaa_edges || without->smaa_weights);
}

TEST_F(PostTest, PassCountsFollowBloomAndSmaa) {
  struct Case {
    VkExtent2D extent;
    bool smaa;
    float bloom;
    uint32_t tail_below;  // 0: every level a pass of its own
    uint32_t passes;
  };
  const Case cases[] = {
      {{512, 512}, true, 1.0f, 0, 15},        // 6 down, 5 up, composite, 3 SMAA
      {{512, 512}, true, 1.0f, 8000, 11},     // the last 3 down and 2 up in one dispatch
      {{512, 512}, true, 1.0f, ~0u, 7},       // at most 5 down and 4 up in it, from the second level
      {{64, 48}, false, 1.0f, ~0u, 4},        // 2 down, 1 up, composite: too few for a tail
      {{64, 48}, true, 0.0f, 0, 4},           // composite and SMAA
      {{64, 48}, false, -1.0f, 0, 1},
      {{64, 48}, false, kNaN, ~0u, 1},
      {{15, 15}, false, 0.5f, 0, 2},  // one level: no upsample
      {{14, 14}, false, 0.5f, 0, 1},  // no level: as if off
  };
  for (const Case& c : cases) {
    post->tail_below = c.tail_below;
    auto r = run(c.extent, c.smaa, flat(c.extent, {0.2f, 0.2f, 0.2f, 1}), 1.0f, c.bloom);
    EXPECT_EQ(r.passes, c.passes) << c.extent.width << "x" << c.extent.height << " smaa " << c.smaa << " bloom "
                                  << c.bloom << " tail below " << c.tail_below;
  }
}

// The smallest levels made by one dispatch are the levels their own passes
// make, each of them down and up, from a source of odd sides or even.
TEST_F(PostTest, TheLevelsOfTheBloomTailAreTheLevelsOfTheirOwnPasses) {
  struct Case {
    VkExtent2D extent;
    uint32_t tail_below;
    uint32_t fewer_passes;
  };
  const Case cases[] = {
      {{160, 96}, ~0u, 2},    // 80 x 48, then 40 x 24 and 20 x 12 down and 40 x 24 up in the tail
      {{150, 90}, ~0u, 2},    // 75 x 45, then 38 x 23 and 19 x 12: filtered reads between texels
      {{512, 512}, ~0u, 8},   // five levels down and four up in the tail
      {{700, 300}, 9000, 4},  // 350 x 150 to 22 x 10: from 88 x 38 on, 8,580 pixels, in the tail
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.extent.width) + "x" + std::to_string(c.extent.height));
    std::vector<Rgba> hdr;
    for (uint32_t y = 0; y < c.extent.height; ++y)
      for (uint32_t x = 0; x < c.extent.width; ++x)
        hdr.push_back({(x / 5 + y / 3) % 4 == 0 ? 30.0f : 0.1f, float(x % 13) / 3.0f, (x * y) % 11 == 0 ? 90.0f : 0.2f, 1});
    const auto levels_with = [&](uint32_t tail_below, uint32_t& passes) {
      post->tail_below = tail_below;
      std::vector<std::shared_ptr<Buffer>> out;
      const Run r = run(c.extent, false, hdr, 1.0f, 0.8f, [&](CommandRecorder& rec, PostTargets& t) {
        for (auto* levels : {&t.bloom_down, &t.bloom_up})
          for (PostLevel& l : *levels) {
            out.push_back(readback_for(l.image->image, 8));
            rec.copy_image_to_buffer(l.image->image, *out.back());
          }
      });
      passes = r.passes;
      std::vector<std::vector<Rgba>> read;
      for (const auto& b : out) read.push_back(halves_of(b));
      return read;
    };
    uint32_t own = 0, tailed = 0;
    const auto want = levels_with(0, own), got = levels_with(c.tail_below, tailed);
    EXPECT_EQ(tailed + c.fewer_passes, own);
    ASSERT_EQ(want.size(), got.size());
    ASSERT_FALSE(want.empty());
    for (size_t l = 0; l < want.size(); ++l) {
      ASSERT_EQ(want[l].size(), got[l].size());
      int bright = 0;
      for (size_t i = 0; i < want[l].size(); ++i) {
        for (size_t ch = 0; ch < 3; ++ch) {
          bright += want[l][i][ch] > 0.05f;
          ASSERT_NEAR(got[l][i][ch], want[l][i][ch], 0.002f * std::abs(want[l][i][ch]) + 0.001f)
              << "level " << l << " pixel " << i << " channel " << ch;
        }
        ASSERT_EQ(got[l][i][3], 1.0f) << "level " << l << " pixel " << i;
      }
      EXPECT_GT(bright, int(want[l].size())) << "level " << l << " is dark";
    }
  }
}

TEST_F(PostTest, AFlatInputGivesTheCompositeFormulaWithinTheDither) {
  struct Case {
    VkExtent2D extent;
    Rgba hdr;
    float exposure, bloom;
    double scale;  // what bloom makes of a flat picture: 1 + strength (L - 1) / L
  };
  const Case cases[] = {
      {{16, 16}, {0.3f, 0.1f, 0.02f, 1}, 1.5f, 0.0f, 1.0},
      {{16, 16}, {-5.0f, 0.5f, 2.0f, 1}, 1.0f, 0.0f, 1.0},  // a negative channel counts as 0
      {{64, 48}, {0.3f, 0.1f, 0.02f, 1}, 1.0f, 0.5f, 1.25},  // L = 2
  };
  // With SMAA the composite writes the colour image SMAA reads, through
  // its plain bytes; a flat picture has no edges and comes out as written.
  for (const bool smaa : {false, true}) {
    SCOPED_TRACE(smaa ? "with SMAA" : "without SMAA");
    for (const Case& c : cases) {
      auto r = run(c.extent, smaa, flat(c.extent, c.hdr), c.exposure, c.bloom);
      ASSERT_EQ(r.pixels.size(), size_t(c.extent.width) * c.extent.height * 4);
      const auto want = composite_display(
          {from_half(to_half(c.hdr[0])) * c.scale, from_half(to_half(c.hdr[1])) * c.scale,
           from_half(to_half(c.hdr[2])) * c.scale},
          c.exposure);
      double worst = 0;
      for (size_t i = 0; i < r.pixels.size(); i += 4) {
        for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(r.pixels[i + size_t(ch)] / 255.0 - want[size_t(ch)]));
        EXPECT_EQ(r.pixels[i + 3], 255);
      }
      // Half a step of dither, half a step of rounding, and a little arithmetic.
      EXPECT_LE(worst, 1.0 / 255 + 0.002) << "hdr " << c.hdr[0] << "," << c.hdr[1] << "," << c.hdr[2];
    }
  }
}

TEST_F(PostTest, InfinityAndNotANumberComeOutBlackInBloomAndComposite) {
  const VkExtent2D extent{16, 16};
  auto hdr = flat(extent, {0.5f, 0.5f, 0.5f, 1});
  hdr[5 * 16 + 5] = {kInf, 0.5f, 0.5f, 1};
  hdr[10 * 16 + 10] = {0.5f, kNaN, 0.5f, 1};
  const auto pixel = [](const std::vector<uint8_t>& pixels, int x, int y, int ch) {
    return pixels[(size_t(y) * 16 + size_t(x)) * 4 + size_t(ch)];
  };
  // Without bloom the composite shows each pixel alone: the two are black.
  auto alone = run(extent, false, hdr, 1.0f, 0.0f);
  ASSERT_EQ(alone.pixels.size(), 16u * 16 * 4);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_LE(pixel(alone.pixels, 5, 5, ch), 1) << "infinity, channel " << ch;
    EXPECT_LE(pixel(alone.pixels, 10, 10, ch), 1) << "not a number, channel " << ch;
    EXPECT_GT(pixel(alone.pixels, 0, 15, ch), 100) << "a finite pixel, channel " << ch;
  }
  // With bloom, the level stays finite and no brighter than the picture:
  // the bad pixels add nothing, and nothing spreads from them. Each tap
  // reads 2 x 2 source pixels, so a bad one blacks out the taps that read
  // it and no more: at most one of the four taps of any group, which leaves
  // every level pixel at least three quarters of the flat 0.5 (a tap gone
  // bad whole would black out the level pixel instead).
  std::shared_ptr<Buffer> level;
  auto bloomed = run(extent, false, hdr, 1.0f, 1.0f, [&](CommandRecorder& rec, PostTargets& t) {
    level = readback_for(t.bloom_down[0].image->image, 8);
    rec.copy_image_to_buffer(t.bloom_down[0].image->image, *level);
  });
  ASSERT_TRUE(level);
  const auto level_pixels = halves_of(level);
  ASSERT_EQ(level_pixels.size(), 8u * 8);
  for (size_t i = 0; i < level_pixels.size(); ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      const float v = level_pixels[i][size_t(ch)];
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LE(v, 0.51f);
      EXPECT_GE(v, 0.375f - 0.002f) << "level pixel " << i % 8 << "," << i / 8 << " channel " << ch;
    }
  }
  ASSERT_EQ(bloomed.pixels.size(), 16u * 16 * 4);
  for (int ch = 0; ch < 3; ++ch) EXPECT_LE(pixel(bloomed.pixels, 5, 5, ch), pixel(bloomed.pixels, 0, 15, ch) + 1);
}

TEST_F(PostTest, NegativeLightCountsAsNoneInTheBloom) {
  // Red is -8 in the left half and 1 in the right; a negative tap taken as
  // it is would cancel the light beside it. Taken as 0, the level's
  // columns follow the first level's weighted average of the taps' groups:
  // none at the left, the right's light reaching into columns 3 and 4, and
  // green and blue flat.
  const VkExtent2D extent{16, 16};
  std::vector<Rgba> hdr;
  for (uint32_t y = 0; y < extent.height; ++y)
    for (uint32_t x = 0; x < extent.width; ++x) hdr.push_back({x < 8 ? -8.0f : 1.0f, 0.5f, 0.5f, 1});
  std::shared_ptr<Buffer> level;
  run(extent, false, hdr, 1.0f, 1.0f, [&](CommandRecorder& rec, PostTargets& t) {
    level = readback_for(t.bloom_down[0].image->image, 8);
    rec.copy_image_to_buffer(t.bloom_down[0].image->image, *level);
  });
  ASSERT_TRUE(level);
  const auto pixels = halves_of(level);
  ASSERT_EQ(pixels.size(), 8u * 8);
  const float red[8] = {0, 0, 0, 0.1182f, 0.6187f, 1, 1, 1};
  for (size_t i = 0; i < pixels.size(); ++i) {
    SCOPED_TRACE("level pixel " + std::to_string(i % 8) + "," + std::to_string(i / 8));
    EXPECT_NEAR(pixels[i][0], red[i % 8], 0.003f);
    EXPECT_NEAR(pixels[i][1], 0.5f, 0.001f);
    EXPECT_NEAR(pixels[i][2], 0.5f, 0.001f);
  }
}

TEST_F(PostTest, BloomLevelsAreCappedAt8192AndSumsAt60000) {
  const VkExtent2D extent{16, 16};
  std::shared_ptr<Buffer> level;
  run(extent, false, flat(extent, {60000, 20000, 100, 1}), 1.0f, 1.0f, [&](CommandRecorder& rec, PostTargets& t) {
    level = readback_for(t.bloom_down[0].image->image, 8);
    rec.copy_image_to_buffer(t.bloom_down[0].image->image, *level);
  });
  ASSERT_TRUE(level);
  for (const Rgba& p : halves_of(level)) {
    EXPECT_EQ(p[0], 8192.0f);
    EXPECT_EQ(p[1], 8192.0f);
    EXPECT_NEAR(p[2], 100.0f, 0.1f);
  }

  // An upsample of two bright levels: 40000 + 40000 is held at 60000.
  auto smaller = create_image(gpu().memory, VK_FORMAT_R16G16B16A16_SFLOAT, {8, 8},
                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  auto same = create_image(gpu().memory, VK_FORMAT_R16G16B16A16_SFLOAT, {8, 8},
                           VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  auto target = create_image(gpu().memory, VK_FORMAT_R16G16B16A16_SFLOAT, {8, 8},
                             VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  ASSERT_TRUE(smaller && same && target);
  auto bright = staging_of(flat({8, 8}, {40000, 1000, 0, 1}));
  auto sum = readback_for((*target)->image, 8);
  submit_and_wait([&](CommandRecorder& r) {
    r.copy_buffer_to_image(*bright, 0, (*smaller)->image);
    r.copy_buffer_to_image(*bright, 0, (*same)->image);
    PostParams params;
    params.a[0] = params.a[1] = 1.0f / 8;
    params.b[1] = 1.0f;
    auto done = run_post_pass(gpu().descriptors, *post->sampler, r, *uniforms, *post->bloom_up, (*target)->image,
                              {*smaller, *same}, params);
    EXPECT_TRUE(done) << (done ? "" : render_error_text(done.error()));
    r.copy_image_to_buffer((*target)->image, *sum);
  });
  for (const Rgba& p : halves_of(sum)) {
    EXPECT_EQ(p[0], 60000.0f);
    EXPECT_EQ(p[1], 2000.0f);
  }
}

// Where one side of a bloom pass is exactly twice the other (the source of
// a downsample, the level of an upsample), the pass reads whole texels; each
// level is the one the filtered reads give, edges clamped, at pixels of every
// parity of position.
TEST_F(PostTest, BloomPassesBetweenTwiceTheSizeGiveWhatTheFilteredReadsGive) {
  const LevelCase cases[] = {
      {"the upsample of a wide level", Up, {10, 6}, {20, 12}},
      {"the upsample of a tall level", Up, {4, 9}, {8, 18}},
      {"the first downsample, which weighs by brightness", FirstDown, {20, 12}, {10, 6}},
      {"a later downsample of a tall level", Down, {8, 18}, {4, 9}},
  };
  uint32_t seed = 99;
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LevelInputs in = level_inputs(c, seed);
    const VkImageUsageFlags output = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto filtered = level_image(c.target, output), whole = level_image(c.target, output);
    ASSERT_TRUE(in.from && in.with && filtered && whole);
    auto a = readback_for(filtered->image, 8), b = readback_for(whole->image, 8);
    submit_and_wait([&](CommandRecorder& r) {
      in.upload(r);
      const bool up = c.kind == Up, first = c.kind == FirstDown;
      const auto& general = up ? post->bloom_up : first ? post->bloom_first_down : post->bloom_down;
      const auto& doubles = up ? post->bloom_up_doubles : first ? post->bloom_first_down_doubles : post->bloom_down_doubles;
      for (auto [pipeline, target] : {std::pair{general, filtered}, std::pair{doubles, whole}}) {
        auto done = run_post_pass(gpu().descriptors, *post->sampler, r, *uniforms, *pipeline, target->image,
                                  in.sources(c.kind), in.params);
        EXPECT_TRUE(done) << (done ? "" : render_error_text(done.error()));
      }
      r.copy_image_to_buffer(filtered->image, *a);
      r.copy_image_to_buffer(whole->image, *b);
    });
    const auto want = halves_of(a), got = halves_of(b);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_TRUE(std::isfinite(want[i][size_t(ch)]));
        EXPECT_NEAR(got[i][size_t(ch)], want[i][size_t(ch)], 0.002f * std::abs(want[i][size_t(ch)]) + 0.001f)
            << "pixel " << i % c.target.width << "," << i / c.target.width << " channel " << ch;
      }
    }
  }
}

// A computed level reads its sources as the general draw of the same pass
// does: through the filtered reads, odd sides or even.
TEST_F(PostTest, AComputedBloomLevelIsWhatItsDrawGives) {
  const LevelCase cases[] = {
      {"the first downsample of odd sides, with light that is not finite or negative", FirstDown, {21, 13}, {11, 7}},
      {"the first downsample of even sides", FirstDown, {40, 24}, {20, 12}},
      {"a later downsample, over more than one group", Down, {37, 50}, {19, 25}},
      {"the upsample of a wide level", Up, {10, 6}, {20, 12}},
      {"the upsample of odd sides", Up, {10, 7}, {19, 13}},
  };
  uint32_t seed = 7;
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<size_t, Rgba>> odd_light;
    if (c.kind == FirstDown)
      odd_light = {{3, {kInf, 1, 1, 1}}, {c.source.width * 4 + 9, {kNaN, 1, 1, 1}}, {c.source.width * 6 + 2, {-8, 1, 1, 1}}};
    const LevelInputs in = level_inputs(c, seed, odd_light);
    auto drawn = level_image(c.target, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    auto computed = level_image(c.target, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    ASSERT_TRUE(in.from && in.with && drawn && computed);
    auto a = readback_for(drawn->image, 8), b = readback_for(computed->image, 8);
    submit_and_wait([&](CommandRecorder& r) {
      in.upload(r);
      const bool up = c.kind == Up, first = c.kind == FirstDown;
      const auto& draw = up ? post->bloom_up : first ? post->bloom_first_down : post->bloom_down;
      const auto& compute =
          up ? post->bloom_up_computed : first ? post->bloom_first_down_computed : post->bloom_down_computed;
      auto done = run_post_pass(gpu().descriptors, *post->sampler, r, *uniforms, *draw, drawn->image,
                                in.sources(c.kind), in.params);
      EXPECT_TRUE(done) << (done ? "" : render_error_text(done.error()));
      done = run_post_dispatch(gpu().descriptors, *post->sampler, r, *uniforms, *compute, computed->image,
                               in.sources(c.kind), in.params);
      EXPECT_TRUE(done) << (done ? "" : render_error_text(done.error()));
      r.copy_image_to_buffer(drawn->image, *a);
      r.copy_image_to_buffer(computed->image, *b);
    });
    const auto want = halves_of(a), got = halves_of(b);
    ASSERT_EQ(want.size(), got.size());
    int bright = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_TRUE(std::isfinite(want[i][size_t(ch)]));
        if (want[i][size_t(ch)] > 0.05f) ++bright;
        EXPECT_NEAR(got[i][size_t(ch)], want[i][size_t(ch)], 0.001f * std::abs(want[i][size_t(ch)]) + 0.0005f)
            << "pixel " << i % c.target.width << "," << i / c.target.width << " channel " << ch;
      }
      EXPECT_EQ(got[i][3], 1.0f);
    }
    // The pictures compared are not black.
    EXPECT_GT(bright, int(want.size()));
  }
}

// The chain with its small levels computed gives the picture of the chain
// with every level drawn.
TEST_F(PostTest, TheChainWithItsSmallLevelsComputedGivesThePictureOfItsDraws) {
  const VkExtent2D extent{160, 96};  // levels of 80 x 48, 40 x 24 and 20 x 12
  std::vector<Rgba> hdr;
  for (uint32_t y = 0; y < extent.height; ++y)
    for (uint32_t x = 0; x < extent.width; ++x)
      hdr.push_back({(x / 9 + y / 7) % 3 == 0 ? 6.0f : 0.1f, float(x) / 160.0f, (x * y) % 17 == 0 ? 40.0f : 0.2f, 1});
  const auto chain_with = [&](uint32_t computed_below) {
    post->computed_below = computed_below;
    post->tail_below = 0;
    return run(extent, true, hdr, 1.0f, 0.8f);
  };
  const Run drawn = chain_with(0), computed = chain_with(~0u);
  // The 20 x 12 level computed, the larger ones drawn.
  const Run mixed = chain_with(40 * 24);
  ASSERT_EQ(drawn.pixels.size(), size_t(extent.width) * extent.height * 4);
  EXPECT_EQ(computed.passes, drawn.passes);
  for (const Run* other : {&computed, &mixed}) {
    ASSERT_EQ(other->pixels.size(), drawn.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < drawn.pixels.size(); ++i) worst = std::max(worst, std::abs(int(other->pixels[i]) - int(drawn.pixels[i])));
    EXPECT_LE(worst, 1);
  }
  // Without its bloom the picture is another one: the levels took part.
  const Run dark = run(extent, true, hdr, 1.0f, 0.0f);
  int moved = 0;
  for (size_t i = 0; i < drawn.pixels.size(); ++i) moved = std::max(moved, std::abs(int(dark.pixels[i]) - int(drawn.pixels[i])));
  EXPECT_GT(moved, 10);
}

TEST_F(PostTest, AFlatPictureHasNoSmaaEdgesAndPassesUnchanged) {
  const VkExtent2D extent{24, 16};
  std::shared_ptr<Buffer> edges, composite;
  auto r = run(extent, true, flat(extent, {0.4f, 0.2f, 0.7f, 1}), 1.0f, 0.0f, [&](CommandRecorder& rec, PostTargets& t) {
    edges = readback_for(t.smaa_edges->image, 2);
    composite = readback_for(t.smaa_color->image, 4);
    rec.copy_image_to_buffer(t.smaa_edges->image, *edges);
    rec.copy_image_to_buffer(t.smaa_color->image, *composite);
  });
  ASSERT_TRUE(edges && composite);
  for (uint8_t e : bytes_of(edges)) ASSERT_EQ(e, 0);
  EXPECT_EQ(r.pixels, bytes_of(composite));
}

TEST_F(PostTest, AStaircaseGetsEdgesAndIsBlendedOnlyAlongThem) {
  // A dark triangle below a diagonal staircase on a bright ground.
  const VkExtent2D extent{32, 32};
  std::vector<Rgba> hdr;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) hdr.push_back(x / 4 < y / 2 ? Rgba{0, 0, 0, 1} : Rgba{4, 4, 4, 1});
  std::shared_ptr<Buffer> composite;
  auto r = run(extent, true, hdr, 1.0f, 0.0f, [&](CommandRecorder& rec, PostTargets& t) {
    composite = readback_for(t.smaa_color->image, 4);
    rec.copy_image_to_buffer(t.smaa_color->image, *composite);
  });
  ASSERT_TRUE(composite);
  const auto before = bytes_of(composite);
  int changed = 0, changed_far = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const size_t at = (size_t(y) * 32 + x) * 4;
      if (r.pixels[at] == before[at]) continue;
      ++changed;
      // Every blended pixel lies within two pixels of the boundary.
      bool near_edge = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = int(x) + dx, ny = int(y) + dy;
          if (nx < 0 || ny < 0 || nx >= 32 || ny >= 32) continue;
          near_edge |= (uint32_t(nx) / 4 < uint32_t(ny) / 2) != (x / 4 < y / 2);
        }
      changed_far += !near_edge;
    }
  }
  EXPECT_GT(changed, 8) << "the staircase was not smoothed";
  EXPECT_EQ(changed_far, 0);
}

// The later SMAA passes draw only the pixels the edge pass marks, over a
// copy of the composite, where the output takes one: the picture is the one
// blended over every pixel, here over blocks and single pixels of grey
// levels whose steps fall on both sides of the edge threshold, in every
// direction.
TEST_F(PostTest, TheMaskedSmaaPassesGiveThePictureOfTheWholeImage) {
  const VkExtent2D extent{64, 48};
  std::vector<Rgba> hdr;
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<float> block_level(16 * 12);
  for (float& level : block_level) level = float(next() % 1000) / 1000.0f * 1.5f;
  for (uint32_t y = 0; y < extent.height; ++y) {
    for (uint32_t x = 0; x < extent.width; ++x) {
      float v = block_level[(y / 4) * 16 + x / 4];
      if (next() % 11 == 0) v = float(next() % 1000) / 1000.0f * 1.5f;
      hdr.push_back(Rgba{v, v * 0.8f, v * 0.6f, 1});
    }
  }
  const Run whole = run(extent, true, hdr, 1.0f, 0.0f, {}, false);
  const Run masked = run(extent, true, hdr, 1.0f, 0.0f, {}, true);
  ASSERT_EQ(whole.pixels.size(), masked.pixels.size());
  ASSERT_FALSE(whole.pixels.empty());
  int differ = 0, worst = 0;
  for (size_t i = 0; i < whole.pixels.size(); ++i) {
    const int d = std::abs(int(whole.pixels[i]) - int(masked.pixels[i]));
    differ += d != 0;
    worst = std::max(worst, d);
  }
  // A pixel passed through unchanged is the composite's own value rather
  // than its read back and written again: at most a step apart.
  EXPECT_LE(worst, 1) << differ << " channels differ";
}

// The edge pass at a size of odd sides, on a noisy picture, against the
// luma edge detection worked out here from the composite as read back: the
// left and top edges of each pixel, kept where the local contrast allows,
// with the picture's own pixels standing in beyond its sides. Deltas within
// a hair of a threshold are left out, where the device's sRGB decoding may
// round the other way.
TEST_F(PostTest, SmaaEdgesAreTheLumaTestOfEachPixelAndItsNeighbours) {
  const VkExtent2D extent{37, 29};
  uint32_t seed = 777;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  std::vector<Rgba> hdr;
  for (uint32_t i = 0; i < extent.width * extent.height; ++i) {
    const float v = next() < 0.5f ? next() * 0.3f : next() * 1.5f;
    hdr.push_back({v, v * (0.5f + next()), v * next(), 1});
  }
  std::shared_ptr<Buffer> edges, composite;
  run(extent, true, hdr, 1.0f, 0.0f, [&](CommandRecorder& rec, PostTargets& t) {
    edges = readback_for(t.smaa_edges->image, 2);
    composite = readback_for(t.smaa_color->image, 4);
    rec.copy_image_to_buffer(t.smaa_edges->image, *edges);
    rec.copy_image_to_buffer(t.smaa_color->image, *composite);
  });
  ASSERT_TRUE(edges && composite);
  const std::vector<uint8_t> colour = bytes_of(composite), found = bytes_of(edges);
  const int w = int(extent.width), h = int(extent.height);
  const auto linear = [](uint8_t byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const auto luma_at = [&](int x, int y) {
    const size_t at = (size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))) * 4;
    return std::sqrt(0.2126 * linear(colour[at]) + 0.7152 * linear(colour[at + 1]) + 0.0722 * linear(colour[at + 2]));
  };
  constexpr double kThreshold = 0.1, kHair = 1e-3;
  int edge_pixels = 0, compared = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double l = luma_at(x, y);
      const double left = std::abs(l - luma_at(x - 1, y)), top = std::abs(l - luma_at(x, y - 1));
      const double right = std::abs(l - luma_at(x + 1, y)), bottom = std::abs(l - luma_at(x, y + 1));
      const double far_left = std::abs(luma_at(x - 1, y) - luma_at(x - 2, y));
      const double far_top = std::abs(luma_at(x, y - 1) - luma_at(x, y - 2));
      const double most = std::max({left, top, right, bottom, far_left, far_top});
      bool unsure = false;
      for (double d : {left, top}) unsure |= std::abs(d - kThreshold) < kHair || std::abs(2 * d - most) < kHair;
      if (unsure) continue;
      const bool any = left >= kThreshold || top >= kThreshold;
      const bool want_left = left >= kThreshold && (!any || most <= 2 * left);
      const bool want_top = top >= kThreshold && (!any || most <= 2 * top);
      const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 2;
      ++compared;
      edge_pixels += want_left || want_top;
      EXPECT_EQ(found[at] != 0, want_left) << "left edge at " << x << "," << y;
      EXPECT_EQ(found[at + 1] != 0, want_top) << "top edge at " << x << "," << y;
    }
  }
  EXPECT_GT(compared, w * h * 3 / 4);
  EXPECT_GT(edge_pixels, compared / 10);
}

// A line whose search towards its start stops on a fetch that sees all four
// crossing edges (above and below, at two neighbouring pixels): the line
// starts at the nearer of the two, one step shorter than a search would go
// with no crossing edge at all.
TEST_F(PostTest, ASmaaSearchStoppedByFourCrossingEdgesEndsAtTheNearerOne) {
  for (const bool vertical : {false, true}) {
    EdgeSketch s{37, vertical};
    // Its own edge from 2 to 11 on row 4; crossing edges above and below it
    // at 5 and 6, and below it at 12, past its end.
    s.line(2, 11, 4);
    for (int along : {5, 6})
      for (int across : {3, 4}) s.crossing(along, across);
    s.crossing(12, 4);
    const auto rgba = smaa_weights_of({37, 37}, s.rg);
    ASSERT_EQ(rgba.size(), 37u * 37 * 4);
    // Pixel 10: 4 to the start at 6 (the search reads pixels 10 and 9, 8 and
    // 7, then 6 and 5), 1 to the end at 11; crossing edges above and below
    // at the start, below at the end.
    const auto want = area_texel(4, 3, 4, 1);
    ASSERT_GT(want.first + want.second, 0);
    const auto got = s.weights(rgba, 10, 4);
    EXPECT_NEAR(got.first, want.first, 1) << (vertical ? "vertical" : "horizontal");
    EXPECT_NEAR(got.second, want.second, 1) << (vertical ? "vertical" : "horizontal");
  }
}

// The middle pixel of an odd-length U (both crossing edges below) where one
// crossing edge goes on a row further down, a corner: the middle is as far
// from either end, so the corner leaves it 0.625 of its weight, whichever
// end it is at, and mirrored lines weigh the same. The image's size is no power of
// two, so that where a pixel lies carries rounding into the distances, and
// the line is drawn at many places.
TEST_F(PostTest, ASmaaCornerAtEitherEndWeighsTheSameAtAnOddLinesMiddle) {
  struct Case {
    int half;  // the middle's distance to each end
    bool corner_at_start;
    bool vertical;
  };
  std::vector<Case> cases;
  for (int half : {1, 4})
    for (bool start : {true, false})
      for (bool vertical : {false, true}) cases.push_back({half, start, vertical});
  constexpr int kSize = 37;
  for (const Case& c : cases) {
    EdgeSketch s{kSize, c.vertical};
    std::vector<std::pair<int, int>> middles;
    for (int row = 3; row + 3 < kSize; row += 6) {
      for (int start = 2; start + 2 * c.half + 3 < kSize; start += 2 * c.half + 4) {
        const int end = start + 2 * c.half;
        s.line(start, end, row);
        s.crossing(start, row);
        s.crossing(end + 1, row);
        s.crossing(c.corner_at_start ? start : end + 1, row + 1);
        middles.emplace_back(start + c.half, row);
      }
    }
    const auto rgba = smaa_weights_of({kSize, kSize}, s.rg);
    ASSERT_EQ(rgba.size(), size_t(kSize) * kSize * 4);
    const auto texel = area_texel(3, 3, c.half, c.half);
    ASSERT_GT(texel.first, 0);
    for (const auto& [along, across] : middles) {
      const auto got = s.weights(rgba, along, across);
      const auto where = [&] {
        return "half " + std::to_string(c.half) + ", corner at the " + (c.corner_at_start ? "start" : "end") +
               (c.vertical ? ", vertical" : ", horizontal") + ", middle " + std::to_string(along) + " on " +
               std::to_string(across);
      };
      EXPECT_NEAR(got.first, texel.first * 0.625, 1) << where();
      EXPECT_NEAR(got.second, texel.second, 1) << where();
    }
  }
}

}  // namespace
}  // namespace hv::render
