/*
 * Tells a file's kind from its name alone; the file is not opened and need not exist. The name is
 * cut at its last dot, the rest is lowered and looked up in a fixed table, and whatever falls
 * through ends as Other.
 */
#include "editor/values/file_kind.h"


#include <string>
#include <utility>

#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"

namespace hv::editor {

namespace {

// Entries are lower case and without the dot, because the lookup compares them byte for byte with
// a lowered extension; one written "PNG" would not match.
constexpr std::pair<std::string_view, FileKind> kExtensions[] = {
    {"md", FileKind::Text},    {"rs", FileKind::Text},     {"go", FileKind::Text},    {"py", FileKind::Text},
    {"js", FileKind::Text},    {"ts", FileKind::Text},     {"txt", FileKind::Text},   {"csv", FileKind::Text},
    {"tsv", FileKind::Text},   {"yml", FileKind::Text},    {"ron", FileKind::Text},   {"lua", FileKind::Text},
    {"xml", FileKind::Text},   {"css", FileKind::Text},    {"ini", FileKind::Text},   {"cfg", FileKind::Text},
    {"log", FileKind::Text},   {"json", FileKind::Text},   {"luau", FileKind::Text},  {"rhai", FileKind::Text},
    {"wgsl", FileKind::Text},  {"toml", FileKind::Text},   {"yaml", FileKind::Text},  {"glsl", FileKind::Text},
    {"hlsl", FileKind::Text},  {"html", FileKind::Text},   {"gltf", FileKind::Model}, {"glb", FileKind::Model},
    {"png", FileKind::Image},  {"jpg", FileKind::Image},   {"jpeg", FileKind::Image}, {"hdr", FileKind::Image},
    {"exr", FileKind::Image},  {"ktx2", FileKind::Image},  {"wav", FileKind::Audio},  {"ogg", FileKind::Audio},
    {"mp3", FileKind::Audio},  {"flac", FileKind::Audio},
};

}  // namespace

FileKind file_kind_for_path(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return FileKind::Other;
  // The last dot counts: "level.backup.json" gives "json" and is Text, while "level.json.bak"
  // gives "bak" and is Other.
  const std::size_t dot = name.rfind('.');
  // A dot at index 0 marks a hidden file, so ".json" has no extension.
  if (dot == std::string::npos || dot == 0) return FileKind::Other;
  const std::string ext = ascii_lower(std::string_view(name).substr(dot + 1));
  // "notes." reaches this with an empty extension.
  if (ext.empty() || lossy_utf8(ext) != ext) return FileKind::Other;
  for (const auto& [known, kind] : kExtensions)
    if (known == ext) return kind;
  return FileKind::Other;
}

std::string_view file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::Text: return "text";
    case FileKind::Model: return "model";
    case FileKind::Image: return "image";
    case FileKind::Audio: return "audio";
    case FileKind::Other: break;
  }
  return "other";
}

}  // namespace hv::editor
