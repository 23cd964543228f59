// The scene renderer's arithmetic without a device: sample-count and
// shadow-size tables, cascade splits, fitting and casters, local shadow
// layers, light clusters, the frame uniform and the shading modes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/threads/pool.h"
#include "render/scene/scene_renderer.h"

namespace hv::render {
namespace {

constexpr float kMathsNaN = std::numeric_limits<float>::quiet_NaN();

// Column-major, with a half field of view of 0.5 radians and an aspect of 1.5. The far plane is at
// infinity and depth is reversed: clip z is always near and clip w is the view depth, so depth is
// near / distance. With near 0.1 a point 5 m ahead gets 0.02, and the near plane itself gets 1.
Mat4f perspective(float near) {
  const float f = 1 / std::tan(0.5f);
  return {f / 1.5f, 0, 0, 0, 0, f, 0, 0, 0, 0, 0, -1, 0, 0, near, 0};
}

// Column-major too: the position goes in elements 12 to 14. The scale also stretches the
// instance's bounding sphere, which the caster tests use to make small casters.
GpuInstance at(Vec3f p, float scale = 1) {
  GpuInstance g;
  g.model = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, p[0], p[1], p[2], 1};
  return g;
}

TEST(SceneTables, SampleCountsAndShadowSizes) {
  // Indexed by the requested count: 0 becomes 1, the counts 1, 2, 4 and 8 stay, and anything else
  // becomes 4, including 16.
  const uint32_t want[] = {1, 1, 2, 4, 4, 4, 4, 4, 8};
  for (uint32_t n = 0; n <= 8; ++n) EXPECT_EQ(scene_sample_count(n), want[n]) << n;
  EXPECT_EQ(scene_sample_count(16), 4u);
  EXPECT_EQ(scene_sample_count(9), 4u);
  // A device with 1 and 4 samples (lavapipe) draws 2 with 1 and 8 with 4.
  const VkSampleCountFlags one_and_four = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
  EXPECT_EQ(supported_sample_count(2, one_and_four), 1u);
  EXPECT_EQ(supported_sample_count(8, one_and_four), 4u);
  EXPECT_EQ(supported_sample_count(4, one_and_four), 4u);
  // An empty mask of supported counts still gives one sample, so the result is never zero.
  EXPECT_EQ(supported_sample_count(1, 0), 1u);
  EXPECT_EQ(sun_shadow_size(100), 256u);
  EXPECT_EQ(sun_shadow_size(10000), 8192u);
  EXPECT_EQ(sun_shadow_size(2048), 2048u);
}

TEST(SceneTables, MaterialRecordsAndVariants) {
  engine::MaterialRecord m;
  EXPECT_EQ(gpu_material(m, false).params[2], 0.0f);
  EXPECT_EQ(material_variant(m), 0);
  m.double_sided = 1;
  EXPECT_EQ(material_variant(m), 1);
  // double_sided is still set here, so variant 2 shows that blending takes precedence over it.
  m.alpha_mode = engine::kAlphaBlend;
  EXPECT_EQ(material_variant(m), 2);
  EXPECT_EQ(gpu_material(m, false).params[2], 0.5f);
  EXPECT_EQ(gpu_material(m, false).params[3], float(kMatBlend));
  m.alpha_mode = engine::kAlphaMask;
  m.alpha_cutoff = 0.3f;
  m.mesh_colors = 1;
  // The flags add up in one float: masking from the alpha mode, the entity bit from mesh_colors,
  // and the normal-map bit from the second argument.
  const GpuMaterial g = gpu_material(m, true);
  EXPECT_EQ(g.params[2], 0.3f);
  EXPECT_EQ(g.params[3], float(kMatMask | kMatFromEntity | kMatNormalMap));
}

TEST(ShadingModes, OnlyTheExactRequestNamesParse) {
  struct Case {
    const char* name;
    std::optional<ShadingMode> mode;
  };
  for (const Case& c : {Case{"lit", ShadingMode::Lit}, Case{"lighting", ShadingMode::Lighting},
                        Case{"wireframe", ShadingMode::Wireframe}, Case{"collision", ShadingMode::Collision},
                        Case{"Lit", std::nullopt}, Case{"wire", std::nullopt}, Case{"", std::nullopt},
                        Case{"lit ", std::nullopt}}) {
    EXPECT_EQ(parse_shading_mode(c.name), c.mode) << '"' << c.name << '"';
  }
}

TEST(SunCascades, SplitsBlendUniformAndLogarithmicAndEndAtTheReach) {
  // With near 0.1 and reach 60 the first split is 0.25 x 15.075 + 0.75 x 0.495, about 4.14 m. The
  // logarithmic part carries most weight and keeps the near slices short; the uniform part keeps
  // them from becoming too thin.
  const auto s = cascade_splits(0.1f, 60);
  for (int i = 1; i <= 4; ++i) {
    const float t = float(i) / 4;
    EXPECT_NEAR(s[i - 1], 0.25f * (0.1f + 59.9f * t) + 0.75f * 0.1f * std::pow(600.0f, t), 1e-3f) << i;
  }
  // Compared exactly, unlike the other splits: the last one has to be the reach itself, not the
  // blend's rounded result.
  EXPECT_EQ(s[3], 60.0f);
  // No shadow distance: the reach is max(1, 2 x near), four short slices.
  EXPECT_EQ(cascade_splits(0.1f, 0)[3], 1.0f);
  EXPECT_EQ(cascade_splits(0.8f, -5)[3], 1.6f);
  EXPECT_LT(cascade_splits(0.1f, 0)[0], cascade_splits(0.1f, 0)[1]);
}

TEST(SunCascades, RadiiInSixteenthsAndMovesInWholeTexels) {
  CascadeInputs in;
  in.proj = perspective(0.1f);
  in.sun_direction = {0.3f, 0.8f, 0.2f};
  in.shadow_size = 2048;
  // Camera positions that are not multiples of a texel, one of them negative, so the snapping has
  // something to round.
  for (const float x : {0.0f, 0.37f, 1.91f, -13.3f}) {
    in.view = look_to({x, 2, 5.5f}, {0, 0, -1}, {0, 1, 0});
    const auto cascades = fit_cascades(in);
    for (const ShadowCascade& c : cascades) {
      // A texel's width in the world times half the layer's size gives back the radius of the
      // fitted slice. Rounding it to sixteenths keeps small numerical changes in the fit from
      // altering the texel size between frames.
      const float radius = c.texel * float(in.shadow_size) / 2;
      EXPECT_NEAR(radius * 16, std::round(radius * 16), 1e-3f);
      // The view's translation across the light is a whole number of texels.
      const float texels_x = -c.view_proj[12] * float(in.shadow_size) / 2;
      const float texels_y = -c.view_proj[13] * float(in.shadow_size) / 2;
      EXPECT_NEAR(texels_x, std::round(texels_x), 0.02f) << x;
      EXPECT_NEAR(texels_y, std::round(texels_y), 0.02f) << x;
    }
    EXPECT_EQ(cascades[3].far, 60.0f);
  }
}

// The cascades the main pass reads for a fragment at view depth `depth`, as
// its shader chooses them: the slice the depth falls in, and the next one
// too over the slice's last part.
std::vector<size_t> cascades_read_at(const std::array<ShadowCascade, kCascadeCount>& cascades, float depth) {
  size_t c = 0;
  // Counts how many of the first three far distances the depth has passed. With fars of 4, 9, 24
  // and 60, a depth of 5 gives cascade 1 and 30 gives cascade 3; 61 also gives 3 and is then
  // turned away below, since no cascade covers it.
  for (size_t i = 0; i < 3; ++i) c += depth > cascades[i].far ? 1 : 0;
  if (depth > cascades[c].far) return {};
  const float start = c == 0 ? 0.0f : cascades[c - 1].far;
  // The band is a share of the slice's own length, and the first slice is measured from 0 rather
  // than from the near plane. The last slice has no successor to blend into, so it is always read
  // alone.
  const float band = (cascades[c].far - start) * kCascadeBlendBand;
  if (c < 3 && depth > cascades[c].far - band) return {c, c + 1};
  return {c};
}

using Vec2f = std::array<float, 2>;

// Maps clip x and y from -1..1 to 0..1 with y flipped, because texel rows run downwards: clip
// (0.5, 0.5) lands at (0.75, 0.25).
Vec2f layer_uv(const Mat4f& view_proj, Vec3f p) {
  const Vec4f clip = mat_apply(view_proj, {p[0], p[1], p[2], 1});
  return {clip[0] / clip[3] * 0.5f + 0.5f, 0.5f - clip[1] / clip[3] * 0.5f};
}

// One camera, sun and layer size. The table below varies them together so that the fit is tried
// with steep views, a low sun and different near planes.
struct CascadeCase {
  const char* name;
  Vec3f eye, forward, sun;
  float near;
  uint32_t size;
};

const CascadeCase kCascadeCases[] = {
    {"level, sun high", {0, 2, 5}, {0, 0, -1}, {0.4f, 0.8f, 0.3f}, 0.1f, 1024},
    {"looking down, sun overhead", {3, 20, 1}, {0.1f, -1, -0.2f}, {0, 1, 0}, 0.1f, 2048},
    {"looking up, sun low", {-7, 1, 2}, {0.5f, 0.6f, -0.4f}, {1, 0.05f, 0.2f}, 0.5f, 512},
    {"tilted, sun behind", {12, 4, -30}, {-0.7f, -0.3f, 0.6f}, {-0.3f, 0.5f, -0.9f}, 0.05f, 1024},
};

CascadeInputs cascade_inputs(const CascadeCase& c) {
  CascadeInputs in;
  // A camera looking almost straight up or down cannot use +Y as its up vector, as the two would
  // be nearly parallel and leave no sideways direction. Beyond 0.9 the Z axis is used, which the
  // second case needs.
  in.view = look_to(c.eye, c.forward, std::abs(c.forward[1]) > 0.9f ? Vec3f{0, 0, 1} : Vec3f{0, 1, 0});
  in.proj = perspective(c.near);
  in.sun_direction = c.sun;
  in.shadow_size = c.size;
  return in;
}

TEST(SunCascades, EveryTexelTheViewReadsIsDrawnAndTheRestIsLeftOut) {
  // Fixed seeds make the fragments repeat from run to run, so a failure can be reproduced.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1, 1), along(0, 1);
  for (const CascadeCase& c : kCascadeCases) {
    const CascadeInputs in = cascade_inputs(c);
    const auto cascades = fit_cascades(in);
    const Mat4f inv_camera = mat_inverse(mat_mul(in.proj, in.view));
    const float size = float(c.size);
    // Summed in double over the four layers, for the comparison with their full area at the end.
    double drawn = 0;
    for (const ShadowCascade& k : cascades) {
      EXPECT_LE(k.read.width, c.size) << c.name;
      EXPECT_LE(k.read.height, c.size) << c.name;
      drawn += double(k.read.width) * k.read.height;
    }
    // Fragments anywhere in the view out to the last cascade, each moved by
    // the normal offset the shader gives a surface facing away from the
    // sun; first the screen's corners where each cascade's reading starts
    // and ends, moved straight across the layer.
    struct Fragment {
      float x, y, depth;
      Vec3f n;
    };
    std::vector<Fragment> fragments;
    // These hand-placed fragments are the extreme ones: random sampling would seldom hit a screen
    // corner at the very depth where a cascade begins or stops being read.
    for (size_t k = 0; k < kCascadeCount; ++k) {
      const Mat4f& m = cascades[k].view_proj;
      std::vector<Vec3f> across;
      for (const int row : {0, 1}) {
        // A row of the column-major matrix is the world direction along which that layer
        // coordinate grows. Normalised, both ways along both axes, it gives the normals that push
        // a fragment furthest towards the layer's edges.
        const Vec3f d{m[row], m[4 + row], m[8 + row]};
        const float l = vec_length(d);
        across.push_back({d[0] / l, d[1] / l, d[2] / l});
        across.push_back({-d[0] / l, -d[1] / l, -d[2] / l});
      }
      // Read from here on: the fragments of the slice before, over its last part.
      const float before = k >= 2 ? cascades[k - 2].far : 0.0f;
      // Cascade k is already read over the blend band at the end of slice k - 1, so its reading
      // starts there. This must match the band in cascades_read_at, including the slice start of 0
      // for the first slice; otherwise the samples would miss the true limit.
      const float start =
          k == 0 ? c.near : cascades[k - 1].far - (cascades[k - 1].far - before) * kCascadeBlendBand;
      // The small factors keep the depth just inside the interval, so rounding cannot move it over
      // a limit and into a different choice of cascades.
      for (const float depth : {std::max(start, c.near) * 1.0001f, cascades[k].far * 0.9999f})
        for (const float x : {-1.0f, 1.0f})
          for (const float y : {-1.0f, 1.0f})
            for (const Vec3f& n : across) fragments.push_back({x, y, depth, n});
    }
    for (int i = 0; i < 20000; ++i) {
      Vec3f n{unit(random), unit(random), unit(random)};
      // The lower bound keeps a random vector of almost no length from causing a division by zero.
      const float length = std::max(vec_length(n), 1e-3f);
      for (float& v : n) v /= length;
      // Depths are spread evenly in their logarithm. An even spread in metres would leave very few
      // fragments in the short slices near the camera.
      fragments.push_back({unit(random), unit(random), c.near * std::pow(cascades[3].far / c.near, along(random)), n});
    }
    for (const auto& [x, y, depth, n] : fragments) {
      // near / depth is the clip depth that perspective gives at that distance, so the inverse
      // camera leads back to the world point once divided by w, as the next lines do.
      const Vec4f w = mat_apply(inv_camera, {x, y, c.near / depth, 1});
      for (const size_t k : cascades_read_at(cascades, depth)) {
        const ShadowCascade& cascade = cascades[k];
        // The offset is measured in texels of the cascade being read, so a fragment in a blend
        // band is moved by a different distance for each of its two cascades.
        const float offset = cascade.texel * kCascadeNormalOffset;
        const Vec3f p{w[0] / w[3] + n[0] * offset, w[1] / w[3] + n[1] * offset, w[2] / w[3] + n[2] * offset};
        const Vec2f uv = layer_uv(cascade.view_proj, p);
        // The filter reads the 4 x 4 texels around the point.
        for (int axis = 0; axis < 2; ++axis) {
          // Finds the lowest of the four texels the filter touches. At 10.7 texels, floor(10.2) -
          // 1 is 9, so texels 9 to 12 are read, two on either side of the point.
          const float first = std::floor(uv[axis] * size - 0.5f) - 1;
          // The area drawn starts at texel 0 on both axes, so its width or height is the only
          // upper limit needed.
          const uint32_t span = axis == 0 ? cascade.read.width : cascade.read.height;
          ASSERT_GE(first, 0.0f) << c.name << ", cascade " << k << ", axis " << axis;
          ASSERT_LE(first + 3, float(span - 1)) << c.name << ", cascade " << k << ", axis " << axis;
        }
      }
    }
    // The four layers are not drawn whole: the slices' shadows fill well
    // under all of the squares that enclose them.
    EXPECT_LT(drawn, 0.8 * 4 * size * size) << c.name;
  }
}

TEST(SunCascades, ALayerHoldsTheSameTexelsAsTheWholeSquareMovedByWholeTexels) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> spread(-30, 30);
  for (const CascadeCase& c : kCascadeCases) {
    CascadeInputs in = cascade_inputs(c);
    const auto drawn = fit_cascades(in);
    // Other views may read anywhere in the layer, so this flag turns the trimming off and gives
    // the reference for comparison.
    in.other_views = true;
    const auto whole = fit_cascades(in);
    for (size_t k = 0; k < kCascadeCount; ++k) {
      // With other views reading, every texel is drawn.
      EXPECT_EQ(whole[k].read, (LayerArea{c.size, c.size})) << c.name;
      EXPECT_EQ(whole[k].read_view_proj, whole[k].view_proj) << c.name;
      EXPECT_EQ(drawn[k].texel, whole[k].texel) << c.name;
      EXPECT_EQ(drawn[k].far, whole[k].far) << c.name;
      // Every point of the world lies the same whole number of texels
      // across, at the same depth.
      std::optional<Vec2f> moved;
      for (int i = 0; i < 50; ++i) {
        const Vec3f p{c.eye[0] + spread(random), c.eye[1] + spread(random), c.eye[2] + spread(random)};
        const Vec2f a = layer_uv(drawn[k].view_proj, p), b = layer_uv(whole[k].view_proj, p);
        // The shift between both placements, in texels. It must be whole, or the trimmed layer
        // would sample the casters at different points and its shadows would change, and it must
        // agree from one point to the next, which rules out any scaling or rotation.
        const Vec2f texels{(b[0] - a[0]) * float(c.size), (b[1] - a[1]) * float(c.size)};
        for (const float t : texels) EXPECT_NEAR(t, std::round(t), 2e-3f) << c.name << ", cascade " << k;
        if (moved) {
          EXPECT_NEAR(texels[0], (*moved)[0], 2e-3f) << c.name << ", cascade " << k;
          EXPECT_NEAR(texels[1], (*moved)[1], 2e-3f) << c.name << ", cascade " << k;
        }
        moved = texels;
        // Depth has to match as well, since trimming is meant to move the layer sideways only.
        EXPECT_NEAR(mat_apply(drawn[k].view_proj, {p[0], p[1], p[2], 1})[2],
                    mat_apply(whole[k].view_proj, {p[0], p[1], p[2], 1})[2], 1e-6f);
      }
    }
  }
}

