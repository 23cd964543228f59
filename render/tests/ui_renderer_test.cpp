// The UI renderer, drawn offscreen on an sRGB target and read back: where
// meshes land, how clip rectangles cut, how premultiplied colour blends, how
// draws are merged, and how texture updates patch the CPU copy.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/tests/gpu_fixture.h"
#include "render/ui/imgui_adapter.h"
#include "render/ui/opaque_quads.h"
#include "render/ui/ui_renderer.h"

namespace hv::render {
namespace {

using testing::GpuTest;
using testing::Pixel;
using testing::pixel_at;

// Draws small UI meshes into offscreen images, copies these back and compares the pixels with
// values worked out in the tests. Most tests go through the fixture's draw, which clears a target,
// uploads texture updates, records the primitives and reads the result in one submission; the
// renderer keeps its textures from one draw to the next, so a later draw may send none. Others use
// the steps singly: upload and end_frame for skipped frames, prepare and record_prepared for a
// caller who draws underneath. The remaining tests check colours, patches and the search for
// opaque quads on plain data without a GPU.
constexpr VkFormat kUiTarget = VK_FORMAT_R8G8B8A8_SRGB;
constexpr TextureId kTexA{TextureId::Kind::Managed, 1};
constexpr TextureId kTexB{TextureId::Kind::User, 7};

// The two sRGB curves for values from 0 to 1, straight near black and a power above that. The
// blending test needs both, because an sRGB target blends linear values and stores encoded ones:
// 128 / 255 is about 0.216 in linear light.
double to_srgb(double c) { return c < 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }
double to_linear(double c) { return c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Red goes into the lowest byte and alpha into the highest, so rgba(255, 0, 0, 255) is 0xFF0000FF.
// The bytes are widened before the shift, since an alpha of 128 or more shifted by 24 does not fit
// an int.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// No position means a whole image that replaces the texture; a delta with a position is a patch.
ImageDelta solid(uint32_t width, uint32_t height, uint32_t colour) {
  return ImageDelta{std::nullopt, width, height, std::vector<uint32_t>(size_t(width) * height, colour)};
}

// A rectangle in points with uv 0..1 across it and one colour.
ClippedPrimitive quad(TextureId texture, UiRect rect, UiRect clip, std::array<uint8_t, 4> colour = {255, 255, 255, 255}) {
  UiMesh mesh;
  mesh.texture = texture;
  // The corners run from the top left by way of the top right round to the bottom left, with y
  // pointing down, and the uvs follow in the same order.
  const UiPoint corners[4] = {rect.min, {rect.max.x, rect.min.y}, rect.max, {rect.min.x, rect.max.y}};
  const UiPoint uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    ToolkitVertex v;
    v.pos = corners[i];
    v.uv = uvs[i];
    std::copy(colour.begin(), colour.end(), v.color);
    mesh.vertices.push_back(v);
  }
  // Both triangles start at corner 0 and share the diagonal from 0 to 2. The search for opaque
  // quads knows a rectangle by this form.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return ClippedPrimitive{clip, std::move(mesh)};
}

// Compares the channels one by one and allows some distance, since the GPU's rounding in blending
// and encoding may end up a step away from the value worked out here.
void expect_near(Pixel got, Pixel want, int tolerance, const std::string& where) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
}

// Gives each test a renderer of its own for kUiTarget, so no texture is carried from one test to
// another.
class UiRendererTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A skip or a fatal failure in the base's SetUp only returns from that function, not from this
    // one. Without the check a renderer would be made even though the GPU is not there.
    if (IsSkipped() || HasFatalFailure()) return;
    auto made = UiRenderer::create(gpu(), kUiTarget);
    ASSERT_TRUE(made) << render_error_text(made.error());
    ui.emplace(std::move(*made));
  }

  // Clears a target to `background` (linear), uploads, records the UI over
  // it and reads the target back.
  std::vector<uint8_t> draw(VkExtent2D extent, VkClearColorValue background, const TextureUpdates& updates,
                            const std::vector<ClippedPrimitive>& primitives, float pixels_per_point,
                            uint32_t* draws = nullptr) {
    auto image = create_image(gpu().memory, kUiTarget, extent,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    // Four bytes a pixel and no padding between the rows, which is the layout the pixel lookups
    // count on.
    auto readback = create_buffer(gpu().memory, VkDeviceSize(extent.width) * extent.height * 4,
                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    EXPECT_TRUE(image && readback);
    // This function returns a value, so the ASSERT macros cannot be used in it. An empty list
    // stands for the failure, and a caller notices it by asserting the size.
    if (!image || !readback) return {};
    submit_and_wait([&](CommandRecorder& r) {
      // A rendering that holds no draws still clears its attachment, and this is how the target
      // gets its background.
      RenderingSetup clear;
      clear.colors.push_back(ColorAttachment{&(*image)->image, background});
      clear.extent = extent;
      r.begin_rendering(clear);
      r.end_rendering();
      // The upload has to come before the UI is recorded: a primitive whose texture the renderer
      // does not hold is skipped.
      auto uploaded = ui->upload(r, updates);
      EXPECT_TRUE(uploaded) << (uploaded ? "" : render_error_text(uploaded.error()));
      auto recorded = ui->record(r, (*image)->image, primitives, pixels_per_point);
      EXPECT_TRUE(recorded) << (recorded ? "" : render_error_text(recorded.error()));
      // A failed recording is reported as a number of draws that no test expects.
      if (draws) *draws = recorded ? *recorded : ~0u;
      r.copy_image_to_buffer((*image)->image, **readback);
    });
    // Readback memory need not be coherent, so the range is invalidated before the CPU reads what
    // the GPU has written.
    EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
    const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
    return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
  }

  // Empty until SetUp has made the renderer, which can be had only from a create that may fail.
  std::optional<UiRenderer> ui;
};

constexpr VkClearColorValue kBlack{{0, 0, 0, 1}};
// Larger than any target in these tests, so a quad with this clip is not cut.
const UiRect kEverywhere{{0, 0}, {1000, 1000}};

TEST_F(UiRendererTest, ATexturedMeshLandsWhereItsPointsScaleTo) {
  uint32_t draws = 0;
  auto pixels = draw({16, 16}, kBlack, {{kTexA, {solid(1, 1, rgba(255, 0, 0, 255))}}},
                     {quad(kTexA, {{2, 2}, {4, 6}}, kEverywhere)}, 2.0f, &draws);
  ASSERT_EQ(pixels.size(), 16u * 16 * 4);
  EXPECT_EQ(draws, 1u);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      // At two pixels per point the rectangle from (2, 2) to (4, 6) covers the pixels 4 to 7
      // across and 4 to 11 down.
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 12;
      expect_near(pixel_at(pixels, 16, x, y), inside ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255}, 1,
                  "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
  }
}

