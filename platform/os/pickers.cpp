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

}  // namespace hv
