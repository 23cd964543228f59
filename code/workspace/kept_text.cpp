#include "code/workspace/kept_text.h"

#include <system_error>
#include <utility>

#include "code/workspace/workspace.h"
#include "platform/fs/project_file.h"

namespace hv::code {
namespace {

std::string kept_path(std::string_view path) { return std::string(kKeptTextFolder) + "/" + std::string(path); }

}  // namespace

std::vector<std::string> keep_unsaved_text(const std::vector<CodeDocument>& documents,
                                           const std::filesystem::path& root) {
  std::vector<std::string> failures;
  for (const CodeDocument& d : documents) {
    if (!d.dirty) continue;
    // The program's own file: written where no link on the way leads.
    if (auto written = write_project_file(root, kept_path(d.path), d.text.str(), ProjectLinks::none); !written)
      failures.push_back(d.path + ": its unsaved edits could not be kept: " + written.error().message);
  }
  return failures;
}

std::optional<std::string> take_kept_text(const std::filesystem::path& root, std::string_view path) {
  Result<hv::ProjectFile> file = open_project_file(root, kept_path(path), ProjectLinks::none);
  if (!file) return std::nullopt;
  Result<std::string> text = file->read();
  if (!text) return std::nullopt;
  std::error_code ec;
  std::filesystem::remove(file->path(), ec);
  return std::move(*text);
}

void CodeWorkspace::take_back_kept_text() {
  if (!root) return;
  for (CodeDocument& d : documents) {
    if (std::exchange(d.kept_text_checked, true)) continue;
    std::optional<std::string> kept = take_kept_text(*root, d.path);
    // Made an edit of the file's text, so that undo shows the file as saved.
    if (!kept || !d.set_text(*kept, now())) continue;
    show_notice("Brought back the unsaved edits of " + d.path + " (Ctrl+Z shows the file as saved)", NoticeKind::Info);
  }
}

}  // namespace hv::code
