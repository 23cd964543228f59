#include "platform/fs/project_changes.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace hv {

namespace fs = std::filesystem;

namespace {

// The folder as the system reaches it, so that two spellings of one folder
// (a trailing slash, a link on the way) compare equal.
fs::path folder_key(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) key = fs::absolute(folder, ec).lexically_normal();
  if (!key.has_filename()) key = key.parent_path();
  return key;
}

}  // namespace

ProjectChanges::ProjectChanges(const fs::path& project) : project_(folder_key(project)) {}

bool ProjectChanges::covers(const fs::path& project) const { return folder_key(project) == project_; }

void ProjectChanges::note(std::string relative) {
  std::lock_guard lock(mutex_);
  if (std::find(paths_.begin(), paths_.end(), relative) == paths_.end()) paths_.push_back(std::move(relative));
}

std::vector<std::string> ProjectChanges::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(paths_, {});
}

}  // namespace hv