TEST_F(UiRendererTest, ClipRectanglesCutAtTheWholePixelsAScissorWould) {
  struct Case {
    UiRect clip;
    float ppp;
    std::array<uint32_t, 4> kept;  // x0, y0, x1, y1; empty when x0 == x1
  };
  // In the first case x goes from 2.5 to 3 and from 10.49 to 10, and y from 3.4 to 3 and from 7.5
  // to 8. In the third, 1.25 points are 2.5 pixels and so 3, where rounding before scaling would
  // have given 2. In the fourth, both 5.2 and 5.4 become 5.
  const Case cases[] = {
      {{{2.5f, 3.4f}, {10.49f, 7.5f}}, 1.0f, {3, 3, 10, 8}},   // halves round away from zero
      {{{-5, -5}, {4, 40}}, 1.0f, {0, 0, 4, 16}},                // clamped to the target
      {{{1.25f, 1.25f}, {3.75f, 2.25f}}, 2.0f, {3, 3, 8, 5}},    // scaled first, then rounded
      {{{5.2f, 2}, {5.4f, 9}}, 1.0f, {0, 0, 0, 0}},              // rounds to no width: skipped
      {{{20, 20}, {30, 30}}, 1.0f, {0, 0, 0, 0}},                // outside the target: skipped
  };
  for (const Case& c : cases) {
    uint32_t draws = 0;
    auto pixels = draw({16, 16}, kBlack, {{kTexA, {solid(1, 1, rgba(0, 255, 0, 255))}}},
                       {quad(kTexA, {{0, 0}, {16, 16}}, c.clip)}, c.ppp, &draws);
    ASSERT_EQ(pixels.size(), 16u * 16 * 4);
    // A clip that leaves nothing must cost no draw at all, not a draw that is cut away whole.
    EXPECT_EQ(draws, c.kept[0] == c.kept[2] ? 0u : 1u);
    int wrong = 0;
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const bool kept = x >= c.kept[0] && x < c.kept[2] && y >= c.kept[1] && y < c.kept[3];
        // The quad is pure green on black, so this one channel tells kept pixels from cut ones,
        // and the comparison can be exact.
        if (pixel_at(pixels, 16, x, y)[1] != (kept ? 255 : 0)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "clip " << c.clip.min.x << "," << c.clip.min.y << " .. " << c.clip.max.x << ","
                        << c.clip.max.y;
  }
}

TEST_F(UiRendererTest, PremultipliedColourBlendsOverTheBackground) {
  struct Case {
    VkClearColorValue background;  // linear
    std::array<uint8_t, 4> vertex;  // premultiplied, sRGB-encoded
  };
  // In the first case red decodes to 0.216, finds no red below it and is stored as 128 again,
  // while blue keeps 1 - 128 / 255 = 0.498 of its linear light and is stored as about 187.
  const Case cases[] = {
      {{{0, 0, 1, 1}}, {128, 0, 0, 128}},
      {{{0, 0, 0, 0}}, {128, 0, 0, 128}},
      {{{0.2f, 0.5f, 0.1f, 1}}, {40, 90, 10, 200}},
  };
  for (const Case& c : cases) {
    auto pixels = draw({4, 4}, c.background, {{kTexA, {solid(1, 1, rgba(255, 255, 255, 255))}}},
                       {quad(kTexA, {{0, 0}, {4, 4}}, kEverywhere, c.vertex)}, 1.0f);
    ASSERT_EQ(pixels.size(), 4u * 4 * 4);
    const double a = c.vertex[3] / 255.0;
    Pixel want{};
    for (int ch = 0; ch < 3; ++ch) {
      // The vertex colour has its alpha in it already, so it is decoded and added as it is; only
      // the background is scaled, by what the alpha leaves of it. The sum is taken in linear light
      // and encoded afterwards.
      const double linear = to_linear(c.vertex[ch] / 255.0) + c.background.float32[ch] * (1 - a);
      want[ch] = uint8_t(std::lround(to_srgb(std::min(linear, 1.0)) * 255));
    }
    // Alpha has no sRGB curve and is blended as a plain number: over an opaque background it stays
    // 255, over a clear one it is the vertex's own 128.
    want[3] = uint8_t(std::lround((a * (1 - c.background.float32[3]) + c.background.float32[3]) * 255));
    expect_near(pixel_at(pixels, 4, 2, 2), want, 1, "vertex alpha " + std::to_string(c.vertex[3]));
  }
}

TEST_F(UiRendererTest, RunsOfOneTextureMergeEvenAcrossClips) {
  const TextureUpdates both{{kTexA, {solid(1, 1, rgba(255, 0, 0, 255))}}, {kTexB, {solid(1, 1, rgba(0, 0, 255, 255))}}};
  uint32_t draws = 0;
  // The textures come as A, B, A. Merging the two A quads would draw the second one before B, so
  // the order is kept and three draws remain.
  auto pixels = draw({12, 4}, kBlack, both,
                     {quad(kTexA, {{0, 0}, {4, 4}}, {{0, 0}, {4, 4}}), quad(kTexB, {{4, 0}, {8, 4}}, kEverywhere),
                      quad(kTexA, {{8, 0}, {12, 4}}, {{8, 0}, {12, 4}})},
                     1.0f, &draws);
  EXPECT_EQ(draws, 3u);
  ASSERT_EQ(ui->draws().size(), 3u);
  // Each quad has six indices, so the third draw starts after the first two, at 12.
  EXPECT_EQ(ui->draws()[2].first_index, 12u);
  expect_near(pixel_at(pixels, 12, 1, 1), {255, 0, 0, 255}, 1, "first A");
  expect_near(pixel_at(pixels, 12, 5, 1), {0, 0, 255, 255}, 1, "B");
  expect_near(pixel_at(pixels, 12, 9, 1), {255, 0, 0, 255}, 1, "second A");

  // No updates are sent this time; both textures are still held from the draw above.
  pixels = draw({12, 4}, kBlack, {},
                {quad(kTexA, {{0, 0}, {12, 4}}, {{0, 0}, {4, 4}}), quad(kTexA, {{0, 0}, {12, 4}}, {{8, 0}, {12, 4}}),
                 quad(kTexB, {{4, 0}, {8, 4}}, kEverywhere)},
                1.0f, &draws);
  EXPECT_EQ(draws, 2u);
  ASSERT_EQ(ui->draws().size(), 2u);
  // The two quads have different clips and still share one draw of 2 * 6 indices. The clip is part
  // of the vertices, so a new clip does not end a run.
  EXPECT_EQ(ui->draws()[0].index_count, 12u);
  expect_near(pixel_at(pixels, 12, 9, 1), {255, 0, 0, 255}, 1, "second clip of the merged draw");
}

TEST_F(UiRendererTest, PartialUpdatesPatchTheCopyAndAreCutAtTheEdges) {
  const uint32_t black = rgba(0, 0, 0, 255), red = rgba(255, 0, 0, 255);
  // Placed at (2, 3) on a 4 x 4 texture, the 3 x 2 patch sticks out by one column and one row.
  // Only the texels (2, 3) and (3, 3) are left of it.
  ImageDelta patch{std::pair<uint32_t, uint32_t>{2, 3}, 3, 2, std::vector<uint32_t>(6, red)};
  // A patch for a texture that was never sent whole: there is no image it could be pasted into.
  ImageDelta stranger{std::pair<uint32_t, uint32_t>{0, 0}, 1, 1, {red}};
  const TextureUpdates updates{{kTexA, {solid(4, 4, black), patch}}, {kTexB, {stranger}}};
  // uv 0..1 over a 4 x 4 target puts every pixel centre on a texel centre.
  auto pixels = draw({4, 4}, VkClearColorValue{{0, 1, 0, 1}}, updates, {quad(kTexA, {{0, 0}, {4, 4}}, kEverywhere)}, 1.0f);
  ASSERT_EQ(pixels.size(), 4u * 4 * 4);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const bool patched = y == 3 && x >= 2;
      expect_near(pixel_at(pixels, 4, x, y), patched ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255}, 1,
                  "texel " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  EXPECT_FALSE(ui->textures().contains(kTexB)) << "a partial update of an unknown texture is ignored";

  // A whole image of no size leaves the entry as it was.
  draw({4, 4}, kBlack, {{kTexA, {ImageDelta{std::nullopt, 0, 4, {}}}}}, {}, 1.0f);
  ASSERT_TRUE(ui->textures().contains(kTexA));
  EXPECT_EQ(ui->textures().at(kTexA).width, 4u);
  // Pixel 15 is the last of the 4 x 4, at (3, 3), and so one that the patch has coloured.
  EXPECT_EQ(ui->textures().at(kTexA).pixels[15], red);

  // kTexB is not held at this point; freeing such an id has no effect.
  ui->free_textures({kTexA, kTexB});
  EXPECT_TRUE(ui->textures().empty());
}

TEST_F(UiRendererTest, AnUploadWhoseRecordingWasThrownAwayIsSentAgain) {
  // This command buffer is recorded and then thrown away without being submitted, so the copy in
  // it never reaches the GPU.
  auto buffer = gpu().commands->allocate();
  ASSERT_TRUE(buffer);
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  ASSERT_EQ(vkBeginCommandBuffer(*buffer, &begin), VK_SUCCESS);
  {
    CommandRecorder thrown(device(), *buffer);
    ASSERT_TRUE(ui->upload(thrown, {{kTexA, {solid(1, 1, rgba(0, 0, 255, 255))}}}));
    // The barriers recorded here will not run, so the image states that were tracked while
    // recording have to go back to what they were.
    thrown.restore_image_states();
  }
  ASSERT_EQ(vkEndCommandBuffer(*buffer), VK_SUCCESS);
  ASSERT_EQ(vkResetCommandBuffer(*buffer, 0), VK_SUCCESS);
  gpu().commands->release(*buffer);
  // The CPU copy is kept although its way to the GPU was lost.
  ASSERT_TRUE(ui->textures().contains(kTexA));

  // No update comes with this draw, so the blue can only come from the CPU copy being sent once
  // more.
  auto pixels = draw({4, 4}, kBlack, {}, {quad(kTexA, {{0, 0}, {4, 4}}, kEverywhere)}, 1.0f);
  ASSERT_EQ(pixels.size(), 4u * 4 * 4);
  expect_near(pixel_at(pixels, 4, 1, 1), {0, 0, 255, 255}, 1, "the texture drawn from its CPU copy");
}

TEST(PasteImageDelta, CutsAtTheRightAndBottomEdges) {
  struct Case {
    uint32_t x, y, w, h;
    std::vector<uint32_t> want;  // 3 x 2 entry after the paste of 9s
  };
  const std::vector<uint32_t> entry{0, 0, 0, 0, 0, 0};
  // The entry is three wide, so the first three values are row 0. From (1, 0) a 5 x 5 delta keeps
  // two columns in both rows, and (2, 1) is the last texel, 1 * 3 + 2 = 5.
  const Case cases[] = {
      {1, 0, 5, 5, {0, 9, 9, 0, 9, 9}},
      {2, 1, 1, 1, {0, 0, 0, 0, 0, 9}},
      {3, 0, 2, 2, {0, 0, 0, 0, 0, 0}},  // at the width: no columns
      {0, 2, 2, 2, {0, 0, 0, 0, 0, 0}},  // at the height: no rows
  };
  for (const Case& c : cases) {
    ImageDelta delta{std::pair{c.x, c.y}, c.w, c.h, std::vector<uint32_t>(size_t(c.w) * c.h, 9)};
    EXPECT_EQ(paste_image_delta(entry, 3, 2, delta), c.want) << c.x << "," << c.y;
  }
}

TEST_F(UiRendererTest, SpentUpdatesLeaveTheirWholeImagesToTheRendererAndPatchAsCopiesDo) {
  const uint32_t blue = rgba(0, 0, 255, 255), red = rgba(255, 0, 0, 255);
  TextureUpdates updates{{kTexA, {solid(2, 2, blue), ImageDelta{std::pair<uint32_t, uint32_t>{1, 1}, 1, 1, {red}}}}};
  // Handing the updates over as an rvalue lets the renderer take the image's pixels instead of
  // copying them. The patch at (1, 1) then goes into index 3 of the 2 x 2 picture.
  submit_and_wait([&](CommandRecorder& r) { ASSERT_TRUE(ui->upload(r, std::move(updates))); });
  ASSERT_TRUE(ui->textures().contains(kTexA));
  EXPECT_EQ(ui->textures().at(kTexA).pixels, (std::vector<uint32_t>{blue, blue, blue, red}));
  // Looking into the map after the move is intended: the entry is still there, and its emptied
  // pixels show that they were taken.
  EXPECT_TRUE(updates.at(kTexA)[0].pixels.empty()) << "the whole image was taken, not copied";

  auto pixels = draw({2, 2}, kBlack, {}, {quad(kTexA, {{0, 0}, {2, 2}}, kEverywhere)}, 1.0f);
  ASSERT_EQ(pixels.size(), 2u * 2 * 4);
  expect_near(pixel_at(pixels, 2, 0, 0), {0, 0, 255, 255}, 1, "the taken image");
  expect_near(pixel_at(pixels, 2, 1, 1), {255, 0, 0, 255}, 1, "the patch over it");
}

// A frame the window skipped (minimised, swapchain out of date) leaves its
// texture updates to the next frame drawn; the toolkit sends many images
// only once, so dropping them would lose them for good.
TEST_F(UiRendererTest, ASkippedFramesUpdatesWaitForTheNextFrameDrawnInOrder) {
  const uint32_t a = rgba(255, 0, 0, 255), b = rgba(0, 0, 255, 255), p = rgba(0, 255, 0, 255), q = rgba(9, 9, 9, 255);
  const ImageDelta whole_a = solid(2, 1, a), whole_b = solid(2, 1, b);
  const ImageDelta patch_p{std::pair<uint32_t, uint32_t>{1, 0}, 1, 1, {p}};
  const ImageDelta patch_q{std::pair<uint32_t, uint32_t>{0, 0}, 1, 1, {q}};
  // Builds what the toolkit hands over for one frame. Without deltas the texture gets no entry at
  // all, as in a frame that changes nothing.
  const auto frame = [](std::vector<ImageDelta> deltas, std::vector<TextureId> freed = {}) {
    UiOutput out;
    if (!deltas.empty()) out.textures[kTexA] = std::move(deltas);
    out.freed = std::move(freed);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<ImageDelta> before;  // drawn first
    std::vector<UiOutput> skipped;
    std::vector<ImageDelta> drawn;  // the next drawn frame's own updates
    std::vector<TextureId> drawn_freed;
    std::optional<std::vector<uint32_t>> want;  // kTexA afterwards; none: not held
  };
  // Two orders are at work. Within one frame the frees come after the updates, so an image freed
  // in its own frame is gone; between frames the earlier frame comes first, so an image sent after
  // a free is kept. A whole image makes what waited before it pointless, but one of no size does
  // not count as such.
  const Case cases[] = {
      {"a whole image", {}, {frame({whole_a})}, {}, {}, std::vector{a, a}},
      {"a patch waits after the image it patches", {}, {frame({whole_a}), frame({patch_p})}, {}, {}, std::vector{a, p}},
      {"a patch of a texture already held", {whole_a}, {frame({patch_p})}, {}, {}, std::vector{a, p}},
      {"the drawn frame's own updates come after", {}, {frame({whole_a, patch_p})}, {patch_q}, {}, std::vector{q, p}},
      {"a later whole image replaces what waited", {}, {frame({whole_a, patch_p}), frame({whole_b})}, {}, {},
       std::vector{b, b}},
      {"the drawn frame's whole image replaces what waited", {}, {frame({whole_a, patch_p})}, {whole_b}, {},
       std::vector{b, b}},
      {"an image of no size replaces nothing", {}, {frame({whole_a}), frame({ImageDelta{std::nullopt, 0, 1, {}}})},
       {}, {}, std::vector{a, a}},
      {"a freed id drops what waited", {}, {frame({whole_a, patch_p}), frame({}, {kTexA})}, {}, {}, std::nullopt},
      {"freed in the frame of its update", {}, {frame({whole_a}, {kTexA})}, {}, {}, std::nullopt},
      {"freed while skipped stays freed", {whole_a}, {frame({}, {kTexA})}, {}, {}, std::nullopt},
      {"an update after the free is kept", {whole_a}, {frame({}, {kTexA}), frame({whole_b})}, {}, {},
       std::vector{b, b}},
      {"a drawn frame frees after its uploads", {}, {frame({whole_a})}, {}, {kTexA}, std::nullopt},
  };
  // The cases run through both forms of upload, the one that may take the updates and the one that
  // only reads them. The outcome has to be the same.
  for (const bool spent : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (spent ? ", spent updates" : ", borrowed updates"));
      // A renderer for each case, so that neither a texture nor a waiting update is left over from
      // the case before.
      auto made = UiRenderer::create(gpu(), kUiTarget);
      ASSERT_TRUE(made) << render_error_text(made.error());
      UiRenderer& renderer = *made;
      if (!c.before.empty()) {
        submit_and_wait(
            [&](CommandRecorder& r) { ASSERT_TRUE(renderer.upload(r, TextureUpdates{{kTexA, c.before}})); });
      }
      // Taken by value because end_frame empties what it is given, and the second round needs the
      // cases unchanged.
      for (UiOutput skipped : c.skipped) {
        // False says that the frame was not drawn. Its updates and frees then move into the
        // renderer and wait for the next upload.
        renderer.end_frame(skipped, false);
        EXPECT_TRUE(skipped.textures.empty() && skipped.freed.empty()) << "nothing is applied twice";
      }
      TextureUpdates drawn;
      if (!c.drawn.empty()) drawn[kTexA] = c.drawn;
      submit_and_wait([&](CommandRecorder& r) {
        // The drawn frame's own updates go in here, and what waited from skipped frames has to be
        // applied before them.
        auto sent = spent ? renderer.upload(r, std::move(drawn)) : renderer.upload(r, std::as_const(drawn));
        EXPECT_TRUE(sent) << (sent ? "" : render_error_text(sent.error()));
      });
      // The updates of a drawn frame have gone through upload already, so only its freed ids are
      // left for the end of the frame.
      UiOutput ended = frame({}, c.drawn_freed);
      renderer.end_frame(ended, true);
      ASSERT_EQ(renderer.textures().contains(kTexA), c.want.has_value());
      if (c.want) {
        EXPECT_EQ(renderer.textures().at(kTexA).pixels, *c.want);
      }
      // Nothing waits any more: another upload changes nothing.
      submit_and_wait([&](CommandRecorder& r) { ASSERT_TRUE(renderer.upload(r, TextureUpdates{})); });
      EXPECT_EQ(renderer.textures().contains(kTexA), c.want.has_value()) << "sent twice";
    }
  }
}

