#pragma once
// What the readers' fuzz targets share: the check that ends a run on a
// broken promise, a folder of the run's own, writing a file whole, and
// waiting for a socket
// through the signals that libFuzzer's timer sends (each breaks a wait with
// EINTR).

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <source_location>
#include <string>
#include <string_view>

namespace fuzz {

// A broken promise ends the run, naming the line that found it.
inline void check(bool ok, std::source_location at = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%u\n", at.file_name(), static_cast<unsigned>(at.line()));
  std::abort();
}

// An empty folder "hv_fuzz_<name>_<pid>" under the system's temporary one.
inline std::filesystem::path fresh_folder(std::string_view name) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("hv_fuzz_" + std::string(name) + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

// The file holds `bytes` and nothing else.
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True once `fd` is readable (data, or its end) within `within`.
inline bool wait_readable(int fd, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace fuzz
