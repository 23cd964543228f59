#pragma once
// Project text files as commands name them: the caller's path cleaned to a
// slash text, the kinds of file that count as editable text, and one reader
// that gives a file back as {path, text, size, modified}.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

inline constexpr std::uintmax_t kTextFileLimit = 2'097'152;

// Without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// Trimmed, "\" turned to "/", leading "./" pairs removed.
std::string path_to_slash_text(std::string_view path);

// The file name's extension is one of luau, json, md, txt, toml, wgsl,
// gltf, ron, rs, go, mod (any letter case).
bool is_text_file_path(std::string_view path);

// The file name's extension is one of png, jpg, jpeg, glb, wav, ogg, mp3,
// flac, exr, ttf (any letter case).
bool is_asset_file_path(std::string_view path);

// The text kinds, then the asset kinds, as messages list them: "luau, json, ...".
std::string text_kinds_list();
std::string asset_kinds_list();

// (slash text, full path inside the project) for an editable text file.
Result<std::pair<std::string, std::filesystem::path>> resolve_text_file_path(const std::filesystem::path& folder,
                                                                             std::string_view path);

// A file's last write in whole milliseconds since 1970; 0 before.
std::uint64_t modified_millis(const struct stat& st);

// {path, text, size, modified}: the file exactly as stored, at most 2 MB,
// UTF-8; `modified` in milliseconds since 1970 (0 before). The file is
// opened by the walk that checks its path, never through a link.
Result<json::Value> read_project_file_reply(const std::filesystem::path& folder, std::string_view path);

}  // namespace hv::play
