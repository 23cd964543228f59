// The device-memory allocator's ranges and the descriptor and command
// allocators' reuse and growth.

#include <gtest/gtest.h>

#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using testing::GpuTest;

using Allocators = GpuTest;

TEST_F(Allocators, FreedRangesAreReusedJoinedAndGivenBack) {
  const VkDeviceSize block = 1 << 20;
  MemoryAllocator memory(device(), block);
  const uint32_t all_types = (1u << device()->memory.memoryTypeCount) - 1;
  const VkDeviceSize unit = std::max<VkDeviceSize>(256, device()->limits.bufferImageGranularity);
  auto take = [&](VkDeviceSize size) {
    auto a = memory.allocate(VkMemoryRequirements{size, 256, all_types}, MemoryUse::DeviceLocal);
    EXPECT_TRUE(a) << (a ? "" : a.error().text);
    return a ? *a : Allocation{};
  };
  const Allocation a = take(unit), b = take(2 * unit), c = take(unit);
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_EQ(a.offset, 0u);
  EXPECT_EQ(b.offset, unit);
  EXPECT_EQ(c.offset, 3 * unit);
  memory.release(b);
  // A smaller range fits where b was; a larger one goes after c.
  const Allocation d = take(unit);
  EXPECT_EQ(d.offset, unit);
  const Allocation e = take(3 * unit);
  EXPECT_EQ(e.offset, 4 * unit);
  memory.release(a);
  memory.release(d);
  // a and d's ranges join into one that holds two units.
  const Allocation f = take(2 * unit);
  EXPECT_EQ(f.offset, 0u);
  EXPECT_EQ(f.memory, a.memory);
  // Larger than half a block: a block of its own, given back on release.
  const Allocation big = take(block);
  EXPECT_NE(big.memory, a.memory);
  EXPECT_EQ(big.offset, 0u);
  memory.release(big);
  for (const Allocation& x : {c, e, f}) memory.release(x);
  // Every range of the block is free again, so the block went back: a new
  // allocation starts a fresh one at offset 0.
  const Allocation again = take(unit);
  EXPECT_EQ(again.offset, 0u);
  memory.release(again);
}

TEST_F(Allocators, HostMemoryIsMappedAndAlignmentHolds) {
  auto upload = create_buffer(gpu().memory, 100, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryUse::Upload);
  auto readback = create_buffer(gpu().memory, 100, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  auto local = create_buffer(gpu().memory, 100, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::DeviceLocal);
  ASSERT_TRUE(upload && readback && local);
  EXPECT_NE((*upload)->memory.mapped, nullptr);
  EXPECT_NE((*readback)->memory.mapped, nullptr);
  EXPECT_EQ((*local)->memory.offset % device()->limits.minStorageBufferOffsetAlignment, 0u);
  EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
}

TEST_F(Allocators, DescriptorPoolsGrowAndCommandBuffersAreReused) {
  VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = 1;
  info.pBindings = &binding;
  VkDescriptorSetLayout layout;
  ASSERT_EQ(vkCreateDescriptorSetLayout(device()->handle, &info, nullptr, &layout), VK_SUCCESS);
  {
    DescriptorAllocator sets(device());
    // More sets and more uniform buffers than one pool holds.
    for (int i = 0; i < 600; ++i) {
      auto set = sets.allocate(layout);
      ASSERT_TRUE(set) << i << ": " << set.error().text;
    }
  }
  vkDestroyDescriptorSetLayout(device()->handle, layout, nullptr);

  CommandAllocator commands(device());
  auto first = commands.allocate();
  ASSERT_TRUE(first);
  commands.release(*first);
  auto second = commands.allocate();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  auto third = commands.allocate();
  ASSERT_TRUE(third);
  EXPECT_NE(*third, *first);
}

}  // namespace
}  // namespace hv::render
