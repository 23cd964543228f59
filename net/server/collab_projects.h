#pragma once
// The collaboration server's shared projects: each project's members with
// the SHA-256 of their secrets (a secret itself is sent once, when it is
// made, and never kept), and its invites, each one secret that admits one
// person once, until it expires. An invite is spent once the member it
// admitted has entered the live room: a join that stopped before that (the
// person pressed Stop, the connection failed) can be made again with the
// same code, the member it made then replaced. The store lives in one
// private file (mode 0600) in the server's data folder, rewritten whole
// after each change.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::net {

struct CollabMember {
  std::string id;
  std::string name;
  bool owner = false;
  std::string secret_hash;
  // Whether the member has been in the live room; a store written before
  // this was kept counts every member in.
  bool entered = true;
};

struct CollabInvite {
  std::string secret_hash;
  std::int64_t expires_at = 0;  // Unix seconds
  bool used = false;
  std::string member;  // the member it admitted, once used
};

struct CollabProject {
  std::string id;
  std::string name;
  std::vector<CollabMember> members;
  std::vector<CollabInvite> invites;
};

// What proves a member: the ids and the secret in the clear.
struct CollabCredentials {
  std::string project;
  std::string member;
  std::string secret;
};

// Why a request was turned down: a code the client reads and a text for a
// person.
struct CollabRefusal {
  std::string code;
  std::string message;
};

// A member admitted by create or join, with the secret made for them (empty
// when an owner took back a project with the secret it had).
struct CollabAdmission {
  std::string project;
  std::string member;
  std::string secret;
};

// An invite lasts this long.
inline constexpr std::int64_t kInviteSeconds = 24 * 3600;

class CollabProjects {
 public:
  // Reads the store; a missing file is an empty store, an unreadable one an
  // error (a server that lost its members would lock them all out).
  static Result<CollabProjects> open(std::filesystem::path file);

  // A project owned by `owner_name`. With `reclaim` that proves its owner,
  // that project is taken back (renamed to `name`); otherwise a new one is
  // made.
  Result<CollabAdmission> create(std::string_view name, std::string_view owner_name,
                                 const CollabCredentials* reclaim);
  // Uses the invite whose secret is `secret` and adds `name` as a member of
  // its project: once, or again while the member it admitted before has not
  // entered the live room, who is then replaced.
  std::expected<CollabAdmission, CollabRefusal> join(std::string_view secret, std::string_view name,
                                                     std::int64_t now);
  // The member the credentials prove, or nothing.
  const CollabMember* check(const CollabCredentials& credentials) const;
  // The proven member has entered the live room: the invite that admitted
  // them is spent for good.
  Status enter(const CollabCredentials& credentials, std::int64_t now);
  // A new invite to the project: its secret, valid for kInviteSeconds.
  Result<std::string> invite(std::string_view project, std::int64_t now, std::int64_t& expires_at);
  // Removes a member who leaves; an owner stays.
  Status forget(const CollabCredentials& credentials);

  const CollabProject* project(std::string_view id) const;

 private:
  explicit CollabProjects(std::filesystem::path file) : file_(std::move(file)) {}
  CollabProject* find(std::string_view id);
  Status save(std::int64_t now);

  std::filesystem::path file_;
  std::vector<CollabProject> projects_;
};

}  // namespace hv::net
