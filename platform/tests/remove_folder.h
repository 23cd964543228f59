#pragma once
// Removing a test's folder when a child the test started may still be
// writing into it: a helper process ends on its own time after its owner
// lets it go, and a file it creates mid-removal makes one pass fail with
// "Directory not empty". Removal is tried again for a while, and never throws.

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace hv {

inline void remove_folder_when_quiet(const std::filesystem::path& path) {
  std::error_code ec;
  for (int i = 0; i < 200; ++i) {
    ec.clear();
    std::filesystem::remove_all(path, ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace hv
