// The relay server's limits: how many it admits, how it removes a client
// that cannot keep up, idle clients and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/tests/relay_fixture.h"

namespace hv::net {
namespace {

using testing::RawClient;
using RelayClock = std::chrono::steady_clock;

std::string id_line(uint64_t id, std::string_view type) {
  return "{\"id\":" + std::to_string(id) + ",\"type\":\"" + std::string(type) + "\"}";
}

// Reads `c` until `wanted` arrives; how many msg lines came before it, or
// -1 when it never came.
int msgs_before(RawClient& c, const std::string& wanted) {
  int msgs = 0;
  for (;;) {
    const std::string l = c.line();
    if (l == wanted) return msgs;
    if (l == "<closed>" || l == "<timeout>") return -1;
    if (l.ends_with("\"type\":\"msg\"}")) ++msgs;
  }
}

TEST(RelayServerLimits, AdmitsTwoHundredFiftySixAndTurnsTheNextAway) {
  RelayServer server = testing::start_test_relay();
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 1; i <= 256; ++i) {
    clients.push_back(std::make_unique<RawClient>(server.local().port));
    ASSERT_TRUE(clients.back()->line().starts_with("{\"id\":" + std::to_string(i) + ",\"peers\":[")) << i;
  }
  EXPECT_EQ(server.client_count(), 256u);
  RawClient refused(server.local().port);
  EXPECT_EQ(refused.line(), R"({"message":"the server is full","type":"error"})");
  EXPECT_EQ(refused.line(), "<closed>");
  // The others heard of no one new.
  clients[0]->close();
  EXPECT_EQ(clients[1]->line(), id_line(3, "join"));
  for (int i = 4; i <= 256; ++i) ASSERT_EQ(clients[1]->line(), id_line(i, "join"));
  EXPECT_EQ(clients[1]->line(), id_line(1, "leave"));
  // The one turned away used up no id.
  RawClient next(server.local().port);
  EXPECT_TRUE(next.line().starts_with(R"({"id":257,"peers":[2,3,)"));
}

// Keeps reading `c` until `done` is set and nothing more comes, so that a
// reading client is never the one that falls behind.
void drain_until(RawClient& c, const std::atomic<bool>& done) {
  for (;;) {
    const std::string l = c.line(done.load() ? 300 : 20);
    if (l == "<closed>" || (l == "<timeout>" && done.load())) return;
  }
}

// Sends `line` `count` times from `c` in batches of `per_batch`, with
// `pause` after each; stops when the connection refuses more.
void send_repeated(RawClient& c, const std::string& line, int count, int per_batch,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  std::string batch;
  for (int i = 0; i < count; ++i) {
    batch += line;
    if ((i + 1) % per_batch == 0 || i + 1 == count) {
      if (!c.send(batch)) return;
      batch.clear();
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
  }
}

// Sends every other client `count` sends of `data` from `sender`,
// `per_ms` a millisecond: a client that stops reading fills up within a
// second, one that reads keeps up even on a busy machine.
void flood(RawClient& sender, int count, const std::string& data, int per_ms = 20) {
  send_repeated(sender, "{\"type\":\"send\",\"data\":" + data + "}\n", count, per_ms, std::chrono::milliseconds(1));
}

TEST(RelayServerLimits, AClientThatStopsReadingIsRemovedAtTheLineLimit) {
  RelayServer server = testing::start_test_relay();
  // One at a time, so that ids follow the order of joining.
  RawClient a(server.local().port);
  EXPECT_EQ(a.line(), R"({"id":1,"peers":[],"type":"welcome"})");
  RawClient b(server.local().port);
  EXPECT_EQ(b.line(), R"({"id":2,"peers":[1],"type":"welcome"})");
  RawClient stuck(server.local().port, 4096);
  EXPECT_EQ(stuck.line(), R"({"id":3,"peers":[1,2],"type":"welcome"})");
  EXPECT_EQ(b.line(), id_line(3, "join"));
  // 1 KB lines: far more than the sockets between hold, far less than 8 MiB
  // in 1,024 of them.
  std::atomic<bool> done{false};
  std::thread sender([&] {
    flood(a, 20000, "\"" + std::string(1000, 'k') + "\"");
    done = true;
  });
  // The stuck client held 1,024 queued lines (and what the sockets took)
  // before it went.
  const int before = msgs_before(b, id_line(3, "leave"));
  drain_until(b, done);
  sender.join();
  EXPECT_GE(before, 1024);
  EXPECT_TRUE(stuck.ends());
  EXPECT_EQ(server.client_count(), 2u);
}

TEST(RelayServerLimits, AClientThatStopsReadingIsRemovedAtTheByteLimit) {
  RelayServer server = testing::start_test_relay();
  // One at a time, so that ids follow the order of joining.
  RawClient a(server.local().port);
  EXPECT_EQ(a.line(), R"({"id":1,"peers":[],"type":"welcome"})");
  RawClient b(server.local().port);
  EXPECT_EQ(b.line(), R"({"id":2,"peers":[1],"type":"welcome"})");
  RawClient stuck(server.local().port, 4096);
  EXPECT_EQ(stuck.line(), R"({"id":3,"peers":[1,2],"type":"welcome"})");
  EXPECT_EQ(b.line(), id_line(3, "join"));
  // 50 KB lines: 8 MiB is some 168 of them, far from 1,024.
  std::atomic<bool> done{false};
  std::thread sender([&] {
    flood(a, 600, "\"" + std::string(50'000, 'd') + "\"", 1);
    done = true;
  });
  const int before = msgs_before(b, id_line(3, "leave"));
  drain_until(b, done);
  sender.join();
  EXPECT_EQ(server.client_count(), 2u);
  EXPECT_GE(before, 160);
  EXPECT_LT(before, 1024);
  EXPECT_TRUE(stuck.ends());
}

// A client that never reads but keeps asking fills its queue with the
// answers alone; it goes once they pass the bound, as it would for lines
// relayed to it, and the others hear its leave.
TEST(RelayServerLimits, AClientThatNeverReadsItsRepliesIsRemovedAtTheBound) {
  struct Case {
    const char* what;
    std::string line;  // sent over and over
    int count;
    int per_batch;
  };
  const Case cases[] = {
      // 50 KB pongs: the byte limit.
      {"pings", "{\"type\":\"ping\",\"t\":\"" + std::string(50'000, 'p') + "\"}\n", 1000, 4},
      // Short errors: the line limit.
      {"refused lines", "x\n", 300'000, 2000},
      {"sends to nobody", "{\"type\":\"send\",\"to\":99}\n", 200'000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RelayServer server = testing::start_test_relay();
    RawClient b(server.local().port);
    ASSERT_EQ(b.line(), R"({"id":1,"peers":[],"type":"welcome"})");
    RawClient stuck(server.local().port, 4096);
    ASSERT_EQ(b.line(), id_line(2, "join"));
    std::thread asker([&] { send_repeated(stuck, c.line, c.count, c.per_batch); });
    EXPECT_EQ(b.line(), id_line(2, "leave"));
    asker.join();
    EXPECT_TRUE(stuck.ends());
    EXPECT_EQ(server.client_count(), 1u);
    b.send("{\"type\":\"ping\",\"t\":\"after\"}\n");
    EXPECT_EQ(b.line(), R"({"t":"after","type":"pong"})");
  }
}

long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Run in a child process of its own, so that its memory is its alone:
// twenty clients that never read fill their queues at once and are
// removed, and the process is no larger afterwards than before.
int check_removed_clients_memory_returns() {
  constexpr int kStuck = 20;
  RelayServer server = testing::start_test_relay();
  RawClient b(server.local().port);
  if (b.line() != R"({"id":1,"peers":[],"type":"welcome"})") return 2;
  const long before = resident_kb();
  std::vector<std::unique_ptr<RawClient>> stuck;
  for (int i = 0; i < kStuck; ++i) stuck.push_back(std::make_unique<RawClient>(server.local().port, 4096));
  const std::string ping = "{\"type\":\"ping\",\"t\":\"" + std::string(50'000, 'p') + "\"}\n";
  std::vector<std::thread> askers;
  for (auto& c : stuck) askers.emplace_back([&c, &ping] { send_repeated(*c, ping, 1000, 4); });
  // Twenty senders of 50 MB each take their time on a loaded machine: each
  // line may take half a minute, and the senders (whose sends end when the
  // server drops them) are joined on every way out.
  int leaves = 0;
  bool cut = false;
  while (leaves < kStuck && !cut) {
    const std::string l = b.line(30'000);
    cut = l == "<timeout>" || l == "<closed>";
    if (l.ends_with("\"type\":\"leave\"}")) ++leaves;
  }
  for (std::thread& t : askers) t.join();
  if (cut) return 3;
  // A pong answered after the last removal: the server has done with it.
  b.send("{\"type\":\"ping\",\"t\":1}\n");
  if (b.line() != R"({"t":1,"type":"pong"})") return 4;
  const long grown = resident_kb() - before;
  if (grown > 24 * 1024) {
    std::fprintf(stderr, "%ld kB more after the clients were removed\n", grown);
    return 1;
  }
  return 0;
}

TEST(RelayServerLimits, WhatRemovedClientsHeldGoesBackToTheSystem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(check_removed_clients_memory_returns()), ::testing::ExitedWithCode(0), "");
}

TEST(RelayServerLimits, RemovalsCascadeAndEnd) {
  RelayServer server = testing::start_test_relay();
  RawClient a(server.local().port);
  EXPECT_EQ(a.line(), R"({"id":1,"peers":[],"type":"welcome"})");
  RawClient b(server.local().port);
  EXPECT_EQ(b.line(), R"({"id":2,"peers":[1],"type":"welcome"})");
  RawClient s1(server.local().port, 4096);
  EXPECT_EQ(s1.line(), R"({"id":3,"peers":[1,2],"type":"welcome"})");
  RawClient s2(server.local().port, 4096);
  EXPECT_EQ(s2.line(), R"({"id":4,"peers":[1,2,3],"type":"welcome"})");
  std::atomic<bool> done{false};
  std::thread sender([&] {
    flood(a, 20000, "\"" + std::string(1000, 'c') + "\"");
    done = true;
  });
  std::vector<std::string> leaves;
  while (leaves.size() < 2) {
    const std::string l = b.line();
    ASSERT_TRUE(l != "<timeout>" && l != "<closed>") << l;
    if (l.ends_with("\"type\":\"leave\"}")) leaves.push_back(l);
  }
  drain_until(b, done);
  sender.join();
  std::sort(leaves.begin(), leaves.end());
  EXPECT_EQ(leaves, (std::vector<std::string>{id_line(3, "leave"), id_line(4, "leave")}));
  EXPECT_TRUE(s1.ends());
  EXPECT_TRUE(s2.ends());
  // The server goes on.
  b.send("{\"type\":\"ping\",\"t\":\"after\"}\n");
  while (true) {
    const std::string l = b.line();
    ASSERT_TRUE(l != "<timeout>" && l != "<closed>") << l;
    if (l == R"({"t":"after","type":"pong"})") break;
  }
}

TEST(RelayServerLimits, ASendToAFullPeerRemovesItAndTellsTheSenderNothing) {
  RelayServer server = testing::start_test_relay();
  RawClient a(server.local().port);
  EXPECT_EQ(a.line(), R"({"id":1,"peers":[],"type":"welcome"})");
  RawClient stuck(server.local().port, 4096);
  EXPECT_EQ(stuck.line(), R"({"id":2,"peers":[1],"type":"welcome"})");
  RawClient c(server.local().port);
  EXPECT_EQ(c.line(), R"({"id":3,"peers":[1,2],"type":"welcome"})");
  EXPECT_EQ(a.line(), id_line(2, "join"));
  EXPECT_EQ(a.line(), id_line(3, "join"));
  std::string batch;
  const std::string one = "{\"type\":\"send\",\"to\":2,\"data\":\"" + std::string(1000, 't') + "\"}\n";
  for (int i = 0; i < 30000; ++i) batch += one;
  a.send(batch);
  // The sender hears only of the departure, never an error.
  EXPECT_EQ(a.line(), id_line(2, "leave"));
  EXPECT_EQ(c.line(), id_line(2, "leave"));
  a.send("{\"type\":\"ping\",\"t\":1}\n");
  std::string l;
  do l = a.line();
  while (l.find("\"message\":\"no such peer: 2\"") != std::string::npos);
  EXPECT_EQ(l, R"({"t":1,"type":"pong"})");
  EXPECT_TRUE(stuck.ends());
}

TEST(RelayServerLimits, TheWelcomeComesFirstUnderLoad) {
  RelayServer server = testing::start_test_relay();
  RawClient a(server.local().port);
  EXPECT_EQ(a.line(), R"({"id":1,"peers":[],"type":"welcome"})");
  std::atomic<bool> done{false};
  // A steady stream, not a flood: a newcomer whose writer thread has not
  // run yet could otherwise fill its 1,024 lines and be removed as slow.
  std::thread sender([&] {
    while (!done) {
      flood(a, 10, "\"load\"");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread drain([&] {
    while (!done) a.line(50);
  });
  for (int i = 0; i < 40; ++i) {
    RawClient late(server.local().port);
    const std::string first = late.line();
    EXPECT_TRUE(first.starts_with("{\"id\":" + std::to_string(i + 2) + ",\"peers\":[1")) << first;
    EXPECT_TRUE(first.ends_with("\"type\":\"welcome\"}")) << first;
  }
  done = true;
  sender.join();
  drain.join();
}

TEST(RelayServerLimits, SilenceDropsAClient) {
  RelayLimits limits;
  limits.read_timeout = std::chrono::milliseconds(300);
  RelayServer server = testing::start_test_relay(limits);
  RawClient quiet(server.local().port);
  EXPECT_EQ(quiet.line(), R"({"id":1,"peers":[],"type":"welcome"})");
  RawClient talker(server.local().port);
  EXPECT_EQ(talker.line(), R"({"id":2,"peers":[1],"type":"welcome"})");
  std::string heard;
  for (int i = 0; i < 40 && heard != id_line(1, "leave"); ++i) {
    talker.send("{\"type\":\"ping\"}\n");
    heard = talker.line(100);
    while (heard == R"({"t":null,"type":"pong"})") heard = talker.line(100);
  }
  EXPECT_EQ(heard, id_line(1, "leave"));
  EXPECT_EQ(quiet.line(), id_line(2, "join"));
  EXPECT_EQ(quiet.line(), "<closed>");
}

TEST(RelayServerLimits, StopEndsEveryConnectionAndTheListener) {
  RelayServer server = testing::start_test_relay();
  const uint16_t port = server.local().port;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    EXPECT_TRUE(clients.back()->line().ends_with("\"type\":\"welcome\"}"));
  }
  for (int i = 1; i < 5; ++i)
    for (int j = i; j < 5; ++j) EXPECT_EQ(clients[i - 1]->line(), id_line(j + 1, "join"));
  const auto start = RelayClock::now();
  server.stop();
  // The accept thread sees the flag within one pause; a second is a wide margin.
  EXPECT_LT(RelayClock::now() - start, std::chrono::seconds(1));
  // No leave or error line: the connections just end.
  for (auto& c : clients) EXPECT_EQ(c->line(), "<closed>");
  EXPECT_FALSE(RawClient(port).connected());
}

}  // namespace
}  // namespace hv::net