TEST(SunCascades, ACasterBesideTheTexelsReadIsNotDrawn) {
  const CascadeCase& c = kCascadeCases[0];
  CascadeInputs in = cascade_inputs(c);
  const auto cascades = fit_cascades(in);
  in.other_views = true;
  const auto whole = fit_cascades(in);
  // Near a corner of cascade 0's whole square, outside the texels its slice
  // reads; and in the middle of what it reads.
  const Mat4f square = mat_inverse(whole[0].view_proj), reads = mat_inverse(cascades[0].read_view_proj);
  // The results are used without dividing by w, which works because a sun cascade's projection has
  // no perspective and w stays 1.
  const Vec4f corner = mat_apply(square, {0.97f, -0.97f, 0.5f, 1});
  const Vec4f middle = mat_apply(reads, {0, 0, 0.5f, 1});
  const auto outside_reads = [&](const Vec4f& p) {
    const Vec4f clip = mat_apply(cascades[0].read_view_proj, p);
    return std::abs(clip[0]) > 1 || std::abs(clip[1]) > 1;
  };
  // Guards the premise: if the slice's texels filled the square, the corner instance would be a
  // proper caster and the test would show nothing.
  ASSERT_TRUE(outside_reads(corner)) << "the slice's texels fill the whole square here";
  // The scale of 0.01 shrinks the mesh radius of 1 to a centimetre, so the corner sphere does not
  // reach into the texels read.
  std::vector<GpuInstance> instances{at({corner[0], corner[1], corner[2]}, 0.01f),
                                     at({middle[0], middle[1], middle[2]}, 0.01f)};
  const std::vector<uint32_t> slots{0, 1};
  const std::vector<MeshDraw> batches{{0, 0, 0, 2}};
  const std::vector<float> radii{1.0f};
  std::vector<Vec4f> spheres;
  std::array<CascadeCasters, kCascadeCount> casters, whole_casters;
  compute_caster_spheres({instances, slots}, batches, radii, spheres, nullptr);
  choose_cascade_casters({instances, slots}, batches, spheres, cascades, casters, nullptr);
  choose_cascade_casters({instances, slots}, batches, spheres, whole, whole_casters, nullptr);
  // Only the trimmed fit drops the corner instance. The untrimmed one keeps both, which shows that
  // the area read made the difference and not the depth range.
  EXPECT_EQ(casters[0].slots, (std::vector<uint32_t>{1}));
  EXPECT_EQ(whole_casters[0].slots, (std::vector<uint32_t>{0, 1}));
}

