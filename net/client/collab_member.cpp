/*
 * Turns JSON operations, read as lines from a file descriptor, into requests to a collab host and
 * writes JSON messages back to the engine. The main loop hands each line to MemberClient, which
 * keeps one pinned link for requests with answers and, after "connect", a LiveRoom with a link and
 * thread of its own. Create, join or resume has to set up a session before connect, members,
 * invite or save can work. Both threads write through one Output, whose lock keeps their lines
 * whole. Payloads for the room pass through a bounded queue, so a slow room holds back the reading
 * of input.
 */
#include "net/client/collab_member.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/client/collab_store.h"
#include "net/tls/tls_link.h"
#include "net/wire/collab_wire.h"
#include "platform/net/tcp.h"
#include "platform/os/clock.h"
#include "platform/os/pipe_write.h"
#include "platform/os/sealed_file.h"
#include "platform/text/white_space.h"
#include "platform/threads/named.h"

namespace hv::net {

namespace {

using Clock = std::chrono::steady_clock;

// What the live thread keeps encrypted for the socket before it takes more
// from its queue.
constexpr std::size_t kLiveSocketBytes = std::size_t{16} << 20;
// Operations may carry a payload of a whole line and the member around it.
constexpr std::size_t kInputLineLimit = kCollabLineLimit + (std::size_t{64} << 10);
// How long the last payloads get to leave when the input ends.
constexpr std::chrono::milliseconds kFinishGrace{5000};

// Whole lines to the engine, from the main thread and the live thread.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  // Writes the text and its newline under one lock, so lines from the two threads never mix. The
  // text must hold no newline of its own, or the engine would see two lines. The lock is held for
  // the whole write, so an engine that reads slowly holds up both threads.
  void line(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (broken_) return;
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes.append(text);
    bytes.push_back('\n');
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = write_without_sigpipe(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A line may have gone out in part by now, and anything written later would be glued to
        // it. The flag stays set, and later lines are dropped without a word.
        broken_ = true;
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void message(const json::Value& value) { line(json::to_text(value)); }

 private:
  int fd_;
  std::mutex mutex_;
  bool broken_ = false;
};

// Texts for a person start with a capital letter, whoever wrote them.
std::string sentence(std::string_view text) {
  std::string out(text);
  // Changes ASCII letters alone, without the locale: "the host refused" becomes "The host
  // refused", while empty text and text that starts with a quote or a digit stay as they are.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

json::Value typed(std::string_view type) {
  json::Value v = json::Value::object();
  v.set("type", type);
  return v;
}

void send_error(Output& out, std::string_view message, std::string_view code = {}) {
  json::Value v = typed("error");
  // The member is left out when there is no code, so the engine can tell a failure with a known
  // code from one that has just a text.
  if (!code.empty()) v.set("code", code);
  v.set("message", sentence(message));
  out.message(v);
}

// "30 seconds", "1.5 seconds".
std::string seconds_text(std::chrono::milliseconds t) {
  const auto ms = t.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, which becomes "1050", then "050",
    // then "05", and the text reads "1.05 seconds". The loop below needs no check for empty text,
    // since the remainder is not zero here and so a digit other than 0 remains.
    std::string part = std::to_string(1000 + ms % 1000).substr(1);
    while (part.back() == '0') part.pop_back();
    text += "." + part;
  }
  return text + (ms == 1000 ? " second" : " seconds");
}

// The live room's connection, served by a thread of its own: lines from
// the room go out as "live" messages, payloads queued by the main thread
// go to the room. A network cut that says nothing leaves the connection
// looking open, so each end sends a blank line now and then (a third of
// the time-out apart); once the host has sent one, nothing from it for the
// whole time-out ends the room as any lost connection does. A host that
// never sends one (an older build) is left to the system's keep-alive.
class LiveRoom {
 public:
  LiveRoom(TlsLink link, Output& out, std::uint64_t queue_bytes, std::chrono::milliseconds timeout)
      : link_(std::move(link)), out_(out), queue_limit_(queue_bytes), timeout_(timeout) {
    // The event descriptor must exist before the thread starts, because run() polls it. The thread
    // starts in the constructor's body, when all members have been built, so the declaration order
    // of the fields does not matter to it.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = spawn_named("collab-live", [this] { run(); });
  }
  // Ends the room at once: run() leaves its loop at the flag, and lines still queued are not sent.
  // No "live_closed" goes out on this path. The descriptor is closed after the join, as the thread
  // polls it until then. After finish() the thread is already joined and only the descriptor is
  // left to close.
  ~LiveRoom() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ring();
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
  }
  LiveRoom(const LiveRoom&) = delete;
  LiveRoom& operator=(const LiveRoom&) = delete;

  // Queues a line for the room, waiting while the queue is full; dropped
  // once the room has closed.
  void send(std::string line) {
    std::unique_lock lock(mutex_);
    // The limit is tested before the line is added, so the queue can pass it by one line: with a
    // limit of 100 and 90 bytes queued, a line of 50 goes in and makes 140, and the next send
    // waits. A line longer than the whole limit can thus still be sent. Waiting here blocks the
    // main thread, which then reads no more operations.
    room_.wait(lock, [&] { return ended_ || stopping_ || queued_bytes_ < queue_limit_; });
    if (ended_ || stopping_) return;
    queued_bytes_ += line.size();
    queue_.push_back(std::move(line));
    lock.unlock();
    ring();
  }

  // Sends what is queued, says goodbye and waits for the thread, at most
  // until `grace` has passed.
  void finish(std::chrono::milliseconds grace) {
    {
      std::lock_guard lock(mutex_);
      // The deadline is set under the same lock as the flag, so the thread cannot see finishing_
      // with an old finish_by_.
      finish_by_ = Clock::now() + grace;
      finishing_ = true;
    }
    ring();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Wakes the thread from poll. The count stays in the descriptor until run() reads it, so a ring
  // that comes just before poll is not lost, and several rings before one read make a single
  // wake-up.
  void ring() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
  }

  // Marks the room closed and frees a sender that waits for space, whose line is then dropped. An
  // empty reason means the end was asked for, and no "live_closed" is sent. The LiveRoom object
  // itself stays until its owner resets it, so later sends come here and are dropped.
  void ended(std::string_view reason) {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      queue_.clear();
      queued_bytes_ = 0;
    }
    room_.notify_all();
    if (reason.empty()) return;
    json::Value v = typed("live_closed");
    v.set("reason", sentence(reason));
    out_.message(v);
  }

