// The program's one writer of output lines: whole lines, and a batch's held
// lines leaving in one write without letting a later line overtake them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "agent/wire/protocol.h"

namespace hv::agent {
namespace {

Out text(std::string t) { return Out{.type = "text", .text = std::move(t)}; }

TEST(Writer, ABatchLeavesInOneWriteAndNothingOvertakesIt) {
  std::vector<std::string> writes;
  Writer out([&](std::string_view bytes) { writes.emplace_back(bytes); });
  out.send(text("a"));
  {
    Writer::Batch batch(out);
    out.send(text("b"));
    out.send(text("c"));
    EXPECT_EQ(writes.size(), 1u) << "held while the batch lives";
  }
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], "{\"type\":\"text\",\"text\":\"a\"}\n");
  EXPECT_EQ(writes[1], "{\"type\":\"text\",\"text\":\"b\"}\n{\"type\":\"text\",\"text\":\"c\"}\n");

  writes.clear();
  {
    Writer::Batch batch(out);
    out.send(text("held"));
    // A line of another thread goes after the held one.
    std::thread([&] { out.send(text("other")); }).join();
    out.send(text("later"));
  }
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], "{\"type\":\"text\",\"text\":\"held\"}\n");
  EXPECT_EQ(writes[1], "{\"type\":\"text\",\"text\":\"other\"}\n");
  EXPECT_EQ(writes[2], "{\"type\":\"text\",\"text\":\"later\"}\n");
}

TEST(Writer, ASecondBatchWhileOneHoldsSendsAsLinesCome) {
  std::vector<std::string> writes;
  Writer out([&](std::string_view bytes) { writes.emplace_back(bytes); });
  Writer::Batch first(out);
  out.send(text("1"));
  std::thread([&] {
    Writer::Batch second(out);
    out.send(text("2"));
    EXPECT_EQ(writes.size(), 2u) << "the held line, then this one";
  }).join();
  EXPECT_EQ(writes.size(), 2u);
}

}  // namespace
}  // namespace hv::agent
