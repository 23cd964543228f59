/*
 * Applies the file changes peers send to the project folder and tells them apart from this
 * member's own edits. The main thread checks each message and gathers a file's parts; a complete
 * file or a delete becomes a job for one detached writer thread, which works through the jobs in
 * order. Both sides meet in FileSyncShared under its mutex, where results wait until take_finished
 * and take_peer_writes fetch them. The known hashes and peer_deleted let note_local_change and
 * note_local_delete recognise what the writer did. A local version that differs from the known one
 * is copied to a conflicts folder before it is replaced.
 */
#include "editor/collab/file_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>

#include "editor/collab/sync_paths.h"
#include "editor/values/command_args.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_backup.h"
#include "platform/fs/project_changes.h"
#include "platform/fs/project_file.h"
#include "platform/os/clock.h"
#include "platform/text/base64.h"
#include "platform/text/fnv1a.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv::editor {

namespace fs = std::filesystem;

// What the main thread and the writer share. The writer holds the lock
// only to take a job and to note what it did, never while it reads or
// writes files.
struct FileSyncShared {
  struct Job {
    bool erase = false;  // a delete; else a write of `parts`, one after another
    std::uint64_t sender = 0;
    std::string path;
    std::vector<std::string> parts;
  };

  // The project, stamp and changes are set before the writer starts and not changed after, so they
  // are read without the lock.
  fs::path project;
  std::string stamp;
  // The game's record of what changed beside its commands, when this is
  // the game's project.
  std::shared_ptr<ProjectChanges> changes;

  mutable std::mutex mutex;
  // Signals both a new job to the writer and a finished one to wait_idle, hence notify_all
  // everywhere.
  mutable std::condition_variable changed;
  std::deque<Job> jobs;
  // True while a job is out of the queue but not finished; without it an empty queue would look
  // idle in the middle of a write.
  bool working = false;
  bool closed = false;
  std::vector<SyncOutcome> finished;
  std::vector<PeerWrite> peer_writes;
  // The content hash of each path as this member last wrote it for a peer or noted it as a local
  // change.
  std::unordered_map<std::string, std::uint64_t> known;
  // Deletes made for peers that the change scanner has yet to report; note_local_delete uses up
  // each entry once.
  std::set<std::string> peer_deleted;
  std::vector<std::string> kept;
  std::uint64_t files_written = 0;
  std::uint64_t bytes_written = 0;
  std::string folder;  // the writer's alone until it is set

  SyncOutcome write(std::uint64_t sender, const std::string& path, std::span<const std::string> parts);
  SyncOutcome erase(const std::string& path);
  // Empty on success, else the error text. `bytes` are the file's when
  // already read; else it is read here.
  std::string keep_copy(const std::string& path, const fs::path& local, const std::string* bytes = nullptr);

  void run(Job job) {
    SyncOutcome outcome = job.erase ? erase(job.path) : write(job.sender, job.path, job.parts);
    // The file's memory goes back here, not on the thread that handed it over.
    job.parts.clear();
    std::lock_guard lock(mutex);
    // The outcome is stored before serve clears `working`, so whoever sees the sync idle also
    // finds every outcome in `finished`, unless it was already taken.
    finished.push_back(std::move(outcome));
  }

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !jobs.empty() || closed; });
      // Closing does not discard work: the thread leaves only once the queue is empty, so files
      // already handed over are still written.
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      working = true;
      lock.unlock();
      run(std::move(job));
      lock.lock();
      working = false;
      changed.notify_all();
    }
  }
};

namespace {

// The writer reads and writes whole files; the default stack is plenty.
constexpr std::size_t kWriterStack = std::size_t{8} << 20;

std::string reason(std::string_view path, std::string_view why) {
  std::string out(path);
  out += ": ";
  out += why;
  return out;
}

// The hidden temporary of every file the sync writes: ".<name>.collab-tmp".
AtomicOptions sync_temporary() {
  AtomicOptions options;
  options.prefix = ".";
  options.suffix = ".collab-tmp";
  return options;
}

}  // namespace

