#pragma once
// The sending side of project file sync: files cut into "file" payloads,
// the owner's copy job that answers a member's "want_files" on a thread of
// its own ("collab-copy", paced to about a megabyte a second and ending
// with "files_done"), and the change scanner ("collab-scan") that walks the
// project once a second and queues what changed or went for the main
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/collab/sync_paths.h"
#include "json/value/value.h"
#include "platform/helpers/helper_process.h"
#include "platform/os/keyed_hash.h"
#include "platform/threads/channel_ends.h"

namespace hv::editor {

// What a member holds: sync path -> content hash. The paths come from a
// peer, so the table's hash is keyed by random bytes.
using HaveMap = std::unordered_map<std::string, std::uint64_t, KeyedHash>;

// The copy job's pace, bytes a second on average from its start.
inline constexpr std::uint64_t kCopyBytesPerSecond = 1'000'000;

// The "file" payloads of one file, by offset: parts of 512 KiB, one empty
// part for an empty file.
std::vector<json::Value> file_part_messages(const std::string& path, std::string_view bytes);

struct CopyJob {
  std::filesystem::path project;
  std::uint64_t member = 0;  // the peer id the files go to
  HaveMap have;
  HelperInput input;  // the member client's input queue
  std::uint64_t bytes_per_second = kCopyBytesPerSecond;
};

// Sends the member every carried file it lacks or holds in another version,
// then "files_done"; ends at once, without it, when the queue closes.
void copy_project_to_member(CopyJob job);
// Runs the job on a detached "collab-copy" thread; a thread that cannot
// start is not reported (the member keeps waiting).
void start_project_copy(CopyJob job);

// A resumed member's "have" object (sync path -> content hash in hexadecimal
// text) with the walk of the project it was made from.
struct HaveList {
  json::Value have;
  std::map<std::string, FileStamp> walk;
};

struct FileChange {
  std::string path;
  std::string bytes;
  std::uint64_t hash = 0;
  bool deleted = false;
};

struct ScanOptions {
  std::chrono::milliseconds period{1000};
  // The walk the first comparison is made against; without it, a walk made
  // as the scanner starts. A resumed member's is the walk its "have" list
  // came from, so that what it changed while the copy ran is sent too.
  std::optional<std::map<std::string, FileStamp>> baseline;
};

// Compares a walk of the project with the one before every period and
// queues each carried file whose stamp changed (with its bytes and hash)
// and each that went; ends when `stop` is set or nobody takes the changes.
void scan_project_changes(const std::filesystem::path& project, ChannelSender<FileChange> changes,
                          std::shared_ptr<std::atomic<bool>> stop, ScanOptions options = {});

// The running scanner as its client holds it.
class ChangeScanner {
 public:
  ChangeScanner(ChannelReceiver<FileChange> changes, std::shared_ptr<std::atomic<bool>> stop)
      : changes_(std::move(changes)), stop_(std::move(stop)) {}
  ChangeScanner(ChangeScanner&&) noexcept = default;
  ChangeScanner& operator=(ChangeScanner&& other) noexcept {
    if (this != &other) {
      stop();
      changes_ = std::move(other.changes_);
      stop_ = std::move(other.stop_);
    }
    return *this;
  }
  ~ChangeScanner() { stop(); }

  std::optional<FileChange> try_take() { return changes_.try_recv(); }
  // Sets the stop flag and lets go of the changes; the thread ends at its
  // next look at either.
  void stop() {
    if (stop_) stop_->store(true);
    stop_.reset();
    changes_ = ChannelReceiver<FileChange>();
  }

 private:
  ChannelReceiver<FileChange> changes_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// Starts "collab-scan" on `project`; nothing when the thread cannot start.
std::optional<ChangeScanner> start_change_scanner(const std::filesystem::path& project, ScanOptions options = {});

}  // namespace hv::editor
