#include "net/server/collab_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/server/collab_projects.h"
#include "net/tls/tls_link.h"
#include "net/wire/collab_wire.h"
#include "platform/os/clock.h"
#include "platform/text/utf8.h"
#include "platform/threads/named.h"

namespace hv::net {

struct CollabServerState {
  ~CollabServerState() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  int wake_fd = -1;
  std::mutex mutex;
  std::string bye_reason;
};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCollabEventsPerWait = 64;
// How long stopping waits for the last lines to leave.
constexpr std::chrono::milliseconds kStopGrace{2000};
// Names people give are kept to this many bytes.
constexpr std::size_t kNameBytes = 200;

std::string cut_name(std::string_view name) { return std::string(cut_utf8(name, kNameBytes)); }

json::Value refusal(std::string_view code, std::string_view message) {
  json::Value v = json::Value::object();
  v.set("code", code);
  v.set("message", message);
  v.set("ok", false);
  return v;
}

struct Conn {
  enum class Kind { Session, Live };
  Conn(Kind k, TlsLink l) : kind(k), link(std::move(l)) {}
  Kind kind;
  TlsLink link;
  SocketAddress remote;
  SocketAddress local;
  Clock::time_point deadline;  // handshake, hello or idle
  bool closing = false;        // reads nothing more; goes once its bytes left
  bool watching_out = false;
  bool known = false;          // showed who it is; till then at the door
  std::uint64_t used = 0;      // when it last showed who it is, in the order of such moments
  // Live, once admitted.
  Clock::time_point heard;  // when anything last came from it
  bool keeps_time = false;  // it sent a blank line: its silence means it is gone
  std::uint64_t peer = 0;
  // Whose it is, once known (a session connection: its last request's).
  std::string project;
  std::string member;
  std::string name;
  std::string role;
};

class CollabLoop {
 public:
  CollabLoop(Socket http, Socket live, TlsContext tls, CollabProjects store, CollabServerOptions options,
             std::shared_ptr<CollabServerState> state, int epoll, std::uint16_t live_port)
      : http_(std::move(http)),
        live_(std::move(live)),
        tls_(std::move(tls)),
        store_(std::move(store)),
        options_(std::move(options)),
        gate_(options_.strangers),
        state_(std::move(state)),
        epoll_(epoll),
        live_port_(live_port) {}
  ~CollabLoop() { ::close(epoll_); }

