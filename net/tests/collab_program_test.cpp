// halvern-collab as the editor runs it: a host server and member clients,
// real children on 127.0.0.1 at free ports, each in a home of its own.

#include <gtest/gtest.h>
#include <poll.h>

#include <ctime>
#include <fstream>

#include "net/server/collab_server.h"
#include "net/server/stranger_gate.h"
#include "net/tests/collab_fixture.h"
#include "net/tests/stall_proxy.h"
#include "net/tests/stranger_flood.h"
#include "net/tls/tls_link.h"
#include "net/wire/collab_wire.h"
#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"
#include "platform/tests/remove_folder.h"

namespace hv::net {
namespace {

using testing::at;
using testing::CollabChild;
using testing::loopback_ip;
using testing::object;
using testing::StrangerFlood;
using namespace std::chrono_literals;

constexpr const char* kProgram = HV_COLLAB_PROGRAM;

class CollabProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("hv-collab-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    env_.set("HOME", root_.string());
    env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    env_.set("XDG_DATA_HOME", (root_ / "data").string());
    port_ = testing::free_port_pair();
    ASSERT_NE(port_, 0) << "no free pair of ports";
  }
  void TearDown() override { remove_folder_when_quiet(root_); }

  std::vector<std::string> server_args(std::uint16_t port, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {"-http",        "127.0.0.1:" + std::to_string(port),
                                     "-live",        "127.0.0.1:" + std::to_string(port + 1),
                                     "-self-signed", "-parent-stdin", "-ready-json", "-data", (root_ / "server").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Starts the server and reads its pin from "ready".
  std::unique_ptr<CollabChild> start_server(const std::vector<std::string>& more = {}) {
    auto server = std::make_unique<CollabChild>(kProgram, server_args(port_, more));
    json::Value ready = server->expect("ready");
    pin_ = json::string_member(ready, "pin");
    EXPECT_EQ(pin_.size(), 64u);
    return server;
  }

  std::unique_ptr<CollabChild> client(std::string_view store, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"client", "-store", (root_ / store).string()};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<CollabChild>(kProgram, args);
  }

  std::string server_text() const { return "127.0.0.1:" + std::to_string(port_); }

  json::Value next_id() { return json::Value(++id_); }

  // The owner's client, hosting and in the live room; its peer id.
  std::unique_ptr<CollabChild> host(std::uint64_t* peer = nullptr, std::string_view store = "owner-store",
                                    const std::vector<std::string>& more = {}) {
    auto owner = client(store, more);
    owner->op(object({{"id", next_id()}, {"key", (root_ / "game").string()}, {"name", "Demo"}, {"op", "create"},
                      {"owner_name", "Ann"}, {"pin", pin_}, {"server", server_text()}}));
    json::Value session = owner->expect("session");
    EXPECT_EQ(json::to_text(session), R"({"member":{"role":"owner"},"project":{"name":"Demo"},"type":"session"})");
    owner->op(object({{"id", next_id()}, {"op", "connect"}}));
    json::Value welcome = owner->expect_live("welcome");
    if (peer) *peer = at(welcome, {"you", "id"}).number().u;
    owner->expect("connected");
    return owner;
  }

  // A code that sends friends to `address`, the session port by default.
  std::string make_code(CollabChild& owner, std::string address = {}) {
    if (address.empty()) address = server_text();
    owner.op(object({{"address", address}, {"id", next_id()}, {"op", "invite"}}));
    json::Value invite = owner.expect("invite");
    EXPECT_TRUE(json::string_member(invite, "expires_at").ends_with(" UTC")) << json::to_text(invite);
    return json::string_member(invite, "invite");
  }

  // A member who joined with `code`, saved under `key` and is in the room.
  std::unique_ptr<CollabChild> join(const std::string& code, std::string_view name, std::string_view store,
                                    std::uint64_t* peer = nullptr, const std::vector<std::string>& more = {}) {
    auto member = client(store, more);
    member->op(object({{"id", next_id()}, {"invite", "  " + code + "\n"}, {"name", name}, {"op", "join"}}));
    EXPECT_EQ(json::to_text(member->expect("session")),
              R"({"member":{"role":"member"},"project":{"name":"Demo"},"type":"session"})");
    member->op(object({{"id", next_id()}, {"key", (root_ / store / "copy").string()}, {"op", "save"}}));
    member->expect("saved");
    member->op(object({{"id", next_id()}, {"op", "connect"}}));
    json::Value welcome = member->expect_live("welcome");
    if (peer) *peer = at(welcome, {"you", "id"}).number().u;
    member->expect("connected");
    return member;
  }

  // A member's client resumes the session saved in `store` and enters the
  // live room, where `online` others are.
  void reconnect(CollabChild& member, std::string_view store, std::size_t online) {
    member.op(object({{"id", next_id()}, {"key", (root_ / store / "copy").string()}, {"op", "resume"}}));
    member.expect("session");
    member.op(object({{"id", next_id()}, {"op", "connect"}}));
    EXPECT_EQ(at(member.expect_live("welcome"), {"online"}).size(), online);
    member.expect("connected");
  }

  fs::path root_;
  ScopedEnv env_;
  std::uint16_t port_ = 0;
  std::string pin_;
  std::uint64_t id_ = 0;
};

// The members list without its random ids: name, role, online.
std::string members_text(const json::Value& members) {
  std::string out;
  for (const json::Value& m : at(members, {"members"}).items()) {
    EXPECT_EQ(json::string_member(m, "id").size(), 16u);
    out += json::string_member(m, "name") + "/" + json::string_member(m, "role") + "/" +
           (at(m, {"online"}).as_bool() ? "online" : "offline") + " ";
  }
  return out;
}

TEST_F(CollabProgram, HostingJoiningAndRelayingInTheOrderTheEditorExpects) {
  auto server = start_server();
  std::uint64_t owner_id = 0, bo_id = 0, cy_id = 0;
  auto owner = host(&owner_id);
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->expect("members")), "Ann/owner/online ");

