#pragma once
// What a file holds, told by its name's extension alone: the chat's
// attachments, the Docs and the Workshop decide by it how to show or pass
// a file on.

#include <filesystem>
#include <string_view>

namespace hv::editor {

enum class FileKind { Text, Model, Image, Audio, Other };

// By the extension in ASCII lower case; Other for a name without one, a
// name whose only dot leads it, "..", or an extension that is not UTF-8.
FileKind file_kind_for_path(const std::filesystem::path& path);

std::string_view file_kind_name(FileKind kind);

}  // namespace hv::editor
