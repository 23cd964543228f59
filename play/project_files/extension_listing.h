#pragma once
// The listing of every extension the game can see: the game's own and the
// user's, each with its manifest data, its Markdown pages and its commands,
// plus one error entry for each thing that failed to load. It reads files
// only and never runs a script.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"

namespace hv::play {

// One place extensions are looked up in: its label ("game" or "user"), the
// folder on disk, and the folder as paths in answers show it (the game's
// relative to the project, the user's in full).
struct ExtensionRoot {
  std::string place;
  std::filesystem::path folder;
  std::filesystem::path shown;
};

inline constexpr std::size_t kExtensionPagesLimit = 200;
inline constexpr std::uintmax_t kExtensionPageBytes = 524288;

// {extensions (sorted by id), errors (in the order met)} over `roots`, the
// earlier root winning an id both hold. Never fails as a whole.
json::Value load_extensions(const std::vector<ExtensionRoot>& roots);

// {path, error}.
json::Value extension_error_entry(const std::filesystem::path& path, std::string_view text);

// The names of the regular files (no folders, no links) of `folder` whose
// name ends in ".md" in any letter case; a name that is only ".md" does not
// count. Empty when the folder cannot be listed.
std::vector<std::string> list_doc_files(const std::filesystem::path& folder);

// The page order: "index.md" first, then byte order of the names.
bool doc_page_before(std::string_view a, std::string_view b);

// The text of the first line starting "# ", trimmed; without one, the file
// name without its trailing ".md"s, with '_' and '-' as spaces.
std::string doc_page_title(std::string_view file, std::string_view text);

}  // namespace hv::play