TEST(SunCascades, ASunWithoutDirectionStandsOverhead) {
  CascadeInputs in;
  in.view = look_to({0, 2, 5}, {0, 0, -1}, {0, 1, 0});
  in.proj = perspective(0.1f);
  in.sun_direction = {0, 0, 0};
  const auto zero = fit_cascades(in);
  in.sun_direction = {0, 1, 0};
  const auto overhead = fit_cascades(in);
  for (size_t c = 0; c < 4; ++c) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_FALSE(std::isnan(zero[c].view_proj[i]));
      // Exact equality is intended: a zero direction must be replaced by the overhead one before
      // any fitting, not merely end up near it.
      EXPECT_EQ(zero[c].view_proj[i], overhead[c].view_proj[i]);
    }
  }
  EXPECT_EQ(sun_shadow_direction({kMathsNaN, 1, 0}), (Vec3f{0, 1, 0}));
  // A sun almost straight below is nearly parallel to the vertical axis, where building the
  // light's sideways axes could divide by almost nothing. The matrices must stay finite.
  in.sun_direction = {0.001f, -1, 0};
  for (const ShadowCascade& c : fit_cascades(in)) {
    for (float v : c.view_proj) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(SunCascades, CastersBetweenTheSliceAndTheSunAndTheSameOnAPool) {
  CascadeInputs in;
  in.view = look_to({0, 2, 0}, {0, 0, -1}, {0, 1, 0});
  in.proj = perspective(0.1f);
  in.sun_direction = {0, 1, 0};
  const auto cascades = fit_cascades(in);
  const std::vector<float> radii{0.5f};
  // Right above the first slice, 40 m up toward the sun: inside the box.
  // Far to the side: outside every cascade.
  // The slots name the instances backwards; the casters keep the records' indices.
  std::vector<GpuInstance> instances{at({0, 40, -1}), at({500, 0, 0}), at({0, 0, -2})};
  const std::vector<uint32_t> backwards{2, 1, 0};
  std::vector<MeshDraw> batches{{0, 3, 0, 3}};
  std::vector<Vec4f> spheres;
  std::array<CascadeCasters, kCascadeCount> casters;
  compute_caster_spheres({instances, backwards}, batches, radii, spheres, nullptr);
  choose_cascade_casters({instances, backwards}, batches, spheres, cascades, casters, nullptr);
  ASSERT_EQ(spheres.size(), 3u);
  // Spheres follow the order of the slots, not of the records: slot 0 names record 2, so its
  // position comes first. The fourth component is the mesh radius times the instance's scale.
  EXPECT_EQ(spheres[0], (Vec4f{0, 0, -2, 0.5f}));
  ASSERT_EQ(casters[0].draws.size(), 1u);
  // The kept casters are packed into a list of their own, and the draw's first instance points
  // into that list. Record 1 is dropped from the middle, yet one draw of two instances remains,
  // naming records 2 and 0.
  EXPECT_EQ(casters[0].draws[0], (MeshDraw{0, 3, 0, 2}));
  EXPECT_EQ(casters[0].slots, (std::vector<uint32_t>{2, 0}));

  // 4095 instances run on the calling thread, 4096 on the pool: the same casters.
  WorkerPool pool(3);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-80, 80);
  for (const size_t count : {size_t(4095), size_t(4096)}) {
    std::vector<GpuInstance> records;
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < count; ++i) {
      slots.push_back(static_cast<uint32_t>(records.size()));
      records.push_back(at({spread(random), spread(random) * 0.2f, spread(random)}));
    }
    const SlotInstances many{records, slots};
    // The batches have different meshes, and so different radii. With 4096 records they cover 1365
    // and 2731 slots, and the third starts at 4091 and asks for 40 where only 5 are left, so both
    // paths have to cut it off at the same place.
    std::vector<MeshDraw> split{{0, 0, 0, uint32_t(count / 3)},
                                {1, 2, uint32_t(count / 3), uint32_t(count - count / 3)},
                                {0, 1, uint32_t(count - 5), 40}};  // reaches past the list
    std::array<CascadeCasters, kCascadeCount> serial, parallel;
    std::vector<Vec4f> s1, s2;
    const std::vector<float> two{0.5f, 2.0f};
    compute_caster_spheres(many, split, two, s1, nullptr);
    compute_caster_spheres(many, split, two, s2, &pool);
    choose_cascade_casters(many, split, s1, cascades, serial, nullptr);
    choose_cascade_casters(many, split, s2, cascades, parallel, &pool);
    EXPECT_EQ(s1, s2) << count;
    for (size_t c = 0; c < kCascadeCount; ++c) {
      EXPECT_EQ(serial[c].draws, parallel[c].draws) << count << " cascade " << c;
      EXPECT_EQ(serial[c].slots, parallel[c].slots) << count << " cascade " << c;
    }
    // Without this, two empty results would also count as equal.
    EXPECT_FALSE(serial[3].slots.empty());
  }
}

