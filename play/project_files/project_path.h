#pragma once
// The text forms of project paths: a project folder made absolute, and a
// file below it named relative to it. Paths that project data names are
// checked by platform/fs/inside.h.

#include <filesystem>
#include <string>

namespace hv::play {

// The path made absolute by text: joined to the current folder when
// relative, "." and ".." steps resolved, links not followed, nothing on disk
// touched. The path as given when the current folder is unknown.
std::filesystem::path absolute_by_text(const std::filesystem::path& path);

// `path` relative to `root` when it lies below it (component by component),
// else the whole path; as text with "/" separators, anything that is not
// UTF-8 shown as U+FFFD. The root itself gives "".
std::string relative_slash_path(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace hv::play
