/*
 * Turns a project folder into a map of file times and finds edits by comparing two such maps. A
 * background loop scans and sends each map through a channel with the generation it read
 * beforehand; the game side drains the channel and keeps only maps of its current generation. The
 * generation, extra path and stop flag cross threads under one mutex, while the rest of WatchState
 * is not handed to the thread. Code that changes the extra path must raise the generation
 * afterwards for the thread to see it.
 */
#include "play/game/project_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/text/utf8.h"
#include "platform/threads/named.h"
#include "play/project_files/project_path.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

FileTime time_of(const struct stat& st) {
  // The cast comes first so the product is taken in 64 bits: 2 s and 5 ns give 2000000005.
  return static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Walks one open folder whose files are keyed under `prefix` ("textures/").
void scan_open_folder(int dir_fd, const std::string& prefix, FileSnapshot& snapshot, int depth) {
  // On success the stream owns dir_fd and closedir closes it; only on failure must it be closed
  // here.
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // An entry that vanished since readdir is skipped, so a comparison sees it as lost.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A layout folder starts at depth 0, so folders entered from depth 7 run at 8 and go no
      // deeper.
      if (depth > kWatchFolderDepth) continue;
      // O_NOFOLLOW makes the open fail if the folder was swapped for a link after the fstatat.
      const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) scan_open_folder(sub, prefix + lossy_utf8(name) + "/", snapshot, depth + 1);
      continue;
    }
    snapshot.insert_or_assign(prefix + lossy_utf8(name), time_of(st));
  }
  ::closedir(dir);
}

void scan_entry(const fs::path& root, std::string_view entry, FileSnapshot& snapshot) {
  const fs::path joined = root / std::string(entry);
  struct stat st {};
  // Unlike the walk below it, this follows links, so a layout entry that links to a folder is
  // walked.
  if (::stat(joined.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    scan_folder_times(root, joined, snapshot, 0);
    return;
  }
  snapshot.insert_or_assign(std::string(entry), time_of(st));
}

void watch_loop(fs::path root, std::shared_ptr<Channel<SnapshotMessage>> out, std::shared_ptr<WatchShared> shared,
                std::chrono::milliseconds period) {
  for (;;) {
    uint64_t generation = 0;
    std::optional<std::string> extra;
    {
      // The lock covers only the copying, so the game never waits for a scan. A bump during the
      // scan leaves the older number on its result.
      std::lock_guard lock(shared->mutex);
      if (shared->stop) return;
      generation = shared->generation;
      extra = shared->extra_path;
    }
    if (!out->send({generation, scan_project_files(root, extra)})) return;
    std::unique_lock lock(shared->mutex);
    // The predicate is tested before sleeping, so a stop set during the scan ends the loop at
    // once; a timeout starts the next round.
    if (shared->wake.wait_for(lock, period, [&] { return shared->stop; })) return;
  }
}

}  // namespace

void scan_folder_times(const fs::path& root, const fs::path& folder, FileSnapshot& snapshot, int depth) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  std::string prefix = relative_slash_path(root, folder);
  if (!prefix.empty()) prefix += '/';
  scan_open_folder(fd, prefix, snapshot, depth);
}

FileSnapshot scan_project_files(const fs::path& root, const std::optional<std::string>& extra_path) {
  FileSnapshot snapshot;
  for (std::string_view entry : kProjectLayout) scan_entry(root, entry, snapshot);
  if (extra_path) scan_entry(root, *extra_path, snapshot);
  return snapshot;
}

std::vector<std::string> changed_paths(const FileSnapshot& kept, const FileSnapshot& fresh) {
  std::vector<std::string> out;
  for (const auto& [path, time] : fresh) {
    auto it = kept.find(path);
    // Any difference counts, so a file put back with an older time is reported too.
    if (it == kept.end() || it->second != time) out.push_back(path);
  }
  for (const auto& [path, time] : kept)
    if (!fresh.contains(path)) out.push_back(path);
  return out;
}