// A light that qualifies for shadows unless a test spoils one of its values: it points straight
// down, has a finite range and asks for a shadow.
FrameLight light(uint32_t kind, Vec3f p, float intensity = 10, float range = 5) {
  FrameLight l;
  l.kind = kind;
  l.position = p;
  l.direction = {0, -1, 0};
  l.angle = 0.5f;
  l.intensity = intensity;
  l.range = range;
  l.shadow.state = kShadowWanted;
  return l;
}

std::array<Vec4f, 5> open_planes() {
  // Planes everything is inside of.
  std::array<Vec4f, 5> p{};
  // With a zero normal and a distance of 1 the plane test gives 1 wherever the point is, so
  // culling by the view plays no part in the ranking.
  for (Vec4f& v : p) v = {0, 0, 0, 1};
  return p;
}

TEST(LocalShadows, LayersGoBestFirstWhileTheBudgetLasts) {
  // Ranked point, point, spot, spot by brightness.
  const std::vector<FrameLight> lights{light(kLightSpot, {0, 0, 2}, 5), light(kLightPoint, {0, 0, 1}, 40),
                                       light(kLightSpot, {0, 0, 3}, 4), light(kLightPoint, {0, 0, 4}, 30)};
  std::vector<ShadowedLight> shadowed;
  const auto assigned = assign_local_shadows(lights, 8, open_planes(), {0, 0, 0}, shadowed);
  ASSERT_EQ(assigned.size(), 3u);
  // An assignment holds the light's index, its first layer and its layer count. The brighter point
  // light takes layers 0 to 5; the second would need six more and only two are left, so it is
  // passed over and the spots behind it take layers 6 and 7.
  EXPECT_EQ(assigned[0], (LocalAssignment{1, 0, 6}));
  EXPECT_EQ(assigned[1], (LocalAssignment{0, 6, 1}));
  EXPECT_EQ(assigned[2], (LocalAssignment{2, 7, 1}));
  ASSERT_EQ(shadowed.size(), 3u);
  EXPECT_EQ(shadowed[0].spot, 0);

  const std::vector<FrameLight> one_point{light(kLightPoint, {0, 0, 1})};
  // A point light gets all six faces or none. The list of shadowed lights still holds three
  // entries from the call above and must come back empty, because the next frame reads it as last
  // frame's result.
  EXPECT_TRUE(assign_local_shadows(one_point, 5, open_planes(), {0, 0, 0}, shadowed).empty());
  EXPECT_TRUE(shadowed.empty());

  // Lights that do not want shadows, are dark, have no range or no finite position are no candidates.
  std::vector<FrameLight> none{light(kLightSpot, {0, 0, 1}, 0), light(kLightSpot, {0, 0, 1}, 5, 0),
                               light(kLightSpot, {kMathsNaN, 0, 1}), light(kLightSpot, {0, 0, 1})};
  // The first three lights fail by intensity, range and position in turn. This one is otherwise
  // valid, so only its shadow state excludes it.
  none[3].shadow.state = kShadowNone;
  EXPECT_TRUE(assign_local_shadows(none, 8, open_planes(), {0, 0, 0}, shadowed).empty());
}