  auto bo = join(make_code(*owner), "Bo", "bo-store", &bo_id);
  // The owner hears of the newcomer with the role the server gave it.
  json::Value joined = owner->expect_live("join");
  EXPECT_EQ(json::to_text(at(joined, {"peer"})),
            json::to_text(collab_peer(bo_id, "Bo", json::string_member(at(joined, {"peer"}), "member"), "member")));
  auto cy = join(make_code(*owner), "Cy", "cy-store", &cy_id);
  owner->expect_live("join");
  json::Value bo_sees_cy = bo->expect_live("join");
  EXPECT_EQ(at(bo_sees_cy, {"peer", "id"}).number().u, cy_id);
  EXPECT_NE(owner_id, bo_id);
  EXPECT_NE(bo_id, cy_id);

  // Cy's welcome listed both others, the owner's role "owner".
  cy->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(cy->expect("members")), "Ann/owner/online Bo/member/online Cy/member/online ");

  // To everyone else: sender stamped by the server, whatever the line says.
  bo->line(R"({"data":{"kind":"hello","v":1},"from":1,"op":"send","role":"owner"})");
  for (CollabChild* other : {owner.get(), cy.get()}) {
    json::Value msg = other->expect_live("msg");
    EXPECT_EQ(json::to_text(msg), R"({"data":{"kind":"hello","v":1},"from":)" + std::to_string(bo_id) +
                                      R"(,"role":"member","type":"msg"})");
  }
  // To one peer only: the owner's line reaches Cy, and Bo hears nothing
  // before the next broadcast.
  owner->op(object({{"data", object({{"kind", "file"}})}, {"op", "send"}, {"to", cy_id}}));
  EXPECT_EQ(json::to_text(cy->expect_live("msg")),
            R"({"data":{"kind":"file"},"from":)" + std::to_string(owner_id) + R"(,"role":"owner","type":"msg"})");
  cy->op(object({{"data", object({{"kind", "after"}})}, {"op", "send"}}));
  EXPECT_EQ(json::string_member(at(bo->expect_live("msg"), {"data"}), "kind"), "after");
  EXPECT_EQ(json::string_member(at(owner->expect_live("msg"), {"data"}), "kind"), "after");

  // A peer id of no one in the room: the room says so to the sender alone.
  cy->op(object({{"data", object({{"kind", "x"}})}, {"op", "send"}, {"to", 999}}));
  EXPECT_EQ(json::string_member(cy->expect_live("error"), "message"), "no such peer: 999");

  // A member who goes leaves the others' rooms.
  cy->close_input();
  EXPECT_TRUE(cy->wait_end());
  for (CollabChild* other : {owner.get(), bo.get()}) {
    EXPECT_EQ(at(other->expect_live("leave"), {"id"}).number().u, cy_id);
  }
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->expect("members")), "Ann/owner/online Bo/member/online Cy/member/offline ");

  // The editor that started the server says stop and closes its input:
  // everyone in the room gets "bye", and the server ends.
  server->op(object({{"op", "stop"}}));
  server->close_input();
  EXPECT_EQ(json::string_member(bo->expect_live("bye"), "reason"), "the host stopped hosting");
  EXPECT_TRUE(server->wait_end());
}

