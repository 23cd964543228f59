/*
 * Hands out slices of mapped buffers by moving an offset forward. allocate cuts from the current
 * arena; when a slice does not fit, that arena joins the spare list and an idle spare or a new
 * buffer takes its place. Each slice shares ownership of its arena, so the reference count tells
 * when the arena can be refilled. FrameArena wraps such an allocator and replaces it periodically.
 * Nothing here takes a lock, so calls on one allocator must not overlap.
 */
#include "render/gpu/frame_arena.h"

#include <algorithm>
#include <cstring>

namespace hv::render {

namespace {

VkDeviceSize round_up_to(VkDeviceSize value, VkDeviceSize alignment) {
  // Holds for alignments that are not powers of two as well: 70 at 64 gives 133 / 64 * 64 = 128.
  // Zero never reaches the division.
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The device's least offset alignment for every use of the arena's buffers
// that has one; 1 when none has.
VkDeviceSize usage_alignment(const Device& device, VkBufferUsageFlags usage) {
  VkDeviceSize alignment = 1;
  if (usage & (VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT))
    alignment = std::max(alignment, device.limits.minTexelBufferOffsetAlignment);
  if (usage & VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)
    alignment = std::max(alignment, device.limits.minUniformBufferOffsetAlignment);
  if (usage & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT)
    alignment = std::max(alignment, device.limits.minStorageBufferOffsetAlignment);
  return alignment;
}

}  // namespace

SubBufferAllocator::SubBufferAllocator(std::shared_ptr<MemoryAllocator> memory, VkDeviceSize arena_size,
                                       VkBufferUsageFlags usage)
    : memory_(std::move(memory)), arena_size_(std::max<VkDeviceSize>(arena_size, 1)), usage_(usage) {
  arena_alignment_ = usage_alignment(*memory_->device(), usage);
}

RenderResult<std::shared_ptr<Buffer>> SubBufferAllocator::make_arena() {
  auto arena = create_buffer(memory_, arena_size_, usage_, MemoryUse::Stream);
  if (!arena) return arena;
  if (!(*arena)->memory.mapped)
    return render_fail(RenderErrorKind::Resource, "the frame arena's memory is not visible to the host");
  return arena;
}

RenderResult<BufferSlice> SubBufferAllocator::allocate(VkDeviceSize size, VkDeviceSize alignment) {
  size = std::max<VkDeviceSize>(size, 1);
  const VkDeviceSize align = std::max<VkDeviceSize>({alignment, arena_alignment_, 1});
  if (size > arena_size_) {
    // The larger size stays, so the next frame with the same need fits at once.
    arena_size_ = size * 2;
    spare_.clear();
    current_.reset();
  }
  VkDeviceSize start = round_up_to(used_, align);
  // With a 256-byte arena, 100 used and an alignment of 64, start is 128: a size of 128 still
  // fits, 129 needs another arena.
  if (!current_ || start + size > arena_size_ || current_->size != arena_size_) {
    // Listed before the search, so this same arena is refilled at once if its slices are already
    // gone.
    if (current_) spare_.push_back(std::move(current_));
    // An arena whose slices have all been let go is held by this list alone.
    auto idle = std::find_if(spare_.begin(), spare_.end(), [&](const std::shared_ptr<Buffer>& b) {
      return b.use_count() == 1 && b->size == arena_size_;
    });
    if (idle != spare_.end()) {
      current_ = std::move(*idle);
      spare_.erase(idle);
    } else {
      auto made = make_arena();
      // current_ is empty at this point, so after a failure the next call searches and tries
      // again.
      if (!made) return std::unexpected(made.error());
      current_ = std::move(*made);
    }
    used_ = 0;
    start = 0;
  }
  used_ = start + size;
  return BufferSlice{current_, start, size, static_cast<char*>(current_->memory.mapped) + start};
}

RenderResult<BufferSlice> write_slice(SubBufferAllocator& allocator, const void* bytes, VkDeviceSize size,
                                      VkDeviceSize alignment) {
  auto slice = allocator.allocate(size, alignment);
  if (!slice) return render_fail(RenderErrorKind::Resource, slice.error().text);
  if (bytes) {
    // Copies the caller's size, not the slice's: a request for zero bytes gets a slice of one.
    std::memcpy(slice->mapped, bytes, size);
  } else {
    std::memset(slice->mapped, 0, size);
  }
  return *slice;
}

FrameArena::FrameArena(FrameArenaSettings settings)
    : settings_(std::move(settings)),
      live_(std::make_shared<SubBufferAllocator>(settings_.memory, settings_.arena_size, settings_.usage)) {}

void FrameArena::next_frame() {
  if (++frame_ < 256) return;
  frame_ = 0;
  // Slices still held keep the old allocator's arenas alive until they go.
  live_ = std::make_shared<SubBufferAllocator>(settings_.memory, settings_.arena_size, settings_.usage);
}

}  // namespace hv::render