TEST(LocalShadows, TiesFollowPositionAndLastFramesLightsRankAQuarterHigher) {
  // Equal scores at (1, 0, 0) and (0, 5, 0), seen from halfway between: x = 0 first.
  const std::vector<FrameLight> tied{light(kLightSpot, {1, 0, 0}), light(kLightSpot, {0, 5, 0})};
  std::vector<ShadowedLight> shadowed;
  // Both lights are sqrt(0.25 + 6.25) from the eye and equally bright, so only the position can
  // decide. A fixed order keeps the single layer from switching between them.
  auto assigned = assign_local_shadows(tied, 1, open_planes(), {0.5f, 2.5f, 0}, shadowed);
  ASSERT_EQ(assigned.size(), 1u);
  EXPECT_EQ(assigned[0].light, 1u);

  // The second light is a little weaker but held layers last frame: it keeps them...
  const std::vector<FrameLight> pair{light(kLightSpot, {10, 0, 0}, 10), light(kLightSpot, {-10, 0, 0}, 8)};
  // The list is both input and output: what it holds on entry is taken as last frame's lights. The
  // entry is 0.2 from the second light and still counts as the same one, so slow movement does not
  // cost a light its layers.
  shadowed = {{{-10.2f, 0, 0}, 5, 1}};
  assigned = assign_local_shadows(pair, 1, open_planes(), {0, 0, 0}, shadowed);
  ASSERT_EQ(assigned.size(), 1u);
  EXPECT_EQ(assigned[0].light, 1u);
  // ...unless it moved 0.3 since.
  shadowed = {{{-10.3f, 0, 0}, 5, 1}};
  assigned = assign_local_shadows(pair, 1, open_planes(), {0, 0, 0}, shadowed);
  EXPECT_EQ(assigned[0].light, 0u);
}

TEST(LocalShadows, SettingsAndTheArrayGrowingByFours) {
  EXPECT_EQ(local_shadow_settings(8, 100).size, 128u);
  EXPECT_EQ(local_shadow_settings(8, 4096).size, 2048u);
  EXPECT_EQ(local_shadow_settings(100, 512).budget, 64u);
  // Three spots on the first array (side 4, one layer): four layers.
  EXPECT_EQ(local_array_layers(3, 64, 512, 4, 1), 4u);
  // Zero means the present array will do. It is replaced when the side differs or layers are
  // lacking: 5 on an array of 4 gives 8. It does not shrink, as 2 on 8 shows, and no lights leave
  // it alone even at another size. The budget limits the rounding: 6 with a budget of 6 stays 6
  // instead of becoming 8.
  EXPECT_EQ(local_array_layers(4, 64, 512, 512, 4), 0u);
  EXPECT_EQ(local_array_layers(5, 64, 512, 512, 4), 8u);
  EXPECT_EQ(local_array_layers(2, 64, 512, 512, 8), 0u);
  EXPECT_EQ(local_array_layers(0, 64, 512, 128, 1), 0u);
  EXPECT_EQ(local_array_layers(6, 6, 512, 512, 4), 6u);
  EXPECT_EQ(local_array_layers(2, 64, 1024, 512, 8), 4u);  // a new size
}