TEST_F(UiRendererTest, NothingToDrawRecordsNothing) {
  auto image = create_image(gpu().memory, kUiTarget, {8, 8},
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  ASSERT_TRUE(image);
  TrackedImage& target = (*image)->image;
  submit_and_wait([&](CommandRecorder& r) {
    // The renderer of this test has received no texture so far, so the quad cannot be drawn and is
    // passed over without an error.
    auto none = ui->record(r, target, {quad(kTexA, {{0, 0}, {8, 8}}, kEverywhere)}, 1.0f);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u) << "no texture uploaded yet";
    ASSERT_TRUE(ui->upload(r, {{kTexA, {solid(1, 1, rgba(1, 2, 3, 255))}}}));
    none = ui->record(r, target, {}, 1.0f);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u) << "no primitives";
    // Uses the texture uploaded above, so the empty index list is the only reason left for not
    // drawing it.
    UiMesh empty;
    empty.texture = kTexA;
    none = ui->record(r, target,
                      {quad(kTexB, {{0, 0}, {8, 8}}, kEverywhere), ClippedPrimitive{kEverywhere, PaintCallback{}},
                       ClippedPrimitive{kEverywhere, empty}},
                      1.0f);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u) << "an unknown texture, a callback and a mesh without indices";
  });
  // No rendering instance was begun: the target was never moved to a colour attachment.
  EXPECT_EQ(target.state.layout, VK_IMAGE_LAYOUT_UNDEFINED);
}

