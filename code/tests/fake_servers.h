#pragma once
// Language servers for the tests: the project's stand-in program installed
// under a server's name in a folder of its own that the test puts on PATH,
// each run scripted by <name>.script and logging every frame it reads to
// a numbered log, and a project folder to run them in.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hv::code::test {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Waits up to `limit` for `done`, running `step` between looks. The limit
// only bounds a failing test, so it is long enough for a loaded machine.
inline bool eventually(const std::function<bool()>& done, const std::function<void()>& step = [] {},
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class FakeServers {
 public:
  FakeServers() {
    std::string pattern = (fs::temp_directory_path() / "hv-lsp-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    base = fs::path(pattern);
    bin = base / "bin";
    logs = base / "logs";
    project = base / "My Game";
    fs::create_directories(bin);
    fs::create_directories(logs);
    fs::create_directories(project);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("HALVERN_FAKE_LSP_DIR", logs.c_str(), 1);
    ::unsetenv("GOTMPDIR");
  }
  ~FakeServers() {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("HALVERN_FAKE_LSP_DIR");
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  FakeServers(const FakeServers&) = delete;
  FakeServers& operator=(const FakeServers&) = delete;

  // The stand-in as `name` on PATH, running `script`.
  void install(const std::string& name, std::string_view script) {
    fs::create_symlink(HV_FAKE_LANGUAGE_SERVER, bin / name);
    write_text(logs / (name + ".script"), script);
  }
  // A shell script as `name` on PATH.
  void install_shell(const fs::path& where, std::string_view body) {
    write_text(where, "#!/bin/sh\n" + std::string(body));
    ::chmod(where.c_str(), 0755);
  }
  // PATH as given, with `{bin}` standing for the servers' folder.
  void set_path(std::string path) {
    for (std::size_t at; (at = path.find("{bin}")) != std::string::npos;) path.replace(at, 5, bin.string());
    ::setenv("PATH", path.c_str(), 1);
  }

  // The lines of every server run's log, in the order they started.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    for (int n = 0;; ++n) {
      const fs::path log = logs / (std::to_string(n) + ".log");
      if (!fs::exists(log)) break;
      std::vector<std::string> lines;
      std::istringstream in(read_text(log));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      out.push_back(std::move(lines));
    }
    return out;
  }
  // The frames one run received, its start line left out.
  std::vector<std::string> frames(std::size_t run) const {
    const auto all = runs();
    if (run >= all.size() || all[run].empty()) return {};
    return {all[run].begin() + 1, all[run].end()};
  }
  // Waits until `count` runs have begun and written their start line (a
  // run's log exists a moment before its first line).
  bool wait_started(std::size_t count, const std::function<void()>& step = [] {}) const {
    return eventually(
        [&] {
          const auto all = runs();
          return all.size() >= count && std::all_of(all.begin(), all.end(), [](const auto& r) { return !r.empty(); });
        },
        step);
  }
  // Waits until run `run` has received at least `count` frames.
  bool wait_frames(std::size_t run, std::size_t count, const std::function<void()>& step = [] {}) const {
    return eventually([&] { return frames(run).size() >= count; }, step);
  }

  fs::path base, bin, logs, project;

 private:
  std::string old_path_;
};

// A script that answers initialize and then only reads.
inline constexpr std::string_view kAnswersInitialize = "expect initialize\nreply {\"capabilities\":{}}\n";

}  // namespace hv::code::test
