#pragma once
// Child processes with pipes and no shell. Each child leads its own process
// group, so ending it ends everything it started, or outlives this program
// when let go.

#include <sys/types.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace hv {

struct ProcessSpec {
  // A path, or a bare name looked up on PATH.
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself
  std::filesystem::path cwd;      // empty: the parent's
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  // The child gets only `env`, none of this program's own variables.
  bool clean_env = false;
  bool pipe_stdin = true;
  bool pipe_stdout = true;
  bool pipe_stderr = true;
  // A stream that is not piped reads or writes this descriptor when one is
  // given (the child gets its own copy; the caller keeps and closes this
  // one), and is inherited otherwise.
  int stdin_from = -1;
  int stdout_to = -1;
  int stderr_to = -1;
  // A stream neither piped nor given a descriptor reads or writes /dev/null
  // instead of this program's own.
  bool null_streams = false;
  // The child is sent SIGTERM when the thread that started it ends, which
  // it does when this program ends in any way, a SIGKILL or a crash
  // included; so start such a child from a thread that lasts as long as the
  // child should. A child whose parent is already gone as it begins ends
  // at once rather than run on unowned.
  bool end_with_parent = false;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  bool signaled = false;  // `code` is the signal's number
  int code = 0;
  bool success() const { return !signaled && code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// "exit code: <n>" (a code with the top bit set as 0x and lower-case hex),
// or "signal: <n>" for a child a signal ended.
std::string exit_status_text(const ExitStatus& status);

class Process {
 public:
  // A failure reads "<program>: <the system's text>".
  static Result<Process> spawn(const ProcessSpec& spec);
  // The same start; a failure is the system's error number, for a caller
  // that words the failure itself.
  static std::expected<Process, int> start(const ProcessSpec& spec);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A child still running is ended (its whole group) and reaped.
  ~Process();

  pid_t pid() const { return pid_; }
  // Pipe ends owned by this object; -1 when not piped or closed.
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  void close_stdin();
  // Writes all of `bytes` to the child's input; false when the pipe broke.
  bool write_stdin(std::string_view bytes);

  // Waits for the child; its exit code, or 128 + signal number.
  int wait();
  // Waits for the child; how it ended.
  ExitStatus wait_status();
  // The exit status when the child has ended, without blocking.
  std::optional<int> try_wait();
  // Ends the group: SIGTERM, then SIGKILL after `grace_ms`, and reaps.
  void end_group(int grace_ms = 500);
  // Ends the group at once (SIGKILL) and reaps the child.
  void kill_group();
  // Hands the three pipe ends to the caller, who closes them; this object
  // keeps only the child.
  struct Pipes {
    int in = -1, out = -1, err = -1;
  };
  Pipes take_pipes();
  // Lets the child go on after this object, and after this program: its
  // pipe ends close, and it is not ended; once it ends, it is reaped. The
  // flag answers whether it has ended.
  std::shared_ptr<const std::atomic<bool>> let_go();

 private:
  Process() = default;
  void release();
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::optional<ExitStatus> status_;
};

struct CapturedRun {
  int status = 0;  // the exit code, or 128 + the signal's number
  std::string out;
  std::string err;
  ExitStatus ended;  // how it ended, a signal told apart
};

// Runs a child to its end, collecting both output streams. Its standard
// input reads `stdin_from` when the description sets it, else /dev/null.
Result<CapturedRun> run_captured(ProcessSpec spec);

// The running program's own path, when the system tells it; the path again
// after the program's file was replaced while it runs.
std::optional<std::filesystem::path> program_path();

}  // namespace hv