TEST_F(UiRendererTest, AnImGuiWindowDrawsThroughTheAdapter) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(64, 48);
  // Stops ImGui from reading and writing its settings file, so one run leaves nothing behind for
  // the next.
  io.IniFilename = nullptr;
  ImGui::StyleColorsDark();
  // The font image is fetched before the frame begins, because ImGui expects a built font atlas by
  // then.
  TextureUpdates fonts{{kImguiFontTexture, {imgui_font_image(*io.Fonts)}}};
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(4, 4));
  ImGui::SetNextWindowSize(ImVec2(40, 36));
  ImGui::Begin("w");
  ImGui::Text("HH");
  ImGui::End();
  ImGui::Render();
  // The output, the title colour and the height of the bar are taken while the context is alive.
  // Draw data and style belong to it and are gone once it is destroyed.
  const UiOutput output = imgui_output(*ImGui::GetDrawData());
  const ImVec4 title = ImGui::GetStyle().Colors[ImGuiCol_TitleBgActive];
  const float title_bottom = 4 + ImGui::GetFrameHeight();
  ImGui::DestroyContext(context);

  ASSERT_FALSE(output.primitives.empty());
  uint32_t draws = 0;
  auto pixels = draw({64, 48}, kBlack, fonts, output.primitives, output.pixels_per_point, &draws);
  ASSERT_EQ(pixels.size(), 64u * 48 * 4);
  EXPECT_GE(draws, 1u);
  const auto eight = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  // Three rows above the lower edge of the bar and near its right end, away from the title's text,
  // so the plain bar colour is expected here.
  expect_near(pixel_at(pixels, 64, 38, uint32_t(title_bottom) - 3), {eight(title.x), eight(title.y), eight(title.z), 255},
              2, "title bar");
  // The window ends at 4 + 40 = 44 across, so this pixel still has the background, without any
  // tolerance.
  expect_near(pixel_at(pixels, 64, 55, 40), {0, 0, 0, 255}, 0, "outside the window");
  // The text is white glyphs from the font atlas on the dark window body.
  int bright = 0;
  // Counts bright pixels in the window's body below the title bar; the dark style has nothing else
  // that bright there.
  for (uint32_t y = uint32_t(title_bottom); y < 40; ++y)
    for (uint32_t x = 5; x < 43; ++x) bright += pixel_at(pixels, 64, x, y)[0] > 180;
  EXPECT_GT(bright, 4) << "no text drawn";
}