  // The thread's loop, and the one place that uses link_ once the thread runs. Each round moves
  // queued lines into the link, sends a beat if one is due, pushes bytes out, then polls and
  // reads. Each return goes through ended(), so a blocked sender is freed; the break for stopping_
  // does not, since the destructor wakes the waiters itself.
  void run() {
    const bool keep_time = timeout_.count() > 0;
    // The first blank line at once: the host hears that this client keeps time.
    Clock::time_point next_beat = Clock::now();
    Clock::time_point heard = Clock::now();
    bool host_keeps_time = false;
    for (;;) {
      bool finishing = false;
      Clock::time_point finish_by;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        finishing = finishing_;
        finish_by = finish_by_;
        // The size is checked before each line, so the link may hold up to one line more than the
        // limit. What does not fit stays in queue_ and still counts against queue_limit_, which is
        // how a slow socket comes to slow the sender.
        while (!queue_.empty() && link_.waiting_bytes() < kLiveSocketBytes) {
          queued_bytes_ -= queue_.front().size();
          link_.write_line(queue_.front());
          queue_.pop_front();
        }
      }
      if (keep_time && Clock::now() >= next_beat) {
        link_.write_line("");
        // With a time-out of 30 seconds a beat leaves about every 10, so one or two late beats do
        // not yet look like a lost connection to the other end.
        next_beat = Clock::now() + timeout_ / 3;
      }
      room_.notify_all();
      if (link_.pump_out() == TlsLink::Pump::Failed) return ended(link_.error());
      bool drained = false;
      {
        std::lock_guard lock(mutex_);
        // Both must be empty: a line can have left the queue and still wait in the link. If the
        // host takes no more data, finish_by ends the wait with the rest unsent.
        drained = queue_.empty() && link_.waiting_bytes() == 0;
      }
      if (finishing && (drained || Clock::now() >= finish_by)) {
        link_.close();
        return ended({});
      }
      // POLLOUT is asked for only while bytes wait. An idle socket is nearly always writable, and
      // poll would then return at once and the loop would spin.
      pollfd fds[2] = {{link_.fd(), static_cast<short>(POLLIN | (link_.waiting_bytes() > 0 ? POLLOUT : 0)), 0},
                       {wake_, POLLIN, 0}};
      Clock::time_point wake = Clock::time_point::max();
      if (finishing) wake = finish_by;
      if (keep_time) wake = std::min(wake, next_beat);
      if (host_keeps_time) wake = std::min(wake, heard + timeout_);
      int timeout = -1;
      if (wake != Clock::time_point::max()) {
        // Rounding up keeps poll from waking a fraction of a millisecond early and spinning until
        // the time comes: 0.4 ms left becomes 1, not 0. A time already past gives 0. The upper
        // bound keeps the value within int; waking after a minute with nothing to do just starts
        // another round.
        timeout = static_cast<int>(std::clamp<std::int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count(), 0, 60'000));
      }
      // Data the link already holds does not make the socket readable, so poll must not sleep
      // while there is more to read.
      const int r = ::poll(fds, 2, link_.more_to_read() ? 0 : timeout);
      if (r < 0 && errno != EINTR) return ended("the live room's connection failed");
      if (fds[1].revents & POLLIN) {
        std::uint64_t rung = 0;
        (void)!::read(wake_, &rung, sizeof rung);
      }
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) || link_.more_to_read()) {
        const std::uint64_t read_before = link_.bytes_in();
        const TlsLink::Pump in = link_.pump_in();
        // Any bytes count as a sign of life, not just blank lines, so a long line that is still
        // arriving keeps the room open.
        if (link_.bytes_in() != read_before) heard = Clock::now();
        std::string line;
        for (;;) {
          const LineCut cut = link_.next_line(line);
          if (cut == LineCut::NeedMore) break;
          if (cut == LineCut::TooLong) return ended(link_.error());
          if (is_blank_line(line)) {
            // With a time-out of zero this stays false. Otherwise the check at the end of the loop
            // would compare the silence with zero and end the room straight away.
            host_keeps_time = keep_time;
            continue;
          }
          forward(line);
        }
        // The result of the read is looked at after the lines are taken out, so what the host sent
        // just before it closed still reaches the engine.
        if (in == TlsLink::Pump::Failed) return ended(link_.error());
        if (in == TlsLink::Pump::Closed) return ended("the host closed the connection");
      }
      if (host_keeps_time && Clock::now() - heard >= timeout_) {
        link_.close();
        return ended("nothing came from the host for " + seconds_text(timeout_) + "; the connection seems lost");
      }
    }
  }

  // The room's line, as the server wrote it, inside a "live" message.
  void forward(std::string_view line) {
    const std::string_view body = trim_white_space(line);
    if (body.size() < 2 || body.front() != '{' || body.back() != '}') return;
    std::string text;
    text.reserve(body.size() + 32);
    text += "{\"line\":";
    text += body;
    text += ",\"type\":\"live\"}";
    out_.line(text);
  }

  TlsLink link_;
  Output& out_;
  const std::uint64_t queue_limit_;
  const std::chrono::milliseconds timeout_;
  int wake_ = -1;
  std::mutex mutex_;
  // Signalled when queue space may have appeared and when the room ends; send() waits on it.
  std::condition_variable room_;
  std::deque<std::string> queue_;
  // The sum of the sizes of the lines in queue_, kept under mutex_. It must change together with
  // the queue, or send() would wait for ever or let too much in.
  std::uint64_t queued_bytes_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  bool finishing_ = false;
  Clock::time_point finish_by_;
  std::thread thread_;
};

