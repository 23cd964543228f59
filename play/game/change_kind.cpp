/*
 * Matches a path against the kinds' rows in four passes, from the narrowest claim to the loosest:
 * the scene's cells folder, exact file names, folders, then bare endings. The first match wins, so
 * row order decides between rows that claim the same path within one pass.
 */
#include "play/game/change_kind.h"

#include "play/game/kind_registry.h"

namespace hv::play {

namespace {

Change change_for_row(const KindRow& row, std::string_view path) {
  return Change{row.kind, row.carries_path ? std::string(path) : std::string()};
}

// With the folder "a/b", "a/b/c" passes while "a/b" and "a/bc" do not; the size test also keeps
// the index in range.
bool path_below_folder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

std::optional<Change> classify_changed_path(const std::optional<std::string>& cells_folder, std::string_view path) {
  const std::span<const KindRow* const> rows = kind_rows();
  if (cells_folder && path_below_folder(path, *cells_folder))
    for (const KindRow* row : rows)
      if (row->scene_cells_folder) return change_for_row(*row, path);
  for (const KindRow* row : rows)
    for (std::string_view file : row->files)
      if (path == file) return change_for_row(*row, path);
  for (const KindRow* row : rows) {
    for (const FolderClaim& claim : row->folders) {
      // The first folder that holds the path settles it, even when no ending fits, so later rows
      // and the endings pass do not see it.
      if (!path_below_folder(path, claim.folder)) continue;
      const std::string_view rest = path.substr(claim.folder.size() + 1);
      if (claim.endings.empty()) return change_for_row(*row, path);
      for (std::string_view ending : claim.endings)
        if (rest.ends_with(ending)) return change_for_row(*row, path);
      return std::nullopt;  // the folder's other files need no reload
    }
  }
  for (const KindRow* row : rows)
    if (!row->other_files_ending.empty() && path.ends_with(row->other_files_ending)) return change_for_row(*row, path);
  return std::nullopt;
}

}  // namespace hv::play
