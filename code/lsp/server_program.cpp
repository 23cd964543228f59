/*
 * Names the server program of a language, words the message for a missing one, and finds the
 * temporary folder gopls may need. gotmpdir_fallback runs the go command once and leaves the
 * decision to gotmpdir_from_go_env, which works on the printed text alone.
 */
#include "code/lsp/server_program.h"

#include <mutex>
#include <system_error>

#include "platform/os/process.h"
#include "platform/os/program_search.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::code {

std::string_view lsp_program(CodeLanguage language) {
  switch (language) {
    case CodeLanguage::Rust: return "rust-analyzer";
    case CodeLanguage::Go: return "gopls";
    default: return {};
  }
}

std::string lsp_not_found_message(CodeLanguage language) {
  if (language == CodeLanguage::Rust) return "rust-analyzer not found. Install it: rustup component add rust-analyzer";
  if (language == CodeLanguage::Go) return "gopls not found. Install it: go install golang.org/x/tools/gopls@latest";
  return std::string(lsp_program(language)) + " not found";
}

std::optional<std::filesystem::path> gotmpdir_from_go_env(std::string_view output) {
  const std::string text = lossy_utf8(output);
  const std::string_view folder = trim_white_space(text);
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  // The entry itself is looked at, not what it links to: a symbolic link whose target is gone
  // still counts as existing.
  const auto status = std::filesystem::symlink_status(std::filesystem::path(folder), ec);
  if (std::filesystem::exists(status)) return std::nullopt;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp;
}

std::optional<std::filesystem::path> gotmpdir_fallback() {
  static std::once_flag once;
  static std::optional<std::filesystem::path> folder;
  // Callers that arrive during the first run wait for it. The early returns count as a finished
  // run, so a missing go is not searched for again and `folder` stays none.
  std::call_once(once, [] {
    const std::optional<std::filesystem::path> go = find_program("go");
    if (!go) return;
    ProcessSpec spec{.program = *go, .args = {"env", "GOTMPDIR"}};
    auto run = run_captured(std::move(spec));
    if (!run) return;
    folder = gotmpdir_from_go_env(run->out);
  });
  return folder;
}

}  // namespace hv::code
