#include "play/saves/data_file_update.h"

#include <string>
#include <utility>
#include <vector>

#include "json/text/writer.h"
#include "platform/fs/project_file.h"
#include "play/project_files/data_bundle.h"
#include "platform/fs/project_backup.h"

namespace hv::play {
namespace {

// Pretty JSON whose lines after the first sit two blanks further in.
std::string indented(const json::Value& value) {
  const std::string text = json::to_text(value, json::Style::Pretty);
  std::string out;
  out.reserve(text.size() + 64);
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

Result<std::optional<std::filesystem::path>> update_json_data_file(const std::filesystem::path& project,
                                                                   std::string_view kind, std::string_view name,
                                                                   const json::Value& value) {
  if (!data_file_path(project, kind)) return std::optional<std::filesystem::path>();
  const std::string label = std::string(kind) + ".json";
  // Read and written by the project helpers, never through a link.
  Result<std::string> text = read_bundle_file(project, kind);
  if (!text) return std::unexpected(text.error());
  auto entries = read_bundle_members(label, *text);
  if (!entries) return std::unexpected(entries.error());
  bool found = false;
  for (const BundleMember& entry : *entries) found = found || entry.name == name;
  if (!found) return std::optional<std::filesystem::path>();

  std::string out = "{\n";
  for (size_t i = 0; i < entries->size(); ++i) {
    const BundleMember& entry = (*entries)[i];
    out += "  ";
    json::append_text(out, json::Value(entry.name));
    out += ": ";
    out += indented(entry.name == name ? value : entry.value);
    if (i + 1 < entries->size()) out += ',';
    out += '\n';
  }
  out += "}\n";
  // The version replaced is kept, so backups, restore and rollback cover it.
  if (Status written = write_file_with_backup(project, label, out); !written) return std::unexpected(written.error());
  return std::optional<std::filesystem::path>(project / label);
}

}  // namespace hv::play