TEST(LocalShadows, LayerFittingAndCasters) {
  FrameLight spot = light(kLightSpot, {0, 5, 0});
  // Near a right angle the tangent grows without bound, so the cone is held to 1.5 radians; a NaN
  // angle falls back to 0.01 further down.
  spot.angle = 1.55f;
  auto layers = fit_local_layers(spot, {0, 3, 1}, 512);
  ASSERT_EQ(layers.size(), 1u);
  // Fitting also writes the assignment and the tangent into the light itself, where gpu_light
  // picks them up later.
  EXPECT_EQ(spot.shadow.state, kShadowAssigned);
  EXPECT_EQ(spot.shadow.first_layer, 3u);
  // The view is a little wider than the cone, by 4 texels over the layer's 512, which leaves
  // roughly two texels at each edge for filtering.
  EXPECT_FLOAT_EQ(spot.shadow.tan_half, std::tan(1.5f) * (1 + 4.0f / 512));
  spot.angle = kMathsNaN;
  fit_local_layers(spot, {0, 0, 1}, 512);
  EXPECT_FLOAT_EQ(spot.shadow.tan_half, std::tan(0.01f) * (1 + 4.0f / 512));

  FrameLight point = light(kLightPoint, {0, 0, 0}, 10, 6);
  layers = fit_local_layers(point, {0, 0, 6}, 128);
  ASSERT_EQ(layers.size(), 6u);
  // A cube face spans 90 degrees, for which the tangent is 1. Widening it this way puts the face
  // on 124 of the 128 texels, with a border of two on each side.
  EXPECT_FLOAT_EQ(point.shadow.tan_half, 1 / (1 - 4.0f / 128));
  // The +X face sees a point on +x at depth between 0 and 1, the -X face does not.
  const Vec4f seen = mat_apply(layers[0], {3, 0, 0, 1});
  EXPECT_GT(seen[2] / seen[3], 0);
  EXPECT_LT(seen[2] / seen[3], 1);
  // w is the distance along the face's viewing direction, so it turns negative for a point behind
  // the face.
  const Vec4f behind = mat_apply(layers[1], {3, 0, 0, 1});
  EXPECT_LT(behind[3], 0);

  // Casters of the +X face: the instance at the light never, out of range never, runs merged.
  const std::vector<GpuInstance> instances{at({2, 0, 0}), at({3, 0, 0}), at({0, 0, 0}), at({4, 0, 0}),
                                           at({40, 0, 0}), at({5, 0, 0})};
  const std::vector<MeshDraw> batches{{0, 7, 0, 6}};
  std::vector<Vec4f> spheres;
  const std::vector<uint32_t> slots{0, 1, 2, 3, 4, 5};
  compute_caster_spheres({instances, slots}, batches, std::vector<float>{0.5f}, spheres, nullptr);
  LayerCasters casters;
  const CasterLight as_caster{{0, 0, 0}, 6, std::span<const Mat4f>(layers).first(1)};
  local_layer_casters(slots.size(), batches, spheres, std::span(&as_caster, 1), casters);
  ASSERT_EQ(casters.lists.size(), 1u);
  // Instance 2 sits on the light and instance 4 is 40 m away with a reach of 6.5, so the six
  // instances split into runs starting at 0, 3 and 5. Unlike the cascade casters, these draws
  // index the original slots and copy nothing.
  EXPECT_EQ(casters.lists[0], (std::vector<MeshDraw>{{0, 7, 0, 2}, {0, 7, 3, 1}, {0, 7, 5, 1}}));
}

// One layer's casters straight from their definition: an instance off the
// light's own spot, within its reach and not wholly outside a plane; runs
// of them within one batch.
std::vector<MeshDraw> casters_of_one_layer(std::span<const MeshDraw> batches, std::span<const Vec4f> spheres,
                                           size_t slot_count, Vec3f light, float range, const Mat4f& view_proj) {
  const auto planes = shadow_view_planes(view_proj);
  std::vector<MeshDraw> draws;
  // Counts separately from the slot index, because spheres are stored one per batch entry, in
  // batch order, with entries past the end of the slots left out.
  size_t sphere = 0;
  for (const MeshDraw& b : batches) {
    bool open = false;
    for (size_t i = b.first_instance; i < std::min<size_t>(b.first_instance + b.instance_count, slot_count);
         ++i, ++sphere) {
      const Vec4f s = spheres[sphere];
      const Vec3f d{s[0] - light[0], s[1] - light[1], s[2] - light[2]};
      // Squared distances avoid a square root. The lower limit of 1e-6 leaves out an instance
      // within a millimetre of the light, such as the lamp's own mesh; the upper one counts the
      // sphere's radius, so range 6 and radius 0.5 reach 42.25.
      const float d2 = vec_dot(d, d);
      const bool caster = d2 > 1e-6f && (range + s[3]) * (range + s[3]) >= d2 &&
                          sphere_inside(planes, {s[0], s[1], s[2]}, s[3]);
      if (caster && open) {
        ++draws.back().instance_count;
      } else if (caster) {
        // A new run starts after a gap and at the start of each batch, where open is reset, so a
        // draw never mixes two meshes or materials.
        draws.push_back({b.mesh, b.material, uint32_t(i), 1});
      }
      open = caster;
    }
  }
  return draws;
}

