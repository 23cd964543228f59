#include "play/export/export_files.h"

#include <algorithm>
#include <system_error>

#include "json/read/read.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_size.h"
#include "platform/text/utf8.h"
#include "play/game/opening.h"
#include "play/project_files/manifest.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string path_error(const fs::path& path, const std::error_code& ec) { return path.string() + ": " + ec.message(); }

}  // namespace

Result<ExportLists> list_export_files(const fs::path& game) {
  ExportLists lists;
  std::error_code ec;
  fs::directory_iterator it(game, ec);
  if (ec) return fail(path_error(game, ec));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    std::string name = lossy_utf8(it->path().filename().string());
    if (listed(kLeftOutNames, name))
      lists.left_out.push_back(std::move(name));
    else if (listed(kProjectLayout, name))
      lists.included.push_back(std::move(name));
    else
      lists.not_read.push_back(std::move(name));
  }
  if (ec) return fail(path_error(game, ec));
  // The icon may live in a folder the engine does not otherwise read.
  if (auto manifest = read_manifest(game); manifest && manifest->icon) {
    std::string icon = *manifest->icon;
    std::replace(icon.begin(), icon.end(), '\\', '/');
    std::string top = icon.substr(0, icon.find('/'));
    auto at = std::find(lists.not_read.begin(), lists.not_read.end(), top);
    if (at != lists.not_read.end()) {
      lists.not_read.erase(at);
      lists.included.push_back(std::move(top));
    }
  }
  std::sort(lists.included.begin(), lists.included.end());
  std::sort(lists.left_out.begin(), lists.left_out.end());
  std::sort(lists.not_read.begin(), lists.not_read.end());
  return lists;
}

Result<std::uint64_t> copy_export_files(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(source, ec);
  if (ec) return fail(path_error(source, ec));
  if (fs::is_symlink(st)) return std::uint64_t{0};  // links are never followed out of a game
  if (!fs::is_directory(st)) {
    if (Status copied = copy_file_atomic(source, destination); !copied) return std::unexpected(copied.error());
    return std::uint64_t{1};
  }
  fs::create_directories(destination, ec);
  if (ec) return fail(path_error(destination, ec));
  std::uint64_t count = 0;
  fs::directory_iterator it(source, ec);
  if (ec) return fail(path_error(source, ec));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    auto copied = copy_export_files(it->path(), destination / it->path().filename());
    if (!copied) return copied;
    count += *copied;
  }
  if (ec) return fail(path_error(source, ec));
  return count;
}

Result<std::vector<std::string>> copy_runtime_files(const fs::path& program, const fs::path& out) {
  fs::path from = program.has_parent_path() ? program.parent_path() : fs::path(".");
  std::vector<std::string> missing;
  for (std::string_view name : kRuntimeFiles) {
    std::error_code ec;
    fs::path source = from / name;
    if (!fs::is_regular_file(fs::status(source, ec))) {
      missing.emplace_back(name);
      continue;
    }
    if (Status copied = copy_file_atomic(source, out / name); !copied) return std::unexpected(copied.error());
  }
  return missing;
}

std::string export_json_text(const ExportInfo& info) { return json::to_text(info, json::Style::Pretty) + "\n"; }

Status write_export_json(const fs::path& out, const ExportInfo& info) {
  const fs::path path = out / "export.json";
  if (auto written = write_file_atomic(path, export_json_text(info)); !written)
    return fail(path.string() + ": " + written.error().message);
  return {};
}

std::uint64_t folder_size(const fs::path& folder) {
  std::uint64_t total = 0;
  // The figure is for the report only: what could not be read is left out.
  (void)hv::folder_size(folder, total);
  return total;
}

}  // namespace hv::play
