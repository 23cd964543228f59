// The device-memory allocator's ranges and the descriptor and command
// allocators' reuse and growth.

#include <gtest/gtest.h>

#include <vector>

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

// Each use takes its memory types best first, among those the resource
// allows, from a made-up device: 0 device-local only, 1 host-visible,
// coherent and cached, 2 device-local, host-visible and coherent, 3
// host-visible and coherent, 4 device-local, host-visible, coherent and
// cached, 5 device-local and host-visible but not coherent.
TEST(MemoryTypes, EachUseTakesItsTypesBestFirst) {
  constexpr VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  constexpr VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  constexpr VkMemoryPropertyFlags cached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  VkPhysicalDeviceMemoryProperties memory{};
  const VkMemoryPropertyFlags types[] = {
      local, host | cached, local | host, host, local | host | cached, local | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT};
  memory.memoryTypeCount = std::size(types);
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) memory.memoryTypes[i].propertyFlags = types[i];
  struct Case {
    const char* what;
    MemoryUse use;
    uint32_t allowed;
    std::vector<uint32_t> types;
  };
  const Case cases[] = {
      {"stream: device-local and not cached first, never incoherent", MemoryUse::Stream, 0b111111, {2, 3, 4, 1}},
      {"stream without device-local host memory", MemoryUse::Stream, 0b01011, {3, 1}},
      {"stream where only cached memory is seen", MemoryUse::Stream, 0b10011, {4, 1}},
      {"stream with no host-visible type", MemoryUse::Stream, 0b00001, {}},
      {"upload: coherent, in type order", MemoryUse::Upload, 0b111111, {1, 2, 3, 4, 5}},
      {"read back: cached first", MemoryUse::Readback, 0b01111, {1, 2, 3}},
      {"device-local first, then any", MemoryUse::DeviceLocal, 0b01101, {0, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(memory_types_for(memory, c.allowed, c.use), c.types) << c.what;
}

}  // namespace
}  // namespace hv::render
