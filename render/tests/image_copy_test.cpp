// Pictures copied between images as the headset's mirror copies them: a
// copy of the same size, and a picture scaled into a target of another
// shape at its own aspect, centred between black bars.

#include <gtest/gtest.h>

#include "render/gpu/command_recorder.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using testing::Pixel;
using testing::pixel_at;

TEST(FittedRect, ThePictureKeepsItsAspectCentred) {
  struct Case {
    const char* what;
    VkExtent2D picture, target;
    VkRect2D rect;
  };
  const Case cases[] = {
      {"same shape, larger", {160, 120}, {320, 240}, {{0, 0}, {320, 240}}},
      {"wider target: bars left and right", {100, 100}, {300, 100}, {{100, 0}, {100, 100}}},
      {"taller target: bars above and below", {4, 2}, {8, 8}, {{0, 2}, {8, 4}}},
      {"smaller target", {1000, 500}, {320, 240}, {{0, 40}, {320, 160}}},
      {"no picture", {0, 10}, {320, 240}, {{0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VkRect2D r = fitted_rect(c.picture, c.target);
    EXPECT_EQ(r.offset.x, c.rect.offset.x);
    EXPECT_EQ(r.offset.y, c.rect.offset.y);
    EXPECT_EQ(r.extent.width, c.rect.extent.width);
    EXPECT_EQ(r.extent.height, c.rect.extent.height);
  }
}

class ImageCopies : public testing::GpuTest {};

// A red 4 x 2 picture, copied, then fitted into an 8 x 8 target that held
// white: rows 2 to 5 red, the two rows above and below black.
TEST_F(ImageCopies, ACopyFittedIntoATallerTargetHasBarsAboveAndBelow) {
  const VkImageUsageFlags usage =
      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  auto picture = create_image(gpu().memory, testing::kTestColorFormat, {4, 2}, usage);
  auto copy = create_image(gpu().memory, testing::kTestColorFormat, {4, 2}, usage);
  auto target = create_image(gpu().memory, testing::kTestColorFormat, {8, 8}, usage);
  auto readback = create_buffer(gpu().memory, 8 * 8 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  ASSERT_TRUE(picture && copy && target && readback);
  submit_and_wait([&](CommandRecorder& r) {
    const auto clear = [&](TrackedImage& image, VkClearColorValue colour) {
      RenderingSetup setup;
      setup.colors.push_back(ColorAttachment{&image, colour});
      setup.extent = image.extent;
      r.begin_rendering(setup);
      r.end_rendering();
    };
    clear((*picture)->image, {{1, 0, 0, 1}});
    clear((*target)->image, {{1, 1, 1, 1}});
    r.copy_image((*picture)->image, (*copy)->image);
    r.blit_fitted((*copy)->image, (*target)->image);
    r.copy_image_to_buffer((*target)->image, **readback);
  });
  ASSERT_TRUE(gpu().memory->invalidate((*readback)->memory));
  const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
  const std::vector<uint8_t> pixels(bytes, bytes + 8 * 8 * 4);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const Pixel want = y >= 2 && y < 6 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 0};
      EXPECT_EQ(pixel_at(pixels, 8, x, y), want) << x << ", " << y;
    }
}

}  // namespace
}  // namespace hv::render
