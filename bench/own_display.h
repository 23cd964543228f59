#pragma once
// Benchmarks that open windows run in an X server of their own when there
// is no display (make bench on a machine without one): the program starts
// itself again under xvfb-run with the screen it needs.

#include <benchmark/benchmark.h>
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hv::bench {

// Returns only when a display exists; otherwise this process becomes the
// same program under xvfb-run with `screen` ("-screen 0 WxHxD"), or, when
// xvfb-run cannot start, says so and gives the exit status 1.
inline void run_on_a_display(int argc, char** argv, const char* screen) {
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || argc < 1) return;
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                          const_cast<char*>(screen)};
  args.insert(args.end(), argv, argv + argc);
  args.push_back(nullptr);
  ::execvp("xvfb-run", args.data());
  std::fprintf(stderr, "no display, and xvfb-run did not start: %s\n", std::strerror(errno));
  std::exit(1);
}

// The whole main of a benchmark program whose window needs a display.
inline int main_on_a_display(int argc, char** argv, const char* screen) {
  run_on_a_display(argc, argv, screen);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace hv::bench