// The host part of "host:port" or "[v6]:port", brackets kept.
std::string host_of(std::string_view address) {
  // The last colon is the one before the port, so those inside a v6 address are kept: "[::1]:9000"
  // gives "[::1]". A bracketed address must therefore come with its port.
  const auto colon = address.rfind(':');
  return std::string(colon == std::string_view::npos ? address : address.substr(0, colon));
}

// What the client knows of its place in a project. A live_port of 0 means the host has not named a
// usable port, and connect() refuses it.
struct Session {
  std::string key;  // empty until a joined session is saved
  SavedSession saved;
  std::uint16_t live_port = 0;
};

class MemberClient {
 public:
  MemberClient(const CollabMemberOptions& options, Output& out, TlsContext tls)
      : options_(options), out_(out), tls_(std::move(tls)), store_(options.store, SealedFolder::for_user()) {}

  void handle(std::string_view line) {
    if (trim_white_space(line).empty()) return;
    // Payloads are tried first and skip the general parse below. With no room open they are
    // dropped without an error. A room that has closed by itself still has its object here, and
    // drops them in send().
    if (auto send = read_send_line(line, "op")) {
      if (live_) live_->send(collab_send_line(*send));
      return;
    }
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return send_error(out_, "the collab client takes one JSON object per line");
    const json::Value& op = *parsed;
    const std::string name = json::string_member(op, "op");
    if (name == "create") return create(op);
    if (name == "join") return join(op);
    if (name == "save") return save(op);
    if (name == "resume") return resume(op);
    if (name == "connect") return connect();
    if (name == "members") return members();
    if (name == "invite") return invite(op);
    if (name == "forget") return forget(op);
    if (name == "send") return;  // a payload that is not an object goes nowhere
    send_error(out_, "unknown operation \"" + name + "\"");
  }

