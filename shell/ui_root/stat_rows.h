#pragma once
// The rows and figures of the performance displays: a label with its value
// on the right, a label with a switch, the frame-rate counter and headline,
// and the number formats they show.

#include <cstdint>
#include <string>
#include <string_view>

namespace hv::shell {

// The decimal digits with a blank between groups of three from the right.
std::string group_digits(uint64_t n);
// A number with `decimals` decimals, right-aligned in `width` characters
// (no padding with width 0).
std::string fixed(double value, int decimals, int width = 0);

// The counter's figures in 3 and 4 characters: at most 999 frames per
// second; the frame time with a decimal below 100 ms, whole from there.
std::string counter_fps_text(float fps);
std::string counter_ms_text(float frame_ms);
// The headline's "{:.2} ms  p99 {:.2}".
std::string headline_times_text(float mean_ms, float p99_ms);

void stat_row(std::string_view label, std::string_view value);
// The switch row; true when the switch flipped the value this frame.
bool toggle_row(std::string_view label, bool& value);
void draw_fps_counter(float fps, float frame_ms);
void draw_fps_headline(float fps, float frame_ms, float p99_ms);

}  // namespace hv::shell
