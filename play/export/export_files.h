#pragma once
// What an export copies out of a game folder, and the copying itself. Links
// inside the game are never followed: the copy skips them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/export/export_info.h"
#include "play/game/project_watch.h"  // kProjectLayout: what the engine reads

namespace hv::play {

// Tool and editor entries: never exported, always reported.
inline constexpr std::array<std::string_view, 8> kLeftOutNames = {
    ".git", "saves", "server", ".halvern", ".gitignore", "notes.json", "screenshots", "Halvern.toml",
};

struct ExportLists {
  std::vector<std::string> included;  // copied
  std::vector<std::string> left_out;  // tool entries
  std::vector<std::string> not_read;  // everything else; reported as a warning
};

// Sorts the game folder's top-level entries into the three lists (each
// sorted by bytes); the top folder of the manifest's icon is included.
Result<ExportLists> list_export_files(const std::filesystem::path& game);

// Copies one entry (a file, or a folder with everything below it) and
// returns the number of files copied. Links are skipped.
Result<std::uint64_t> copy_export_files(const std::filesystem::path& source, const std::filesystem::path& destination);

// The files the exported program needs beside it, copied from the running
// program's folder when they are there.
inline constexpr std::array<std::string_view, 1> kRuntimeFiles = {"THIRD-PARTY-NOTICES.txt"};

// Copies the runtime files that exist; returns the names that were missing.
Result<std::vector<std::string>> copy_runtime_files(const std::filesystem::path& program,
                                                   const std::filesystem::path& out);

// export.json, pretty-printed in field order with a final line feed.
std::string export_json_text(const ExportInfo& info);
Status write_export_json(const std::filesystem::path& out, const ExportInfo& info);

// Bytes below the folder (links count only themselves, never what they
// point at); what cannot be listed is left out of the figure.
std::uint64_t folder_size(const std::filesystem::path& folder);

}  // namespace hv::play