TEST(LocalShadows, OnePassGivesEveryLayerItsOwnCasters) {
  // Two point lights and a spot whose reaches overlap, over adjoining
  // batches (runs must stop at a batch's end) and one reaching past the list.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-12, 12);
  std::vector<GpuInstance> records;
  std::vector<uint32_t> slots;
  for (uint32_t i = 0; i < 3000; ++i) {
    // Reversed slots and varied scales would expose code that mixed up slot and record indices or
    // ignored an instance's size.
    slots.push_back(2999 - i);
    records.push_back(at({spread(random), spread(random) * 0.3f, spread(random)}, 0.5f + (i % 5) * 0.3f));
  }
  // The last batch names slots up to 3100 where there are 3000, so its final 100 entries must be
  // ignored.
  const std::vector<MeshDraw> batches{{0, 1, 0, 1000}, {1, 2, 1000, 1500}, {0, 3, 2500, 600}};
  std::vector<Vec4f> spheres;
  compute_caster_spheres({records, slots}, batches, std::vector<float>{0.5f, 1.5f}, spheres, nullptr);
  std::vector<FrameLight> lights{light(kLightPoint, {0, 0, 0}, 10, 6), light(kLightSpot, {3, 4, 0}, 10, 9),
                                 light(kLightPoint, {-4, 1, 2}, 10, 5)};
  std::vector<Mat4f> view_projs;
  // Holds where each light's layers begin, with the total at the end: 0, 6, 7, 13. Light l owns
  // the layers from first[l] up to first[l + 1].
  std::vector<size_t> first{0};
  for (uint32_t l = 0; l < lights.size(); ++l) {
    const uint32_t layers = lights[l].kind == kLightSpot ? 1 : 6;
    for (const Mat4f& vp : fit_local_layers(lights[l], {l, uint32_t(view_projs.size()), layers}, 256))
      view_projs.push_back(vp);
    first.push_back(view_projs.size());
  }
  // Built in a loop of its own, after view_projs has stopped growing. Spans taken while matrices
  // were still being added would be left dangling when the vector reallocated.
  std::vector<CasterLight> casting;
  for (size_t l = 0; l < lights.size(); ++l) {
    casting.push_back({lights[l].position, lights[l].range,
                       std::span<const Mat4f>(view_projs).subspan(first[l], first[l + 1] - first[l])});
  }
  LayerCasters kept;
  kept.lists = {{{9, 9, 9, 9}}};  // stale lists are replaced
  local_layer_casters(slots.size(), batches, spheres, casting, kept);
  const std::vector<std::vector<MeshDraw>>& casters = kept.lists;
  ASSERT_EQ(casters.size(), 13u);
  size_t runs = 0;
  for (size_t l = 0; l < lights.size(); ++l) {
    for (size_t k = first[l]; k < first[l + 1]; ++k) {
      EXPECT_EQ(casters[k], casters_of_one_layer(batches, spheres, slots.size(), lights[l].position,
                                                 lights[l].range, view_projs[k]))
          << "light " << l << " layer " << k;
      runs += casters[k].size();
    }
  }
  // More runs than layers means that at least one layer has several, so the comparison did not
  // pass on empty lists alone.
  EXPECT_GT(runs, 13u);
}