TEST_F(UiRendererTest, ADrawListPastSixtyFiveThousandVerticesDrawsFromEachCommandsOffset) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Has to come before the frame starts: while shapes are added, ImGui decides by what the
  // renderer has declared whether it may begin a command with a vertex offset of its own.
  declare_imgui_renderer(io);
  io.DisplaySize = ImVec2(64, 48);
  io.IniFilename = nullptr;
  TextureUpdates fonts{{kImguiFontTexture, {imgui_font_image(*io.Fonts)}}};
  ImGui::NewFrame();
  // 20,000 grey squares (80,000 vertices) in one list, the last of them red:
  // without vertex offsets the toolkit refuses such a list outright.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  // The squares are two points wide and fill the 64 x 48 target in sheets of 32 x 24 = 768. After
  // 26 full sheets the last square is number 31 of the next one, and no later square covers it.
  for (int i = 0; i < 20'000; ++i) {
    const float x = float(i % 32) * 2, y = float(i / 32 % 24) * 2;
    list->AddRectFilled({x, y}, {x + 2, y + 2}, i == 19'999 ? IM_COL32(255, 0, 0, 255) : IM_COL32(60, 60, 60, 255));
  }
  ImGui::Render();
  // Makes sure that the case in question comes up at all. If no command had an offset, the pixels
  // below would say nothing about offsets.
  bool offset_used = false;
  for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l)
    for (const ImDrawCmd& cmd : ImGui::GetDrawData()->CmdLists[l]->CmdBuffer) offset_used |= cmd.VtxOffset > 0;
  const UiOutput output = imgui_output(*ImGui::GetDrawData());
  ImGui::DestroyContext(context);
  EXPECT_TRUE(offset_used) << "the list went past 65,536 vertices in pieces";
  auto pixels = draw({64, 48}, kBlack, fonts, output.primitives, output.pixels_per_point);
  // Square 19,999 lies at column 31 and row 0 of the last sheet of squares.
  const int last = 19'999;
  const uint32_t x = uint32_t(last % 32) * 2 + 1, y = uint32_t(last / 32 % 24) * 2 + 1;
  expect_near(pixel_at(pixels, 64, x, y), {255, 0, 0, 255}, 2, "the last square, drawn from the last command");
  expect_near(pixel_at(pixels, 64, 1, 1), {60, 60, 60, 255}, 24, "a square of the first command");
}

TEST(ImGuiColours, ArePremultipliedInTheirEncoding) {
  EXPECT_EQ(premultiply_rgba8(rgba(255, 128, 0, 255)), rgba(255, 128, 0, 255));
  // 128 * 128 / 255 is 64.25 and gives 64, 10 * 128 / 255 gives 5, and alpha stays as it is. The
  // encoded bytes are multiplied directly, without a way through linear light.
  EXPECT_EQ(premultiply_rgba8(rgba(255, 128, 10, 128)), rgba(128, 64, 5, 128));
  EXPECT_EQ(premultiply_rgba8(rgba(255, 255, 255, 0)), rgba(0, 0, 0, 0));
}

