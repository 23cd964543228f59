#include "editor/collab/file_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "editor/collab/sync_paths.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/os/clock.h"
#include "platform/text/base64.h"
#include "platform/text/fnv1a.h"

namespace hv::editor {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConflicts = ".halvern/collab-conflicts";

std::string reason(std::string_view path, std::string_view why) {
  std::string out(path);
  out += ": ";
  out += why;
  return out;
}

bool unsigned_member(const json::Value& object, std::string_view key, std::uint64_t& out) {
  const json::Value* v = object.find(key);
  if (!v || v->kind() != json::Kind::PosInt) return false;
  out = v->number().u;
  return true;
}

// "a/b/c.json" -> "a/b" and "c.json".
std::pair<std::string, std::string> split_last(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Writes `bytes` to `relative` in the project through the hidden temporary
// ".<name>.collab-tmp", making the folders on the way; links are never
// followed. The error is the system's text.
Status write_through_temporary(const fs::path& project, const std::string& relative, std::string_view bytes) {
  const auto [folder, name] = split_last(relative);
  auto dir = open_project_folder(project, folder, true, ProjectLinks::none);
  if (!dir) return std::unexpected(dir.error());
  AtomicOptions options;
  options.prefix = ".";
  options.suffix = ".collab-tmp";
  auto file = AtomicFile::create_in(dir->fd(), name, options);
  if (!file) return std::unexpected(file.error());
  if (auto s = file->write(bytes); !s) return s;
  return file->commit();
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) { return fnv1a64(bytes); }

FileSyncState::FileSyncState(fs::path project) : project_(std::move(project)) {
  const std::int64_t now = unix_seconds();
  stamp_ = std::to_string(now < 0 ? 0 : now);
}

SyncOutcome FileSyncState::receive_file_part(std::uint64_t sender, const json::Value& message) {
  const json::Value* path_value = message.find("path");
  if (!path_value || !path_value->is_string()) return SyncOutcome::error("a file message without a path");
  const std::string path(path_value->as_string());
  if (auto refused = check_sync_path(path)) return SyncOutcome::error(std::move(*refused));
  const Key key{sender, path};
  auto drop = [&](std::string_view why) {
    pending_.erase(key);
    return SyncOutcome::error(reason(path, why));
  };
  std::uint64_t offset = 0, total = 0;
  if (!unsigned_member(message, "offset", offset)) return drop("no offset");
  if (!unsigned_member(message, "total", total)) return drop("no total");
  const json::Value* data = message.find("data");
  std::optional<std::string> bytes = data && data->is_string() ? decode_base64(data->as_string()) : std::nullopt;
  if (!bytes) return drop("data is not base64");
  if (total > kSyncFileBytes) return drop("is over the 16 MB sync limit");
  if (bytes->size() > kSyncPartBytes) return drop("sent a part over 512 KiB");

  auto it = pending_.find(key);
  if (offset == 0) {
    if (it == pending_.end() && pending_.size() >= kPendingFiles) {
      return SyncOutcome::error(reason(path, "too many files arriving at once"));
    }
    Incoming fresh;
    fresh.bytes.reserve(total);
    fresh.total = total;
    it = pending_.insert_or_assign(key, std::move(fresh)).first;
  }
  if (it == pending_.end()) return SyncOutcome::error(reason(path, "a part arrived without its start"));
  Incoming& in = it->second;
  if (in.total != total || in.bytes.size() != offset) return drop("parts arrived out of order");
  in.bytes.append(*bytes);
  if (in.bytes.size() > in.total) return drop("more bytes than its size");
  if (in.bytes.size() < in.total) return SyncOutcome::nothing();
  const std::string whole = std::move(in.bytes);
  pending_.erase(it);
  return write_received_file(path, whole);
}

SyncOutcome FileSyncState::write_received_file(const std::string& path, const std::string& bytes) {
  const std::uint64_t hash = content_hash(bytes);
  auto target = project_path(project_, path);
  if (!target) return SyncOutcome::error(target.error().message);
  struct stat st{};
  if (::lstat(target->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SyncOutcome::error(reason(path, "a folder is in the way"));
    if (!S_ISREG(st.st_mode)) return SyncOutcome::error(reason(path, "something that is not a file is in the way"));
    bool keep = true;
    if (static_cast<std::uint64_t>(st.st_size) <= kSyncFileBytes) {
      if (auto local = read_file_no_link(*target)) {
        const std::uint64_t local_hash = content_hash(*local);
        if (local_hash == hash) {
          // Equal files cost one read and no write.
          known_[path] = hash;
          return SyncOutcome::done(path);
        }
        auto known = known_.find(path);
        // Untouched since this member last wrote or sent it: no copy.
        keep = known == known_.end() || known->second != local_hash;
      }
    }
    if (keep) {
      if (std::string failed = keep_conflict_copy(path, *target); !failed.empty()) return SyncOutcome::error(failed);
    }
  }
  if (auto s = write_through_temporary(project_, path, bytes); !s) return SyncOutcome::error(reason(path, s.error().message));
  known_[path] = hash;
  ++files_written_;
  bytes_written_ += bytes.size();
  return SyncOutcome::done(path);
}

std::string FileSyncState::keep_conflict_copy(const std::string& path, const fs::path& local) {
  if (folder_.empty()) {
    // The first copy of this connection claims a folder of its own: one
    // made by another connection of the same second keeps its copies.
    auto base = open_project_folder(project_, kConflicts, true, ProjectLinks::none);
    if (!base) return std::string(kConflicts) + ": " + base.error().message;
    for (int n = 1;; ++n) {
      const std::string name = n == 1 ? stamp_ : stamp_ + "-" + std::to_string(n);
      if (::mkdirat(base->fd(), name.c_str(), 0755) == 0) {
        folder_ = name;
        break;
      }
      if (errno != EEXIST) return std::string(kConflicts) + "/" + name + ": " + system_error_text(errno);
    }
  }
  const std::string copy_path = std::string(kConflicts) + "/" + folder_ + "/" + path;
  auto destination = project_path(project_, copy_path);
  if (!destination) return destination.error().message;
  auto bytes = read_file_no_link(local);
  if (!bytes) return copy_path + ": " + bytes.error().message;
  if (auto s = write_through_temporary(project_, copy_path, *bytes); !s) return copy_path + ": " + s.error().message;
  kept_.push_back(path);
  return {};
}

SyncOutcome FileSyncState::receive_delete(std::uint64_t sender, const json::Value& message) {
  const json::Value* path_value = message.find("path");
  if (!path_value || !path_value->is_string()) return SyncOutcome::error("a delete message without a path");
  const std::string path(path_value->as_string());
  if (auto refused = check_sync_path(path)) return SyncOutcome::error(std::move(*refused));
  pending_.erase(Key{sender, path});
  auto target = project_path(project_, path);
  if (!target) return SyncOutcome::error(target.error().message);
  struct stat st{};
  if (::lstat(target->c_str(), &st) != 0) return SyncOutcome::nothing();
  if (S_ISDIR(st.st_mode)) return SyncOutcome::error(reason(path, "not a file, so it was not deleted"));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kSyncFileBytes) return SyncOutcome::nothing();
  if (std::string failed = keep_conflict_copy(path, *target); !failed.empty()) return SyncOutcome::error(failed);
  if (::unlink(target->c_str()) != 0) return SyncOutcome::error(reason(path, system_error_text(errno)));
  known_.erase(path);
  peer_deleted_.insert(path);
  return SyncOutcome::done(path);
}

void FileSyncState::forget_member(std::uint64_t sender) {
  std::erase_if(pending_, [sender](const auto& entry) { return entry.first.first == sender; });
}

bool FileSyncState::note_local_change(const std::string& path, std::uint64_t hash) {
  auto [it, added] = known_.try_emplace(path, hash);
  if (!added && it->second == hash) return false;
  it->second = hash;
  return true;
}

bool FileSyncState::note_local_delete(const std::string& path) {
  known_.erase(path);
  return peer_deleted_.erase(path) == 0;
}

}  // namespace hv::editor
