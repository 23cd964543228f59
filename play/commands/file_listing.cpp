#include "play/commands/file_listing.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "play/files/project_text_files.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

bool never_entered(std::string_view name) {
  return name == "saves" || name == "target" || name == "screenshots" || name == "node_modules";
}

uint64_t unix_millis(fs::file_time_type t) {
  const auto since = std::chrono::file_clock::to_sys(t).time_since_epoch();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

}  // namespace

void list_project_files(const fs::path& root, const fs::path& folder, json::Value& entries, int level) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (entries.size() >= kListedFilesLimit) return;
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    std::error_code kind_ec;
    const fs::file_status status = entry.symlink_status(kind_ec);
    if (kind_ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      if (level < kListedFolderDepth && !never_entered(name)) list_project_files(root, entry.path(), entries, level + 1);
      continue;
    }
    if (!fs::is_regular_file(status) || !is_text_file_path(name)) continue;
    std::error_code size_ec, time_ec;
    const uintmax_t size = entry.file_size(size_ec);
    const fs::file_time_type written = entry.last_write_time(time_ec);
    if (size_ec || time_ec) continue;
    json::Value out = json::Value::object();
    out.set("modified", unix_millis(written));
    out.set("path", entry.path().lexically_relative(root).generic_string());
    out.set("size", static_cast<uint64_t>(size));
    entries.push_back(std::move(out));
  }
}

json::Value run_files_command(const fs::path& root) {
  json::Value entries = json::Value::array();
  list_project_files(root, root, entries, 0);
  std::vector<json::Value> sorted(entries.items().begin(), entries.items().end());
  std::sort(sorted.begin(), sorted.end(), [](const json::Value& a, const json::Value& b) {
    return a.find("path")->as_string() < b.find("path")->as_string();
  });
  json::Value files = json::Value::array();
  for (json::Value& v : sorted) files.push_back(std::move(v));
  std::error_code ec;
  const fs::path canonical = fs::canonical(root, ec);
  json::Value out = json::Value::object();
  out.set("files", std::move(files));
  out.set("root", (ec ? root : canonical).string());
  out.set("truncated", sorted.size() >= kListedFilesLimit);
  return out;
}

}  // namespace hv::play
