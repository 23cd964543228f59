/*
 * Lists a content kind's files in a fixed order and reads single files at the project's root,
 * using lstat so that a link is seen as a link and not followed.
 */
#include "play/game/content_frame.h"

#include <sys/stat.h>

#include <algorithm>

#include "play/project_files/data_bundle.h"
#include "play/script/script_loading.h"

namespace hv::play {

namespace fs = std::filesystem;

std::vector<fs::path> list_content_files(const fs::path& folder, std::string_view extension) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return {};
  std::vector<fs::path> files;
  collect_files_with_extension(folder, extension, files, 0);
  // Paths compare component by component, each by its bytes.
  std::stable_sort(files.begin(), files.end());
  return files;
}

}  // namespace hv::play

namespace hv::play {

std::optional<Result<std::string>> read_root_file(const std::filesystem::path& folder, std::string_view name) {
  struct stat st {};
  // A failing lstat counts as missing whatever its cause, so it gives none and not an error.
  if (::lstat((folder / std::string(name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Result<std::string> text = read_project_text(folder, name);
  if (!text) return Result<std::string>(fail(std::string(name) + ": " + text.error().message));
  return text;
}

}  // namespace hv::play
