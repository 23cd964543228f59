// Per-frame buffer memory: slices, reuse of arenas, growth and the rebuild
// every 256 frames.

#include <gtest/gtest.h>

#include "render/gpu/frame_arena.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using testing::GpuTest;
using FrameArenaTest = GpuTest;

TEST_F(FrameArenaTest, SlicesAreAlignedAndArenasComeBackOnceTheirSlicesGo) {
  SubBufferAllocator slices(gpu().memory, 1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  EXPECT_EQ(slices.arena_alignment(), 1u);
  auto a = slices.allocate(10, 1);
  auto b = slices.allocate(8, 16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->buffer, b->buffer);
  EXPECT_EQ(b->offset, 16u);
  const Buffer* first = a->buffer.get();
  // Filling the arena moves on to a new one while the first is held.
  auto c = slices.allocate(1001, 1);
  ASSERT_TRUE(c);
  EXPECT_NE(c->buffer.get(), first);
  // Once every slice of the first is let go, it is used again.
  a = {};
  b = {};
  auto d = slices.allocate(1000, 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->buffer.get(), first);
  EXPECT_EQ(d->offset, 0u);
}

TEST_F(FrameArenaTest, UniformArenasUseTheDevicesOffsetAlignment) {
  SubBufferAllocator slices(gpu().memory, 4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  EXPECT_EQ(slices.arena_alignment(), device()->limits.minUniformBufferOffsetAlignment);
  ASSERT_TRUE(slices.allocate(3, 1));
  auto second = slices.allocate(3, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->offset % device()->limits.minUniformBufferOffsetAlignment, 0u);
}

TEST_F(FrameArenaTest, TheTwoHundredFiftySixthFrameRebuildsTheAllocator) {
  FrameArena arena({gpu().memory, 1 << 20, VK_BUFFER_USAGE_TRANSFER_SRC_BIT});
  // A large upload grows the arena size, and it stays grown.
  ASSERT_TRUE(arena.allocator().allocate(3 << 20, 4));
  EXPECT_EQ(arena.allocator().arena_size(), VkDeviceSize(6) << 20);
  const auto* first = arena.live().get();
  for (int call = 1; call <= 255; ++call) arena.next_frame();
  EXPECT_EQ(arena.live().get(), first) << "the 255 calls before the 256th keep the allocator";
  arena.next_frame();
  EXPECT_NE(arena.live().get(), first);
  EXPECT_EQ(arena.allocator().arena_size(), VkDeviceSize(1) << 20);
}

}  // namespace
}  // namespace hv::render