TEST_F(CollabProgram, ASavedMemberResumesAndTheOwnerTakesItsProjectBack) {
  std::string code;
  {
    auto server = start_server();
    auto owner = host();
    code = make_code(*owner);
    auto bo = join(code, "Bo", "bo-store");
    owner->expect_live("join");
    // The editor that started the server ends without saying stop: the
    // members hear that it ended, not that the host stopped hosting.
    server->close_input();
    EXPECT_EQ(json::string_member(bo->expect_live("bye"), "reason"), "the host's editor ended unexpectedly");
    EXPECT_TRUE(server->wait_end());
  }
  // A new run of the server on the same data: same pin, same project.
  const std::string first_pin = pin_;
  auto server = start_server();
  EXPECT_EQ(pin_, first_pin);
  auto owner = host(nullptr);
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->expect("members")), "Ann/owner/online Bo/member/offline ");

  auto bo = client("bo-store");
  bo->op(object({{"id", next_id()}, {"key", (root_ / "bo-store" / "copy").string()}, {"op", "resume"}}));
  EXPECT_EQ(json::to_text(bo->expect("session")),
            R"({"member":{"role":"member"},"project":{"name":"Demo"},"type":"session"})");
  bo->op(object({{"id", next_id()}, {"op", "connect"}}));
  json::Value welcome = bo->expect_live("welcome");
  ASSERT_EQ(at(welcome, {"online"}).size(), 1u);
  EXPECT_EQ(json::string_member(at(welcome, {"online"}).items()[0], "role"), "owner");
  bo->expect("connected");

  // The saved secret is sealed: the store never holds it in the clear, and
  // the code's one-time secret cannot be used again.
  auto stored = read_file(root_ / "bo-store" / "sessions.json");
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->find("secret_sealed"), std::string::npos);
  EXPECT_EQ(stored->find("\"secret\""), std::string::npos);
  auto again = client("other-store");
  again->op(object({{"id", next_id()}, {"invite", code}, {"name", "Eve"}, {"op", "join"}}));
  json::Value used = again->expect("error");
  EXPECT_EQ(json::string_member(used, "code"), "invite_used");
  EXPECT_EQ(json::string_member(used, "message"), "This code was used already; ask the host for a new one");

  // Leaving forgets the session: resuming it afterwards finds none.
  bo->op(object({{"id", next_id()}, {"key", (root_ / "bo-store" / "copy").string()}, {"op", "forget"}}));
  bo->expect("forgot");
  auto later = client("bo-store");
  later->op(object({{"id", next_id()}, {"key", (root_ / "bo-store" / "copy").string()}, {"op", "resume"}}));
  EXPECT_EQ(json::string_member(later->expect("error"), "code"), "no_session");
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->after_live("members")), "Ann/owner/online ");
}


