// The local-light shadow-map array: one layer and several, each layer's view
// rendering into its own layer, and sizes the device refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/local_shadows/shadow_maps.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::GpuTest;

// Makes shadow-map arrays on the fixture's device and checks them by use: one depth image, one
// view per layer to render through and one view over the whole array to read through.
// clear_each_layer gives the layers different depths through their own views and reads them back
// through the array view, so a view on the wrong layer shows up as a wrong depth. The barriers
// around the clears put the image into the layout each step needs. The other tests check that a
// single view owns the image along with the array, and what the errors say about refused sizes.
class ShadowMapsTest : public GpuTest {
 protected:
  // Clears layer i through its own view to depth (i + 1) / 8, then reads all
  // layers back through the array view, layer after layer.
  std::vector<float> clear_each_layer(const ShadowMapArray& maps) {
    const uint32_t layers = static_cast<uint32_t>(maps.layer_views.size());
    const VkImage image = maps.array_view->image->handle;
    // Moves the whole image, mip level 0 of each layer, from one layout to the other. The two
    // queue families are both set to ignored, which means that no change of owner takes place.
    auto barrier = [&](CommandRecorder& r, VkImageLayout from, VkImageLayout to, VkPipelineStageFlags2 src_stage,
                       VkAccessFlags2 src_access, VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access) {
      VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
      b.srcStageMask = src_stage;
      b.srcAccessMask = src_access;
      b.dstStageMask = dst_stage;
      b.dstAccessMask = dst_access;
      b.oldLayout = from;
      b.newLayout = to;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = image;
      b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, layers};
      VkDependencyInfo d{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
      d.imageMemoryBarrierCount = 1;
      d.pImageMemoryBarriers = &b;
      vkCmdPipelineBarrier2(r.handle(), &d);
    };
    // Vulkan clears a depth attachment in the early fragment tests and stores it in the late ones,
    // so a barrier around such a rendering has to name both.
    constexpr VkPipelineStageFlags2 kDepthStages =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    auto clear_layers = [&](CommandRecorder& r) {
      // Coming from UNDEFINED drops what the image held, which is fine because each layer is
      // cleared next. Nothing earlier has to be waited for, so the source stage is NONE.
      barrier(r, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_NONE,
              VK_ACCESS_2_NONE, kDepthStages, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
      for (uint32_t i = 0; i < layers; ++i) {
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        depth.imageView = maps.layer_views[i]->handle;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Layer 0 gets 0.125 and layer 5 gets 0.75. Eighths are exact in a float, and up to eight
        // layers the value stays within the depth range 0 to 1.
        depth.clearValue.depthStencil = {static_cast<float>(i + 1) / 8.0f, 0};
        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.renderArea = {{0, 0}, {maps.size, maps.size}};
        info.layerCount = 1;
        info.pDepthAttachment = &depth;
        // Nothing is drawn in between: the clear on load and the store at the end are what write
        // the layer.
        vkCmdBeginRendering(r.handle(), &info);
        vkCmdEndRendering(r.handle());
      }
      // Makes the depth writes visible to sampled reads in a compute shader and leaves the image
      // in the layout that is named to read_depth_layers below.
      barrier(r, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_OPTIMAL, kDepthStages,
              VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT);
    };
    return read_depth_layers(maps, VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_OPTIMAL, clear_layers);
  }
};

TEST_F(ShadowMapsTest, OneLayerOrSeveralEachWithItsOwnViewOverOneArrayView) {
  for (uint32_t layers : {1u, 6u}) {
    SCOPED_TRACE(::testing::Message() << layers << " layers");
    auto maps = create_shadow_maps(gpu(), 4, layers);
    ASSERT_TRUE(maps) << render_error_text(maps.error());
    EXPECT_EQ(maps->size, 4u);
    ASSERT_EQ(maps->layer_views.size(), layers);
    ASSERT_TRUE(maps->array_view);
    EXPECT_EQ(maps->array_view->first_layer, 0u);
    EXPECT_EQ(maps->array_view->layer_count, layers);
    for (uint32_t i = 0; i < layers; ++i) {
      EXPECT_EQ(maps->layer_views[i]->first_layer, i);
      EXPECT_EQ(maps->layer_views[i]->layer_count, 1u);
      EXPECT_EQ(maps->layer_views[i]->image, maps->array_view->image) << "one image behind every view";
    }
    const std::vector<float> depths = clear_each_layer(*maps);
    // 4 x 4 texels are 16 depths per layer, so texel t of layer i is found at i * 16 + t.
    ASSERT_EQ(depths.size(), size_t{16} * layers);
    for (uint32_t i = 0; i < layers; ++i)
      for (size_t t = 0; t < 16; ++t)
        ASSERT_EQ(depths[i * 16 + t], static_cast<float>(i + 1) / 8.0f) << "layer " << i << " texel " << t;
  }
}

TEST_F(ShadowMapsTest, AViewKeepsTheImageAliveAfterTheArrayGoes) {
  auto maps = create_shadow_maps(gpu(), 8, 3);
  ASSERT_TRUE(maps) << render_error_text(maps.error());
  // One view is copied out of the array, and the weak pointer watches its image without keeping it
  // alive.
  std::shared_ptr<const ShadowMapView> kept = maps->layer_views[2];
  std::weak_ptr<const ShadowMapImage> image = kept->image;
  *maps = ShadowMapArray{};
  // The array and its other views are gone by now, so the kept view is the image's last owner; the
  // image must end with it.
  EXPECT_FALSE(image.expired());
  kept.reset();
  EXPECT_TRUE(image.expired());
}

TEST_F(ShadowMapsTest, SizesTheDeviceRefusesAreErrorsNamingTheirCauses) {
  // The limits are read from the device in use, so one above them is refused on whatever GPU runs
  // the test.
  const uint32_t limit = device()->limits.maxImageDimension2D;
  auto too_wide = create_shadow_maps(gpu(), limit + 1, 1);
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(too_wide.error().kind, RenderErrorKind::Resource);
  EXPECT_THAT(too_wide.error().text, StartsWith("could not create the shadow maps: the depth image of " +
                                                std::to_string(limit + 1) + "x" + std::to_string(limit + 1) +
                                                " with 1 layer: a side of "));
  EXPECT_THAT(too_wide.error().text, HasSubstr("is above this GPU's limit of"));
  EXPECT_THAT(render_error_text(too_wide.error()), StartsWith("GPU resource error: could not create the shadow maps"));

  const uint32_t layer_limit = device()->limits.maxImageArrayLayers;
  // A side of 4 is accepted elsewhere in these tests, so the number of layers is the only cause
  // left for this error.
  auto too_deep = create_shadow_maps(gpu(), 4, layer_limit + 1);
  ASSERT_FALSE(too_deep);
  EXPECT_THAT(too_deep.error().text, HasSubstr(std::to_string(layer_limit + 1) + " layers are above this GPU's limit"));
  // Zero layers get a cause of their own instead of an image without layers being asked for.
  auto none = create_shadow_maps(gpu(), 4, 0);
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().text, HasSubstr("no layers"));
}

}  // namespace
}  // namespace hv::render
