#include "render/gpu/pass_times.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "render/gpu/command_recorder.h"

namespace hv::render {

namespace {

constexpr size_t kKeptFrames = 256;

struct PassLog {
  std::mutex lock;
  std::deque<FramePassTimes> frames;
};

PassLog& pass_log() {
  static PassLog log;
  return log;
}

std::atomic<uint32_t> g_stamp_every = 0;
std::atomic<uint64_t> g_window_frames = 0;

}  // namespace

void time_window_passes(uint32_t every) { g_stamp_every = every; }

bool stamp_this_window_frame() {
  const uint32_t every = g_stamp_every;
  const uint64_t frame = g_window_frames++;
  return every != 0 && frame % every == 0;
}

double FramePassTimes::ms(const char* pass) const {
  double sum = 0;
  for (const PassTime& p : passes)
    if (std::strcmp(p.pass, pass) == 0) sum += p.ms;
  return sum;
}

void publish_pass_times(FramePassTimes frame) {
  PassLog& log = pass_log();
  std::lock_guard guard(log.lock);
  if (log.frames.size() >= kKeptFrames) log.frames.pop_front();
  log.frames.push_back(std::move(frame));
}

std::vector<FramePassTimes> recent_pass_times() {
  PassLog& log = pass_log();
  std::lock_guard guard(log.lock);
  return {log.frames.begin(), log.frames.end()};
}

std::unique_ptr<PassTimestamps> PassTimestamps::create(std::shared_ptr<Device> device) {
  if (!device || device->limits.timestampPeriod <= 0) return nullptr;
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device->physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(device->physical, &count, families.data());
  if (device->queue_family >= families.size()) return nullptr;
  const uint32_t bits = families[device->queue_family].timestampValidBits;
  if (bits == 0) return nullptr;
  VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
  info.queryType = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = kCapacity;
  std::unique_ptr<PassTimestamps> made(new PassTimestamps());
  made->device_ = device;
  if (vkCreateQueryPool(device->handle, &info, nullptr, &made->pool_) != VK_SUCCESS) {
    made->pool_ = VK_NULL_HANDLE;
    return nullptr;
  }
  VkBufferCreateInfo buffer{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  buffer.size = kCapacity * sizeof(uint64_t);
  buffer.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (vkCreateBuffer(device->handle, &buffer, nullptr, &made->buffer_) != VK_SUCCESS) {
    made->buffer_ = VK_NULL_HANDLE;
    return nullptr;
  }
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(device->handle, made->buffer_, &needs);
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  allocate.allocationSize = needs.size;
  allocate.memoryTypeIndex = UINT32_MAX;
  for (uint32_t i = 0; i < device->memory.memoryTypeCount && allocate.memoryTypeIndex == UINT32_MAX; ++i) {
    if ((needs.memoryTypeBits & (1u << i)) && (device->memory.memoryTypes[i].propertyFlags & wanted) == wanted)
      allocate.memoryTypeIndex = i;
  }
  if (allocate.memoryTypeIndex == UINT32_MAX) return nullptr;
  void* mapped = nullptr;
  if (vkAllocateMemory(device->handle, &allocate, nullptr, &made->memory_) != VK_SUCCESS) {
    made->memory_ = VK_NULL_HANDLE;
    return nullptr;
  }
  if (vkBindBufferMemory(device->handle, made->buffer_, made->memory_, 0) != VK_SUCCESS ||
      vkMapMemory(device->handle, made->memory_, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
    return nullptr;
  made->copied_ = static_cast<const uint64_t*>(mapped);
  made->valid_mask_ = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  made->period_ns_ = made->device_->limits.timestampPeriod;
  made->labels_.reserve(kCapacity - 1);
  return made;
}

PassTimestamps::~PassTimestamps() {
  if (submitted_) {
    if (std::optional<FramePassTimes> times = read()) publish_pass_times(std::move(*times));
  }
  if (pool_) vkDestroyQueryPool(device_->handle, pool_, nullptr);
  if (buffer_) vkDestroyBuffer(device_->handle, buffer_, nullptr);
  if (memory_) vkFreeMemory(device_->handle, memory_, nullptr);
}

void PassTimestamps::start(VkCommandBuffer commands) {
  vkCmdResetQueryPool(commands, pool_, 0, kCapacity);
  vkCmdWriteTimestamp2(commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, pool_, 0);
  labels_.clear();
  started_ = true;
}

void PassTimestamps::mark(VkCommandBuffer commands, const char* pass) {
  if (!started_ || labels_.size() + 1 >= kCapacity) return;
  labels_.push_back(pass);
  vkCmdWriteTimestamp2(commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, pool_, static_cast<uint32_t>(labels_.size()));
}

void PassTimestamps::end(VkCommandBuffer commands) {
  if (!started_) return;
  const auto stamps = static_cast<uint32_t>(labels_.size() + 1);
  vkCmdCopyQueryPoolResults(commands, pool_, 0, stamps, buffer_, 0, sizeof(uint64_t),
                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  barrier_to_host(commands, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
  ended_ = true;
}

std::optional<FramePassTimes> PassTimestamps::read() const {
  if (!started_ || !ended_) return std::nullopt;
  const auto stamps = static_cast<uint32_t>(labels_.size() + 1);
  const std::vector<uint64_t> ticks(copied_, copied_ + stamps);
  FramePassTimes out;
  out.finished = std::chrono::steady_clock::now();
  const auto between = [&](uint32_t a, uint32_t b) {
    return double((ticks[b] - ticks[a]) & valid_mask_) * period_ns_ * 1e-6;
  };
  for (uint32_t i = 1; i < stamps; ++i) out.passes.push_back({labels_[i - 1], between(i - 1, i)});
  out.total_ms = between(0, stamps - 1);
  return out;
}

}  // namespace hv::render
