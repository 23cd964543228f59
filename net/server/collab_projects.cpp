/*
 * Keeps projects with their members and invites in memory and writes the whole list to one JSON
 * file after a change. Only SHA-256 hashes of secrets are stored; the secret itself is handed out
 * once, in the result of the call that made it. An invite's secret admits a member through join,
 * and the member's own secret then passes check, on which enter and forget rely. A new project, a
 * join or an invite that cannot be saved is taken back in memory. Pointers from find and check
 * point into the vectors and last only until those change.
 */
#include "net/server/collab_projects.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <span>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/tls/tls_identity.h"
#include "platform/fs/files.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "platform/os/sealed_file.h"
#include "platform/text/hex.h"

namespace hv::net {

namespace {

namespace fs = std::filesystem;

// Gives two digits per byte: 8 bytes make a 16-digit id, 32 bytes a 64-digit secret.
std::string random_hex(std::size_t bytes) {
  std::vector<std::byte> b(bytes);
  random_bytes(b);
  return lower_hex(b);
}

// CRYPTO_memcmp takes the same time wherever the texts differ, so timing does not tell how much of
// a hash matched. It reads a.size() bytes of both, hence the length test first.
bool same_hash(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string text_of(const json::Value& object, std::string_view key) { return json::string_member(object, key); }

}  // namespace

Result<CollabProjects> CollabProjects::open(fs::path file) {
  CollabProjects store(file);
  auto text = read_file_no_link(file);
  if (!text) {
    // Only a missing file means an empty store. Any other failure is returned, because a store
    // opened empty would overwrite the existing file at its next save.
    if (is_not_found(text.error())) return store;
    return fail(file.string() + ": " + text.error().message);
  }
  auto value = json::parse(*text);
  if (!value) return fail(file.string() + ": " + value.error().message);
  const json::Value* projects = value->find("projects");
  if (!projects || !projects->is_array()) return fail(file.string() + ": no \"projects\" list");
  for (const json::Value& p : projects->items()) {
    CollabProject project;
    project.id = text_of(p, "id");
    project.name = text_of(p, "name");
    if (const json::Value* members = p.find("members"); members && members->is_array()) {
      for (const json::Value& m : members->items()) {
        const json::Value* entered = m.find("entered");
        // A member without an "entered" field counts as entered, matching save, which writes the
        // field only when it is false.
        project.members.push_back({text_of(m, "id"), text_of(m, "name"), text_of(m, "role") == "owner",
                                   text_of(m, "secret_sha256"), !entered || !entered->is_bool() || entered->as_bool()});
      }
    }
    if (const json::Value* invites = p.find("invites"); invites && invites->is_array()) {
      for (const json::Value& i : invites->items()) {
        const json::Value* expires = i.find("expires_at");
        const json::Value* used = i.find("used");
        project.invites.push_back({text_of(i, "secret_sha256"),
                                   expires && expires->is_integer() ? static_cast<std::int64_t>(expires->as_double()) : 0,
                                   used && used->is_bool() && used->as_bool(), text_of(i, "member")});
      }
    }
    // An empty id would match credentials that name no project, so such an entry is not loaded.
    if (!project.id.empty()) store.projects_.push_back(std::move(project));
  }
  return store;
}

// Also prunes the invites in memory, so references to them may no longer hold after a call. An
// invite made at time t expires at t + kInviteSeconds and is dropped by the first save from t + 2
// * kInviteSeconds on.
Status CollabProjects::save(std::int64_t now) {
  json::Value list = json::Value::array();
  for (CollabProject& p : projects_) {
    // An invite past its time can do nothing more; it is kept a day longer
    // only so that the person holding it is told it expired.
    std::erase_if(p.invites, [now](const CollabInvite& i) { return i.expires_at + kInviteSeconds <= now; });
    json::Value project = json::Value::object();
    project.set("id", p.id);
    project.set("name", p.name);
    json::Value members = json::Value::array();
    for (const CollabMember& m : p.members) {
      json::Value member = json::Value::object();
      member.set("id", m.id);
      member.set("name", m.name);
      member.set("role", m.owner ? "owner" : "member");
      member.set("secret_sha256", m.secret_hash);
      if (!m.entered) member.set("entered", false);
      members.push_back(std::move(member));
    }
    project.set("members", std::move(members));
    json::Value invites = json::Value::array();
    for (const CollabInvite& i : p.invites) {
      json::Value invite = json::Value::object();
      invite.set("expires_at", i.expires_at);
      invite.set("secret_sha256", i.secret_hash);
      invite.set("used", i.used);
      if (!i.member.empty()) invite.set("member", i.member);
      invites.push_back(std::move(invite));
    }
    project.set("invites", std::move(invites));
    list.push_back(std::move(project));
  }
  json::Value root = json::Value::object();
  root.set("projects", std::move(list));
  if (auto s = make_private_folders(file_.parent_path()); !s) return fail(file_.string() + ": " + s.error().message);
  if (auto s = write_private_file(file_, json::to_text(root, json::Style::Pretty) + "\n"); !s) {
    return fail(file_.string() + ": " + s.error().message);
  }
  return {};
}

CollabProject* CollabProjects::find(std::string_view id) {
  for (CollabProject& p : projects_)
    if (p.id == id) return &p;
  return nullptr;
}

const CollabProject* CollabProjects::project(std::string_view id) const {
  for (const CollabProject& p : projects_)
    if (p.id == id) return &p;
  return nullptr;
}

// The member id and the secret's hash must both match within the named project. Every mismatch
// gives the same null, without telling which part was wrong.
const CollabMember* CollabProjects::check(const CollabCredentials& c) const {
  const CollabProject* p = project(c.project);
  if (!p || c.secret.empty()) return nullptr;
  const std::string hash = sha256_hex(c.secret);
  for (const CollabMember& m : p->members)
    if (m.id == c.member && same_hash(m.secret_hash, hash)) return &m;
  return nullptr;
}

Result<CollabAdmission> CollabProjects::create(std::string_view name, std::string_view owner_name,
                                               const CollabCredentials* reclaim) {
  const std::int64_t now = unix_seconds();
  if (reclaim) {
    const CollabMember* owner = check(*reclaim);
    // Valid owner credentials rename the existing project and its owner. Anything else, a plain
    // member's credentials included, falls through and makes a new project.
    if (owner && owner->owner) {
      CollabProject* p = find(reclaim->project);
      p->name = std::string(name);
      for (CollabMember& m : p->members)
        if (m.id == owner->id) m.name = std::string(owner_name);
      if (auto s = save(now); !s) return std::unexpected(s.error());
      // The secret stays empty: the store has only its hash, and the caller has just presented it.
      return CollabAdmission{reclaim->project, reclaim->member, {}};
    }
  }
  CollabProject p;
  p.id = random_hex(8);
  p.name = std::string(name);
  CollabAdmission admitted{p.id, random_hex(8), random_hex(32)};
  p.members.push_back({admitted.member, std::string(owner_name), true, sha256_hex(admitted.secret)});
  projects_.push_back(std::move(p));
  if (auto s = save(now); !s) {
    projects_.pop_back();
    return std::unexpected(s.error());
  }
  return admitted;
}

std::expected<CollabAdmission, CollabRefusal> CollabProjects::join(std::string_view secret, std::string_view name,
                                                                   std::int64_t now) {
  const std::string hash = sha256_hex(secret);
  for (CollabProject& p : projects_) {
    for (CollabInvite& i : p.invites) {
      if (!same_hash(i.secret_hash, hash)) continue;
      // The member an earlier use of it admitted, who never came in.
      const auto waiting = std::find_if(p.members.begin(), p.members.end(), [&](const CollabMember& m) {
        return i.used && !i.member.empty() && m.id == i.member && !m.entered && !m.owner;
      });
      // Tested before the expiry, so a spent code is reported as used even when it is also past
      // its time. A used code still works while the member it admitted has not entered.
      if (i.used && waiting == p.members.end()) {
        return std::unexpected(CollabRefusal{"invite_used", "This code was used already; ask the host for a new one"});
      }
      // An invite whose expiry equals `now` has already expired.
      if (i.expires_at <= now) {
        return std::unexpected(CollabRefusal{"invite_expired", "This code has expired; ask the host for a new one"});
      }
      const std::vector<CollabMember> members_before = p.members;
      const CollabInvite invite_before = i;
      // The waiting member is replaced, not kept beside the new one, so the credentials from the
      // earlier use stop working and one code never holds two places.
      if (waiting != p.members.end()) p.members.erase(waiting);
      CollabAdmission admitted{p.id, random_hex(8), random_hex(32)};
      i.used = true;
      // Ties the invite to the member it admitted, which is how a later use of the same code finds
      // who is waiting.
      i.member = admitted.member;
      p.members.push_back({admitted.member, std::string(name), false, sha256_hex(admitted.secret), false});
      if (auto s = save(now); !s) {
        // Nothing is given out that the store does not hold. The save may
        // have let expired invites go, so this one is found again.
        p.members = members_before;
        // The expiry test above proved this invite still valid at `now`, so the save cannot have
        // dropped it and the search by hash finds it.
        for (CollabInvite& again : p.invites)
          if (same_hash(again.secret_hash, hash)) again = invite_before;
        return std::unexpected(CollabRefusal{"server_failed", "The host could not keep the new member: " + s.error().message});
      }
      return admitted;
    }
  }
  return std::unexpected(CollabRefusal{"bad_invite", "The host does not know this code; ask for a new one"});
}

Result<std::string> CollabProjects::invite(std::string_view project, std::int64_t now, std::int64_t& expires_at) {
  CollabProject* p = find(project);
  if (!p) return fail("no such project");
  std::string secret = random_hex(16);
  expires_at = now + kInviteSeconds;
  p->invites.push_back({sha256_hex(secret), expires_at, false});
  if (auto s = save(now); !s) {
    // Pruning keeps the order and spares the invite just added, so the last one is still the one
    // to remove.
    p->invites.pop_back();
    return std::unexpected(s.error());
  }
  return secret;
}

Status CollabProjects::enter(const CollabCredentials& c, std::int64_t now) {
  // Wrong credentials change nothing and still report success; an error from here means that
  // saving failed.
  if (!check(c)) return {};
  for (CollabMember& m : find(c.project)->members) {
    // A member who entered before causes no write. Once the flag is set, join no longer treats the
    // member as waiting, and their invite is spent.
    if (m.id != c.member || m.entered) continue;
    m.entered = true;
    return save(now);
  }
  return {};
}

Status CollabProjects::forget(const CollabCredentials& c) {
  const CollabMember* m = check(c);
  // The owner is never removed, so a project does not lose its owner this way.
  if (!m || m->owner) return {};
  CollabProject* p = find(c.project);
  // Matches by the id in `c`, since erasing moves the members and `m` may then point at another.
  // The member's invite stays used: with nobody waiting on it, join answers "invite_used".
  std::erase_if(p->members, [&](const CollabMember& x) { return x.id == c.member; });
  return save(unix_seconds());
}

}  // namespace hv::net
