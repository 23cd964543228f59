/*
 * Measures how long the GPU spends in each pass of a frame and keeps the newest results in one
 * process-wide log behind a mutex. A recording calls start, then mark after each pass, then end,
 * all on one query pool. Once submitted has been called, the destructor reads the copied ticks,
 * turns them into milliseconds and publishes them, so the object must outlive the GPU's work on
 * that recording. Two atomics separately decide which window frames are to be stamped.
 */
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

// The rate is loaded once, so the zero test and the modulo see the same value even if another
// thread changes it in between. Frames are counted while stamping is off too, and a new rate does
// not restart the count: with a rate of 3, frames 0, 3 and 6 are stamped.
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

std::unique_ptr<PassTimestamps> PassTimestamps::create(const std::shared_ptr<MemoryAllocator>& memory) {
  if (!memory) return nullptr;
  const std::shared_ptr<Device>& device = memory->device();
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
    // Keeps the destructor, which runs on this return, from destroying a pool that was never made.
    made->pool_ = VK_NULL_HANDLE;
    return nullptr;
  }
  auto copied = create_buffer(memory, kCapacity * sizeof(uint64_t), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              MemoryUse::Readback);
  if (!copied) return nullptr;
  made->copied_ = std::move(*copied);
  // Ticks carry only this many meaningful bits: 36 give a mask of 2^36 - 1. A shift by 64 is
  // undefined, hence the separate case.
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
}

void PassTimestamps::start(VkCommandBuffer commands) {
  vkCmdResetQueryPool(commands, pool_, 0, kCapacity);
  vkCmdWriteTimestamp2(commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, pool_, 0);
  labels_.clear();
  started_ = true;
}

void PassTimestamps::mark(VkCommandBuffer commands, const char* pass) {
  if (!started_ || labels_.size() + 1 >= kCapacity) return;
  // Pushed first, so that the new size is the query index: the first label goes with query 1, as
  // start wrote query 0.
  labels_.push_back(pass);
  vkCmdWriteTimestamp2(commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, pool_, static_cast<uint32_t>(labels_.size()));
}

void PassTimestamps::end(VkCommandBuffer commands) {
  if (!started_) return;
  // Only queries that were written may be copied, since the wait flag would wait for the others
  // without end.
  const auto stamps = static_cast<uint32_t>(labels_.size() + 1);
  vkCmdCopyQueryPoolResults(commands, pool_, 0, stamps, copied_->handle, 0, sizeof(uint64_t),
                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  barrier_to_host(commands, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
  ended_ = true;
}

std::optional<FramePassTimes> PassTimestamps::read() const {
  if (!started_ || !ended_) return std::nullopt;
  const auto stamps = static_cast<uint32_t>(labels_.size() + 1);
  if (!copied_->allocator->invalidate(copied_->memory)) return std::nullopt;
  const auto* first = static_cast<const uint64_t*>(copied_->memory.mapped);
  const std::vector<uint64_t> ticks(first, first + stamps);
  FramePassTimes out;
  out.finished = std::chrono::steady_clock::now();
  const auto between = [&](uint32_t a, uint32_t b) {
    // The mask keeps the difference right when the counter wraps: with 36 bits, from 2^36 - 10 to
    // 5 is 15 ticks. At 1 ns a tick, 2000000 ticks are 2 ms.
    return double((ticks[b] - ticks[a]) & valid_mask_) * period_ns_ * 1e-6;
  };
  for (uint32_t i = 1; i < stamps; ++i) out.passes.push_back({labels_[i - 1], between(i - 1, i)});
  out.total_ms = between(0, stamps - 1);
  return out;
}

}  // namespace hv::render