TEST(ImGuiColours, ImagesArePremultipliedPixelByPixelAndAShortPictureEndsTransparent) {
  // Two whole pixels and half of a third for a picture of four.
  const std::vector<uint8_t> bytes{255, 128, 10, 128, 1, 2, 3, 255, 9, 9};
  // 2 x 2 pixels need 16 bytes and only 10 are given. The third pixel has two of its four bytes
  // and counts as not there, so it comes out clear like the fourth.
  const ImageDelta image = premultiplied_image(bytes, 2, 2);
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.pixels,
            (std::vector<uint32_t>{rgba(128, 64, 5, 128), rgba(1, 2, 3, 255), rgba(0, 0, 0, 0), rgba(0, 0, 0, 0)}));
}

TEST(ImGuiColours, ABuiltFontAtlasGivesTheSamePixelsAsItsPremultipliedColours) {
  ImFontAtlas atlas;
  // Off its pixel size the built-in font has edges that are partly covered.
  ImFontConfig config;
  config.SizePixels = 19.5f;
  atlas.AddFontDefault(&config);
  ASSERT_TRUE(atlas.Build());
  // The adapter's font image must equal the longer way round: the atlas's RGBA colours, multiplied
  // by their alpha afterwards.
  const ImageDelta image = imgui_font_image(atlas);
  unsigned char* bytes = nullptr;
  int width = 0, height = 0;
  // The bytes stay the atlas's own and are not to be freed here; they are good for as long as the
  // atlas lives.
  atlas.GetTexDataAsRGBA32(&bytes, &width, &height);
  const ImageDelta colours = premultiplied_image({bytes, size_t(width) * size_t(height) * 4}, width, height);
  EXPECT_EQ(image.width, colours.width);
  EXPECT_EQ(image.height, colours.height);
  ASSERT_EQ(image.pixels.size(), colours.pixels.size());
  // Compared as one bool, so a difference does not print the whole atlas.
  EXPECT_TRUE(image.pixels == colours.pixels);
  // Clear pixels are 0 and fully covered ones all ones, and neither would show a wrong
  // multiplication. At least one pixel in between is needed for the comparison above to mean
  // something.
  EXPECT_TRUE(std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return p != 0 && p != ~0u; }))
      << "the atlas holds partly covered pixels";
}

// A rectangle of one colour on one texel, as the toolkit fills its panels.
ClippedPrimitive flat_quad(TextureId texture, UiRect rect, UiRect clip, std::array<uint8_t, 4> colour, UiPoint uv) {
  ClippedPrimitive made = quad(texture, rect, clip, colour);
  // With the same uv at each corner the interpolated uv is constant, so the whole quad samples a
  // single point of the texture.
  for (ToolkitVertex& v : std::get<UiMesh>(made.primitive).vertices) v.uv = uv;
  return made;
}