TEST(LightClusters, EmptyAndMissedLightsLeaveEveryCellEmpty) {
  const Mat4f view = look_to({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  const Mat4f proj = perspective(0.1f);
  std::vector<FrameLight> lights{light(kLightPoint, {0, 0, -5}, 0), light(kLightPoint, {0, 0, -5}, 5, 0),
                                 light(kLightPoint, {0, 0, 20}, 5, 3),   // behind the camera
                                 light(kLightPoint, {0, 0, 0.05f}, 5, 0.04f),  // within 0.1 m
                                 light(kLightPoint, {500, 0, -5}, 5, 3)};      // off screen
  // The second light already has no range; the NaN adds an intensity that no ordinary comparison
  // would accept or reject reliably.
  lights[1].intensity = kMathsNaN;
  const LightClusters c = build_light_clusters(lights, view, proj, {0, 0, 0});
  EXPECT_TRUE(c.lights.empty());
  EXPECT_TRUE(c.light_index.empty());
  // The grid keeps its full size without any lights, with offset and count both zero in each cell,
  // so a lookup by cell index stays in range.
  ASSERT_EQ(c.cells.size(), size_t(kGridCells));
  for (const auto& cell : c.cells) EXPECT_EQ(cell, (std::array<uint32_t, 2>{0, 0}));
}

TEST(LightClusters, TheNearestThousandTwentyFourLightsAndSixtyFourACell) {
  const Mat4f view = look_to({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  const Mat4f proj = perspective(0.1f);
  std::vector<FrameLight> lights;
  // Added from far to near, so that keeping the first 1024 given would pick the wrong ones: index
  // 1499 is 2 m away and index 0 is 151.9 m away.
  for (int i = 0; i < 1500; ++i) lights.push_back(light(kLightPoint, {0, 0, -2.0f - float(1499 - i) * 0.1f}, 5, 1));
  const LightClusters c = build_light_clusters(lights, view, proj, {0, 0, 0});
  ASSERT_EQ(c.lights.size(), 1024u);
  // Kept by distance minus range, nearest first: the last light given is the nearest.
  EXPECT_FLOAT_EQ(c.lights[0].pos_range[2], -2.0f);
  // The furthest light kept is 1023 steps of 0.1 m behind the nearest, about 104.3 m away; the
  // other 476 are dropped.
  EXPECT_FLOAT_EQ(c.lights[1023].pos_range[2], -2.0f - 1023 * 0.1f);
  for (const auto& cell : c.cells) EXPECT_LE(cell[1], 64u);

  // 70 lights over one cell: the 64 nearest in view depth, nearest first.
  std::vector<FrameLight> crowd;
  for (int i = 0; i < 70; ++i) crowd.push_back(light(kLightPoint, {0, 0, -30.0f + float(i) * 0.01f}, 5, 0.5f));
  const LightClusters full = build_light_clusters(crowd, view, proj, {0, 0, 0});
  size_t crowded = 0;
  for (const auto& cell : full.cells) {
    if (cell[1] != 64) continue;
    ++crowded;
    // A lookup takes two steps: the cell's offset leads into light_index, and the number there
    // leads into lights.
    const float first = full.lights[full.light_index[cell[0]]].pos_range[2];
    const float last = full.lights[full.light_index[cell[0] + 63]].pos_range[2];
    EXPECT_GT(first, last);
    EXPECT_FLOAT_EQ(first, -30.0f + 69 * 0.01f);
    // The nearest of the 70 has index 69, so the 64 kept end at index 6 and the six furthest fall
    // out.
    EXPECT_FLOAT_EQ(last, -30.0f + 6 * 0.01f);
  }
  // The checks above are skipped for cells without 64 lights, so at least one full cell has to
  // exist for them to mean anything.
  EXPECT_GT(crowded, 0u);
  // Up to 64: light order.
  crowd.resize(10);
  const LightClusters few = build_light_clusters(crowd, view, proj, {0, 0, 0});
  for (const auto& cell : few.cells) {
    // Sorting by depth is needed only to decide which lights to drop. A cell that is not over the
    // limit keeps ascending indices.
    for (uint32_t k = 1; k < cell[1]; ++k) EXPECT_LT(few.light_index[cell[0] + k - 1], few.light_index[cell[0] + k]);
  }
}

TEST(LightClusters, GridRecordsOfSpotAndPointLights) {
  FrameLight spot = light(kLightSpot, {1, 2, 3}, 2);
  spot.color = {1, 0.5f, 0};
  spot.direction = {0, 0, 0};
  spot.angle = kMathsNaN;
  spot.inner_angle = 5;
  GpuLight g = gpu_light(spot);
  // The colour is multiplied by the intensity: (1, 0.5, 0) times 2 gives (2, 1, 0), and the 1 in
  // the last place marks a spot light.
  EXPECT_EQ(g.color_kind, (Vec4f{2, 1, 0, 1}));
  // A zero direction cannot be normalised, so the light points along -Z instead.
  EXPECT_EQ(g.dir_outer[2], -1.0f);
  EXPECT_FLOAT_EQ(g.dir_outer[3], std::cos(0.01f));
  // The inner angle of 5 is pulled in below the outer one of 0.01. Equal angles would leave no
  // width for the falloff between them.
  EXPECT_FLOAT_EQ(g.inner[0], std::cos(0.005f));
  // Wanting a shadow is not enough: the record has layer -1 until the state says one has been
  // assigned, as the next step does with layer 7.
  EXPECT_EQ(g.inner[1], -1.0f);
  spot.shadow = {kShadowAssigned, 7, 0.5f};
  g = gpu_light(spot);
  EXPECT_EQ(g.inner[1], 7.0f);
  EXPECT_EQ(g.inner[2], 0.5f);
  FrameLight point = light(kLightPoint, {0, 0, 0}, 1, 0.001f);
  g = gpu_light(point);
  EXPECT_EQ(g.pos_range[3], 0.01f);
  // No cosine reaches as low as -2, so a point light lies within its cone limits in every
  // direction. The range is raised from 0.001 to 0.01, which keeps it away from zero.
  EXPECT_EQ(g.dir_outer[3], -2.0f);
  EXPECT_EQ(g.inner[0], -2.0f);
}

TEST(FrameUniformFill, EdgeCasesOfTheLightingBlock) {
  engine::Environment e;
  e.sun = {0, 0, 0};
  e.moon = {0, 0, 0};
  e.light_direction = {0, 0, 0};
  e.gi = 3.5f;
  e.fog_falloff = -0.2f;
  e.fog_sun = 1.7f;
  e.wind_direction = 90;
  e.wind_speed = -3;
  e.sky_active = true;
  e.moon_lit = 0.25f;
  const std::array<ShadowCascade, kCascadeCount> cascades{};
  // The source holds pointers to the environment and the cascades, so the later changes to e show
  // up in the next fill without rebuilding it, and both must outlive it.
  FrameUniformSource source{&e, &cascades, {}, false, 2.5f, ShadingMode::Wireframe};
  FrameUniformView layer{mat_identity(), mat_identity(), {0, 0, 0}, {0, 0, 0, 0}};
  FrameUniforms u = fill_frame_uniforms(source, layer);
  EXPECT_EQ(u.sun_true, (Vec4f{0, 1, 0, 1}));
  // A moon without a direction is placed straight down, below the horizon, while a missing sun
  // goes overhead. The lit share travels in the last component.
  EXPECT_EQ(u.moon, (Vec4f{0, -1, 0, 0.25f}));
  EXPECT_EQ(u.sun_dir, (Vec4f{0, 1, 0, 1}));  // a zero light direction shines from overhead
  EXPECT_EQ(u.gi_params[0], 0.0f);             // no probes
  EXPECT_EQ(u.fog_h[1], 0.0f);
  EXPECT_EQ(u.fog_h[2], 1.0f);
  // The direction is in degrees and 90 gives (1, 0), so zero would lie along the second axis. The
  // negative speed is raised to 0.
  EXPECT_NEAR(u.wind[0], 1.0f, 1e-6f);
  EXPECT_NEAR(u.wind[1], 0.0f, 1e-6f);
  EXPECT_EQ(u.wind[2], 0.0f);
  EXPECT_EQ(u.wind[3], 2.5f);
  EXPECT_EQ(u.camera_pos, (Vec4f{0, 0, 0, 2.5f}));
  EXPECT_EQ(u.view, mat_identity());
  EXPECT_EQ(u.view_mode, (Vec4f{2, 0, 0, 0}));
  // The last component tells whether a fog colour was set at all, which keeps an unset colour
  // apart from a chosen black; it becomes 1 once the colour is given below.
  EXPECT_EQ(u.fog_color, (Vec4f{0, 0, 0, 0}));
  source.has_probes = true;
  e.fog_color = engine::Vec3{0.1f, 0.2f, 0.3f};
  e.shadows = false;
  u = fill_frame_uniforms(source, layer);
  // The strength of 3.5 is limited to 1, and it counts only when the source has probes.
  EXPECT_EQ(u.gi_params[0], 1.0f);
  EXPECT_EQ(u.fog_color, (Vec4f{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(u.sun_dir[3], 0.0f);
  // The sun below the horizon is written as it is.
  e.sun = {0, -2, 0};
  EXPECT_EQ(fill_frame_uniforms(source, layer).sun_true, (Vec4f{0, -1, 0, 1}));
  // The inverse is the view-projection's.
  const Mat4f vp = mat_mul(perspective(0.1f), look_to({1, 2, 3}, {0, 0, -1}, {0, 1, 0}));
  // Multiplying back tests the inverse without a second implementation. The view is moved off the
  // origin so that the translation is covered too, and the tolerance allows for rounding in single
  // precision.
  const Mat4f product = mat_mul(fill_frame_uniforms(source, {vp, mat_identity(), {}, {}}).inv_view_proj, vp);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], mat_identity()[i], 1e-4f) << i;
}

}  // namespace
}  // namespace hv::render