  void run() {
    watch(http_.fd(), EPOLLIN);
    watch(live_.fd(), EPOLLIN);
    watch(state_->wake_fd, EPOLLIN);
    epoll_event events[kCollabEventsPerWait];
    Clock::time_point stop_by = Clock::time_point::max();
    for (;;) {
      const int n = ::epoll_wait(epoll_, events, kCollabEventsPerWait, wait_ms(stop_by));
      if (n < 0 && errno != EINTR) break;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == state_->wake_fd) {
          std::uint64_t rung = 0;
          (void)!::read(fd, &rung, sizeof rung);
          if (stop_by == Clock::time_point::max()) stop_by = begin_stop();
        } else if (fd == http_.fd()) {
          accept_all(http_, Conn::Kind::Session);
        } else if (fd == live_.fd()) {
          accept_all(live_, Conn::Kind::Live);
        } else {
          serve(fd);
        }
      }
      // Connections that stopped reading at their share come again.
      std::vector<int> again;
      again.swap(again_);
      for (int fd : again) serve(fd);
      expire();
      beat();
      if (stop_by != Clock::time_point::max() && (conns_.empty() || Clock::now() >= stop_by)) break;
    }
    for (auto& [fd, conn] : conns_) shut_down_both(conn->link.socket());
    conns_.clear();
  }

 private:
  void watch(int fd, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
  }

  void rewatch(Conn& c, bool out) {
    if (c.watching_out == out) return;
    c.watching_out = out;
    epoll_event e{};
    e.events = EPOLLIN | (out ? uint32_t(EPOLLOUT) : 0u);
    e.data.fd = c.link.fd();
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.link.fd(), &e);
  }

  int wait_ms(Clock::time_point stop_by) const {
    if (!again_.empty()) return 0;
    Clock::time_point until = stop_by;
    for (const auto& [fd, c] : conns_) until = std::min(until, c->deadline);
    if (keeps_time() && !peers_.empty()) until = std::min(until, next_beat_);
    if (until == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
  }

  Clock::time_point begin_stop() {
    std::string reason;
    {
      std::lock_guard lock(state_->mutex);
      reason = state_->bye_reason;
    }
    json::Value bye = json::Value::object();
    bye.set("reason", reason);
    bye.set("type", "bye");
    const std::string line = json::to_text(bye);
    // Everyone goes at once: no leave lines after the bye.
    peers_.clear();
    std::vector<int> fds;
    for (auto& [fd, c] : conns_) {
      if (c->kind == Conn::Kind::Live && c->peer != 0) c->link.write_line(line);
      c->closing = true;
      c->deadline = std::min(c->deadline, Clock::now() + kStopGrace);
      fds.push_back(fd);
    }
    for (int fd : fds)
      if (Conn* c = conn_of(fd)) flush(*c);
    http_.close();
    live_.close();
    return Clock::now() + kStopGrace;
  }

  Conn* conn_of(int fd) {
    auto it = conns_.find(fd);
    return it == conns_.end() ? nullptr : it->second.get();
  }

  // Newcomers wait at the door; one past its address's share lets one of
  // that address's go, and a full door one of its most crowded address's
  // (a silent one, heard first in case its greeting waits unread, or the
  // one that has stood still longest).
  // A quarter of an address's share at a turn, so that those let in are
  // read between the turns: a crowd that comes back as fast as it is let go
  // does not push a member's greeting out of the door, both listeners
  // taking their turns, before the host has heard it.
  void accept_all(Socket& listener, Conn::Kind kind) {
    const std::size_t turn = std::max<std::size_t>(1, options_.strangers.per_address / 4);
    for (std::size_t n = 0; n < turn; ++n) {
      auto accepted = accept_waiting(listener);
      if (!accepted) return;
      auto remote = peer_address(*accepted);
      if (!remote) continue;
      if (auto crowded = gate_.to_let_go_heard(remote->ip, [this](int fd) { serve(fd); }))
        if (Conn* c = conn_of(*crowded)) drop(*c);
      auto local = local_address(*accepted);
      (void)set_no_delay(*accepted);
      auto link = TlsLink::accept(tls_, std::move(*accepted), kCollabLineLimit);
      if (!link) continue;
      const int fd = link->fd();
      auto conn = std::make_unique<Conn>(kind, std::move(*link));
      conn->remote = *remote;
      if (local) conn->local = *local;
      conn->deadline = Clock::now() + options_.hello_timeout;
      conns_.emplace(fd, std::move(conn));
      gate_.arrive(fd, remote->ip);
      watch(fd, EPOLLIN);
    }
  }

  // What a stranger may still send before it has shown who it is.
  std::size_t stranger_allowance(const Conn& c) const {
    const std::uint64_t read = c.link.bytes_in();
    return read >= options_.stranger_bytes ? 0 : static_cast<std::size_t>(options_.stranger_bytes - read);
  }

  void serve(int fd) {
    Conn* c = conn_of(fd);
    if (!c) return;
    std::size_t allowance = TlsLink::kPumpBytes;
    if (!c->known && (allowance = stranger_allowance(*c)) == 0) return drop(*c);
    const std::uint64_t read_before = c->link.bytes_in();
    const TlsLink::Pump in = c->link.pump_in(allowance);
    if (in == TlsLink::Pump::Failed) return drop(*c);
    if (c->link.bytes_in() != read_before) c->heard = Clock::now();
    // A handshake is under way once the host has an answer for it: bytes
    // that never make a whole greeting bring none.
    if (!c->known && c->link.open())
      gate_.progressed(fd, StrangerGate::Progress::Shaken);
    else if (!c->known && (c->link.bytes_out() > 0 || c->link.waiting_bytes() > 0))
      gate_.progressed(fd, StrangerGate::Progress::Shaking);
    if (!c->closing) {
      std::string line;
      for (;;) {
        const LineCut cut = c->link.next_line(line);
        if (cut == LineCut::NeedMore) break;
        if (cut == LineCut::TooLong) return drop(*c);
        handle_line(*c, line);
        if (!(c = conn_of(fd))) return;
        if (c->closing) break;
      }
    }
    if (in == TlsLink::Pump::Closed) return drop(*c);
    if (!c->known && stranger_allowance(*c) == 0) return drop(*c);
    if (c->kind == Conn::Kind::Live && c->peer != 0 && c->keeps_time && keeps_time() && !c->closing) {
      c->deadline = c->heard + options_.live_timeout;
    }
    if (c->link.more_to_read()) again_.push_back(fd);
    flush(*c);
  }

  // Sends what the socket takes; `c` may be gone afterwards.
  void flush(Conn& c) {
    if (c.link.pump_out() == TlsLink::Pump::Failed) return drop(c);
    if (c.closing && c.link.waiting_bytes() == 0) return forget(c);
    rewatch(c, c.link.waiting_bytes() > 0);
  }

  void handle_line(Conn& c, const std::string& line) {
    if (is_blank_line(line)) {
      c.keeps_time = true;
      return;
    }
    if (c.kind == Conn::Kind::Session) return session_request(c, line);
    if (c.peer == 0) return hello(c, line);
    auto send = read_send_line(line);
    if (!send) return room_error(c, "the live room takes only \"send\" lines with a \"data\" object");
    std::string msg = collab_msg_line(c.peer, c.role, send->data);
    if (msg.size() > kCollabLineLimit) return room_error(c, "the message is too long to relay");
    if (send->to) {
      Conn* target = peer_conn(*send->to);
      if (!target || target == &c || target->project != c.project) {
        return room_error(c, "no such peer: " + std::to_string(*send->to));
      }
      return deliver(target->link.fd(), msg);
    }
    const int self = c.link.fd();
    for (int fd : room_of(c.project))
      if (fd != self) deliver(fd, msg);
  }

  // A project's member, as a connection shows it is.
  struct Who {
    std::string project;
    std::string member;
  };

  // Whether `c` may show it is `who` (not yet known for a create or a
  // join, whose member is the owner or a new one): one member, and one
  // address, hold no more than a share of the connections the host keeps,
  // so that whoever holds one member's secret, or many from one place,
  // cannot fill it. Past a share, the one of that member's (or address's)
  // connections used longest ago goes, a session connection before any
  // other: its client opens another when it next asks. An address's share
  // never takes a member's place in the live room. False when nothing may
  // go, or when the host is full.
  bool make_room(Conn& c, const Who* who) {
    if (who) keep_member_share(c, *who);
    if (!c.known) {
      const IpAddress ip = c.remote.ip;
      auto same_address = [&](const Conn& o) { return o.remote.ip == ip; };
      while (count_known(c, same_address) >= options_.max_per_address)
        if (!let_go_oldest(c, same_address, false)) return false;
    }
    return c.known || known_ < options_.max_connections;
  }

  // Makes room for one more of `who`'s connections; any of theirs may go.
  void keep_member_share(Conn& c, const Who& who) {
    if (c.known && c.project == who.project && c.member == who.member) return;
    auto same_member = [&](const Conn& o) { return o.project == who.project && o.member == who.member; };
    while (count_known(c, same_member) >= options_.max_per_member)
      if (!let_go_oldest(c, same_member, true)) return;
  }

  // The connections other than `c` that showed who they are and match.
  template <typename Match>
  std::size_t count_known(const Conn& c, const Match& match) const {
    std::size_t n = 0;
    for (const auto& [fd, o] : conns_)
      if (o.get() != &c && o->known && !o->closing && match(*o)) ++n;
    return n;
  }

  // Lets the matching connection other than `c` that was used longest ago
  // go: a session connection before one in the live room, and one in the
  // live room only when `live_too`, with a bye that says why. False when
  // there is none.
  template <typename Match>
  bool let_go_oldest(Conn& c, const Match& match, bool live_too) {
    Conn* oldest = nullptr;
    for (const auto& [fd, o] : conns_) {
      if (o.get() == &c || !o->known || o->closing || !match(*o)) continue;
      if (o->kind == Conn::Kind::Live && !live_too) continue;
      const bool first = !oldest || (o->kind == Conn::Kind::Session && oldest->kind == Conn::Kind::Live) ||
                         (o->kind == oldest->kind && o->used < oldest->used);
      if (first) oldest = o.get();
    }
    if (!oldest) return false;
    if (oldest->kind == Conn::Kind::Live && oldest->peer != 0) {
      json::Value bye = json::Value::object();
      bye.set("reason", "this member connected again; the host keeps only a few connections for one member");
      bye.set("type", "bye");
      oldest->link.write_line(json::to_text(bye));
    }
    drop(*oldest);
    return true;
  }

  // `c` showed it is `who`: it leaves the door, once make_room said it fits.
  void recognise(Conn& c, const Who& who) {
    keep_member_share(c, who);
    c.project = who.project;
    c.member = who.member;
    c.used = ++moments_;
    if (c.known) return;
    gate_.leave(c.link.fd());
    c.known = true;
    ++known_;
    // The system's own watch as well, for members whose clients keep no time.
    if (keeps_time()) set_keep_alive(c.link.socket(), options_.live_timeout);
  }

  // The member whose credentials a request carries, when the host knows them.
  std::optional<Who> who_asks(const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto creds = credentials_of(*parsed);
    if (!creds || !store_.check(*creds)) return std::nullopt;
    return Who{creds->project, creds->member};
  }

  // A stranger's connection shows who it is with the first request that
  // succeeds; one that fails leaves its time at the door running. Room is
  // made before the request runs, so that a join is never spent on a
  // connection then refused.
  void session_request(Conn& c, const std::string& line) {
    const std::optional<Who> asker = who_asks(line);
    if (!make_room(c, asker ? &*asker : nullptr)) {
      reply(c, refusal("busy", "the host has as many editors connected as it serves; try again later"));
      return close_after_output(c);
    }
    const json::Value answer = session_reply(c, line);
    const json::Value* ok = answer.find("ok");
    if (ok && ok->is_bool() && ok->as_bool()) {
      // An admission names the member (a new one for a join); other
      // answers are for the member who asked.
      const json::Value* project = answer.find("project");
      const json::Value* member = answer.find("member");
      if (project && member) recognise(c, {json::string_member(*project, "id"), json::string_member(*member, "id")});
      else if (asker) recognise(c, *asker);
    }
    if (c.known) c.deadline = Clock::now() + options_.idle_timeout;
    reply(c, answer);
  }

  void reply(Conn& c, const json::Value& value) {
    c.link.write_line(json::to_text(value));
    flush(c);
  }

  void room_error(Conn& c, std::string_view message) {
    json::Value e = json::Value::object();
    e.set("message", message);
    e.set("type", "error");
    c.link.write_line(json::to_text(e));
    flush(c);
  }

  // A line for one member of the room; one that falls too far behind goes,
  // and its leave may push others out in turn, so members are named by
  // their descriptors and looked up for each line.
  void deliver(int fd, std::string_view line) {
    Conn* c = conn_of(fd);
    if (!c || c->closing) return;
    if (c->link.waiting_bytes() + line.size() > options_.queue_bytes) return drop(*c);
    c->link.write_line(line);
    flush(*c);
  }

  Conn* peer_conn(std::uint64_t id) {
    auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : conn_of(it->second);
  }

  std::vector<int> room_of(std::string_view project) {
    std::vector<int> room;
    for (const auto& [id, fd] : peers_)
      if (Conn* c = conn_of(fd); c && c->project == project && !c->closing) room.push_back(fd);
    return room;
  }

  static std::optional<CollabCredentials> credentials_of(const json::Value& v) {
    CollabCredentials c{json::string_member(v, "project"), json::string_member(v, "member"),
                        json::string_member(v, "secret")};
    if (c.project.empty() || c.member.empty() || c.secret.empty()) return std::nullopt;
    return c;
  }

  json::Value admitted(const CollabAdmission& a) {
    const CollabProject* p = store_.project(a.project);
    const CollabMember* m = nullptr;
    for (const CollabMember& x : p->members)
      if (x.id == a.member) m = &x;
    json::Value project = json::Value::object();
    project.set("id", p->id);
    project.set("name", p->name);
    json::Value member = json::Value::object();
    member.set("id", m->id);
    member.set("name", m->name);
    member.set("role", m->owner ? "owner" : "member");
    json::Value v = json::Value::object();
    v.set("live", live_port_);
    v.set("member", std::move(member));
    v.set("ok", true);
    v.set("project", std::move(project));
    if (!a.secret.empty()) v.set("secret", a.secret);
    return v;
  }

  // Only a program of the user who runs this server, on this machine, may
  // make or take back a project.
  bool asked_by_this_user(const Conn& c) const {
    if (c.remote.ip.v6 || c.local.ip.v6 || c.remote.ip.bytes[0] != 127) return false;
    auto endpoint = [](const SocketAddress& a) {
      return Endpoint{(uint32_t(a.ip.bytes[0]) << 24) | (uint32_t(a.ip.bytes[1]) << 16) |
                          (uint32_t(a.ip.bytes[2]) << 8) | uint32_t(a.ip.bytes[3]),
                      a.port};
    };
    const auto owner = tcp_socket_owner(endpoint(c.remote), endpoint(c.local));
    return owner && *owner == current_user();
  }

  json::Value session_reply(Conn& c, const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return refusal("bad_request", "the request is not a JSON object");
    const json::Value& v = *parsed;
    const std::string op = json::string_member(v, "op");
    if (op == "create") {
      if (!asked_by_this_user(c)) {
        return refusal("not_allowed", "only the host's own editor, on the host's computer, may share a project");
      }
      const auto reclaim = credentials_of(v);
      auto made = store_.create(cut_name(json::string_member(v, "name")), cut_name(json::string_member(v, "owner_name")),
                                reclaim ? &*reclaim : nullptr);
      if (!made) return refusal("server_failed", made.error().message);
      return admitted(*made);
    }
    if (op == "join") {
      auto joined = store_.join(json::string_member(v, "secret"), cut_name(json::string_member(v, "name")), unix_seconds());
      if (!joined) return refusal(joined.error().code, joined.error().message);
      return admitted(*joined);
    }
    const auto creds = credentials_of(v);
    const CollabMember* member = creds ? store_.check(*creds) : nullptr;
    if (!member) return refusal("no_session", "the host does not know this member of the project");
    if (op == "session") return admitted({creds->project, creds->member, {}});
    if (op == "members") return members_reply(creds->project);
    if (op == "invite") {
      if (!member->owner) return refusal("not_owner", "only the project's owner makes invites");
      std::int64_t expires = 0;
      auto secret = store_.invite(creds->project, unix_seconds(), expires);
      if (!secret) return refusal("server_failed", secret.error().message);
      json::Value r = json::Value::object();
      r.set("expires_at", expires);
      r.set("ok", true);
      r.set("secret", *secret);
      return r;
    }
    if (op == "forget") {
      if (auto s = store_.forget(*creds); !s) return refusal("server_failed", s.error().message);
      json::Value r = json::Value::object();
      r.set("ok", true);
      return r;
    }
    return refusal("bad_request", "unknown operation \"" + op + "\"");
  }

  json::Value members_reply(const std::string& project) {
    const CollabProject* p = store_.project(project);
    json::Value list = json::Value::array();
    const std::vector<int> room = room_of(project);
    for (const CollabMember& m : p->members) {
      if (!m.entered) continue;  // a join still on its way, or given up
      json::Value entry = json::Value::object();
      entry.set("id", m.id);
      entry.set("name", m.name);
      entry.set("online", std::any_of(room.begin(), room.end(), [&](int fd) { return conn_of(fd)->member == m.id; }));
      entry.set("role", m.owner ? "owner" : "member");
      list.push_back(std::move(entry));
    }
    json::Value r = json::Value::object();
    r.set("members", std::move(list));
    r.set("ok", true);
    return r;
  }

  void hello(Conn& c, const std::string& line) {
    auto parsed = json::parse(line);
    const std::optional<CollabCredentials> creds =
        parsed && parsed->is_object() && json::string_member(*parsed, "type") == "hello" ? credentials_of(*parsed)
                                                                                      : std::nullopt;
    const CollabMember* member = creds ? store_.check(*creds) : nullptr;
    if (!member) {
      room_error(c, "the live room admits only members of the project holding their secret");
      return close_after_output(c);
    }
    const Who who{creds->project, member->id};
    if (!make_room(c, &who)) {
      room_error(c, "the live room is full; try again later");
      return close_after_output(c);
    }
    recognise(c, who);
    // In memory at once; a store that cannot be written now gets it with
    // its next change.
    (void)store_.enter(*creds, unix_seconds());
    c.peer = ++next_peer_;
    c.project = creds->project;
    c.member = member->id;
    c.name = member->name;
    c.role = member->owner ? "owner" : "member";
    c.heard = Clock::now();
    if (!c.keeps_time || !keeps_time()) c.deadline = Clock::time_point::max();
    else c.deadline = c.heard + options_.live_timeout;
    json::Value online = json::Value::array();
    const std::vector<int> room = room_of(c.project);
    for (int fd : room) {
      const Conn* other = conn_of(fd);
      online.push_back(collab_peer(other->peer, other->name, other->member, other->role));
    }
    json::Value join = json::Value::object();
    join.set("peer", collab_peer(c.peer, c.name, c.member, c.role));
    join.set("type", "join");
    const std::string join_line = json::to_text(join);
    for (int fd : room) deliver(fd, join_line);
    peers_.emplace(c.peer, c.link.fd());
    json::Value welcome = json::Value::object();
    welcome.set("online", std::move(online));
    welcome.set("type", "welcome");
    welcome.set("you", collab_peer(c.peer, c.name, c.member, c.role));
    c.link.write_line(json::to_text(welcome));
    // The member hears at once that this host keeps time.
    if (keeps_time()) c.link.write_line("");
  }

  bool keeps_time() const { return options_.live_timeout.count() > 0; }

  // A blank line to everyone in the live room a third of the time-out
  // apart, so that a room where nobody says anything still shows each
  // member that the host is there.
  void beat() {
    const auto now = Clock::now();
    if (!keeps_time() || now < next_beat_) return;
    next_beat_ = now + options_.live_timeout / 3;
    std::vector<int> room;
    for (const auto& [id, fd] : peers_) room.push_back(fd);
    for (int fd : room) deliver(fd, "");
  }

  // Out of the room, with a leave line to the others.
  void leave(Conn& c) {
    if (c.peer == 0 || peers_.erase(c.peer) == 0) return;
    json::Value line = json::Value::object();
    line.set("id", c.peer);
    line.set("type", "leave");
    const std::string text = json::to_text(line);
    for (int fd : room_of(c.project)) deliver(fd, text);
  }

  void close_after_output(Conn& c) {
    leave(c);
    c.closing = true;
    c.deadline = std::min(c.deadline, Clock::now() + kStopGrace);
  }

  void drop(Conn& c) {
    leave(c);
    forget(c);
  }

  void forget(Conn& c) {
    const int fd = c.link.fd();
    if (c.peer != 0) peers_.erase(c.peer);
    if (c.known) --known_;
    gate_.leave(fd);
    c.link.close();
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    std::erase(again_, fd);
    conns_.erase(fd);
  }

  void expire() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto& [fd, c] : conns_)
      if (c->deadline <= now) late.push_back(fd);
    for (int fd : late)
      if (Conn* c = conn_of(fd)) drop(*c);
  }

  Socket http_;
  Socket live_;
  TlsContext tls_;
  CollabProjects store_;
  CollabServerOptions options_;
  StrangerGate gate_;
  std::size_t known_ = 0;  // connections that showed who they are
  std::uint64_t moments_ = 0;  // times a connection showed who it is
  std::shared_ptr<CollabServerState> state_;
  const int epoll_;
  const std::uint16_t live_port_;
  std::unordered_map<int, std::unique_ptr<Conn>> conns_;
  std::map<std::uint64_t, int> peers_;  // admitted to the live room: peer id -> fd
  std::vector<int> again_;
  std::uint64_t next_peer_ = 0;
  Clock::time_point next_beat_;
};

