#include "platform/os/pickers.h"

#include "platform/os/process.h"

namespace hv {

Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title) {
  ProcessSpec spec{"zenity", {"--file-selection", "--directory", "--title", std::string(title)}};
  Result<CapturedRun> run = run_captured(std::move(spec));
  if (!run) return std::unexpected(run.error());
  if (!run->ended.success()) return std::optional<std::filesystem::path>();
  std::string chosen = run->out;
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (chosen.empty()) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(chosen);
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
