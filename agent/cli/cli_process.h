#pragma once
// The command-line agent tools as children: finding the program, the
// allow-listed environment they get (never a key), starting them with
// piped streams in a process group of their own, their output as lines,
// the last 20 lines of their error output, and ending the whole group.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/sync/line_feed.h"
#include "agent/sync/wake.h"
#include "platform/core/result.h"
#include "platform/os/process.h"

namespace hv::agent {

// The override variable when set (it must name a file), else each name on
// PATH that `accept` takes, else the first extra path that is a file.
Result<std::filesystem::path> find_cli(const char* override_var, const std::vector<std::string>& names,
                                       const std::function<bool(const std::filesystem::path&)>& accept,
                                       const std::vector<std::filesystem::path>& extra);

// This program's variables whose upper-cased names are on the base list or
// among `extra`, in their order.
std::vector<std::pair<std::string, std::string>> child_env(const std::vector<std::string>& extra);

bool sign_in_error(std::string_view text);

// A new folder "<prefix><digits>" in the system's temporary folder, made
// exclusively with mode 0700.
Result<std::filesystem::path> temp_dir(std::string_view prefix);

// Files below `dir` (relative paths with forward slashes), folders 0700 and
// files 0600; the first failure stops.
Status write_files(const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& files);

class CliProc final : public LineFeed {
 public:
  // Starts the child; `kill_wait` is how long kill() waits for it to end.
  static Result<std::unique_ptr<CliProc>> start(ProcessSpec spec, bool with_stdin,
                                                std::chrono::nanoseconds kill_wait = std::chrono::seconds(5));
  ~CliProc();

  bool write_stdin(std::string_view bytes);
  // The next output line: Got, or Closed once the child's output has ended.
  Next try_line(std::string& line) override;
  // Throws away the lines waiting now.
  void drop_lines();
  // Notified on every line and at the end of the output.
  void set_wake(std::shared_ptr<Wake> wake) override;

  void note(std::string line);
  // The tail of the error output, joined by line feeds and trimmed.
  std::string error_tail();
  bool running();
  // Ends the child and its group; waits for its end at most kill_wait.
  void kill();

 private:
  CliProc() = default;
  void push_line(std::string line);
  void kill_group();

  std::unique_ptr<Process> process_;
  pid_t pid_ = -1;
  std::chrono::nanoseconds kill_wait_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  bool lines_closed_ = false;
  bool draining_ = false;
  bool done_ = false;
  bool exited_ = false;
  std::deque<std::string> tail_;
  std::shared_ptr<Wake> wake_;
  std::thread out_reader_, err_reader_, waiter_;
};

}  // namespace hv::agent
