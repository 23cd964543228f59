#pragma once
// The copy of the engine program that an export names after the game. A
// console-subsystem Windows program is made a windowed one that carries the
// game's version texts and icon; any other program (the Linux ELF program
// among them) stays byte for byte as copied.

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/branding/icon.h"
#include "play/project_files/manifest.h"
#include "play/pe/resource_tree.h"
#include "play/pe/version_block.h"

namespace hv::play {

// The prefix of every failure that the program copy reports.
std::string program_copy_error(std::string_view text);

// FileDescription, ProductName, InternalName and OriginalFilename always;
// FileVersion and ProductVersion with a version; CompanyName and
// LegalCopyright when set. A version that does not parse gives the
// numbers 0.0.0.0 and its text as written.
VersionInfo set_version_strings(const Manifest& manifest, std::string_view product_name,
                                std::string_view exe_file_name);

// Replaces every version resource with one: type 16, name 1, language 1033.
Status apply_version_block(ResourceTree& tree, const VersionInfo& info);

// Replaces every icon and icon group: image k as type 3, name k; the group
// as type 14, name 1; language 1033.
void apply_icons(ResourceTree& tree, const std::vector<IconImage>& images);
std::string icon_group_bytes(const std::vector<IconImage>& images);

// Rewrites the copy in place. Failures read "the exe could not take the
// game's name and icon: <why>", or "<copy path>: <why>" for reading and
// writing the file; the plain copy is then left as it was.
Status build_export_exe(const std::filesystem::path& copy, const std::filesystem::path& game,
                        const Manifest& manifest, std::string_view product_name, std::string_view exe_file_name);

// The largest icon image (256 pixels at most) as <stem>.png beside the
// program, for desktops that show a program's icon from a file beside it.
// Nothing happens when the manifest names no icon.
Status write_icon_beside(const std::filesystem::path& png_path, const std::filesystem::path& game,
                         const Manifest& manifest);

}  // namespace hv::play
