#include "platform/fs/project_changes.h"

#include <algorithm>
#include <utility>

#include "platform/fs/folder_key.h"

namespace hv {

namespace fs = std::filesystem;

ProjectChanges::ProjectChanges(const fs::path& project) : project_(folder_key(project)) {}

bool ProjectChanges::covers(const fs::path& project) const { return folder_key(project) == project_; }

void ProjectChanges::note(std::string relative) {
  const bool shared = world_shared_;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(noted_.begin(), noted_.end(), [&](const NotedChange& n) { return n.path == relative; });
  if (it != noted_.end()) it->world_shared = it->world_shared && shared;
  else noted_.push_back({std::move(relative), shared});
}

std::vector<NotedChange> ProjectChanges::take_noted() {
  std::lock_guard lock(mutex_);
  return std::exchange(noted_, {});
}

std::vector<std::string> ProjectChanges::take() {
  std::vector<std::string> paths;
  for (NotedChange& n : take_noted()) paths.push_back(std::move(n.path));
  return paths;
}

}  // namespace hv
