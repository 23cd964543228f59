#pragma once
// Finding an outside program by name the way a user's shell would, but only
// in folders named by absolute PATH entries: an empty, "." or other relative
// entry would make the lookup depend on the folder a child starts in, which
// for tools run inside a project is a folder anyone can put files into.

#include <filesystem>
#include <optional>
#include <string_view>

namespace hv {

// The first executable regular file `name` in an absolute entry of
// `search_path` (a PATH value, entries split at ":"); none when no entry
// holds one.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path);
// The same on this program's own PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace hv