TEST_F(CollabProgram, RefusesUsedAndExpiredCodesWrongPinsAndUnknownSessions) {
  std::string expired_code;
  {
    auto server = start_server();
    auto owner = host();
    expired_code = make_code(*owner);
  }
  // The code's time ran out a minute ago, while the server was down.
  const fs::path projects = root_ / "server" / "projects.json";
  auto text = read_file(projects);
  ASSERT_TRUE(text);
  const std::size_t at = text->find("\"expires_at\": ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = text->find(',', at);
  text->replace(at, end - at, "\"expires_at\": " + std::to_string(std::time(nullptr) - 60));
  std::ofstream(projects, std::ios::trunc) << *text;

  auto server = start_server();
  auto owner = host();
  struct Case {
    const char* what;
    std::string invite;
    std::string code;
    std::string message;
  };
  auto fresh = read_invite_code(make_code(*owner));
  ASSERT_TRUE(fresh);
  InviteCode wrong_pin = *fresh;
  wrong_pin.pin = std::string(64, '0');
  InviteCode wrong_secret = *fresh;
  wrong_secret.secret = std::string(32, 'a');
  const Case cases[] = {
      {"expired", expired_code, "invite_expired", "This code has expired; ask the host for a new one"},
      {"another certificate's pin", invite_code_text(wrong_pin), "",
       "The host's certificate is not the one this code was made for; ask the host for a new code"},
      {"a secret the host never made", invite_code_text(wrong_secret), "bad_invite",
       "The host does not know this code; ask for a new one"},
      {"not a code", "hello there", "bad_invite", "This is not an invite code; paste the whole code the host sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto member = client("member-store");
    member->op(object({{"id", next_id()}, {"invite", c.invite}, {"name", "Bo"}, {"op", "join"}}));
    json::Value error = member->expect("error");
    EXPECT_EQ(json::string_member(error, "code"), c.code);
    EXPECT_EQ(json::string_member(error, "message"), c.message);
  }
  // The fresh code still works after all that.
  join(invite_code_text(*fresh), "Bo", "bo-store");

  // A folder with no saved session, and operations that need a session.
  auto nobody = client("empty-store");
  nobody->op(object({{"id", next_id()}, {"key", "/nowhere"}, {"op", "resume"}}));
  json::Value no_session = nobody->expect("error");
  EXPECT_EQ(json::string_member(no_session, "code"), "no_session");
  EXPECT_EQ(json::string_member(no_session, "message"), "This folder has no saved session");
  nobody->op(object({{"id", next_id()}, {"op", "connect"}}));
  EXPECT_EQ(json::string_member(nobody->expect("error"), "message"),
            "There is no session to connect; create, join or resume first");
  nobody->line("not json");
  EXPECT_EQ(json::string_member(nobody->expect("error"), "message"), "The collab client takes one JSON object per line");
  nobody->op(object({{"id", next_id()}, {"op", "dance"}}));
  EXPECT_EQ(json::string_member(nobody->expect("error"), "message"), "Unknown operation \"dance\"");
}

TEST_F(CollabProgram, TheLiveRoomAdmitsNoStranger) {
  auto server = start_server();
  auto owner = host();
  auto tls = TlsContext::client();
  ASSERT_TRUE(tls);
  const std::string live = "127.0.0.1:" + std::to_string(port_ + 1);
  const std::string lines[] = {
      R"({"member":"0123456789abcdef","project":"0123456789abcdef","secret":"guess","type":"hello"})",
      R"({"data":{"kind":"file"},"type":"send"})",
      "{}",
  };
  for (const std::string& first : lines) {
    SCOPED_TRACE(first);
    auto link = connect_pinned(*tls, live, pin_, kCollabLineLimit, std::chrono::seconds(10));
    ASSERT_TRUE(link) << link.error().message;
    ASSERT_TRUE(link->write_line(first));
    const auto until = TlsClock::now() + std::chrono::seconds(10);
    auto refusal = read_link_line(*link, until);
    ASSERT_TRUE(refusal) << refusal.error().message;
    EXPECT_EQ(*refusal,
              R"({"message":"the live room admits only members of the project holding their secret","type":"error"})");
    // Then the server closes the connection.
    auto after = read_link_line(*link, until);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "the connection closed");
  }
  // The owner heard nothing of them.
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->expect("members")), "Ann/owner/online ");
}

// Anyone on the network may knock, none may hold the door: a crowd of
// idle and slow connections from another address and from the members' own,
// kept at 500 whatever the host closes, while a newcomer joins with a code
// and a member who left comes back, and the room goes on relaying.
TEST_F(CollabProgram, ACrowdOfStrangersKeepsNoMemberOut) {
  auto server = start_server();
  std::uint64_t owner_id = 0, cy_id = 0;
  auto owner = host(&owner_id);
  {
    auto bo = join(make_code(*owner), "Bo", "bo-store");
    owner->expect_live("join");
    bo->close_input();
    EXPECT_TRUE(bo->wait_end());
    owner->expect_live("leave");
  }
  const std::string code = make_code(*owner);
  // The addresses taken in turn three at a time (the members' own twice),
  // against two kinds and two ports: each address sends both kinds to both.
  StrangerFlood crowd({.from = {loopback_ip(2), loopback_ip(1), loopback_ip(1)},
                       .ports = {port_, static_cast<std::uint16_t>(port_ + 1)},
                       .count = 500,
                       .kinds = {StrangerFlood::Kind::Idle, StrangerFlood::Kind::Slow}});
  // Long enough at the door for the first of them to be let go.
  const auto gathered = TlsClock::now() + 3s;
  while (TlsClock::now() < gathered) std::this_thread::sleep_for(10ms);
  ASSERT_GE(crowd.opened(), 500u) << "the crowd did not gather";

  auto cy = join(code, "Cy", "cy-store", &cy_id);
  owner->expect_live("join");
  auto bo = client("bo-store");
  reconnect(*bo, "bo-store", 2);
  owner->expect_live("join");
  cy->expect_live("join");
  cy->op(object({{"data", object({{"kind", "during"}})}, {"op", "send"}}));
  for (CollabChild* other : {owner.get(), bo.get()}) {
    EXPECT_EQ(json::string_member(at(other->expect_live("msg"), {"data"}), "kind"), "during");
  }
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->after_live("members")), "Ann/owner/online Bo/member/online Cy/member/online ");
  // The door's time limit held for every one of them.
  EXPECT_GT(crowd.ended(), 500u);
  EXPECT_LT(crowd.longest_wait(), 4s);
}