SyncOutcome FileSyncShared::write(std::uint64_t sender, const std::string& path, std::span<const std::string> parts) {
  std::uint64_t hash = kFnv1aBasis;
  std::uint64_t size = 0;
  for (const std::string& part : parts) {
    // Chained over the parts, the hash equals that of the whole file, so it compares directly with
    // content_hash of the local one.
    hash = fnv1a64(part, hash);
    size += part.size();
  }
  auto target = project_path(project, path);
  if (!target) return SyncOutcome::error(target.error().message);
  std::optional<std::string> local;
  struct stat st{};
  // lstat does not follow a symbolic link, so a link at the path is refused below as not a file.
  if (::lstat(target->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SyncOutcome::error(reason(path, "a folder is in the way"));
    if (!S_ISREG(st.st_mode)) return SyncOutcome::error(reason(path, "something that is not a file is in the way"));
    // Assume the local file must be kept until its hash proves otherwise. One that is too large or
    // could not be read stays true, and if keep_copy then fails, the write is refused and the
    // local file stays.
    bool keep_local = true;
    if (static_cast<std::uint64_t>(st.st_size) <= kSyncFileBytes) {
      if (auto read = read_file_no_link(*target)) {
        local = std::move(*read);
        const std::uint64_t local_hash = content_hash(*local);
        std::lock_guard lock(mutex);
        if (local_hash == hash) {
          // Equal files cost one read and no write.
          known[path] = hash;
          return SyncOutcome::done(path);
        }
        // Untouched since this member last wrote or sent it: no copy.
        auto it = known.find(path);
        // With A known and A on disk, an incoming B replaces it without a copy. With C on disk, an
        // edit not yet noted, C is copied first; so is a file with no known hash.
        keep_local = it == known.end() || it->second != local_hash;
      }
    }
    if (keep_local) {
      if (std::string failed = keep_copy(path, *target, local ? &*local : nullptr); !failed.empty())
        return SyncOutcome::error(failed);
    }
  }
  {
    // Known before the file is there, so the scanner can never see it as
    // a change of this member's.
    std::lock_guard lock(mutex);
    known[path] = hash;
  }
  // Through the project file service, as a file command writes: the version
  // it replaces joins the project's backups, and the game hears of it.
  const FileReplacement replacement{parts, local ? &*local : nullptr, sync_temporary(), changes.get()};
  if (Status s = replace_file_with_backup(project, path, replacement); !s) {
    std::lock_guard lock(mutex);
    // The file was not replaced, so the new hash must not stand; a later scan of the path then
    // counts as a change, and a later differing peer write keeps a copy.
    known.erase(path);
    return SyncOutcome::error(s.error().message);
  }
  std::lock_guard lock(mutex);
  ++files_written;
  bytes_written += size;
  // Recorded only when `changes` is set, that is, when this folder is the game's own project.
  if (changes) peer_writes.push_back({sender, path});
  return SyncOutcome::done(path);
}

// Copies the local version to the same relative path inside this connection's conflict folder:
// with the stamp 1700000000, "src/a.cpp" goes to "1700000000/src/a.cpp" under kConflictsFolder.
// Callers treat a non-empty answer as a reason to leave the original alone.
std::string FileSyncShared::keep_copy(const std::string& path, const fs::path& local, const std::string* bytes) {
  if (folder.empty()) {
    // The first copy of this connection claims a folder of its own: one
    // made by another connection of the same second keeps its copies.
    auto claimed = claim_conflict_folder(project, stamp);
    if (!claimed) return claimed.error().message;
    std::lock_guard lock(mutex);
    folder = std::move(*claimed);
  }
  const std::string copy_path = std::string(kConflictsFolder) + "/" + folder + "/" + path;
  auto destination = project_path(project, copy_path);
  if (!destination) return destination.error().message;
  // Declared outside the branch because `bytes` may point into it until the copy is written.
  Result<std::string> read;
  if (!bytes) {
    read = read_file_no_link(local);
    if (!read) return copy_path + ": " + read.error().message;
    bytes = &*read;
  }
  if (auto s = write_project_parts(project, copy_path, std::span(bytes, 1), sync_temporary()); !s) {
    return copy_path + ": " + s.error().message;
  }
  std::lock_guard lock(mutex);
  kept.push_back(path);
  return {};
}

SyncOutcome FileSyncShared::erase(const std::string& path) {
  auto target = project_path(project, path);
  if (!target) return SyncOutcome::error(target.error().message);
  struct stat st{};
  // A path that is already gone is no error: the delete has nothing left to do.
  if (::lstat(target->c_str(), &st) != 0) return SyncOutcome::nothing();
  if (S_ISDIR(st.st_mode)) return SyncOutcome::error(reason(path, "not a file, so it was not deleted"));
  // Links, special files and files over the sync limit stay where they are, without a message.
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kSyncFileBytes) return SyncOutcome::nothing();
  auto local = read_file_no_link(*target);
  if (!local) return SyncOutcome::error(path + ": " + local.error().message);
  // Unlike write, a delete keeps a copy whatever the known hash says, and a failed copy stops the
  // delete.
  if (std::string failed = keep_copy(path, *target, &*local); !failed.empty()) return SyncOutcome::error(failed);
  {
    // Noted before the file goes, so the scanner never sends it back.
    std::lock_guard lock(mutex);
    known.erase(path);
    peer_deleted.insert(path);
  }
  if (Status removed = remove_file_with_backup(project, path, *local, changes.get()); !removed) {
    std::lock_guard lock(mutex);
    // The file is still there, so the mark is taken back; left in place it would swallow this
    // member's next real delete of the path.
    peer_deleted.erase(path);
    return SyncOutcome::error(removed.error().message);
  }
  return SyncOutcome::done(path);
}

