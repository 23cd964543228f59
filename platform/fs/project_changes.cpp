/*
 * Keeps a mutex-guarded list of changed paths that `note` fills and `take` empties, for the
 * project whose folder key was stored at construction.
 */
#include "platform/fs/project_changes.h"

#include <algorithm>
#include <utility>

#include "platform/fs/folder_key.h"

namespace hv {

namespace fs = std::filesystem;

ProjectChanges::ProjectChanges(const fs::path& project) : project_(folder_key(project)) {}

bool ProjectChanges::covers(const fs::path& project) const { return folder_key(project) == project_; }

void ProjectChanges::note(std::string relative) {
  std::lock_guard lock(mutex_);
  if (std::find(paths_.begin(), paths_.end(), relative) == paths_.end()) paths_.push_back(std::move(relative));
}

std::vector<std::string> ProjectChanges::take() {
  std::lock_guard lock(mutex_);
  // Handed over and emptied under one lock, so a path noted meanwhile waits for the next take.
  return std::exchange(paths_, {});
}

}  // namespace hv