// Crowds that finish the TLS handshake, say nothing and come back as soon
// as they are let go: spread one to an address over more addresses than
// the door holds (the door always full, every address as crowded as the
// member's), or from the member's own address (its share always full). A
// member who left comes back, on both ports, and speaks in the room.
TEST_F(CollabProgram, ACrowdThatShakesHandsAndFallsQuietKeepsNoMemberOut) {
  std::vector<IpAddress> spread;
  for (std::uint8_t third : {3, 4})
    for (int last = 2; last <= (third == 3 ? 254 : 8); ++last) {
      IpAddress ip;
      ip.bytes = {127, 0, third, static_cast<std::uint8_t>(last)};
      spread.push_back(ip);
    }
  ASSERT_GT(spread.size(), StrangerLimits{}.total);
  const auto live = static_cast<std::uint16_t>(port_ + 1);
  struct Crowd {
    const char* what;
    std::vector<IpAddress> from;
    std::vector<std::uint16_t> ports;
    std::size_t count;
  };
  const Crowd crowds[] = {
      {"one to an address, more addresses than the door holds", spread, {live}, spread.size()},
      {"from the member's own address, over its share", {loopback_ip(1)}, {port_, live}, 3 * StrangerLimits{}.per_address},
  };
  auto server = start_server();
  auto owner = host();
  {
    auto bo = join(make_code(*owner), "Bo", "bo-store");
    owner->expect_live("join");
    bo->close_input();
    EXPECT_TRUE(bo->wait_end());
    owner->expect_live("leave");
  }
  for (const Crowd& c : crowds) {
    SCOPED_TRACE(c.what);
    StrangerFlood crowd({.from = c.from, .ports = c.ports, .count = c.count, .kinds = {StrangerFlood::Kind::Quiet}});
    // Long enough for the door to fill and the first of them to be let go.
    const auto gathered = TlsClock::now() + 3s;
    while (TlsClock::now() < gathered) std::this_thread::sleep_for(10ms);
    ASSERT_GE(crowd.opened(), c.count) << "the crowd did not gather";
    ASSERT_GT(crowd.ended(), 0u) << "the door never filled";

    auto bo = client("bo-store");
    reconnect(*bo, "bo-store", 1);
    owner->expect_live("join");
    bo->op(object({{"data", object({{"kind", "back"}})}, {"op", "send"}}));
    EXPECT_EQ(json::string_member(at(owner->expect_live("msg"), {"data"}), "kind"), "back");
    EXPECT_LT(crowd.longest_wait(), 4s);
    bo->close_input();
    EXPECT_TRUE(bo->wait_end());
    owner->expect_live("leave");
  }
}

// A crowded door may let a member's live link go after its handshake, the
// hello still unread: the member's client opens it again and gets in.
TEST_F(CollabProgram, AMemberLetGoUnheardAtTheLiveDoorKnocksAgain) {
  auto server = start_server();
  auto owner = host();
  const auto live = static_cast<std::uint16_t>(port_ + 1);
  testing::StallProxy network(loopback_ip(2), {port_, live});
  ASSERT_TRUE(network.listening());
  network.end_next_at_second_word(live);
  auto bo = join(make_code(*owner, "127.0.0.2:" + std::to_string(port_)), "Bo", "bo-store");
  owner->expect_live("join");
  bo->op(object({{"data", object({{"kind", "in"}})}, {"op", "send"}}));
  EXPECT_EQ(json::string_member(at(owner->expect_live("msg"), {"data"}), "kind"), "in");
}

