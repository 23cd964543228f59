#include "play/saves/checkpoints.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "json/read/read.h"
#include "platform/text/quote.h"
#include "platform/fs/files.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kUnstampedFolders{"saves", "target", "screenshots", "node_modules"};

uint64_t stamp_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

bool is_checkpoint_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

json::Form<Stamp> json_form(json::Tag<Stamp>) {
  static const json::Field<Stamp> fields[] = {
      {"size", &Stamp::size, json::required},
      {"modified", &Stamp::modified, json::required},
  };
  static const auto form = json::record<Stamp>("Stamp", fields, {.declaration_order = true});
  return form;
}

json::Form<Checkpoint> json_form(json::Tag<Checkpoint>) {
  static const json::Field<Checkpoint> fields[] = {
      {"name", &Checkpoint::name, json::required},         {"made", &Checkpoint::made, json::required},
      {"tick", &Checkpoint::tick, json::required},         {"entities", &Checkpoint::entities, json::required},
      {"save", &Checkpoint::save, json::required},         {"files", &Checkpoint::files, json::required},
  };
  static const auto form = json::record<Checkpoint>("Checkpoint", fields, {.declaration_order = true});
  return form;
}

Status check_checkpoint_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || !std::all_of(name.begin(), name.end(), is_checkpoint_char))
    return fail("checkpoint name " + hv::quote(name) + " must be 1 to 64 letters, digits, _ or -");
  return {};
}

fs::path checkpoint_path(const fs::path& project, std::string_view name) {
  return project / ".halvern" / "checkpoints" / (std::string(name) + ".json");
}

Status collect_file_stamps(const fs::path& project, const fs::path& folder, Stamps& map, int depth) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kCheckpointDepth) continue;
      if (std::find(kUnstampedFolders.begin(), kUnstampedFolders.end(), name) != kUnstampedFolders.end()) continue;
      if (Status s = collect_file_stamps(project, path, map, depth + 1); !s) return s;
      continue;
    }
    if (map.size() >= kCheckpointFileLimit)
      return fail("the project has more than " + std::to_string(kCheckpointFileLimit) +
                  " files; a checkpoint cannot track them");
    map[path.lexically_relative(project).generic_string()] = Stamp{static_cast<uint64_t>(st.st_size), stamp_ms(st)};
  }
  return {};
}

Result<fs::path> write_checkpoint(const fs::path& project, const Checkpoint& checkpoint) {
  if (Status s = check_checkpoint_name(checkpoint.name); !s) return std::unexpected(s.error());
  const fs::path path = checkpoint_path(project, checkpoint.name);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail(path.parent_path().string() + ": " + ec.message());
  if (Status s = write_file_atomic(path, json::to_text(checkpoint)); !s) return fail(path.string() + ": " + s.error().message);
  return path;
}

Result<Checkpoint> read_checkpoint_manifest(std::string_view text) { return json::read_text<Checkpoint>(text); }

std::vector<Checkpoint> list_checkpoints(const fs::path& project) {
  std::vector<Checkpoint> out;
  std::error_code ec;
  for (fs::directory_iterator it(project / ".halvern" / "checkpoints", ec), end; !ec && it != end; it.increment(ec)) {
    Result<std::string> text = read_file(it->path());
    if (!text) continue;
    if (Result<Checkpoint> checkpoint = read_checkpoint_manifest(*text)) out.push_back(std::move(*checkpoint));
  }
  std::sort(out.begin(), out.end(), [](const Checkpoint& a, const Checkpoint& b) {
    if (a.made != b.made) return a.made > b.made;
    return a.name < b.name;
  });
  return out;
}

}  // namespace hv::play
