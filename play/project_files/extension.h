#pragma once
// Extensions: folders of Luau scripts (and Markdown pages) that add shared
// script functions and named commands to a game. Each is one subfolder of a
// game's extensions/ folder, named by its id, with its manifest
// extension.json.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::play {

struct ExtensionCommand {
  std::string name;    // as the user invokes it, matched exactly
  std::string script;  // relative path of its .luau script
  std::optional<std::string> about;
};

// extension.json; unknown members are refused.
struct ExtensionManifest {
  std::string id;
  std::string name;
  std::string version;
  std::optional<std::string> description;
  std::string docs = "docs";
  std::vector<std::string> scripts;  // library scripts, run in this order
  std::vector<ExtensionCommand> commands;
};

json::Form<ExtensionCommand> json_form(json::Tag<ExtensionCommand>);
json::Form<ExtensionManifest> json_form(json::Tag<ExtensionManifest>);

inline constexpr std::size_t kExtensionManifestLimit = 65536;
inline constexpr std::size_t kExtensionScriptLimit = 262144;

// Non-empty, only a-z, 0-9 and "-", and no Windows device name (com0 and
// lpt0 pass).
bool is_valid_extension_id(std::string_view id);

// The extension in `folder`: nothing when the folder or its extension.json
// does not exist; an error when the folder is a link ("the extension folder
// is a link, which games may not use"), the manifest is larger than 64 KB,
// does not read, or its id breaks the rule or differs from the folder's
// name.
Result<std::optional<ExtensionManifest>> load_extension(const std::filesystem::path& folder);

// One of the extension's scripts: "<path> must be a .luau file" (quoted), a
// path refused inside the extension folder, "<path>: larger than 256 KB",
// or "<path>: <system error>" (the path as written).
Result<std::string> extension_command_script(const std::filesystem::path& folder, std::string_view path);

// The subfolders of `folder` as full paths, in the order the folder lists
// them; links to folders are not subfolders. Nothing when it cannot be listed.
std::optional<std::vector<std::filesystem::path>> list_subfolders(const std::filesystem::path& folder);

}  // namespace hv::play