// Whoever draws under the UI leaves the pixels it calls opaque as they are:
// over a magenta target, not one of those pixels may show it, at any scale,
// with edges between pixels and clips that cut the quads.
TEST_F(UiRendererTest, ThePixelsItCallsOpaqueArePaintedOverWhole) {
  constexpr VkExtent2D kTarget{128, 96};
  const VkClearColorValue magenta{{1, 0, 1, 1}};
  // Opaque texels but for the last column, which is clear.
  std::vector<uint32_t> texels(16, rgba(255, 255, 255, 255));
  for (int y = 0; y < 4; ++y) texels[size_t(y) * 4 + 3] = rgba(0, 0, 0, 0);
  const TextureUpdates updates{{kTexA, {ImageDelta{std::nullopt, 4, 4, texels}}}};
  const std::array<uint8_t, 4> grey{90, 100, 110, 255};
  struct Case {
    std::string name;
    ClippedPrimitive primitive;
    float ppp;
    bool opaque;
  };
  // With linear filtering a uv of 0.25 on four texels lies at 0.25 * 4 - 0.5 = 0.5, between the
  // white columns 0 and 1. 0.65 lies at 2.1, so the clear column 3 gets a share.
  const UiPoint kOpaqueTexel{0.25f, 0.5f}, kNextToClear{0.65f, 0.5f};
  // One opaque quad is expected where colour and texels are fully opaque and the quad is large
  // enough. An alpha of 254 is refused already, and so is 26 x 26 = 676 pixels, while 60 x 44 =
  // 2640 count.
  const Case cases[] = {
      {"whole pixels", flat_quad(kTexA, {{4, 4}, {64, 48}}, kEverywhere, grey, kOpaqueTexel), 1.0f, true},
      {"edges between pixels", flat_quad(kTexA, {{3.3f, 2.7f}, {60.6f, 40.2f}}, kEverywhere, grey, kOpaqueTexel),
       1.0f, true},
      {"scaled", flat_quad(kTexA, {{2.2f, 3.1f}, {41.7f, 33.3f}}, kEverywhere, grey, kOpaqueTexel), 1.5f, true},
      {"cut by its clip", flat_quad(kTexA, {{0, 0}, {120, 90}}, {{10.4f, 5.6f}, {70.5f, 50.5f}}, grey, kOpaqueTexel),
       1.0f, true},
      {"not quite opaque", flat_quad(kTexA, {{4, 4}, {64, 48}}, kEverywhere, {90, 100, 110, 254}, kOpaqueTexel),
       1.0f, false},
      {"filtered with a clear texel", flat_quad(kTexA, {{4, 4}, {64, 48}}, kEverywhere, grey, kNextToClear), 1.0f,
       false},
      {"a picture across it", quad(kTexA, {{4, 4}, {64, 48}}, kEverywhere, grey), 1.0f, false},
      {"too small to matter", flat_quad(kTexA, {{4, 4}, {30, 30}}, kEverywhere, grey, kOpaqueTexel), 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VkRect2D> opaque;
    auto image = create_image(gpu().memory, kUiTarget, kTarget,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    auto readback = create_buffer(gpu().memory, VkDeviceSize(kTarget.width) * kTarget.height * 4,
                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    ASSERT_TRUE(image && readback);
    submit_and_wait([&](CommandRecorder& r) {
      ASSERT_TRUE(ui->upload(r, updates));
      // prepare settles the draws and the opaque rectangles without the target, so a caller can
      // ask for the rectangles and leave those pixels alone before record_prepared draws the UI.
      auto draws = ui->prepare(r, kTarget, {c.primitive}, c.ppp);
      ASSERT_TRUE(draws && *draws == 1u);
      opaque = ui->prepared_opaque();
      ASSERT_TRUE(ui->record_prepared(r, (*image)->image, magenta));
      r.copy_image_to_buffer((*image)->image, **readback);
    });
    ASSERT_TRUE(gpu().memory->invalidate((*readback)->memory));
    const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
    const std::vector<uint8_t> pixels(bytes, bytes + (*readback)->size);
    // A rectangle too few costs only time, but one reported for a quad that lets something through
    // would leave a hole, so the refused cases matter as much as the others.
    EXPECT_EQ(opaque.size(), c.opaque ? 1u : 0u);
    // The rectangle may be smaller than the quad but not larger. Where an edge falls between
    // pixels, just the pixels painted whole belong to it, so the colour is compared without
    // tolerance.
    for (const VkRect2D& rect : opaque) {
      EXPECT_GE(rect.extent.width * rect.extent.height, kOpaqueQuadMinPixels);
      for (uint32_t y = uint32_t(rect.offset.y); y < rect.offset.y + rect.extent.height; ++y)
        for (uint32_t x = uint32_t(rect.offset.x); x < rect.offset.x + rect.extent.width; ++x)
          if (pixel_at(pixels, kTarget.width, x, y) != Pixel{90, 100, 110, 255})
            ADD_FAILURE() << "pixel " << x << ", " << y << " is not the quad's";
    }
  }
}

// A one-colour panel on whole pixels is filled rather than drawn, and the
// bytes are the same either way: the panels of every channel value, filled,
// against the same panels drawn because a speck drawn first lies under each.
// What is drawn after a filled panel still lies on it.
TEST_F(UiRendererTest, FilledPanelsGiveTheBytesTheirDrawsWould) {
  constexpr VkExtent2D kTarget{512, 512};
  const UiPoint kWhite{0.25f, 0.5f};
  std::vector<uint32_t> texels(16, rgba(255, 255, 255, 255));
  const TextureUpdates updates{{kTexA, {ImageDelta{std::nullopt, 4, 4, texels}}}};
  // 16 x 16 panels of 32 x 32 pixels cover the target without a gap. Red counts up, green counts
  // down, and blue takes i * 7 modulo 256, which also goes through all 256 values because 7 is
  // odd.
  const auto panels = [&](bool specks) {
    std::vector<ClippedPrimitive> list;
    for (int i = 0; i < 256; ++i) {
      const float x = float(i % 16) * 32, y = float(i / 16) * 32;
      const std::array<uint8_t, 4> colour{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 % 256), 255};
      // The speck comes before its panel in the list. A fill goes under the draws, so a filled
      // panel would end up below the speck; the panel therefore has to stay a draw.
      if (specks) list.push_back(flat_quad(kTexA, {{x + 3, y + 3}, {x + 5, y + 5}}, kEverywhere, {255, 0, 0, 255}, kWhite));
      list.push_back(flat_quad(kTexA, {{x, y}, {x + 32, y + 32}}, kEverywhere, colour, kWhite));
    }
    // A label over the first panel, drawn after it.
    list.push_back(flat_quad(kTexA, {{8, 8}, {12, 20}}, kEverywhere, {0, 0, 255, 255}, kWhite));
    return list;
  };
  const std::vector<uint8_t> filled = draw(kTarget, kBlack, updates, panels(false), 1.0f);
  // draws() speaks of the latest recording, so the sum is taken before the next draw replaces it.
  uint32_t filled_indices = 0;
  for (const UiDraw& d : ui->draws()) filled_indices += d.index_count;
  const std::vector<uint8_t> drawn = draw(kTarget, kBlack, updates, panels(true), 1.0f);
  uint32_t drawn_indices = 0;
  for (const UiDraw& d : ui->draws()) drawn_indices += d.index_count;
  EXPECT_EQ(filled_indices, 6u) << "only the label is drawn";
  // 256 specks, 256 panels and the label are 513 quads with six indices each.
  EXPECT_EQ(drawn_indices, 6u * 513) << "the specks keep every panel drawn";
  ASSERT_EQ(filled.size(), drawn.size());
  int differ = 0;
  for (uint32_t y = 0; y < kTarget.height; ++y)
    for (uint32_t x = 0; x < kTarget.width; ++x) {
      const bool speck = x % 32 >= 3 && x % 32 < 5 && y % 32 >= 3 && y % 32 < 5;
      // The counter goes up only where the pixels really differ. The first five are named, and the
      // check after the loop gives the total.
      if (!speck && pixel_at(filled, kTarget.width, x, y) != pixel_at(drawn, kTarget.width, x, y) && differ++ < 5)
        ADD_FAILURE() << "pixel " << x << ", " << y;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(pixel_at(filled, kTarget.width, 10, 10), (Pixel{0, 0, 255, 255})) << "the label lies on its panel";
  // (40, 3) lies in panel 1, whose colour is 1, 255 - 1 = 254 and 1 * 7 = 7.
  EXPECT_EQ(pixel_at(filled, kTarget.width, 40, 3), (Pixel{1, 254, 7, 255}));
}

// Which panels are filled: only those whose fill cannot differ from their draw.
TEST(FilledQuads, AreThePanelsWhoseFillGivesTheirPixels) {
  // The two null members show that the search needs only the pixels held on the CPU, so no device
  // is involved.
  const UiTexture white{std::vector<uint32_t>(4, 0xFFFFFFFFu), nullptr, nullptr, 2, 2};
  std::vector<uint32_t> greys(4, 0xFFFFFFFFu);
  // The vertices' uv of 0.25 falls on the centre of the first texel, 0.25 * 2 - 0.5 = 0, and that
  // one is white in both textures. The grey texel is its diagonal neighbour, and this is enough to
  // keep the panel from being filled.
  greys[3] = 0xFF808080u;
  const UiTexture speckled{greys, nullptr, nullptr, 2, 2};
  const std::map<TextureId, UiTexture> textures{{kTexA, white}, {kTexB, speckled}};
  const auto vertex = [](float x, float y, std::array<uint8_t, 4> c = {10, 20, 30, 255}) {
    return UiVertex{{x, y}, {0.25f, 0.25f}, {c[0], c[1], c[2], c[3]}, {0, 0, 200, 200}};
  };
  const auto panel = [&](float x0, float y0, float x1, float y1) {
    return std::vector<UiVertex>{vertex(x0, y0), vertex(x1, y0), vertex(x1, y1), vertex(x0, y1)};
  };
  std::vector<UiVertex> two_colours = panel(10, 10, 60, 50);
  // One corner differs by a single step of red, so the panel is no longer of one colour and a fill
  // could not give its pixels.
  two_colours[2].color[0] = 11;
  std::vector<UiVertex> then_speck = panel(10, 10, 60, 50);
  // Adds the vertices 4 to 6 as a small triangle inside the panel. Whether it is drawn before or
  // after the panel is decided by the index lists of the cases, not by this order.
  for (const UiVertex& v : {vertex(20, 20), vertex(22, 20), vertex(22, 22)}) then_speck.push_back(v);
  std::vector<UiVertex> clipped = panel(10, 10, 60, 50);
  // The clip starts at x = 30, so of the panel from 10 to 60 the part from 30 to 60 is left, 30
  // pixels wide and 40 high.
  for (UiVertex& v : clipped) std::copy_n(std::array<float, 4>{30, 0, 200, 200}.data(), 4, v.clip);
  struct Case {
    std::string name;
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    TextureId texture;
    std::vector<VkRect2D> filled;
    uint32_t left;  // indices still drawn
  };
  const std::vector<uint32_t> rectangle{0, 1, 2, 0, 2, 3};
  // Size is measured after clipping: 30 x 40 = 1200 pixels are still filled, 30 x 30 = 900 are
  // not.
  const Case cases[] = {
      {"a panel", panel(10, 10, 60, 50), rectangle, kTexA, {{{10, 10}, {50, 40}}}, 0},
      {"cut by its clip", clipped, rectangle, kTexA, {{{30, 10}, {30, 40}}}, 0},
      {"on a texel that is not white", panel(10, 10, 60, 50), rectangle, kTexB, {}, 6},
      {"an edge between pixels", panel(10, 10, 60.5f, 50), rectangle, kTexA, {}, 6},
      {"two colours", two_colours, rectangle, kTexA, {}, 6},
      {"too small", panel(10, 10, 40, 40), rectangle, kTexA, {}, 6},
      {"over a speck drawn first", then_speck, {4, 5, 6, 0, 1, 2, 0, 2, 3}, kTexA, {}, 9},
      {"under a speck drawn after", then_speck, {0, 1, 2, 0, 2, 3, 4, 5, 6}, kTexA, {{{10, 10}, {50, 40}}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> indices = c.indices;
    std::vector<UiDraw> draws{{c.texture, 0, uint32_t(indices.size())}};
    // Works on the indices and draws in place: the six indices of a filled panel are taken out and
    // the draw's count falls with them. A draw left with 0 indices keeps its entry, which is why
    // draws[0] can be read below.
    const std::vector<FilledQuad> filled = take_filled_quads(c.vertices, indices, draws, textures);
    ASSERT_EQ(filled.size(), c.filled.size());
    for (size_t i = 0; i < filled.size(); ++i) {
      EXPECT_EQ(filled[i].rect.offset.x, c.filled[i].offset.x);
      EXPECT_EQ(filled[i].rect.offset.y, c.filled[i].offset.y);
      EXPECT_EQ(filled[i].rect.extent.width, c.filled[i].extent.width);
      EXPECT_EQ(filled[i].rect.extent.height, c.filled[i].extent.height);
      EXPECT_EQ(filled[i].color, (std::array<uint8_t, 4>{10, 20, 30, 255}));
    }
    EXPECT_EQ(draws[0].index_count, c.left);
    EXPECT_EQ(indices.size(), c.left);
  }
}

// Only the two triangles a b c, a c d of one rectangle make a quad, wherever
// they fall in the list and whichever corner they start from.
TEST(OpaqueQuads, AreFoundOnlyInTheToolkitsRectangles) {
  // A texture of a single white texel, so no case can fail because of its texels and the shape
  // alone decides.
  const std::vector<uint32_t> white(1, 0xFFFFFFFFu);
  const auto vertex = [](float x, float y) {
    UiVertex v{{x, y}, {0.5f, 0.5f}, {10, 20, 30, 255}, {0, 0, 200, 200}};
    return v;
  };
  // The first four vertices are the rectangle, 50 x 40 pixels; the fifth is there for the lone
  // triangle only.
  const std::vector<UiVertex> corners{vertex(10, 10), vertex(60, 10), vertex(60, 50), vertex(10, 50),
                                      vertex(100, 100)};
  // The same rectangle, but starting at the bottom right and going round the other way. Position
  // and size must still come out as for the first.
  const std::vector<UiVertex> from_below{vertex(60, 50), vertex(60, 10), vertex(10, 10), vertex(10, 50)};
  // The top right corner lies two pixels lower than the top left one, so the upper side is not
  // level and the shape is no rectangle.
  const std::vector<UiVertex> leaning{vertex(10, 10), vertex(60, 12), vertex(60, 50), vertex(10, 50)};
  struct Case {
    std::string name;
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    size_t found;
  };
  // After the lone triangle the pair begins at index 3, so the search must move on by one
  // triangle, not by two. In the case with the wrong diagonal the second triangle does not start
  // at the first one's corner. Index 9 with five vertices has to be turned down before it is used
  // to read a vertex.
  const Case cases[] = {
      {"a rectangle", corners, {0, 1, 2, 0, 2, 3}, 1},
      {"after a lone triangle", corners, {4, 0, 1, 0, 1, 2, 0, 2, 3}, 1},
      {"from another corner, the other way", from_below, {0, 1, 2, 0, 2, 3}, 1},
      {"not its diagonal", corners, {0, 1, 2, 1, 2, 3}, 0},
      {"a side that leans", leaning, {0, 1, 2, 0, 2, 3}, 0},
      {"an index past the vertices", corners, {0, 1, 2, 0, 2, 9}, 0},
  };
  for (const Case& c : cases) {
    // The search appends to the list it is given, so each case starts with an empty one.
    std::vector<VkRect2D> found;
    add_opaque_quads(c.vertices, c.indices, white, 1, 1, found);
    ASSERT_EQ(found.size(), c.found) << c.name;
    if (c.found == 1) {
      EXPECT_EQ(found[0].offset.x, 10) << c.name;
      EXPECT_EQ(found[0].offset.y, 10) << c.name;
      EXPECT_EQ(found[0].extent.width, 50u) << c.name;
      EXPECT_EQ(found[0].extent.height, 40u) << c.name;
    }
  }
}

}  // namespace
}  // namespace hv::render