Result<Socket> listen_on(std::string_view text, std::string_view what) {
  auto addresses = resolve_address(text);
  if (!addresses) return fail("the " + std::string(what) + " address " + std::string(text) + ": " + addresses.error().message);
  std::string last = "no address";
  for (const SocketAddress& a : *addresses) {
    auto s = listen_address(a, 64);
    if (!s) {
      last = s.error().message;
      continue;
    }
    if (auto nb = set_non_blocking(*s, true); !nb) return std::unexpected(nb.error());
    return s;
  }
  return fail("cannot listen on " + std::string(text) + " for the " + std::string(what) + ": " + last);
}

std::optional<std::uint16_t> port_of(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  unsigned long port = 0;
  const std::string digits(address.substr(colon + 1));
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  port = std::stoul(digits);
  if (port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

Result<CollabServer> CollabServer::start(CollabServerOptions options) {
  const auto http_port = port_of(options.http), live_port = port_of(options.live);
  if (!http_port) return fail("the session address " + options.http + " has no port");
  if (!live_port) return fail("the live address " + options.live + " has no port");
  if (*http_port != 0 && *http_port == *live_port) {
    return fail("the session port and the live port are both " + std::to_string(*http_port) +
                "; the live room needs a port of its own");
  }
  auto identity = load_tls_identity(options.data_folder, options.self_signed);
  if (!identity) return std::unexpected(identity.error());
  auto tls = TlsContext::server(*identity);
  if (!tls) return std::unexpected(tls.error());
  auto store = CollabProjects::open(options.data_folder / "projects.json");
  if (!store) return std::unexpected(store.error());
  auto http = listen_on(options.http, "sessions");
  if (!http) return std::unexpected(http.error());
  auto live = listen_on(options.live, "live room");
  if (!live) return std::unexpected(live.error());
  auto http_local = local_address(*http);
  auto live_local = local_address(*live);
  if (!http_local || !live_local) return fail("the server's ports could not be read back");

  CollabServer server;
  server.pin_ = identity->pin;
  server.http_ = *http_local;
  server.live_ = *live_local;
  server.state_ = std::make_shared<CollabServerState>();
  server.state_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (server.state_->wake_fd < 0) return fail("collab server: " + std::string(std::strerror(errno)));
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return fail("collab server: " + std::string(std::strerror(errno)));
  server.loop_ = spawn_named("collab-server", [http = std::move(*http), live = std::move(*live),
                                               tls = std::move(*tls), store = std::move(*store), options,
                                               state = server.state_, epoll, port = live_local->port]() mutable {
    CollabLoop(std::move(http), std::move(live), std::move(tls), std::move(store), std::move(options),
               std::move(state), epoll, port)
        .run();
  });
  return server;
}

CollabServer::CollabServer(CollabServer&& other) noexcept
    : pin_(std::move(other.pin_)),
      http_(other.http_),
      live_(other.live_),
      state_(std::move(other.state_)),
      loop_(std::move(other.loop_)) {}

CollabServer& CollabServer::operator=(CollabServer&& other) noexcept {
  if (this != &other) {
    stop();
    pin_ = std::move(other.pin_);
    http_ = other.http_;
    live_ = other.live_;
    state_ = std::move(other.state_);
    loop_ = std::move(other.loop_);
  }
  return *this;
}

void CollabServer::stop(std::string_view reason) {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->bye_reason = std::string(reason);
  }
  const std::uint64_t one = 1;
  (void)!::write(state_->wake_fd, &one, sizeof one);
  if (loop_.joinable()) loop_.join();
  state_.reset();
}

}  // namespace hv::net
