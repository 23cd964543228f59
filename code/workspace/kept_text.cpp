#include "code/workspace/kept_text.h"

#include <unistd.h>

#include <utility>

#include "code/workspace/workspace.h"
#include "platform/fs/project_file.h"

namespace hv::code {
namespace {

std::string kept_path(std::string_view path) { return std::string(kKeptTextFolder) + "/" + std::string(path); }

// The program's own files: reached, written and removed where no link on
// the way leads.
Result<hv::ProjectFile> open_kept(const std::filesystem::path& root, std::string_view path) {
  return open_project_file(root, kept_path(path), ProjectLinks::none);
}

// Removed from its opened folder by name, so that a link planted after the
// walk cannot lead the removal elsewhere.
void remove_kept_file(const std::filesystem::path& root, std::string_view path) {
  const std::filesystem::path kept = kept_path(path);
  if (Result<hv::ProjectFile> folder =
          open_project_folder(root, kept.parent_path().generic_string(), false, ProjectLinks::none))
    ::unlinkat(folder->fd(), kept.filename().c_str(), 0);
}

void remove_kept(const std::filesystem::path& root, CodeDocument& d) {
  if (std::exchange(d.kept_version, std::nullopt)) remove_kept_file(root, d.path);
}

}  // namespace

std::vector<std::string> keep_unsaved_text(std::vector<CodeDocument>& documents, const std::filesystem::path& root) {
  std::vector<std::string> failures;
  for (CodeDocument& d : documents) {
    if (!d.dirty || d.kept_version == d.version) continue;
    // A failure is said once for the text as it stands, not at each turn.
    d.kept_version = d.version;
    if (auto written = write_project_file(root, kept_path(d.path), d.text.str(), ProjectLinks::none); !written)
      failures.push_back(d.path + ": its unsaved edits could not be kept: " + written.error().message);
  }
  return failures;
}

void drop_kept_text(std::vector<CodeDocument>& documents, const std::filesystem::path& root) {
  for (CodeDocument& d : documents) remove_kept(root, d);
}

std::optional<std::string> take_kept_text(const std::filesystem::path& root, std::string_view path) {
  Result<hv::ProjectFile> file = open_kept(root, path);
  if (!file) return std::nullopt;
  Result<std::string> text = file->read();
  if (!text) return std::nullopt;
  remove_kept_file(root, path);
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

void CodeWorkspace::keep_text_aside() {
  if (!root) return;
  // A document saved or back to its file's text keeps nothing, at once.
  for (CodeDocument& d : documents)
    if (!d.dirty) remove_kept(*root, d);
  const CodeInstant t = now();
  if (last_kept && t - *last_kept < kKeepTextEvery) return;
  last_kept = t;
  for (const std::string& failure : keep_unsaved_text(documents, *root)) show_notice(failure, NoticeKind::Error);
}

void CodeWorkspace::forget_kept_text(std::size_t index) {
  if (root && index < documents.size()) remove_kept(*root, documents[index]);
}

}  // namespace hv::code
