#pragma once
// The receiving side of project file sync, one per connection to a
// session: files arrive from peers in parts (at most 512 KiB each, 16 MiB a
// file) and are written whole, through a hidden temporary beside the
// target and a rename, so nothing ever reads half a file. Files are
// written and deleted through the project file service, as the game's file
// commands write them (platform/fs/project_backup.h): the version an
// incoming file or delete replaces joins the project's backups (the store
// the game's restore command reads) and, in the game's own project, the
// game hears what changed and reloads it (all but the scene it shows: a
// peer's save of the world the editors share live leaves the world as
// edited). Local work it would destroy is also copied into the connection's folder under .halvern/collab-conflicts;
// and the hashes of what was written for a peer or seen changing here keep
// the change scanner from sending a peer's file back.
//
// Messages are checked and parts put together on the main thread, as they
// arrive; a part's data may come already decoded by the thread that read
// it, and a file's parts stay the buffers they were decoded into, so the
// main thread neither decodes nor copies nor first touches a file's
// memory. The disk work of a whole file or a delete (comparing, keeping,
// writing) is done in arrival order by a thread of the state's own
// ("collab-write"), so a frame never waits for the disk. Its results come
// back through take_finished(), and the files written for peers through
// take_peer_writes(), for the Workshop to read again.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv {
class ProjectChanges;  // platform/fs/project_changes.h
}

namespace hv::editor {

inline constexpr std::uint64_t kSyncFileBytes = 16'777'216;
inline constexpr std::size_t kSyncPartBytes = 524'288;
inline constexpr std::size_t kPendingFiles = 32;

// The content hash of synced files: 64-bit FNV-1a of all the bytes.
std::uint64_t content_hash(std::string_view bytes);

// What a message did: a file written or deleted (its path), nothing (yet),
// or an error for the status line.
struct SyncOutcome {
  enum class Kind { Done, Nothing, Error };
  Kind kind = Kind::Nothing;
  std::string text;  // the path when Done, the error when Error

  static SyncOutcome done(std::string path) { return {Kind::Done, std::move(path)}; }
  static SyncOutcome nothing() { return {}; }
  static SyncOutcome error(std::string text) { return {Kind::Error, std::move(text)}; }
  bool operator==(const SyncOutcome&) const = default;
};

// A "file" message's "data" decoded: its bytes, or `base64` false when the
// data was missing, no text or not strict base64.
struct DecodedPart {
  bool base64 = false;
  std::string bytes;
  bool operator==(const DecodedPart&) const = default;
};
DecodedPart decode_file_data(const json::Value& message);

// A file a peer's message wrote (one found equal is not written).
struct PeerWrite {
  std::uint64_t sender = 0;
  std::string path;
  bool operator==(const PeerWrite&) const = default;
};

// Where kept copies go, in the project.
inline constexpr std::string_view kConflictsFolder = ".halvern/collab-conflicts";
// Claims a new folder below it for one set of kept copies: "<stamp>", or
// "<stamp>-2", "-3" ... when the name is taken. Its name, or the error as a
// text for a person.
Result<std::string> claim_conflict_folder(const std::filesystem::path& project, const std::string& stamp);

struct FileSyncShared;

class FileSyncState {
 public:
  // A new state for `project`, its conflict stamp the Unix time now.
  // `changes` is the game's record of what changed beside its commands,
  // told of every write and delete when it covers `project`.
  explicit FileSyncState(std::filesystem::path project, std::shared_ptr<ProjectChanges> changes = nullptr);
  FileSyncState(std::filesystem::path project, std::string conflict_stamp,
                std::shared_ptr<ProjectChanges> changes = nullptr);
  // The writer finishes what it was given on its own; nothing waits here.
  ~FileSyncState() { close(); }
  FileSyncState(FileSyncState&&) noexcept = default;
  FileSyncState& operator=(FileSyncState&& other) noexcept;

  // A refusal of the message at once (Error), or Nothing: a part was kept,
  // or a whole file went to be written.
  SyncOutcome receive_file_part(std::uint64_t sender, const json::Value& message);
  // The same for a message whose "data" was decoded ahead (the message's
  // own "data" is not read); the bytes are kept as they are, not copied.
  SyncOutcome receive_file_part(std::uint64_t sender, const json::Value& message, DecodedPart data);
  // A refusal at once, or Nothing: the delete went to be done.
  SyncOutcome receive_delete(std::uint64_t sender, const json::Value& message);
  // What the writer finished since the last call, in order: the path of a
  // file written (or found equal) or deleted, or an error.
  std::vector<SyncOutcome> take_finished();
  // The files the writer wrote for peers into the game's project (the one
  // its changes record covers) since the last call, in order.
  std::vector<PeerWrite> take_peer_writes();
  // Nothing is waiting for the writer or being done.
  bool idle() const;
  // Waits until idle.
  void wait_idle() const;

  // Drops every unfinished file of `sender`, who left.
  void forget_member(std::uint64_t sender);
  // Whether a local change must be sent: false when `path` already had
  // exactly this known hash (a file written for a peer).
  bool note_local_change(const std::string& path, std::uint64_t hash);
  // Whether a local delete must be sent: false once for a file a peer's
  // delete removed.
  bool note_local_delete(const std::string& path);

  const std::filesystem::path& project() const { return project_; }
  const std::string& conflict_stamp() const { return stamp_; }
  // The folder below .halvern/collab-conflicts holding this connection's
  // kept copies, once the first is made: "<stamp>", or "<stamp>-2", "-3" ...
  // when another connection of the same second took the name first.
  std::string conflict_folder() const;
  std::vector<std::string> kept_copies() const;
  std::uint64_t files_written() const;
  std::uint64_t bytes_written() const;
  std::size_t pending_files() const { return pending_.size(); }

 private:
  // A file's parts as they were decoded, in order of offset.
  struct Incoming {
    std::vector<std::string> parts;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
  };
  using Key = std::pair<std::uint64_t, std::string>;
  void close();

  std::filesystem::path project_;
  std::string stamp_;
  std::map<Key, Incoming> pending_;
  std::shared_ptr<FileSyncShared> shared_;
};

}  // namespace hv::editor