std::uint64_t content_hash(std::string_view bytes) { return fnv1a64(bytes); }

Result<std::string> claim_conflict_folder(const fs::path& project, const std::string& stamp) {
  auto base = open_project_folder(project, kConflictsFolder, true, ProjectLinks::none);
  if (!base) return fail(std::string(kConflictsFolder) + ": " + base.error().message);
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? stamp : stamp + "-" + std::to_string(n);
    // mkdirat either creates the folder or fails with EEXIST, so two connections can't claim the
    // same one. The second to use the stamp 1700000000 gets "1700000000-2"; any other error ends
    // the search.
    if (::mkdirat(base->fd(), name.c_str(), 0755) == 0) return name;
    if (errno != EEXIST) return fail(std::string(kConflictsFolder) + "/" + name + ": " + system_error_text(errno));
  }
}

FileSyncState::FileSyncState(fs::path project, std::shared_ptr<ProjectChanges> changes)
    : FileSyncState(project,
                    [] {
                      const std::int64_t now = unix_seconds();
                      return std::to_string(now < 0 ? 0 : now);
                    }(),
                    std::move(changes)) {}

FileSyncState::FileSyncState(fs::path project, std::string conflict_stamp, std::shared_ptr<ProjectChanges> changes)
    : project_(std::move(project)), stamp_(std::move(conflict_stamp)), shared_(std::make_shared<FileSyncShared>()) {
  shared_->project = project_;
  shared_->stamp = stamp_;
  if (changes && changes->covers(project_)) shared_->changes = std::move(changes);
  // The thread holds its own reference to the shared state, so it can finish its queue after this
  // object is gone.
  const Status started = spawn_detached(kWriterStack, [shared = shared_] {
    set_thread_name("collab-write");
    shared->serve();
  });
  // Without a writer thread the work is done here, as it comes.
  if (!started) shared_->closed = true;
}

// Returns without waiting for the writer, which still works off its queue. Afterwards shared_ is
// null, so methods that use it must not be called until a new state is assigned; a second close
// does nothing.
void FileSyncState::close() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
  }
  shared_->changed.notify_all();
  shared_.reset();
}

