// Pipelines built from compiled shaders and the guarded draws, checked by
// the pixels they leave in offscreen targets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "render/draw/draw_checked.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using ::testing::HasSubstr;
using testing::GpuTest;
using testing::pixel_at;

using testing::Pixel;
using testing::kTestColorFormat;

// A rectangle given in a clip space whose y points up, coloured by push constants.
constexpr const char* kRect = R"(#version 450
layout(push_constant) uniform Push { vec4 rect; vec4 color; } push;
#ifdef vs_main
void main() {
  vec2 corner = vec2(float(gl_VertexIndex & 1), float((gl_VertexIndex >> 1) & 1));
  vec2 p = mix(push.rect.xy, push.rect.zw, corner);
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) out vec4 out_color;
void main() { out_color = push.color; }
#endif
)";

// Matches the push constant block of kRect byte for byte: two vec4 values without padding, 32
// bytes, with the colour at offset 16. draw_rect copies it raw, so the order and size of the
// fields must follow the shader. The rectangle is x0, y0, x1, y1, with y pointing up.
struct RectPush {
  float rect[4];
  float color[4];
};

// Helpers shared by the tests below. They record a failure with EXPECT and carry on, so a test
// must ASSERT on the pointer it gets back before using it.
class PipelineTest : public GpuTest {
 protected:
  // One text holds both stages behind vs_main and fs_main; a stage whose block is absent is simply
  // not in the module. On an error the compiler's text goes into the test log and null comes back.
  std::shared_ptr<ShaderModule> compile(const char* name, const char* text) {
    auto module = compile_glsl(device(), name, text);
    EXPECT_TRUE(module) << (module ? "" : shader_error_text(module.error()));
    return module ? *module : nullptr;
  }

  // Passes no layout, so the pipeline's layout is derived from the shader's own declarations.
  // Tests that expect a refusal call build_graphics_pipeline themselves, since this helper counts
  // an error as a failure.
  std::shared_ptr<GraphicsPipeline> build(const std::shared_ptr<ShaderModule>& module, PipelineInputs inputs) {
    auto pipeline = build_graphics_pipeline(device(), module, nullptr, inputs);
    EXPECT_TRUE(pipeline) << (pipeline ? "" : render_error_text(pipeline.error()));
    return pipeline ? *pipeline : nullptr;
  }

  // The strip suits kRect, which makes four corners from the vertex index. The number of formats
  // has to agree with the colour attachments that rendering begins with, hence the parameter.
  static PipelineInputs colour_inputs(size_t targets = 1) {
    PipelineInputs in;
    in.formats.colors.assign(targets, kTestColorFormat);
    in.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    return in;
  }

  // The height is positive, so Vulkan's y runs downwards here and the turn to y up rests wholly on
  // the shaders' negated p.y. A negative height would flip the picture a second time.
  static void viewport(CommandRecorder& r, VkExtent2D extent) {
    r.set_viewport(VkViewport{0, 0, float(extent.width), float(extent.height), 0, 1});
  }

