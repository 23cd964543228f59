#include "play/game/content_entries.h"

#include "play/game/content_frame.h"
#include "play/project_files/json_position.h"

namespace hv::play {

std::vector<std::string> read_content_entries(
    const std::filesystem::path& project, std::string_view kind,
    const std::function<std::optional<std::string>(const ContentEntry&, const std::string&)>& read,
    const std::function<void(const std::string&)>& keep) {
  DataBundle bundle = load_data_bundle(project, kind, list_content_files(project / std::string(kind), "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure = entry.text ? read(entry, *entry.text) : entry.text.error().message;
    if (!failure) continue;
    if (entry.from_bundle) failure = strip_json_position(*failure);
    keep(entry.asset_name);
    errors.push_back(std::move(*failure));
  }
  return errors;
}

}  // namespace hv::play
