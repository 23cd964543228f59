/*
 * Keeps the client's sessions in one JSON file, reading it afresh on each call and caching
 * nothing. A change goes through StoreLock, read_sessions and write_sessions in that order, so the
 * whole map is read, altered and written back under one lock. Lookups take no lock. The secret
 * passes through the sealing object on its way in and out.
 */
#include "net/client/collab_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/base64.h"

namespace hv::net {

namespace {

namespace fs = std::filesystem;

// put seals and find opens with this same text, so both must build it alike for a key.
std::string sealing_context(std::string_view key) { return "collab session " + std::string(key); }

// Holds the store's lock for one read-change-write.
class StoreLock {
 public:
  explicit StoreLock(const fs::path& folder) {
    fd_ = ::open((folder / "sessions.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Waits until any other holder lets go; closing the descriptor in the destructor releases the
    // lock.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// A missing, unreadable or malformed file reads as an empty object, so callers handle one shape
// and no error.
json::Value read_sessions(const fs::path& file) {
  auto text = read_file_no_link(file);
  if (!text) return json::Value::object();
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return json::Value::object();
  const json::Value* sessions = value->find("sessions");
  return sessions && sessions->is_object() ? *sessions : json::Value::object();
}

Status write_sessions(const fs::path& file, json::Value sessions) {
  json::Value root = json::Value::object();
  root.set("sessions", std::move(sessions));
  return write_private_file(file, json::to_text(root, json::Style::Pretty) + "\n");
}

}  // namespace

fs::path SessionStore::default_folder() { return roaming_data_folder() / "HalvernEngine" / "collab-client"; }

std::optional<SavedSession> SessionStore::find(std::string_view key) const {
  const json::Value sessions = read_sessions(file());
  const json::Value* entry = sessions.find(key);
  if (!entry || !entry->is_object()) return std::nullopt;
  SavedSession s;
  s.role = json::string_member(*entry, "role");
  s.server = json::string_member(*entry, "server");
  s.pin = json::string_member(*entry, "pin");
  s.project = json::string_member(*entry, "project");
  s.member = json::string_member(*entry, "member");
  s.name = json::string_member(*entry, "name");
  auto sealed = decode_base64(json::string_member(*entry, "secret_sealed"));
  if (!sealed) return std::nullopt;
  auto secret = sealing_.open(*sealed, sealing_context(key));
  if (!secret) return std::nullopt;
  s.secret = std::move(*secret);
  return s;
}

Status SessionStore::put(std::string_view key, const SavedSession& session) {
  // The folder comes first because the lock file lives in it. Sealing comes before the lock, so a
  // failed seal leaves the file untouched.
  if (auto s = make_private_folders(folder_); !s) return s;
  auto sealed = sealing_.seal(session.secret, sealing_context(key));
  if (!sealed) return std::unexpected(sealed.error());
  StoreLock lock(folder_);
  // Read only once the lock is held: an earlier copy could miss another client's entry, and
  // writing it back would erase that entry.
  json::Value sessions = read_sessions(file());
  json::Value entry = json::Value::object();
  entry.set("member", session.member);
  entry.set("name", session.name);
  entry.set("pin", session.pin);
  entry.set("project", session.project);
  entry.set("role", session.role);
  entry.set("secret_sealed", base64_encode(*sealed));
  entry.set("server", session.server);
  sessions.set(key, std::move(entry));
  return write_sessions(file(), std::move(sessions));
}

Status SessionStore::remove(std::string_view key) {
  StoreLock lock(folder_);
  json::Value sessions = read_sessions(file());
  // An absent key counts as success and leaves the file unwritten.
  if (!sessions.erase(key)) return {};
  return write_sessions(file(), std::move(sessions));
}

}  // namespace hv::net
