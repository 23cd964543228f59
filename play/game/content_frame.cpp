#include "play/game/content_frame.h"

#include <sys/stat.h>

#include <algorithm>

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