WatcherLink::WatcherLink(std::shared_ptr<Channel<SnapshotMessage>> snapshots_, std::shared_ptr<WatchShared> shared_,
                         std::thread thread)
    : snapshots(std::move(snapshots_)), shared(std::move(shared_)), thread_(std::move(thread)) {}

WatcherLink::~WatcherLink() {
  {
    // Setting the flag under the mutex keeps it from falling between the thread's test and its
    // sleep, where the notify would be lost.
    std::lock_guard lock(shared->mutex);
    shared->stop = true;
  }
  shared->wake.notify_all();
  snapshots->close();
  if (thread_.joinable()) thread_.join();
}

Status start_watcher(WatchState& watch, std::chrono::milliseconds period) {
  auto snapshots = std::make_shared<Channel<SnapshotMessage>>();
  auto shared = std::make_shared<WatchShared>();
  shared->generation = watch.generation;
  shared->extra_path = watch.extra_path;
  std::thread thread;
  try {
    // The thread gets its own copy of the root and shares ownership of the rest, so it holds no
    // reference to WatchState.
    thread = spawn_named("halvern-watch", [root = watch.root, snapshots, shared, period] {
      watch_loop(root, snapshots, shared, period);
    });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  watch.watcher = std::make_unique<WatcherLink>(std::move(snapshots), std::move(shared), std::move(thread));
  return {};
}

std::optional<FileSnapshot> newest_snapshot(WatchState& watch) {
  if (!watch.watcher) return scan_project_files(watch.root, watch.extra_path);
  std::optional<FileSnapshot> newest;
  // With generation 5 and waiting messages of 4, 5 and 5, the last is returned; an empty result
  // means nothing new, not an empty project.
  while (std::optional<SnapshotMessage> m = watch.watcher->snapshots->try_recv())
    if (m->generation == watch.generation) newest = std::move(m->snapshot);
  return newest;
}

namespace {

// A new generation, passed to the watcher with the extra path.
void raise_generation(WatchState& watch) {
  ++watch.generation;
  if (!watch.watcher) return;
  std::lock_guard lock(watch.watcher->shared->mutex);
  watch.watcher->shared->generation = watch.generation;
  watch.watcher->shared->extra_path = watch.extra_path;
}

bool is_at_or_below(std::string_view path, std::string_view entry) {
  // The slash test keeps "database" from matching "data", while "data/a.json" does match.
  return path.starts_with(entry) && (path.size() == entry.size() || path[entry.size()] == '/');
}

}  // namespace

void refresh_watch_snapshot(WatchState& watch) {
  raise_generation(watch);
  watch.snapshot = scan_project_files(watch.root, watch.extra_path);
}

bool is_watched_path(const WatchState& watch, std::string_view path) {
  for (std::string_view entry : kProjectLayout)
    if (is_at_or_below(path, entry)) return true;
  return watch.extra_path && is_at_or_below(path, *watch.extra_path);
}

bool changed_since_kept(const WatchState& watch, std::string_view path) {
  const auto kept = watch.snapshot.find(path);
  if (kept == watch.snapshot.end()) return false;
  struct stat st {};
  return ::lstat((watch.root / std::string(path)).c_str(), &st) == 0 && time_of(st) != kept->second;
}

void record_written_path(WatchState& watch, std::string_view path) {
  raise_generation(watch);
  // Recording an unwatched path would make the next comparison report it as lost, since no scan
  // contains it.
  if (!is_watched_path(watch, path)) return;
  struct stat st {};
  if (::lstat((watch.root / std::string(path)).c_str(), &st) == 0)
    watch.snapshot.insert_or_assign(std::string(path), time_of(st));
  else if (auto it = watch.snapshot.find(path); it != watch.snapshot.end())
    watch.snapshot.erase(it);
}

}  // namespace hv::play