  // Vertices 0 to 3 become (x0,y0), (x1,y0), (x0,y1) and (x1,y1), which a strip joins into two
  // triangles. Both stages read the block, the vertex stage its rect and the fragment stage its
  // colour, so Vulkan wants both named in the push.
  static void draw_rect(CommandRecorder& r, const GraphicsPipeline& p, RectPush push) {
    r.push_constants(*p.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
    auto drawn = draw_checked(r, p, 4, 1, 0);
    EXPECT_TRUE(drawn) << (drawn ? "" : validation_error_text(drawn.error()));
  }
};

// Follows the flip through to pixel rows: y = +1 becomes clip -1, which is row 0, and y = 0 falls
// on the boundary between rows 3 and 4 of the 8.
TEST_F(PipelineTest, ShadersWrittenForYUpDrawTheirTopEdgeAtTheTop) {
  auto pipeline = build(compile("rect.glsl", kRect), colour_inputs());
  ASSERT_TRUE(pipeline);
  const VkExtent2D extent{8, 8};
  auto pixels = draw_offscreen(kTestColorFormat, extent, [&](CommandRecorder& r, TrackedImage&) {
    viewport(r, extent);
    // The upper half: y from 0 to +1, in red; the lower left quarter in green.
    draw_rect(r, *pipeline, {{-1, 0, 1, 1}, {1, 0, 0, 1}});
    // Covers columns 0 to 3 and rows 4 to 7. It shares no pixel with the red half, so the order of
    // the two draws does not affect the result.
    draw_rect(r, *pipeline, {{-1, -1, 0, 0}, {0, 1, 0, 1}});
  });
  ASSERT_EQ(pixels.size(), 8u * 8 * 4);
  EXPECT_EQ(pixel_at(pixels, 8, 3, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(pixels, 8, 7, 3), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(pixels, 8, 1, 7), (Pixel{0, 255, 0, 255}));
  // The lower right quarter is touched by neither rectangle and keeps the cleared value, alpha
  // included. A picture drawn upside down would put red here.
  EXPECT_EQ(pixel_at(pixels, 8, 7, 7), (Pixel{0, 0, 0, 0}));
}

// The shader writes a different value to each target, so the two results tell apart a second
// target that lacks the blend, lacks a channel of the write mask, or merely repeats the first.
TEST_F(PipelineTest, TwoColourTargetsGetTheSameBlendAndTheFullWriteMask) {
  auto module = compile("two.glsl", R"(#version 450
layout(push_constant) uniform Push { vec4 color; } push;
#ifdef vs_main
void main() {
  vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) out vec4 a;
layout(location = 1) out vec4 b;
void main() { a = push.color; b = push.color * 0.5; }
#endif
)");
  // Two formats, one for each attachment listed in the rendering setup below.
  PipelineInputs in = colour_inputs(2);
  in.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // Additive: what is drawn adds to what the clear left.
  in.blend = BlendSettings{VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD,
                           VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD};
  auto pipeline = build(module, in);
  ASSERT_TRUE(pipeline);
  const VkExtent2D extent{4, 4};
  std::shared_ptr<Image> second;
  std::shared_ptr<Buffer> readback;
  auto made = create_image(gpu().memory, kTestColorFormat, extent,
                           VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  ASSERT_TRUE(made);
  second = *made;
  // 4 x 4 pixels of 4 bytes each, 64 bytes.
  auto buffer = create_buffer(gpu().memory, 4 * 4 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  ASSERT_TRUE(buffer);
  readback = *buffer;
  auto image = create_image(gpu().memory, kTestColorFormat, extent,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  ASSERT_TRUE(image);
  auto first_readback = create_buffer(gpu().memory, 4 * 4 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  ASSERT_TRUE(first_readback);
  // Waits for the device to finish, because the mapped readback memory is read straight
  // afterwards. The copies are recorded after end_rendering, since Vulkan does not allow them
  // inside rendering.
  submit_and_wait([&](CommandRecorder& r) {
    RenderingSetup setup;
    setup.colors = {ColorAttachment{&(*image)->image, VkClearColorValue{{0.2f, 0.2f, 0.2f, 0.2f}}},
                    ColorAttachment{&second->image, VkClearColorValue{{0.2f, 0.2f, 0.2f, 0.2f}}}};
    setup.extent = extent;
    r.begin_rendering(setup);
    viewport(r, extent);
    // No channel sums to more than 1 with the 0.2 of the clear, so clamping cannot hide a wrong
    // blend. Green is 0, which shows the clear's own share by itself.
    const float color[4] = {0.4f, 0.0f, 0.6f, 0.8f};
    r.push_constants(*pipeline->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof color, color);
    auto drawn = draw_checked(r, *pipeline, 3, 1, 0);
    EXPECT_TRUE(drawn) << (drawn ? "" : validation_error_text(drawn.error()));
    r.end_rendering();
    r.copy_image_to_buffer((*image)->image, **first_readback);
    r.copy_image_to_buffer(second->image, *readback);
  });
  // Makes the device's writes visible through the mapping. On memory that is not host coherent,
  // the memcpy below could otherwise read stale bytes.
  ASSERT_TRUE(gpu().memory->invalidate((*first_readback)->memory));
  ASSERT_TRUE(gpu().memory->invalidate(readback->memory));
  Pixel a, b;
  // The first pixel stands for the whole image: the triangle covers the target and its colour is
  // constant.
  std::memcpy(a.data(), (*first_readback)->memory.mapped, 4);
  std::memcpy(b.data(), readback->memory.mapped, 4);
  // Allows one step per channel, because a value such as 0.5 * 255 = 127.5 lies between two bytes
  // and may be rounded either way.
  auto near = [](Pixel got, Pixel want) {
    for (int i = 0; i < 4; ++i) {
      if (std::abs(int(got[i]) - int(want[i])) > 1) return false;
    }
    return true;
  };
  // Clear plus colour: 0.2 + 0.4 = 0.6 gives 153, 0.2 + 0 gives 51, 0.2 + 0.6 = 0.8 gives 204, and
  // alpha 0.2 + 0.8 = 1 gives 255.
  EXPECT_TRUE(near(a, Pixel{153, 51, 204, 255})) << int(a[0]) << " " << int(a[1]) << " " << int(a[2]) << " " << int(a[3]);
  // Clear plus half the colour: 0.2 + 0.2 = 0.4 gives 102, 0.2 gives 51, 0.2 + 0.3 = 0.5 gives
  // 128, and alpha 0.2 + 0.4 = 0.6 gives 153. Without blending on this target the green would be
  // 0.
  EXPECT_TRUE(near(b, Pixel{102, 51, 128, 153})) << int(b[0]) << " " << int(b[1]) << " " << int(b[2]) << " " << int(b[3]);
}

// Depth-only: a vertex stage alone, whose depth comes from push constants.
constexpr const char* kDepthOnly = R"(#version 450
layout(push_constant) uniform Push { float depth; } push;
#ifdef vs_main
void main() {
  vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p.x, -p.y, push.depth, 1.0);
}
#endif
)";

// Fragment depth written from push constants, clamped as every text clamps it.
constexpr const char* kFragDepth = R"(#version 450
layout(push_constant) uniform Push { float depth; } push;
#ifdef vs_main
void main() {
  vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p.x, -p.y, 0.25, 1.0);
}
#endif
#ifdef fs_main
void main() { gl_FragDepth = clamp(push.depth, 0.0, 1.0); }
#endif
)";

// With no colour attachment, the depth image is the sole trace a draw leaves, so these tests judge
// the depth state by the value read back from it.
class DepthPipelineTest : public PipelineTest {
 protected:
  // The depth left in a 4x4 D32 target cleared to `clear` by one draw.
  std::optional<float> depth_after(const GraphicsPipeline& pipeline, float push, float clear) {
    const VkExtent2D extent{4, 4};
    auto depth = create_image(gpu().memory, VK_FORMAT_D32_SFLOAT, extent,
                              VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    auto readback = create_buffer(gpu().memory, 4 * 4 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    // An empty optional equals no float, so a resource that could not be made fails the caller's
    // EXPECT_EQ instead of passing for a depth.
    if (!depth || !readback) return std::nullopt;
    submit_and_wait([&](CommandRecorder& r) {
      RenderingSetup setup;
      setup.depth = DepthAttachment{&(*depth)->image, clear};
      setup.extent = extent;
      r.begin_rendering(setup);
      viewport(r, extent);
      // The stages come from the pipeline's layout because the two shaders differ: kDepthOnly
      // reads the depth in its vertex stage, kFragDepth in its fragment stage. The layout must
      // hold at least one push range, or at(0) throws.
      r.push_constants(*pipeline.layout, pipeline.layout->push_ranges.at(0).stages, 0, 4, &push);
      // Three vertices make one triangle, (-1,-1), (3,-1), (-1,3), which reaches past the clip
      // space on two sides and so covers the whole target.
      auto drawn = draw_checked(r, pipeline, 3, 1, 0);
      EXPECT_TRUE(drawn) << (drawn ? "" : validation_error_text(drawn.error()));
      r.end_rendering();
      r.copy_image_to_buffer((*depth)->image, **readback);
    });
    if (!gpu().memory->invalidate((*readback)->memory)) return std::nullopt;
    float value;
    // Reads the texel in row 1, column 2: (1 * 4 + 2) * 4 = byte 24 of the tightly packed copy.
    // The draw covers the target evenly, so one inner texel is enough.
    std::memcpy(&value, static_cast<const char*>((*readback)->memory.mapped) + (1 * 4 + 2) * 4, 4);
    return value;
  }

  // The list of colour formats stays empty, which makes the pipeline match a rendering setup that
  // has a depth attachment alone.
  static PipelineInputs depth_inputs(std::optional<DepthTest> test) {
    PipelineInputs in;
    in.formats.depth = VK_FORMAT_D32_SFLOAT;
    in.depth.test = test;
    // Ignored: there is no colour attachment to blend.
    in.blend = BlendSettings{};
    return in;
  }
};

TEST_F(DepthPipelineTest, AVertexStageAloneMakesADepthOnlyPipelineWithTheGivenDepthState) {
  auto module = compile("depth.glsl", kDepthOnly);
  ASSERT_TRUE(module);
  auto stages = shader_stages(module);
  ASSERT_TRUE(stages);
  // The text has no fs_main block, so the vertex stage is the one stage found.
  EXPECT_EQ(stages->size(), 1u);
  // The three pipelines differ from one another just in the write flag or the comparison, so a
  // difference in the depth left behind comes from that setting.
  auto writes = build(module, depth_inputs(DepthTest{true, VK_COMPARE_OP_LESS}));
  auto keeps = build(module, depth_inputs(DepthTest{false, VK_COMPARE_OP_LESS}));
  auto greater = build(module, depth_inputs(DepthTest{true, VK_COMPARE_OP_GREATER}));
  ASSERT_TRUE(writes && keeps && greater);
  EXPECT_EQ(depth_after(*writes, 0.25f, 1.0f), 0.25f);
  // 0.25 is less than 1 and passes the test as above, but with writing off the clear value stays.
  EXPECT_EQ(depth_after(*keeps, 0.25f, 1.0f), 1.0f);
  EXPECT_EQ(depth_after(*greater, 0.25f, 1.0f), 1.0f);  // fails the test against the clear
  // 0.75 is greater than 0.5, so this pipeline does write. That shows the 1.0 above came from the
  // failed comparison and not from a draw that did nothing.
  EXPECT_EQ(depth_after(*greater, 0.75f, 0.5f), 0.75f);
}

// The triangle itself lies at 0.25, a value no line here expects, so a fragment stage whose depth
// was dropped would show. Comparing with ALWAYS keeps the clear value of 0.5 from deciding the
// outcome.
TEST_F(DepthPipelineTest, FragmentDepthBeyondOneComesOutAsOne) {
  auto pipeline = build(compile("fragdepth.glsl", kFragDepth), depth_inputs(DepthTest{true, VK_COMPARE_OP_ALWAYS}));
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(depth_after(*pipeline, 1.5f, 0.5f), 1.0f);
  EXPECT_EQ(depth_after(*pipeline, -0.5f, 0.5f), 0.0f);
  EXPECT_EQ(depth_after(*pipeline, 0.75f, 0.5f), 0.75f);
}

// A comparison of NEVER would reject each fragment if it took effect, so the blue pixel at the end
// proves that the depth state was left out.
TEST_F(PipelineTest, WithoutADepthFormatTheDepthStateIsIgnored) {
  PipelineInputs in = colour_inputs();
  in.depth.test = DepthTest{true, VK_COMPARE_OP_NEVER};
  in.depth.bounds = std::array<float, 2>{0.2f, 0.4f};  // would need a feature the device lacks
  auto pipeline = build(compile("rect.glsl", kRect), in);
  ASSERT_TRUE(pipeline);
  auto pixels = draw_offscreen(kTestColorFormat, {2, 2}, [&](CommandRecorder& r, TrackedImage&) {
    viewport(r, {2, 2});
    draw_rect(r, *pipeline, {{-1, -1, 1, 1}, {0, 0, 1, 1}});
  });
  EXPECT_EQ(pixel_at(pixels, 2, 1, 1), (Pixel{0, 0, 255, 255}));
}

// Four refusals: a missing vertex stage, stages that disagree about a binding, the same
// disagreement met while building a pipeline, and push constants too large for the device.
TEST_F(PipelineTest, EntryPointsAndLayoutsThatCannotBeMade) {
  auto no_vertex = compile("frag.glsl", "#version 450\n#ifdef fs_main\nlayout(location=0) out vec4 c;\n"
                                        "void main() { c = vec4(1); }\n#endif\n");
  auto rect = compile("rect.glsl", kRect);
  ASSERT_TRUE(no_vertex && rect);
  // A valid layout taken from another shader, so that the loop can also try the path where the
  // caller supplies one.
  auto layout = pipeline_layout_from_reflection(device(), rect);
  ASSERT_TRUE(layout);
  // The missing entry point must give the same message whether the layout is still to be derived
  // or already there.
  for (auto given : {std::shared_ptr<PipelineLayout>{}, *layout}) {
    auto built = build_graphics_pipeline(device(), no_vertex, given, colour_inputs());
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(render_error_text(built.error()), "Shader error: missing entry point vs_main");
  }
  // The two stages declare binding 0 of set 0 as different kinds of descriptor.
  auto clash = compile("clash.glsl", R"(#version 450
#ifdef vs_main
layout(set = 0, binding = 0) uniform U { vec4 offset; } u;
void main() { gl_Position = u.offset; }
#endif
#ifdef fs_main
layout(set = 0, binding = 0) buffer S { vec4 color; } s;
layout(location = 0) out vec4 c;
void main() { c = s.color; }
#endif
)");
  ASSERT_TRUE(clash);
  // Each stage compiles by itself; the conflict between uniform and storage buffer first appears
  // when the bindings of both are merged into one layout.
  auto merged = pipeline_layout_from_reflection(device(), clash);
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(render_error_text(merged.error()),
            "Shader error: Could not produce an intersection of the shader descriptor requirements");
  // With no layout given, the build has to derive one, meets the same conflict and reports it as a
  // shader error.
  auto built = build_graphics_pipeline(device(), clash, nullptr, colour_inputs());
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind, RenderErrorKind::Shader);

  // More push constants than the device takes.
  const uint32_t limit = device()->limits.maxPushConstantsSize;
  // One vec4 of 16 bytes more than fits: a limit of 128 gives 128 / 16 + 1 = 9 elements, 144
  // bytes. The size in the expected message, limit + 16, holds for a limit that is a multiple of
  // 16.
  const std::string big = "#version 450\nlayout(push_constant) uniform P { vec4 v[" + std::to_string(limit / 16 + 1) +
                          "]; } p;\n#ifdef vs_main\nvoid main() { gl_Position = p.v[0]; }\n#endif\n";
  auto wide = compile_glsl(device(), "wide.glsl", big);
  ASSERT_TRUE(wide) << shader_error_text(wide.error());
  auto too_wide = pipeline_layout_from_reflection(device(), *wide);
  ASSERT_FALSE(too_wide.has_value());
  EXPECT_EQ(render_error_text(too_wide.error()), "Shader error: push constants of " + std::to_string(limit + 16) +
                                                     " bytes exceed the device's " + std::to_string(limit));
}

// Each case turns on one setting that needs a device feature the test device was made without, and
// expects an error value back rather than a pipeline.
TEST_F(PipelineTest, SettingsTheDeviceCannotDoAreRefusedByTheChecks) {
  auto rect = compile("rect.glsl", kRect);
  ASSERT_TRUE(rect);
  // The last field is a part of the message that names the missing feature, which ties the refusal
  // to the setting changed and not to some other complaint.
  struct Case {
    const char* what;
    std::function<void(PipelineInputs&)> change;
    std::string holds;
  };
  const Case cases[] = {
      {"depth clamp", [](PipelineInputs& in) { in.raster.depth_clamp = true; }, "depthClamp"},
      {"wide lines", [](PipelineInputs& in) { in.raster.line_width = 2; }, "wideLines"},
      {"line stipple", [](PipelineInputs& in) { in.raster.line_stipple = LineStipple{}; }, "line_rasterization"},
      {"sample shading", [](PipelineInputs& in) { in.multisample.sample_shading = 1.0f; }, "sampleRateShading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from fresh inputs in each round; a setting left over from an earlier case could cause
    // the error and hide that the current one was accepted.
    PipelineInputs in = colour_inputs();
    c.change(in);
    auto built = build_graphics_pipeline(device(), rect, nullptr, in);
    ASSERT_FALSE(built.has_value());
    // The shader is sound here, so the error has to be of the Resource kind, unlike the Shader
    // errors of the test above.
    EXPECT_EQ(built.error().kind, RenderErrorKind::Resource);
    EXPECT_THAT(built.error().text, ::testing::StartsWith("a validation error occurred: "));
    EXPECT_THAT(built.error().text, HasSubstr(c.holds));
  }
}

// Reads that run past the end, written the way every text writes them.
TEST_F(PipelineTest, ReadsPastTheEndGiveTheLastElementAndTheEdgeTexel) {
  auto module = compile("reads.glsl", R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 0) readonly buffer Values { float values[]; };
layout(set = 0, binding = 1) uniform texture2D image;
layout(push_constant) uniform Push { int index; ivec2 texel; } push;
#ifdef vs_main
void main() {
  vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) out vec4 out_color;
void main() {
  float v = values[clamp(push.index, 0, values.length() - 1)];
  ivec2 size = textureSize(image, 0);
  vec4 t = texelFetch(image, clamp(push.texel, ivec2(0), size - 1), 0);
  out_color = vec4(v / 255.0, t.rgb);
}
#endif
)");
  ASSERT_TRUE(module);
  PipelineInputs in = colour_inputs();
  in.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  auto pipeline = build(module, in);
  ASSERT_TRUE(pipeline);
  ASSERT_EQ(pipeline->layout->sets.size(), 1u);
  // The layout comes from the shader alone: both bindings are used by the fragment stage, so the
  // vertex stage must not appear in their flags.
  EXPECT_EQ(pipeline->layout->sets[0],
            (std::vector<DescriptorBinding>{{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT},
                                            {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT}}));

  auto values = create_buffer(gpu().memory, 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Upload);
  ASSERT_TRUE(values);
  // The shader divides by 255, so a stored 40 comes back as the byte 40 in the red channel and can
  // be compared directly.
  const float stored[4] = {10, 20, 30, 40};
  std::memcpy((*values)->memory.mapped, stored, sizeof stored);
  // A 2x2 texture: red, green / blue, white.
  auto texture = create_image(gpu().memory, kTestColorFormat, {2, 2}, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  auto staging = create_buffer(gpu().memory, 16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload);
  ASSERT_TRUE(texture && staging);
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::memcpy((*staging)->memory.mapped, texels, sizeof texels);

  // Allocated from the pipeline's own set layout, which keeps the set compatible with the pipeline
  // layout it is bound with below.
  auto set = gpu().descriptors->allocate(pipeline->layout->set_layouts[0]);
  ASSERT_TRUE(set);
  // The range of 16 bytes decides what values.length() returns in the shader: 16 / 4 = 4 floats,
  // so indexes are clamped to 0 to 3.
  VkDescriptorBufferInfo buffer_info{(*values)->handle, 0, 16};
  // No sampler is needed, as the shader uses texelFetch on a plain texture. The image layout named
  // here must be the one the texture is in when drawn, which the last transition of the upload
  // brings about.
  VkDescriptorImageInfo image_info{VK_NULL_HANDLE, (*texture)->image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet writes[2] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}, {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
  writes[0].dstSet = *set;
  writes[0].dstBinding = 0;
  writes[0].descriptorCount = 1;
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  writes[0].pBufferInfo = &buffer_info;
  writes[1].dstSet = *set;
  writes[1].dstBinding = 1;
  writes[1].descriptorCount = 1;
  writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  writes[1].pImageInfo = &image_info;
  // Vulkan reads the info structures during this call, so they may be locals. The set is written
  // before the draws that bind it are recorded.
  vkUpdateDescriptorSets(device()->handle, 2, writes, 0, nullptr);

  // Uploads the texture once, ahead of the loop. The copy needs the transfer layout first and the
  // draws need the sampled layout afterwards, so the two transitions must stay on either side of
  // it.
  submit_and_wait([&](CommandRecorder& r) {
    r.transition((*texture)->image, ImageUse::TransferDestination, true);
    // Zeroed, so the buffer offset is 0 and a row length of 0 tells Vulkan that the rows are
    // tightly packed, as the 16 staging bytes are.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {2, 2, 1};
    vkCmdCopyBufferToImage(r.handle(), (*staging)->handle, (*texture)->image.handle,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    r.transition((*texture)->image, ImageUse::Sampled);
  });

  // The wanted pixel holds the buffer value in red and the texel's red, green and blue in green,
  // blue and alpha.
  struct ReadCase {
    int index, x, y;
    Pixel want;
  };
  // Traced for the first case: index 7 is clamped to 3 and reads 40; texel (5,0) is clamped to
  // (1,0), the green one, whose 0, 255, 0 follow the 40.
  const ReadCase cases[] = {
      {7, 5, 0, {40, 0, 255, 0}},       // past both ends: the last value, the right edge's texel
      {-3, 0, 9, {10, 0, 0, 255}},      // negative: the first value; below the bottom edge
      {2, 9, 9, {30, 255, 255, 255}},   // the far corner
      {1, 0, 0, {20, 255, 0, 0}},       // inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    auto pixels = draw_offscreen(kTestColorFormat, {2, 2}, [&](CommandRecorder& r, TrackedImage&) {
      viewport(r, {2, 2});
      r.bind_pipeline(*pipeline);
      r.bind_descriptor_set(*pipeline->layout, 0, *set);
      // An ivec2 is aligned to 8 bytes, so the second int is padding and the block takes 16 bytes.
      const int push[4] = {c.index, 0, c.x, c.y};  // the ivec2 sits at offset 8
      r.push_constants(*pipeline->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
      auto drawn = draw_checked(r, *pipeline, 3, 1, 0);
      EXPECT_TRUE(drawn) << (drawn ? "" : validation_error_text(drawn.error()));
    });
    // The triangle covers the 2 x 2 target and the result does not depend on position, so one
    // pixel will do.
    EXPECT_EQ(pixel_at(pixels, 2, 0, 0), c.want);
  }
}

}  // namespace
}  // namespace hv::render