// What one stranger may do: wait a moment (the first of 17 from one address
// not even that), and send a little before it shows who it is.
TEST_F(CollabProgram, AStrangerWaitsAMomentAndSaysLittle) {
  auto server = start_server();
  auto owner = host();
  std::vector<Socket> waiting;
  for (int i = 0; i < 16; ++i) {
    auto s = testing::connect_from(loopback_ip(3), port_);
    ASSERT_TRUE(s);
    waiting.push_back(std::move(*s));
  }
  const auto opened = TlsClock::now();
  auto seventeenth = testing::connect_from(loopback_ip(3), port_);
  auto elsewhere = testing::connect_from(loopback_ip(4), port_ + 1);
  ASSERT_TRUE(seventeenth && elsewhere);
  EXPECT_TRUE(testing::ended_within(waiting.front(), 1500ms)) << "the 17th from one address lets the first go at once";
  EXPECT_FALSE(testing::ended_within(*seventeenth, 0ms));
  EXPECT_FALSE(testing::ended_within(waiting.back(), 0ms));
  EXPECT_FALSE(testing::ended_within(*elsewhere, 0ms)) << "another address has a share of its own";
  // Nobody says anything: the host lets them all go after its 2 s.
  for (const Socket& s : waiting) EXPECT_TRUE(testing::ended_within(s, 5s));
  EXPECT_TRUE(testing::ended_within(*elsewhere, 1s));
  EXPECT_LT(TlsClock::now() - opened, 4s);

  // 40 KiB of blank lines are more than a stranger may send: the hello
  // after them is never read.
  auto tls = TlsContext::client();
  ASSERT_TRUE(tls);
  auto link = connect_pinned(*tls, "127.0.0.1:" + std::to_string(port_ + 1), pin_, kCollabLineLimit, 10s);
  ASSERT_TRUE(link) << link.error().message;
  ASSERT_TRUE(link->write_line(std::string(40 * 1024, ' ')));
  (void)link->write_line(R"({"member":"0123456789abcdef","project":"0123456789abcdef","secret":"guess","type":"hello"})");
  auto answer = read_link_line(*link, TlsClock::now() + 10s);
  EXPECT_FALSE(answer) << *answer;

  // The owner, on the same computer, was never counted among them.
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->expect("members")), "Ann/owner/online ");
}

TEST_F(CollabProgram, ALineCarriesTheLargestPayloadEscaped) {
  auto server = start_server();
  std::uint64_t owner_id = 0;
  auto owner = host(&owner_id);
  auto bo = join(make_code(*owner), "Bo", "bo-store");
  owner->expect_live("join");
  // A 1 MiB document text of control characters: six bytes each as JSON.
  const std::string text(1 << 20, '\x01');
  owner->op(object({{"data", object({{"kind", "doc"}, {"text", text}})}, {"op", "send"}}));
  json::Value msg = bo->expect_live("msg");
  EXPECT_EQ(json::string_member(at(msg, {"data"}), "text"), text);
  EXPECT_EQ(at(msg, {"from"}).number().u, owner_id);
}

// The live room's time-out in the tests below: long enough for a loaded
// machine, short enough to wait out a few times.
constexpr auto kLiveTimeout = 1500ms;

std::vector<std::string> live_timeout(std::chrono::milliseconds t) {
  return {"-live-timeout-ms", std::to_string(t.count())};
}

// Waits `wait`, then fails for every line any of `children` said meanwhile.
void expect_quiet(std::initializer_list<CollabChild*> children, std::chrono::milliseconds wait) {
  std::this_thread::sleep_for(wait);
  for (CollabChild* c : children) {
    auto line = c->next(100ms, true);
    EXPECT_FALSE(line) << json::to_text(*line);
  }
}

