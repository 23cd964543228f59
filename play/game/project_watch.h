#pragma once
// Noticing what changed in a project on disk. A snapshot maps each project
// file to its last-write time; the thread "halvern-watch" takes a fresh one
// every half second and hands it over, and the game compares the newest
// with the one it kept. The game's own writes bump a generation and rescan
// at once, so they are not taken for outside edits and snapshots taken
// before them are dropped. Times are compared to the nanosecond; no change
// notification service is used.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/result.h"
#include "platform/threads/channel.h"

namespace hv::play {

// Nanoseconds since the epoch of a file's last write.
using FileTime = int64_t;
// Project-relative path with "/" separators -> last-write time, in byte
// order of the paths.
using FileSnapshot = std::map<std::string, FileTime, std::less<>>;

// What a snapshot covers, relative to the project folder: files are
// recorded, folders walked (8 levels of subfolders), missing paths skipped.
inline constexpr std::array<std::string_view, 34> kProjectLayout = {
    "game.json", "input.json",  "server",   "scenes",   "models",         "scripts",        "sounds",
    "textures",  "materials",   "ui",       "data",     "lang",           "dialogue",       "quests",
    "stats.json", "effects",    "particles", "nav.json", "ai",            "anims",          "motions",
    "cells",     "weather",     "prefabs",  "sequences", "audio.json",    "ragdolls",       "models.json",
    "materials.json", "sounds.json", "particles.json", "prefabs.json", "effects.json", "ai.json"};

inline constexpr int kWatchFolderDepth = 7;  // a folder this deep is read; its subfolders are not

// The layout, then the extra path when there is one.
FileSnapshot scan_project_files(const std::filesystem::path& root, const std::optional<std::string>& extra_path);
// Adds the files of `folder`, and of its subfolders while `depth` <= 7, with
// keys relative to `root`. Links are recorded as files, never entered.
void scan_folder_times(const std::filesystem::path& root, const std::filesystem::path& folder,
                       FileSnapshot& snapshot, int depth);

// The paths that changed between two snapshots: new or retimed paths of the
// fresh one in key order, then the paths it lost.
std::vector<std::string> changed_paths(const FileSnapshot& kept, const FileSnapshot& fresh);

// Shared by the game and its watcher thread; the game is the only writer.
struct WatchShared {
  std::mutex mutex;
  std::condition_variable wake;  // the game going away ends the thread's sleep
  uint64_t generation = 0;
  std::optional<std::string> extra_path;
  bool stop = false;
};

struct SnapshotMessage {
  uint64_t generation = 0;
  FileSnapshot snapshot;
};

// The game's end of a running watcher thread. Dropping it stops the thread
// and waits for it.
class WatcherLink {
 public:
  WatcherLink(std::shared_ptr<Channel<SnapshotMessage>> snapshots, std::shared_ptr<WatchShared> shared,
              std::thread thread);
  WatcherLink(const WatcherLink&) = delete;
  WatcherLink& operator=(const WatcherLink&) = delete;
  ~WatcherLink();

  std::shared_ptr<Channel<SnapshotMessage>> snapshots;
  std::shared_ptr<WatchShared> shared;

 private:
  std::thread thread_;
};

inline constexpr std::chrono::milliseconds kWatchPeriod{500};

struct WatchState {
  std::unique_ptr<WatcherLink> watcher;  // none: every poll scans at once
  std::filesystem::path root;
  // One more path to watch: a scene's cells folder outside "cells".
  std::optional<std::string> extra_path;
  FileSnapshot snapshot;  // the one last accepted
  uint64_t generation = 0;
};

// Starts "halvern-watch" for the state's project: a scan at once, then one
// every `period`, each sent with the generation it was taken for.
Status start_watcher(WatchState& watch, std::chrono::milliseconds period = kWatchPeriod);

// The newest snapshot to compare: a scan now without a watcher; with one,
// the last waiting snapshot of the current generation, or nothing.
std::optional<FileSnapshot> newest_snapshot(WatchState& watch);

// After the game's own writes: a new generation, a fresh snapshot kept
// without reloading anything, and the watcher told.
void refresh_watch_snapshot(WatchState& watch);

// Whether a project-relative path lies in what a snapshot covers: a layout
// entry or the extra path, or a path below one of them.
bool is_watched_path(const WatchState& watch, std::string_view path);

// Whether the file at a project-relative path was written since the kept
// snapshot took its time: a change on disk the next poll loads. False for
// a path the snapshot does not hold, and for a file gone since.
bool changed_since_kept(const WatchState& watch, std::string_view path);

// After a command wrote, moved or deleted one project file: a new
// generation (the watcher told, so its older scans are dropped), and the
// file's time recorded in the snapshot at once when the path is watched,
// or the path removed when the file is gone.
void record_written_path(WatchState& watch, std::string_view path);

}  // namespace hv::play
