#pragma once
// The numbers of the window's frame statistics that the overlay and the
// benchmark report read, as plain records the frame fills from its own.

#include <cstdint>
#include <span>
#include <string>

namespace hv::shell {

// One frame's timings in milliseconds.
struct FrameSampleNumbers {
  float frame = 0, blend = 0, scene_build = 0, overlay = 0, record = 0, submit = 0, gpu_wait = 0, events = 0,
        receive = 0;
};

// The summary of a list of frame times.
struct FrameSummaryNumbers {
  uint64_t count = 0;
  float fps = 0, mean = 0, p50 = 0, p99 = 0, max = 0;
};

struct DrawCounts {
  uint64_t triangles = 0;
  uint32_t draw_calls = 0;
  uint32_t drawn = 0;
};

// What the overlay reads of the frame statistics.
struct OverlayNumbers {
  std::span<const float> frame_times;  // the ring's frame times, oldest first
  FrameSummaryNumbers summary;
  FrameSampleNumbers means;
  DrawCounts draws;  // of the latest frame
};

// The display facts the performance window shows.
struct DisplayFacts {
  std::string gpu;
  std::string present_mode;
  std::string vr_status;
  uint32_t width = 0, height = 0;
  uint64_t entities = 0;
  uint32_t msaa = 1;
  bool smaa = false;
};

// "Immediate", "Mailbox", "Fifo", "FifoRelaxed" for present modes 0 to 3.
std::string present_mode_name(int mode);

}  // namespace hv::shell
