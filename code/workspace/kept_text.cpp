#include "code/workspace/kept_text.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "code/workspace/workspace.h"
#include "platform/fs/project_file.h"
#include "platform/text/fnv1a.h"

namespace hv::code {
namespace {

std::string kept_path(std::string_view path) { return std::string(kKeptTextFolder) + "/" + std::string(path); }
std::string base_path(std::string_view path) { return std::string(kKeptBaseFolder) + "/" + std::string(path); }

std::string base_hash(const CodeDocument& d) {
  char hex[17] = {};
  std::to_chars(hex, hex + 16, fnv1a64(d.saved_text.str()), 16);
  return hex;
}

// The program's own files: read and removed where no link on the way leads.
std::optional<std::string> read_kept(const std::filesystem::path& root, const std::string& kept) {
  Result<hv::ProjectFile> file = open_project_file(root, kept, ProjectLinks::none);
  if (!file) return std::nullopt;
  Result<std::string> text = file->read();
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Removed from its opened folder by name, so that a link planted after the
// walk cannot lead the removal elsewhere.
void remove_file(const std::filesystem::path& root, const std::filesystem::path& kept) {
  if (Result<hv::ProjectFile> folder =
          open_project_folder(root, kept.parent_path().generic_string(), false, ProjectLinks::none))
    ::unlinkat(folder->fd(), kept.filename().c_str(), 0);
}

void remove_kept_file(const std::filesystem::path& root, std::string_view path) {
  remove_file(root, kept_path(path));
  remove_file(root, base_path(path));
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
    auto written = write_project_file(root, base_path(d.path), base_hash(d), ProjectLinks::none);
    if (written) written = write_project_file(root, kept_path(d.path), d.text.str(), ProjectLinks::none);
    if (!written) failures.push_back(d.path + ": its unsaved edits could not be kept: " + written.error().message);
  }
  return failures;
}

void drop_kept_text(std::vector<CodeDocument>& documents, const std::filesystem::path& root) {
  for (CodeDocument& d : documents) remove_kept(root, d);
}

Status keep_file_text(const std::filesystem::path& root, std::string_view path, std::string_view text,
                      std::string_view file_text) {
  // The hash is of the file's text as a document opened on it would hold it.
  const CodeDocument on = CodeDocument::from_file_text(std::string(path), file_text, 0, {});
  auto written = write_project_file(root, base_path(path), base_hash(on), ProjectLinks::none);
  if (written) written = write_project_file(root, kept_path(path), text, ProjectLinks::none);
  if (!written) return std::unexpected(written.error());
  return {};
}

std::vector<std::string> kept_text_paths(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  const fs::path folder = root / kKeptTextFolder;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return paths;
  // Links are not followed: what they lead to is nothing the program kept.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec))
      paths.push_back(it->path().lexically_relative(folder).generic_string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::optional<KeptText> read_kept_text(const std::filesystem::path& root, std::string_view path) {
  std::optional<std::string> text = read_kept(root, kept_path(path));
  if (!text) return std::nullopt;
  KeptText kept{std::move(*text), std::nullopt};
  if (std::optional<std::string> base = read_kept(root, base_path(path))) {
    uint64_t hash = 0;
    const char* end = base->data() + base->size();
    if (auto [at, error] = std::from_chars(base->data(), end, hash, 16); error == std::errc() && at == end)
      kept.base = hash;
  }
  return kept;
}

void CodeWorkspace::open_kept_files() {
  if (!root || std::exchange(kept_files_opened, true)) return;
  for (std::string& path : kept_text_paths(*root)) requests.push_back(request::OpenFile{std::move(path), std::nullopt});
}

void CodeWorkspace::take_back_kept_text() {
  if (!root) return;
  for (CodeDocument& d : documents) {
    if (std::exchange(d.kept_text_checked, true)) continue;
    std::optional<KeptText> kept = read_kept_text(*root, d.path);
    if (!kept) continue;
    const bool file_changed = kept->base && *kept->base != fnv1a64(d.saved_text.str());
    // Made an edit of the file's text, so that undo shows the file as saved.
    const bool edited = d.set_text(kept->text, now());
    // The file's own text: nothing unsaved to keep.
    if (!d.dirty) {
      remove_kept_file(*root, d.path);
      continue;
    }
    // What is kept is this text, with the hash it was made on, and stays
    // until the document is saved, its edits are dropped or it is kept
    // again: the program may end before its next turn of keeping text.
    d.kept_version = d.version;
    if (!edited) continue;
    // Edits made on a text the file no longer holds: the person chooses
    // between them and the file, as for a change on disk while it was open.
    d.changed_on_disk = file_changed;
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