FileSyncState& FileSyncState::operator=(FileSyncState&& other) noexcept {
  if (this != &other) {
    // The old connection's writer is told to end before its state is replaced; otherwise it would
    // wait for jobs for ever.
    close();
    project_ = std::move(other.project_);
    stamp_ = std::move(other.stamp_);
    pending_ = std::move(other.pending_);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

namespace {

void hand_over(FileSyncShared& shared, FileSyncShared::Job job) {
  std::unique_lock lock(shared.mutex);
  if (shared.closed) {
    // run takes the same mutex to store its outcome, so it must be released first.
    lock.unlock();
    shared.run(std::move(job));
    return;
  }
  shared.jobs.push_back(std::move(job));
  lock.unlock();
  shared.changed.notify_all();
}

}  // namespace

// Touches no shared state, so it can run on the thread that reads the lines. A missing or
// malformed "data" only clears the flag; receive_file_part reports it, where the path is known.
DecodedPart decode_file_data(const json::Value& message) {
  DecodedPart part;
  const json::Value* data = message.find("data");
  part.base64 = data && data->is_string() && decode_base64_into(data->as_string(), part.bytes);
  return part;
}

SyncOutcome FileSyncState::receive_file_part(std::uint64_t sender, const json::Value& message) {
  return receive_file_part(sender, message, decode_file_data(message));
}

// Parts of one file must come in order, each starting where the last ended. With 512 KiB parts a
// file of 1200000 bytes arrives at offsets 0, 524288 and 1048576, the last holding 151424 bytes,
// and only then goes to the writer. The answer here is an error or nothing; the write's own
// outcome comes through take_finished.
SyncOutcome FileSyncState::receive_file_part(std::uint64_t sender, const json::Value& message, DecodedPart data) {
  const json::Value* path_value = message.find("path");
  if (!path_value || !path_value->is_string()) return SyncOutcome::error("a file message without a path");
  const std::string path(path_value->as_string());
  if (auto refused = check_sync_path(path)) return SyncOutcome::error(std::move(*refused));
  // Keyed by sender as well as path, so two peers sending the same file at once do not mix their
  // parts.
  const Key key{sender, path};
  auto drop = [&](std::string_view why) {
    // A bad part ends the whole transfer; its later parts then fail for want of a start.
    pending_.erase(key);
    return SyncOutcome::error(reason(path, why));
  };
  const std::optional<std::uint64_t> offset_member = unsigned_member(message, "offset");
  if (!offset_member) return drop("no offset");
  const std::optional<std::uint64_t> total_member = unsigned_member(message, "total");
  if (!total_member) return drop("no total");
  const std::uint64_t offset = *offset_member, total = *total_member;
  if (!data.base64) return drop("data is not base64");
  if (total > kSyncFileBytes) return drop("is over the 16 MB sync limit");
  if (data.bytes.size() > kSyncPartBytes) return drop("sent a part over 512 KiB");

  auto it = pending_.find(key);
  if (offset == 0) {
    // The limit counts new transfers only: a file already arriving may start again at offset 0
    // even when the table is full, and its earlier parts are discarded.
    if (it == pending_.end() && pending_.size() >= kPendingFiles) {
      return SyncOutcome::error(reason(path, "too many files arriving at once"));
    }
    Incoming fresh;
    // Room for every part the total takes; the parts' bytes stay where
    // they were decoded.
    fresh.parts.reserve(static_cast<std::size_t>(total / kSyncPartBytes) + 1);
    fresh.total = total;
    it = pending_.insert_or_assign(key, std::move(fresh)).first;
  }
  if (it == pending_.end()) return SyncOutcome::error(reason(path, "a part arrived without its start"));
  Incoming& in = it->second;
  if (in.total != total || in.received != offset) return drop("parts arrived out of order");
  // `received` never exceeds `total`, so the subtraction can't wrap around.
  if (data.bytes.size() > in.total - in.received) return drop("more bytes than its size");
  in.received += data.bytes.size();
  if (!data.bytes.empty()) in.parts.push_back(std::move(data.bytes));
  // An empty file passes at once: total 0 and no bytes give a job without parts, which writes an
  // empty file.
  if (in.received < in.total) return SyncOutcome::nothing();
  FileSyncShared::Job job{false, sender, path, std::move(in.parts)};
  pending_.erase(it);
  hand_over(*shared_, std::move(job));
  return SyncOutcome::nothing();
}

SyncOutcome FileSyncState::receive_delete(std::uint64_t sender, const json::Value& message) {
  const json::Value* path_value = message.find("path");
  if (!path_value || !path_value->is_string()) return SyncOutcome::error("a delete message without a path");
  const std::string path(path_value->as_string());
  if (auto refused = check_sync_path(path)) return SyncOutcome::error(std::move(*refused));
  // The sender's half-arrived version of the file is dropped, while a complete one queued earlier
  // is written first and then deleted, as jobs keep their order.
  pending_.erase(Key{sender, path});
  hand_over(*shared_, {true, sender, path, {}});
  return SyncOutcome::nothing();
}

std::vector<SyncOutcome> FileSyncState::take_finished() {
  std::lock_guard lock(shared_->mutex);
  std::vector<SyncOutcome> out;
  out.swap(shared_->finished);
  // Nothing outcomes, such as a delete of a file already gone, are of no use to the caller.
  std::erase_if(out, [](const SyncOutcome& o) { return o.kind == SyncOutcome::Kind::Nothing; });
  return out;
}

std::vector<PeerWrite> FileSyncState::take_peer_writes() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->peer_writes, {});
}

bool FileSyncState::idle() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->jobs.empty() && !shared_->working;
}

void FileSyncState::wait_idle() const {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->jobs.empty() && !shared_->working; });
}

// Only incomplete transfers go; files already handed to the writer are still written.
void FileSyncState::forget_member(std::uint64_t sender) {
  std::erase_if(pending_, [sender](const auto& entry) { return entry.first.first == sender; });
}

// True when the room should hear of the change. After the writer stores H1, the scanner's report
// of H1 gives false; an edit to H2 gives true and H2 becomes the known hash.
bool FileSyncState::note_local_change(const std::string& path, std::uint64_t hash) {
  std::lock_guard lock(shared_->mutex);
  auto [it, added] = shared_->known.try_emplace(path, hash);
  if (!added && it->second == hash) return false;
  it->second = hash;
  return true;
}

bool FileSyncState::note_local_delete(const std::string& path) {
  std::lock_guard lock(shared_->mutex);
  shared_->known.erase(path);
  // False just once for each delete the writer made, so deleting the file again after it has come
  // back is sent as this member's own.
  return shared_->peer_deleted.erase(path) == 0;
}

std::string FileSyncState::conflict_folder() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->folder;
}

std::vector<std::string> FileSyncState::kept_copies() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->kept;
}

std::uint64_t FileSyncState::files_written() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->files_written;
}

std::uint64_t FileSyncState::bytes_written() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->bytes_written;
}

}  // namespace hv::editor
