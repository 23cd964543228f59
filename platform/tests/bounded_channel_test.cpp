// The bounded queue between threads: pushes that never wait and say why
// they failed, and a receiver that tells an empty queue from a finished one.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/bounded_channel.h"

namespace hv {
namespace {

TEST(BoundedChannel, PushesFillTheRoomThenReportFull) {
  auto [tx, rx] = bounded_channel<int>(2);
  EXPECT_EQ(tx.push(1), Push::Sent);
  EXPECT_EQ(tx.push(2), Push::Sent);
  EXPECT_EQ(tx.push(3), Push::Full);
  int v = 0;
  EXPECT_EQ(rx.try_take(v), Take::Value);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(tx.push(4), Push::Sent);
  std::vector<int> rest;
  EXPECT_EQ(rx.take_waiting(rest, 10), 2u);
  EXPECT_EQ(rest, (std::vector<int>{2, 4}));
  EXPECT_EQ(rx.try_take(v), Take::Empty);
}

TEST(BoundedChannel, TheReceiverSeesTheEndOnlyOnceEverySenderIsGoneAndTheQueueIsEmpty) {
  auto [tx, rx] = bounded_channel<std::string>(4);
  BoundedSender<std::string> second = tx;
  EXPECT_EQ(tx.push("a"), Push::Sent);
  tx.release();
  EXPECT_TRUE(tx.released());
  EXPECT_EQ(tx.push("lost"), Push::ReceiverGone);  // a released handle sends nothing
  std::string v;
  EXPECT_EQ(rx.try_take(v), Take::Value);
  EXPECT_EQ(rx.try_take(v), Take::Empty);  // the copy still holds the queue open
  EXPECT_EQ(second.push("b"), Push::Sent);
  { BoundedSender<std::string> gone = std::move(second); }
  EXPECT_EQ(rx.take(v), Take::Value);
  EXPECT_EQ(v, "b");
  EXPECT_EQ(rx.try_take(v), Take::SendersGone);
  EXPECT_EQ(rx.take(v), Take::SendersGone);
}

TEST(BoundedChannel, PushesFindAReleasedReceiverGone) {
  auto [tx, rx] = bounded_channel<int>(4);
  EXPECT_EQ(tx.push(1), Push::Sent);
  rx.release();
  EXPECT_EQ(tx.push(2), Push::ReceiverGone);
}

TEST(BoundedChannel, WaitsEndWithAValueATimeOutOrTheLastSender) {
  auto [tx, rx] = bounded_channel<int>(4);
  int v = 0;
  const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  EXPECT_EQ(rx.take_until(v, soon), Take::Empty);
  EXPECT_GE(std::chrono::steady_clock::now(), soon);
  std::thread later([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tx.push(7);
  });
  EXPECT_EQ(rx.take(v), Take::Value);
  EXPECT_EQ(v, 7);
  later.join();  // its sender is dropped with the thread's function
  EXPECT_EQ(rx.take_until(v, std::chrono::steady_clock::now() + std::chrono::seconds(5)), Take::SendersGone);
}

}  // namespace
}  // namespace hv
