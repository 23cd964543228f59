#include "play/export/export_worker.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/os/process.h"
#include "platform/text/ascii_space.h"
#include "platform/text/utf8.h"

namespace hv::play {
namespace {

// Runs the child to its end, keeping both streams and how it ended (the
// platform's captured run folds a signal into the exit code).
Result<ChildEnd> run_child(const ExportJob& job) {
  ProcessSpec spec{.program = job.program,
                   .args = {"export", job.project.string(), job.out.string()},
                   .pipe_stdin = false};
  auto child = Process::spawn(spec);
  if (!child) return std::unexpected(child.error());
  ChildEnd end;
  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&end.out, &end.err};
  int open = 2;
  char buf[1 << 14];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Look at how it ended without reaping; Process reaps it.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = child->wait();
  if (info.si_pid == child->pid() && (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)) {
    end.signaled = true;
    end.code = info.si_status;
  } else {
    end.code = status;
  }
  return end;
}

}  // namespace

ExportResult export_result_of(const ChildEnd& end) {
  if (end.signaled || end.code != 0) {
    std::string err(trim_ascii_space(lossy_utf8(end.err)));
    if (!err.empty()) return {false, err};
    std::string status = end.signaled ? "signal: " + std::to_string(end.code) : "exit code: " + std::to_string(end.code);
    return {false, "The export failed (" + status + ")"};
  }
  const std::string out = lossy_utf8(end.out);
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  bool first = true;
  while (start < out.size()) {
    std::size_t nl = out.find('\n', start);
    std::string_view line(out.data() + start, (nl == std::string::npos ? out.size() : nl) - start);
    if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (first || line.starts_with("Not ") || line.starts_with("--zip")) kept.push_back(line);
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::string text;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) text += '\n';
    text += kept[i];
  }
  return {true, text};
}

void export_worker(ExportJob job) {
  auto end = run_child(job);
  ExportResult result;
  if (end) {
    result = export_result_of(*end);
  } else {
    // The spawn names the program first; the message shows the system's text.
    std::string why = end.error().message;
    const std::string named = job.program.string() + ": ";
    if (why.starts_with(named)) why.erase(0, named.size());
    result = {false, "The export did not start: " + why};
  }
  if (job.reply) job.reply->send(std::move(result));
}

}  // namespace hv::play
