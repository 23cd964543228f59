#pragma once
// Where editor.json lies and how it is read and written: under the roaming
// data folder, in "Halvern Engine/config"; replaced whole through
// editor.json.tmp and a rename.

#include <filesystem>
#include <optional>

#include "editor/prefs/prefs.h"
#include "platform/core/result.h"

namespace hv::editor {

// None when the user has no roaming data folder (no home).
std::optional<std::filesystem::path> editor_prefs_path();

// The file's preferences; a missing file gives the defaults. An error reads
// "<path>: <the system's text or the reader's description>".
Result<Prefs> read_prefs_file(const std::filesystem::path& path);

// Writes the whole file, making its folders; an error reads "<path>: <the
// system's text>".
Status write_prefs_file(const std::filesystem::path& path, const Prefs& prefs);

}  // namespace hv::editor
