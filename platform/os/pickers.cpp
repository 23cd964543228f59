#include "platform/os/pickers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/process.h"

namespace hv {

Result<FolderPicker> FolderPicker::open(std::string_view title) {
  ProcessSpec spec{"zenity", {"--file-selection", "--directory", "--title", std::string(title)}};
  spec.pipe_stdin = spec.pipe_stderr = false;
  spec.null_streams = true;
  Result<Process> started = Process::spawn(spec);
  if (!started) return std::unexpected(started.error());
  ::fcntl(started->stdout_fd(), F_SETFL, ::fcntl(started->stdout_fd(), F_GETFL) | O_NONBLOCK);
  return FolderPicker(std::move(*started));
}

// What the picker has written so far: a path, read as it comes so that a
// long one never fills the pipe.
void FolderPicker::read_out() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(process_.stdout_fd(), buffer, sizeof buffer);
    if (n > 0) {
      out_.append(buffer, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

std::optional<std::optional<std::filesystem::path>> FolderPicker::poll() {
  read_out();
  const std::optional<int> ended = process_.try_wait();
  if (!ended) return std::nullopt;
  read_out();
  std::string chosen = std::move(out_);
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (*ended != 0 || chosen.empty()) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::move(chosen));
}

Result<std::optional<std::vector<std::filesystem::path>>> pick_files(const std::optional<std::filesystem::path>& start) {
  using Chosen = std::optional<std::vector<std::filesystem::path>>;
  ProcessSpec spec{"zenity", {"--file-selection", "--multiple", "--separator", "\n", "--file-filter", "All Files | *"}};
  if (start) {
    spec.args.push_back("--filename");
    spec.args.push_back(start->string() + "/");
  }
  Result<CapturedRun> run = run_captured(std::move(spec));
  if (!run) return std::unexpected(run.error());
  if (!run->ended.success()) return Chosen();
  std::vector<std::filesystem::path> paths;
  std::size_t at = 0;
  const std::string& out = run->out;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.emplace_back(std::move(line));
    at = end + 1;
  }
  if (paths.empty()) return Chosen();
  return Chosen(std::move(paths));
}

void open_in_file_manager(const std::filesystem::path& folder) {
  ProcessSpec spec{.program = "xdg-open", .args = {folder.native()}};
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  if (auto child = Process::start(spec)) child->let_go();
}

}  // namespace hv
