// The program makes its worker pools as it starts, before any mode runs: a
// running halvern-play has the main pool's and the render pool's threads
// under their names from the first reply on.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/os/process.h"
#include "platform/threads/pool.h"

namespace hv::play {
namespace {

// How many of the process's threads carry each name.
std::map<std::string, int> thread_names_of(pid_t pid) {
  std::map<std::string, int> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

bool has_pool_threads(const std::map<std::string, int>& names) {
  const ThreadBudget& budget = thread_budget();
  const auto each_once = [&](const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
      const auto it = names.find(prefix + std::to_string(i));
      if (it == names.end() || it->second != 1) return false;
    }
    return !names.contains(prefix + std::to_string(count));
  };
  return each_once("halvern-fg-", budget.main) && each_once("halvern-render", budget.render);
}

TEST(ProgramStart, MakesTheMainAndRenderPoolsBeforeAnyMode) {
  const std::filesystem::path config = std::filesystem::temp_directory_path() /
                                       ("hv-program-pools-" + std::to_string(::getpid()));
  ProcessSpec spec{.program = HV_PLAY_PROGRAM, .args = {"mcp", "--port", "7799"}};
  spec.env = {{"XDG_CONFIG_HOME", (config / "config").string()}};
  auto child = Process::spawn(spec);
  ASSERT_TRUE(child);
  // The first reply: the program is past its start and serving.
  ASSERT_TRUE(child->write_stdin("{\"id\":1,\"method\":\"ping\"}\n"));
  std::string out;
  char buf[4096];
  while (out.find('\n') == std::string::npos) {
    pollfd p{child->stdout_fd(), POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 30000), 0) << "no reply to a ping";
    const ssize_t n = ::read(child->stdout_fd(), buf, sizeof buf);
    ASSERT_GT(n, 0) << "the program ended before its reply";
    out.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  // A worker the system is slow to give joins after the pool's bounded start.
  std::map<std::string, int> names = thread_names_of(child->pid());
  for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !has_pool_threads(names) && std::chrono::steady_clock::now() < give_up;
       names = thread_names_of(child->pid()))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string seen;
  for (const auto& [name, count] : names) seen += name + " x" + std::to_string(count) + "\n";
  EXPECT_TRUE(has_pool_threads(names)) << "the threads of halvern-play:\n" << seen;
  child->close_stdin();
  EXPECT_EQ(child->wait(), 0);
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace hv::play
