#pragma once
// Per-frame buffer memory: slices of large host-visible buffers (arenas),
// written by the CPU and read by the GPU once. An arena is used again once
// every slice taken from it has been let go, which a recording does when the
// GPU has finished with it, so memory stays bounded without any bookkeeping
// by the caller.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/memory.h"

namespace hv::render {

struct BufferSlice {
  std::shared_ptr<Buffer> buffer;  // the arena; holding it keeps the slice alive
  VkDeviceSize offset = 0, size = 0;
  void* mapped = nullptr;  // at offset
};

class SubBufferAllocator {
 public:
  SubBufferAllocator(std::shared_ptr<MemoryAllocator> memory, VkDeviceSize arena_size, VkBufferUsageFlags usage);

  // `size` bytes at an offset that is a multiple of `alignment` and of the arena alignment.
  RenderResult<BufferSlice> allocate(VkDeviceSize size, VkDeviceSize alignment);

  VkDeviceSize arena_size() const { return arena_size_; }
  VkDeviceSize arena_alignment() const { return arena_alignment_; }

 private:
  RenderResult<std::shared_ptr<Buffer>> make_arena();

  std::shared_ptr<MemoryAllocator> memory_;
  VkDeviceSize arena_size_;
  VkBufferUsageFlags usage_;
  VkDeviceSize arena_alignment_ = 1;
  std::shared_ptr<Buffer> current_;
  VkDeviceSize used_ = 0;
  std::vector<std::shared_ptr<Buffer>> spare_;  // filled arenas, waiting for their slices to go
};

// A slice holding a copy of `size` bytes, or zeros when `bytes` is null;
// every failure is a GPU resource error.
RenderResult<BufferSlice> write_slice(SubBufferAllocator& allocator, const void* bytes, VkDeviceSize size,
                                      VkDeviceSize alignment);

struct FrameArenaSettings {
  std::shared_ptr<MemoryAllocator> memory;
  VkDeviceSize arena_size = 0;
  VkBufferUsageFlags usage = 0;
};

class FrameArena {
 public:
  explicit FrameArena(FrameArenaSettings settings);

  // Every 256th call starts a new allocator, so an arena grown for one large
  // upload goes back to the configured size.
  void next_frame();

  SubBufferAllocator& allocator() { return *live_; }
  const std::shared_ptr<SubBufferAllocator>& live() const { return live_; }

 private:
  FrameArenaSettings settings_;
  std::shared_ptr<SubBufferAllocator> live_;
  uint32_t frame_ = 0;
};

}  // namespace hv::render