// A network cut that says nothing (a cable pulled, a route gone), between
// the host and one member: both ends notice within the live room's
// time-out that nothing comes any more. The others hear the member left
// and see it offline; the member's editor hears its room closed, and the
// member comes back through its saved session once the network is back.
// Before that, a room where nobody says anything for a while stays, also
// with a member whose client keeps no time, as one of an older build.
TEST_F(CollabProgram, ANetworkCutWithoutAWordIsNoticedAtBothEnds) {
  auto server = start_server(live_timeout(kLiveTimeout));
  std::uint64_t bo_id = 0;
  auto owner = host(nullptr, "owner-store", live_timeout(kLiveTimeout));
  // Bo reaches both ports of the host through a network that can be cut.
  testing::StallProxy network(loopback_ip(2), {port_, static_cast<std::uint16_t>(port_ + 1)});
  ASSERT_TRUE(network.listening());
  const std::string through = "127.0.0.2:" + std::to_string(port_);
  auto bo = join(make_code(*owner, through), "Bo", "bo-store", &bo_id, live_timeout(kLiveTimeout));
  owner->expect_live("join");
  auto cy = join(make_code(*owner), "Cy", "cy-store", nullptr, live_timeout(0ms));
  owner->expect_live("join");
  bo->expect_live("join");

  expect_quiet({owner.get(), bo.get(), cy.get()}, kLiveTimeout * 5 / 2);
  bo->op(object({{"data", object({{"kind", "still"}})}, {"op", "send"}}));
  for (CollabChild* other : {owner.get(), cy.get()}) {
    EXPECT_EQ(json::string_member(at(other->expect_live("msg"), {"data"}), "kind"), "still");
  }

  network.stall();
  const auto cut = std::chrono::steady_clock::now();
  json::Value left = owner->expect_live("leave");
  ASSERT_FALSE(HasFailure()) << "the host never noticed the cut";
  EXPECT_EQ(at(left, {"id"}).number().u, bo_id);
  EXPECT_EQ(at(cy->expect_live("leave"), {"id"}).number().u, bo_id);
  owner->op(object({{"id", next_id()}, {"op", "members"}}));
  EXPECT_EQ(members_text(owner->expect("members")), "Ann/owner/online Bo/member/offline Cy/member/online ");
  EXPECT_EQ(json::to_text(bo->expect("live_closed")),
            R"({"reason":"Nothing came from the host for 1.5 seconds; the connection seems lost","type":"live_closed"})");
  EXPECT_LT(std::chrono::steady_clock::now() - cut, kLiveTimeout * 3);

  network.mend();
  reconnect(*bo, "bo-store", 2);
  owner->expect_live("join");
  cy->expect_live("join");
  bo->op(object({{"data", object({{"kind", "back"}})}, {"op", "send"}}));
  for (CollabChild* other : {owner.get(), cy.get()}) {
    EXPECT_EQ(json::string_member(at(other->expect_live("msg"), {"data"}), "kind"), "back");
  }
}

// A host of an older build never sends a blank line: a member whose client
// keeps time does not take its silence for a cut.
TEST_F(CollabProgram, AMemberWaitsOnAHostThatKeepsNoTime) {
  auto server = start_server(live_timeout(0ms));
  auto owner = host(nullptr, "owner-store", live_timeout(kLiveTimeout));
  auto bo = join(make_code(*owner), "Bo", "bo-store", nullptr, live_timeout(kLiveTimeout));
  owner->expect_live("join");
  expect_quiet({owner.get(), bo.get()}, kLiveTimeout * 5 / 2);
  bo->op(object({{"data", object({{"kind", "still"}})}, {"op", "send"}}));
  EXPECT_EQ(json::string_member(at(owner->expect_live("msg"), {"data"}), "kind"), "still");
}

struct Credentials {
  std::string project, member, secret;
};

