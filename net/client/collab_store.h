#pragma once
// The member client's saved sessions: "sessions.json" in its store folder,
// an object whose "sessions" member maps each project folder's session key
// to what reconnects it (the host's address and pin, the project and member
// ids, the role) and the member's secret, sealed under this user's key so
// the file never holds it in the clear. The engine reads the same file for
// the role. Writers take a lock beside the file, so two clients of one user
// never lose each other's sessions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/os/sealed_file.h"

namespace hv::net {

struct SavedSession {
  std::string role;  // "owner" or "member"
  std::string server;
  std::string pin;
  std::string project;
  std::string member;
  std::string name;    // the project's name
  std::string secret;  // in memory only
  bool operator==(const SavedSession&) const = default;
};

class SessionStore {
 public:
  SessionStore(std::filesystem::path folder, SealedFolder sealing)
      : folder_(std::move(folder)), sealing_(std::move(sealing)) {}
  // <roaming data>/HalvernEngine/collab-client.
  static std::filesystem::path default_folder();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path file() const { return folder_ / "sessions.json"; }

  // The session saved under `key`; nothing when there is none or its secret
  // does not open under this user's key.
  std::optional<SavedSession> find(std::string_view key) const;
  Status put(std::string_view key, const SavedSession& session);
  Status remove(std::string_view key);

 private:
  std::filesystem::path folder_;
  SealedFolder sealing_;
};

}  // namespace hv::net
