#pragma once
// Where each window frame's GPU time went, pass by pass, from timestamps
// written between the passes: the newest frames of the process, kept for
// whoever measures the renderer (the CPU-device benchmark reads them).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/gpu/memory.h"

namespace hv::render {

// The passes a window frame names, in the order they are recorded.
inline constexpr const char* kPassUploads = "uploads";
inline constexpr const char* kPassSunShadows = "sun shadows";
inline constexpr const char* kPassLocalShadows = "local shadows";
inline constexpr const char* kPassScene = "scene";
inline constexpr const char* kPassBloom = "bloom";
inline constexpr const char* kPassComposite = "composite";
inline constexpr const char* kPassSmaaEdges = "smaa edges";
inline constexpr const char* kPassSmaaWeights = "smaa weights";
inline constexpr const char* kPassSmaaBlend = "smaa blend";
inline constexpr const char* kPassUi = "ui";

struct PassTime {
  const char* pass = "";  // a fixed name: "sun shadows", "scene", "bloom", …
  double ms = 0;
};

struct FramePassTimes {
  std::chrono::steady_clock::time_point finished;  // when the times were read, after the frame's fence
  std::vector<PassTime> passes;                    // in recording order; a name may come twice
  double total_ms = 0;                             // first stamp to last

  // The sum of the passes of that name; 0 when the frame has none.
  double ms(const char* pass) const;
};

// Window frames stamp their passes only while someone measures them: from
// this call on, one frame in `every` (0, as at the start: none). A stamp is
// cheap on most GPUs, but on a CPU device each one waits for all the work
// before it, a quarter of a millisecond at a time.
void time_window_passes(uint32_t every);
// Whether the window frame about to be recorded is one to stamp; each call
// counts a frame.
bool stamp_this_window_frame();

// Keeps the newest frames (at most 256, oldest dropped).
void publish_pass_times(FramePassTimes frame);
// Oldest first.
std::vector<FramePassTimes> recent_pass_times();

// The timestamps of one recording. Made only where the graphics queue keeps
// timestamps; the first is written by start, then one after each pass,
// named for the pass it ends. The recording itself copies them into memory
// the host reads (asking the device for them waits on the CPU device until
// all its work is done, the next frame's too); read when released after
// its submission has finished, and published then.
class PassTimestamps {
 public:
  static constexpr uint32_t kCapacity = 64;
  // None where the device keeps no timestamps or the pool cannot be made.
  static std::unique_ptr<PassTimestamps> create(const std::shared_ptr<MemoryAllocator>& memory);
  ~PassTimestamps();
  PassTimestamps(const PassTimestamps&) = delete;
  PassTimestamps& operator=(const PassTimestamps&) = delete;

  // Resets the pool and writes the first stamp; outside any rendering.
  void start(VkCommandBuffer commands);
  // A stamp after `pass` (a fixed name); ignored past the capacity.
  void mark(VkCommandBuffer commands, const char* pass);
  // Copies the stamps where the host reads them; after the recording's last stamp.
  void end(VkCommandBuffer commands);
  // The recording was submitted: its times are published when this goes.
  void submitted() { submitted_ = true; }
  // The times, once the submission has finished; none before start or
  // when the stamps are not available.
  std::optional<FramePassTimes> read() const;

 private:
  PassTimestamps() = default;
  std::shared_ptr<Device> device_;
  VkQueryPool pool_ = VK_NULL_HANDLE;
  std::shared_ptr<Buffer> copied_;  // the stamps, copied where the host reads them
  uint64_t valid_mask_ = 0;
  double period_ns_ = 1;
  std::vector<const char*> labels_;  // one per stamp after the first
  bool started_ = false, ended_ = false, submitted_ = false;
};

}  // namespace hv::render