  void finish() {
    // finish() lets queued payloads leave first; resetting alone would throw them away.
    if (live_) live_->finish(kFinishGrace);
    live_.reset();
    if (link_) link_->close();
  }

 private:
  Clock::time_point deadline() const { return Clock::now() + options_.timeout; }

  // Opens the session port of `server`, trusting only `pin`.
  Status open_link(const std::string& server, const std::string& pin) {
    // Cleared first, so a failed connect leaves no link and ask() will open one next time. The
    // server and pin kept below are therefore compared only when they belong to an open link.
    link_.reset();
    auto link = connect_pinned(tls_, server, pin, kCollabLineLimit, options_.timeout);
    if (!link) return std::unexpected(link.error());
    link_.emplace(std::move(*link));
    link_server_ = server;
    link_pin_ = pin;
    return {};
  }

  // Opens the live room and says hello; the welcome goes to the engine. The
  // host's door may let the link go after the handshake with the hello
  // still unread, when a crowd of strangers from this address keeps
  // coming: a link that closed without a word is opened again, a few times.
  Result<TlsLink> enter_room() {
    constexpr int kKnocks = 3;
    const std::string address = host_of(session_->saved.server) + ":" + std::to_string(session_->live_port);
    json::Value hello = typed("hello");
    hello.set("member", session_->saved.member);
    hello.set("project", session_->saved.project);
    hello.set("secret", session_->saved.secret);
    const std::string hello_text = json::to_text(hello);
    // One deadline covers all the knocks, and each new connection gets just the time that is left.
    const auto until = deadline();
    for (int knock = 1;; ++knock) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      auto link = connect_pinned(tls_, address, session_->saved.pin, kCollabLineLimit, left);
      if (!link) return std::unexpected(link.error());
      if (!link->write_line(hello_text)) return fail(link->error());
      // Turns true after the first line that is not the welcome. From then on a closed link is an
      // error, not a reason to knock again.
      for (bool heard = false;; heard = true) {
        auto line = read_link_line(*link, until);
        if (!line) {
          const bool unheard = !heard && line.error().message == "the connection closed";
          // Leaves the inner loop, so the outer one opens a new link. With kKnocks at 3, the third
          // silent close is reported as the failure.
          if (unheard && knock < kKnocks && Clock::now() < until) break;
          return fail("the live room did not let this editor in: " + line.error().message);
        }
        auto value = json::parse(*line);
        if (!value || !value->is_object()) continue;
        const std::string type = json::string_member(*value, "type");
        if (type == "error") {
          return fail("the live room did not let this editor in: " + json::string_member(*value, "message"));
        }
        if (type != "welcome") continue;
        // The welcome reaches the engine before "connected".
        json::Value live = typed("live");
        live.set("line", std::move(*value));
        out_.message(live);
        return std::move(*link);
      }
    }
  }

  // One request and its answer. A session link the host let go is opened
  // again once. A refusal comes back as its code and text.
  struct Refused {
    std::string code;
    std::string message;
  };
  std::expected<json::Value, Refused> ask(const std::string& server, const std::string& pin, const json::Value& req) {
    const std::string text = json::to_text(req);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The open link is reused only for the same server and pin. The second attempt always
      // connects afresh, because the first one failed on the link at hand.
      if (!link_ || link_server_ != server || link_pin_ != pin || attempt > 0) {
        if (auto s = open_link(server, pin); !s) return std::unexpected(Refused{"", s.error().message});
      }
      const auto until = deadline();
      if (!link_->write_line(text) || !flush_link(*link_, until)) continue;
      auto answer = read_link_line(*link_, until);
      if (!answer) {
        link_.reset();
        // A host that stays silent is not asked again; that would double the wait. Other read
        // errors go on to the second attempt.
        if (answer.error().message == kNoAnswer) return std::unexpected(Refused{"", answer.error().message});
        continue;
      }
      auto value = json::parse(*answer);
      if (!value || !value->is_object()) return std::unexpected(Refused{"", "the host answered something unreadable"});
      const json::Value* ok = value->find("ok");
      if (!ok || !ok->as_bool()) {
        return std::unexpected(Refused{json::string_member(*value, "code"),
                                       json::string_member(*value, "message", "the host refused")});
      }
      return std::move(*value);
    }
    return std::unexpected(Refused{"", "the connection to the host closed"});
  }

  // Needs a session: it fills in who is asking from session_, over any members of the same name in
  // req.
  std::expected<json::Value, Refused> ask_session(std::string_view op, json::Value req = json::Value::object()) {
    req.set("member", session_->saved.member);
    req.set("op", op);
    req.set("project", session_->saved.project);
    req.set("secret", session_->saved.secret);
    return ask(session_->saved.server, session_->saved.pin, req);
  }

  // Reads the host's answer to create, join or session into the session.
  void take_admission(const json::Value& answer) {
    const json::Value* project = answer.find("project");
    const json::Value* member = answer.find("member");
    if (project) {
      session_->saved.project = json::string_member(*project, "id");
      session_->saved.name = json::string_member(*project, "name");
    }
    if (member) {
      session_->saved.member = json::string_member(*member, "id");
      session_->saved.role = json::string_member(*member, "role", "member");
    }
    if (const std::string secret = json::string_member(answer, "secret"); !secret.empty()) {
      session_->saved.secret = secret;
    }
    const json::Value* live = answer.find("live");
    session_->live_port = live && live->kind() == json::Kind::PosInt && live->number().u <= 65535
                              ? static_cast<std::uint16_t>(live->number().u)
                              : 0;
  }

  // Tells the engine the project's name and the member's role; the secret and the pin stay in this
  // client.
  void announce_session() {
    json::Value project = json::Value::object();
    project.set("name", session_->saved.name);
    json::Value member = json::Value::object();
    member.set("role", session_->saved.role);
    json::Value v = typed("session");
    v.set("member", std::move(member));
    v.set("project", std::move(project));
    out_.message(v);
  }

  // Joins the live thread, so no line from the old room can appear among the messages that follow.
  // Payloads still queued are dropped.
  void leave_room() { live_.reset(); }

  void create(const json::Value& op) {
    leave_room();
    const std::string key = json::string_member(op, "key");
    Session s;
    s.key = key;
    s.saved.server = json::string_member(op, "server");
    s.saved.pin = json::string_member(op, "pin");
    json::Value req = json::Value::object();
    req.set("name", json::string_member(op, "name"));
    req.set("op", "create");
    req.set("owner_name", json::string_member(op, "owner_name"));
    // A project this folder shared before is taken back with its secret,
    // so its members find it again.
    if (auto before = store_.find(key); before && before->role == "owner") {
      req.set("member", before->member);
      req.set("project", before->project);
      req.set("secret", before->secret);
      s.saved.secret = before->secret;
    }
    auto answer = ask(s.saved.server, s.saved.pin, req);
    if (!answer) return send_error(out_, answer.error().message, answer.error().code);
    // The old session is replaced only once the host has agreed, so a refused create leaves it
    // usable, though the live room is already gone.
    session_ = std::move(s);
    take_admission(*answer);
    if (!key.empty()) {
      if (auto saved = store_.put(key, session_->saved); !saved) {
        return send_error(out_, "the session could not be saved: " + saved.error().message);
      }
    }
    announce_session();
  }

  void join(const json::Value& op) {
    leave_room();
    auto code = read_invite_code(trim_white_space(json::string_member(op, "invite")));
    if (!code) return send_error(out_, "this is not an invite code; paste the whole code the host sent", "bad_invite");
    Session s;
    s.saved.server = code->address;
    s.saved.pin = code->pin;
    json::Value req = json::Value::object();
    req.set("name", json::string_member(op, "name"));
    req.set("op", "join");
    req.set("secret", code->secret);
    auto answer = ask(s.saved.server, s.saved.pin, req);
    if (!answer) return send_error(out_, answer.error().message, answer.error().code);
    // The key is still empty, so nothing is on disk until save() names a folder.
    session_ = std::move(s);
    take_admission(*answer);
    announce_session();
  }

  void save(const json::Value& op) {
    const std::string key = json::string_member(op, "key");
    if (!session_) return send_error(out_, "there is no session to save; join first");
    if (key.empty()) return send_error(out_, "a session is saved under a folder's key");
    if (auto saved = store_.put(key, session_->saved); !saved) {
      return send_error(out_, "the session could not be saved: " + saved.error().message);
    }
    session_->key = key;
    out_.message(typed("saved"));
  }

  void resume(const json::Value& op) {
    leave_room();
    const std::string key = json::string_member(op, "key");
    auto saved = store_.find(key);
    if (!saved) return send_error(out_, "this folder has no saved session", "no_session");
    // Set before the request, because ask_session() reads the session from here. The port stays 0
    // until the answer brings it.
    session_ = Session{key, *saved, 0};
    auto answer = ask_session("session");
    if (!answer) {
      // Only this code removes the saved entry. After a lost connection or another refusal both
      // the entry and the session stay, so a later try can succeed.
      if (answer.error().code == "no_session") {
        // The host forgot this member: the saved session can do nothing more.
        (void)store_.remove(key);
        session_.reset();
      }
      return send_error(out_, answer.error().message, answer.error().code);
    }
    take_admission(*answer);
    announce_session();
  }

  void connect() {
    leave_room();
    if (!session_) return send_error(out_, "there is no session to connect; create, join or resume first");
    if (session_->live_port == 0) return send_error(out_, "the host did not say where its live room is");
    auto link = enter_room();
    if (!link) return send_error(out_, link.error().message);
    // Whatever the room says next waits in the link until its thread reads
    // it, after "connected".
    out_.message(typed("connected"));
    if (options_.live_timeout.count() > 0) set_keep_alive(link->socket(), options_.live_timeout);
    // The room's thread starts inside this constructor and may write at once, so "connected" must
    // be sent before it. The keep-alive is set earlier too, while the link is still held here.
    live_ = std::make_unique<LiveRoom>(std::move(*link), out_, options_.send_queue_bytes, options_.live_timeout);
  }

  void members() {
    if (!session_) return send_error(out_, "there is no session to ask about");
    auto answer = ask_session("members");
    if (!answer) return send_error(out_, answer.error().message, answer.error().code);
    json::Value v = typed("members");
    const json::Value* list = answer->find("members");
    v.set("members", list && list->is_array() ? *list : json::Value::array());
    out_.message(v);
  }

  void invite(const json::Value& op) {
    if (!session_) return send_error(out_, "there is no session to invite people to");
    const std::string address = std::string(trim_white_space(json::string_member(op, "address")));
    // Checks just that there is a colon, not that a valid port follows it.
    if (address.empty() || address.rfind(':') == std::string::npos) {
      return send_error(out_, "an invite needs the address friends reach this PC at, with its port");
    }
    auto answer = ask_session("invite");
    if (!answer) return send_error(out_, answer.error().message, answer.error().code);
    const json::Value* expires = answer->find("expires_at");
    const std::int64_t at = expires && expires->kind() == json::Kind::PosInt ? static_cast<std::int64_t>(expires->number().u) : 0;
    json::Value v = typed("invite");
    v.set("expires_at", format_utc(at) + " UTC");
    // The code carries the address typed in by the user, which may differ from the one this client
    // uses, together with the pin this session already trusts and the new secret from the host.
    v.set("invite", invite_code_text({address, session_->saved.pin, json::string_member(*answer, "secret")}));
    out_.message(v);
  }

  void forget(const json::Value& op) {
    const std::string key = json::string_member(op, "key");
    leave_room();
    // A session that was never saved has no key and is dropped with whatever folder is named. One
    // saved under another key is kept, and only the stored entry for the given key goes.
    if (session_ && (session_->key == key || session_->key.empty())) {
      // Telling the host is a courtesy: the member goes either way.
      (void)ask_session("forget");
      session_.reset();
    }
    if (auto s = store_.remove(key); !s) return send_error(out_, "the session could not be forgotten: " + s.error().message);
    out_.message(typed("forgot"));
  }

  // Held by reference, so the options must outlive the client.
  const CollabMemberOptions& options_;
  Output& out_;
  TlsContext tls_;
  SessionStore store_;
  std::optional<Session> session_;
  std::optional<TlsLink> link_;
  std::string link_server_;
  std::string link_pin_;
  std::unique_ptr<LiveRoom> live_;
};

}  // namespace

// Returns 1 when TLS cannot be set up or a line is too long, and 0 when the input ends. A read
// error other than EINTR counts as the end of input.
int run_collab_member(const CollabMemberOptions& options, int in, int out_fd) {
  // Declared before the client so that it is destroyed after it; the live thread writes here until
  // the client has joined it.
  Output out(out_fd);
  auto tls = TlsContext::client();
  if (!tls) {
    send_error(out, tls.error().message);
    return 1;
  }
  MemberClient client(options, out, std::move(*tls));
  LineSplitter lines(kInputLineLimit);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lines.append(buffer, static_cast<std::size_t>(n));
    std::string line;
    for (;;) {
      const LineCut cut = lines.next(line);
      if (cut == LineCut::NeedMore) break;
      if (cut == LineCut::TooLong) {
        send_error(out, "an operation over the size limit arrived; the collab client stops");
        // Operations accepted before the oversized line still get their time to leave, just as at
        // a normal end.
        client.finish();
        return 1;
      }
      client.handle(line);
    }
  }
  client.finish();
  return 0;
}

}  // namespace hv::net
