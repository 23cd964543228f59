/*
 * Runs one kind's bundle members and files through a loader's callbacks, turning each failure into
 * an error line while the remaining entries still load.
 */
#include "play/game/content_entries.h"

#include "play/game/content_frame.h"
#include "play/project_files/json_position.h"

namespace hv::play {

std::vector<std::string> read_content_entries(
    const std::filesystem::path& project, std::string_view kind,
    const std::function<Status(const ContentEntry&, const std::string&)>& read,
    const std::function<void(const std::string&)>& keep) {
  DataBundle bundle = load_data_bundle(project, kind, list_content_files(project / std::string(kind), "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  for (const ContentEntry& entry : bundle.entries) {
    // An entry whose text could not be read fails here without calling read, then takes the same
    // path as one that read refused.
    Status filed = entry.text ? read(entry, *entry.text) : Status(std::unexpected(entry.text.error()));
    if (filed) continue;
    std::string failure = std::move(filed.error().message);
    if (entry.from_bundle) failure = strip_json_position(failure);
    keep(entry.asset_name);
    errors.push_back(std::move(failure));
  }
  return errors;
}

}  // namespace hv::play