// A TLS connection from `from` to `port` of 127.0.0.1, its handshake done.
std::optional<TlsLink> shake_hands_from(const TlsContext& tls, const IpAddress& from, std::uint16_t port) {
  auto socket = testing::connect_from(from, port);
  if (!socket) return std::nullopt;
  auto link = TlsLink::connect(tls, std::move(*socket), kCollabLineLimit);
  if (!link) return std::nullopt;
  const auto until = TlsClock::now() + 10s;
  while (!link->open()) {
    if (!flush_link(*link, until) || TlsClock::now() >= until) return std::nullopt;
    pollfd p{link->fd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    if (link->pump_in() != TlsLink::Pump::Open) return std::nullopt;
  }
  return std::move(*link);
}

// Someone holding one member's credentials, or many, at one address or at
// many, keeps connections open that each asked who is in: the host keeps
// a share of them for one member and one address, letting the oldest go,
// and answers every one. A newcomer with a fresh code still joins, from
// the crowded address too, and the owner and a member already in go on.
TEST_F(CollabProgram, OneMembersConnectionsNeverFillTheHost) {
  const CollabServerOptions limits;
  auto server = start_server();
  auto owner = host();
  auto bo = join(make_code(*owner), "Bo", "bo-store");
  owner->expect_live("join");
  auto tls = TlsContext::client();
  ASSERT_TRUE(tls);

  // Members who joined by hand, straight over TLS, keeping their secrets.
  auto join_by_hand = [&](std::string_view name) {
    auto code = read_invite_code(make_code(*owner));
    EXPECT_TRUE(code);
    if (!code) return Credentials{};
    auto link = connect_pinned(*tls, code->address, pin_, kCollabLineLimit, 10s);
    EXPECT_TRUE(link) << link.error().message;
    if (!link) return Credentials{};
    EXPECT_TRUE(link->write_line(json::to_text(object({{"name", name}, {"op", "join"}, {"secret", code->secret}}))));
    auto answer = read_link_line(*link, TlsClock::now() + 10s);
    EXPECT_TRUE(answer) << answer.error().message;
    if (!answer) return Credentials{};
    auto value = json::parse(*answer);
    EXPECT_TRUE(value && json::string_member(*value, "secret").size() > 0) << *answer;
    if (!value) return Credentials{};
    return Credentials{json::string_member(at(*value, {"project"}), "id"),
                       json::string_member(at(*value, {"member"}), "id"), json::string_member(*value, "secret")};
  };
  const std::vector<Credentials> one = {join_by_hand("Mal")};
  std::vector<Credentials> many;
  while (many.size() < limits.max_per_address / limits.max_per_member + 2) many.push_back(join_by_hand("Mob"));
  std::vector<IpAddress> hundred;
  for (int last = 2; last <= 101; ++last) hundred.push_back(loopback_ip(static_cast<std::uint8_t>(last)));

  struct Crowd {
    const char* what;
    std::vector<IpAddress> from;
    const std::vector<Credentials>& who;
    std::size_t count;
    std::size_t kept;
  };
  const Crowd crowds[] = {
      {"one member's secret from a hundred addresses", hundred, one, limits.max_connections + 20,
       limits.max_per_member},
      {"many members' secrets from the owner's own address", {loopback_ip(1)}, many,
       many.size() * limits.max_per_member, limits.max_per_address},
  };
  int newcomer = 0;
  for (const Crowd& c : crowds) {
    SCOPED_TRACE(c.what);
    std::vector<TlsLink> links;
    std::size_t refused = 0;
    std::string refusal;
    for (std::size_t i = 0; i < c.count; ++i) {
      const Credentials& who = c.who[i % c.who.size()];
      auto link = shake_hands_from(*tls, c.from[i % c.from.size()], port_);
      ASSERT_TRUE(link) << "connection " << i;
      link->write_line(json::to_text(
          object({{"member", who.member}, {"op", "members"}, {"project", who.project}, {"secret", who.secret}})));
      auto answer = read_link_line(*link, TlsClock::now() + 10s);
      if (!answer || answer->find(R"("ok":true)") == std::string::npos) {
        ++refused;
        refusal = answer ? *answer : answer.error().message;
      }
      links.push_back(std::move(*link));
    }
    EXPECT_EQ(refused, 0u) << refusal;
    std::this_thread::sleep_for(300ms);
    std::size_t open = 0;
    for (TlsLink& l : links) open += testing::ended_within(l.socket(), 0ms) ? 0 : 1;
    EXPECT_LE(open, c.kept);
    EXPECT_GT(open, 0u);
    EXPECT_TRUE(testing::ended_within(links.front().socket(), 0ms)) << "the oldest goes first";

    const std::string name = "New" + std::to_string(++newcomer);
    auto fresh = join(make_code(*owner), name, name + "-store");
    owner->expect_live("join");
    bo->expect_live("join");
    owner->op(object({{"id", next_id()}, {"op", "members"}}));
    EXPECT_NE(json::to_text(owner->after_live("members")).find(name + "\",\"online\":true"), std::string::npos);
    bo->op(object({{"data", object({{"kind", "still"}})}, {"op", "send"}}));
    for (CollabChild* other : {owner.get(), fresh.get()}) {
      EXPECT_EQ(json::string_member(at(other->expect_live("msg"), {"data"}), "kind"), "still");
    }
    fresh->close_input();
    EXPECT_TRUE(fresh->wait_end());
    owner->expect_live("leave");
    bo->expect_live("leave");
  }
}

TEST_F(CollabProgram, BothPortsOnOneNumberStopTheServerWithAReason) {
  // 65535 is where the live port cannot be one above the session port.
  CollabChild server(kProgram, {"-http", "127.0.0.1:65535", "-live", "127.0.0.1:65535", "-self-signed",
                                "-parent-stdin", "-ready-json", "-data", (root_ / "server").string()});
  EXPECT_TRUE(server.wait_end());
  ASSERT_FALSE(server.errors.empty());
  EXPECT_EQ(server.errors.back(),
            "halvern-collab: the session port and the live port are both 65535; the live room needs a port of its own");
}

}  // namespace
}  // namespace hv::net
